#!/usr/bin/python3 -I
"""The peers of the mask-to-mesh benchmark, on what it wrote. Prints one line
a peer, "NAME SECONDS VALUE", the seconds of the peer's call alone (not the
reading), then "peak_rss_MB 0 MEGABYTES" of this process.

extract VOLUME.raw N BYTES LABELS THREADS
    A raw N^3 volume (x fastest) of uint8 (BYTES 1, the surface of value 1)
    or uint16 (BYTES 2, the surfaces of values 1 to LABELS). VALUE is the
    triangle count. vtkDiscreteMarchingCubes and scikit-image's
    marching_cubes run on one thread, vtkDiscreteFlyingEdges3D on THREADS.
    scikit-image takes one label at a time, cropped to the label's box.
    Each peer runs EXTRACTION_RUNS times, its output released between runs
    (outside the clock); SECONDS is the median, so a first run meeting
    fresh memory counts as one run among them, as on the benchmark's side.

simplify VERTICES.f32 INDICES.i32 TARGET CX CY CZ R
    A triangle mesh (x, y, z floats; three int32 corners a triangle) reduced
    to TARGET triangles by Open3D's simplify_quadric_decimation and VTK's
    vtkQuadricDecimation; VALUE is the triangles left. Then
    "open3d_mean_dev 0 D": the mean |r - R| of Open3D's output vertices
    around (CX, CY, CZ).
"""
import resource
import sys
import time

import numpy

# As kExtractionRuns in marchingcubes_bench.cpp.
EXTRACTION_RUNS = 3


def timed(call):
    started = time.perf_counter()
    result = call()
    return time.perf_counter() - started, result


def report(name, seconds, value):
    print("%s %.6f %s" % (name, seconds, value), flush=True)


def vtk_image(voxels, n):
    from vtkmodules.util import numpy_support
    from vtkmodules.vtkCommonDataModel import vtkImageData

    image = vtkImageData()
    image.SetDimensions(n, n, n)
    image.GetPointData().SetScalars(numpy_support.numpy_to_vtk(voxels.ravel(), deep=True))
    return image


def median_of_runs(run):
    """run() -> (seconds, value); the median seconds and the last value."""
    results = [run() for _ in range(EXTRACTION_RUNS)]
    seconds = sorted(result[0] for result in results)
    return seconds[len(seconds) // 2], results[-1][1]


def vtk_surface(filter_class, image, labels):
    def run():
        surface = filter_class()
        surface.SetInputData(image)
        surface.GenerateValues(labels, 1, labels)
        seconds, _ = timed(surface.Update)
        return seconds, surface.GetOutput().GetNumberOfPolys()

    return median_of_runs(run)


def skimage_surfaces(volume, labels):
    from skimage.measure import marching_cubes

    seconds = 0.0
    triangles = 0
    for label in range(1, labels + 1):
        inside = volume == label
        present = [numpy.flatnonzero(inside.any(axis=axes)) for axes in ((1, 2), (0, 2), (0, 1))]
        if any(p.size == 0 for p in present):
            continue
        box = tuple(slice(max(p[0] - 1, 0), p[-1] + 2) for p in present)
        mask = inside[box].astype(numpy.uint8)
        spent, (_, faces, _, _) = timed(lambda: marching_cubes(mask, 0.5))
        seconds += spent
        triangles += len(faces)
    return seconds, triangles


def extract(path, n, bytes_per_voxel, labels, threads):
    from vtkmodules.vtkCommonCore import vtkSMPTools
    from vtkmodules.vtkFiltersGeneral import vtkDiscreteFlyingEdges3D, vtkDiscreteMarchingCubes

    dtype = numpy.uint8 if bytes_per_voxel == 1 else numpy.uint16
    volume = numpy.fromfile(path, dtype=dtype).reshape(n, n, n)
    image = vtk_image(volume, n)
    report("vtkDiscreteMarchingCubes", *vtk_surface(vtkDiscreteMarchingCubes, image, labels))
    report("skimage_marching_cubes", *median_of_runs(lambda: skimage_surfaces(volume, labels)))
    vtkSMPTools.Initialize(threads)
    report("vtkDiscreteFlyingEdges3D", *vtk_surface(vtkDiscreteFlyingEdges3D, image, labels))


def simplify(vertices_path, indices_path, target, centre, radius):
    import open3d
    from vtkmodules.util import numpy_support
    from vtkmodules.vtkCommonCore import vtkPoints
    from vtkmodules.vtkCommonDataModel import vtkCellArray, vtkPolyData
    from vtkmodules.vtkFiltersCore import vtkQuadricDecimation

    vertices = numpy.fromfile(vertices_path, dtype=numpy.float32).reshape(-1, 3)
    triangles = numpy.fromfile(indices_path, dtype=numpy.int32).reshape(-1, 3)

    mesh = open3d.geometry.TriangleMesh(open3d.utility.Vector3dVector(vertices.astype(numpy.float64)),
                                        open3d.utility.Vector3iVector(triangles))
    seconds, simplified = timed(lambda: mesh.simplify_quadric_decimation(target_number_of_triangles=target))
    report("open3d_simplify_quadric_decimation", seconds, len(simplified.triangles))
    kept = numpy.asarray(simplified.vertices)
    used = numpy.unique(numpy.asarray(simplified.triangles))
    deviation = numpy.abs(numpy.linalg.norm(kept[used] - numpy.asarray(centre), axis=1) - radius).mean()
    report("open3d_mean_dev", 0.0, "%.6f" % deviation)

    points = vtkPoints()
    points.SetData(numpy_support.numpy_to_vtk(vertices, deep=True))
    cells = vtkCellArray()
    offsets = numpy.arange(0, 3 * len(triangles) + 1, 3, dtype=numpy.int64)
    cells.SetData(numpy_support.numpy_to_vtkIdTypeArray(offsets, deep=True),
                  numpy_support.numpy_to_vtkIdTypeArray(triangles.astype(numpy.int64).ravel(), deep=True))
    polydata = vtkPolyData()
    polydata.SetPoints(points)
    polydata.SetPolys(cells)
    decimation = vtkQuadricDecimation()
    decimation.SetInputData(polydata)
    decimation.SetTargetReduction(1.0 - target / len(triangles))
    seconds, _ = timed(decimation.Update)
    report("vtkQuadricDecimation", seconds, decimation.GetOutput().GetNumberOfPolys())


def main():
    mode, arguments = sys.argv[1], sys.argv[2:]
    if mode == "extract":
        extract(arguments[0], *(int(a) for a in arguments[1:5]))
    elif mode == "simplify":
        simplify(arguments[0], arguments[1], int(arguments[2]), [float(a) for a in arguments[3:6]],
                 float(arguments[6]))
    else:
        sys.exit(__doc__)
    report("peak_rss_MB", 0.0, "%.1f" % (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0))


if __name__ == "__main__":
    main()
