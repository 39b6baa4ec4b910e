#!/usr/bin/python3
"""Side by side: aligning a moved and turned 16-bit volume of blobs onto the
original, three ways in one run:

  - our whole job through the Python module (reading the two TIFF slice
    series, the registration program's three default stages, writing both
    16-bit outputs);
  - the bare `elastix` command with the same three parameter files on
    ready .mha files;
  - python3-dipy's AffineRegistration (translation, then rigid, then
    affine; Mattes mutual information; a 4-level pyramid) on the same
    arrays.

Prints the wall times, the ratios (dipy / ours, bare / ours) and each
result's correlation with the fixed volume, for every size asked (the
pair is made once per size in $TMPDIR/velquor-registration-bench).

Run by hand, never by CI, from a Release build (bench/install-deps puts
python3-dipy in):

  bench/foundation/voxels/registration_compare.py --module build/release/python \\
      --sizes 64x64x32 128x128x64 256x256x128
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

import numpy

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "..", "..", "tests", "foundation", "voxels", "imageprocessing",
                        "registration")
sys.path.insert(0, FIXTURES)
import registration_fixtures as fixtures  # noqa: E402


def make_pair(folder, shape):
    fixed = fixtures.blobs(shape)
    moving = fixtures.moved(fixed)
    if not os.path.isdir(os.path.join(folder, "fixed")):
        fixtures.write_slices(os.path.join(folder, "fixed"), fixed.astype(numpy.uint16))
        fixtures.write_slices(os.path.join(folder, "moving"), moving.astype(numpy.uint16))
    return fixed.astype(numpy.float64), moving.astype(numpy.float64)


def slices(folder):
    return sorted(os.path.join(folder, name) for name in os.listdir(folder))


def correlation(a, b):
    return numpy.corrcoef(a.ravel().astype(numpy.float64), b.ravel().astype(numpy.float64))[0, 1]


def ours(pyvelquor, folder):
    registration = pyvelquor.ElastixRegistration()
    for series in ("fixed", "moving"):
        if not registration.AddImageSeries(pyvelquor.StringList(slices(os.path.join(folder, series)))):
            raise SystemExit("our job refused the %s series" % series)
    outputs = [os.path.join(folder, "ours-fixed.tif"), os.path.join(folder, "ours-registered.tif")]
    start = time.perf_counter()
    registration.WriteRegisteredFiles(pyvelquor.StringList(outputs))
    while registration.GetProgress() < 1.0:
        time.sleep(0.01)
    seconds = time.perf_counter() - start
    if registration.GetLastError():
        raise SystemExit("our job failed: " + registration.GetLastError())
    return seconds, fixtures.read(outputs[1])


def write_mha(path, volume):
    import vtk
    from vtk.util import numpy_support
    image = vtk.vtkImageData()
    image.SetDimensions(volume.shape[2], volume.shape[1], volume.shape[0])
    image.GetPointData().SetScalars(
        numpy_support.numpy_to_vtk(volume.astype(numpy.uint16).ravel(), deep=True, array_type=vtk.VTK_UNSIGNED_SHORT))
    writer = vtk.vtkMetaImageWriter()
    writer.SetFileName(path)
    writer.SetCompression(False)
    writer.SetInputData(image)
    writer.Write()


def parameter_files(folder):
    """The three stages as our runner writes them, from its source."""
    import re
    source = open(os.path.join(HERE, "..", "..", "..", "sources", "foundation", "voxels", "imageprocessing",
                               "registration", "elastixparametermaps.cpp")).read()

    def block(name):
        text = re.search(r"constexpr const char\* " + name + r" =\n(.*?);\n", source, re.S).group(1)
        return "".join(re.findall(r'"((?:[^"\\]|\\.)*)"', text)).encode().decode("unicode_escape")

    paths = []
    for stage, entries in (("t", "kElastixTranslationEntries"), ("a", "kElastixAffineEntries"),
                           ("b", "kElastixBSplineEntries")):
        path = os.path.join(folder, stage + ".txt")
        with open(path, "w") as file:
            file.write(block("kElastixCommonEntries") + block(entries))
        paths.append(path)
    return paths


def bare_elastix(folder, fixed, moving):
    write_mha(os.path.join(folder, "fixed.mha"), fixed)
    write_mha(os.path.join(folder, "moving.mha"), moving)
    out = tempfile.mkdtemp(dir=folder)
    command = ["/usr/bin/elastix", "-f", os.path.join(folder, "fixed.mha"), "-m", os.path.join(folder, "moving.mha")]
    for path in parameter_files(folder):
        command += ["-p", path]
    command += ["-out", out, "-threads", str(os.cpu_count())]
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start, fixtures.read(os.path.join(out, "result.2.mha"))


def dipy(fixed, moving):
    from dipy.align.imaffine import AffineMap, AffineRegistration, MutualInformationMetric
    from dipy.align.transforms import AffineTransform3D, RigidTransform3D, TranslationTransform3D
    start = time.perf_counter()
    registration = AffineRegistration(metric=MutualInformationMetric(32, None), level_iters=[1000, 100, 10, 5],
                                      sigmas=[3.0, 2.0, 1.0, 0.0], factors=[8, 4, 2, 1], verbosity=0)
    identity = numpy.eye(4)
    current = None
    for transform in (TranslationTransform3D(), RigidTransform3D(), AffineTransform3D()):
        current = registration.optimize(fixed, moving, transform, None, identity, identity,
                                        starting_affine=None if current is None else current.affine)
    registered = current.transform(moving)
    return time.perf_counter() - start, registered


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--module", required=True, help="the folder of _pyvelquor.so and pyvelquor.py")
    parser.add_argument("--sizes", nargs="+", default=["128x128x64"])
    args = parser.parse_args()
    sys.path.insert(0, os.path.abspath(args.module))
    import pyvelquor
    root = os.path.join(tempfile.gettempdir(), "velquor-registration-bench")
    print("size          ours s   bare s   dipy s   dipy/ours  bare/ours  r ours  r bare  r dipy  r before")
    for size in args.sizes:
        x, y, z = (int(n) for n in size.split("x"))
        folder = os.path.join(root, size)
        os.makedirs(folder, exist_ok=True)
        fixed, moving = make_pair(folder, (z, y, x))
        ours_seconds, ours_result = ours(pyvelquor, folder)
        bare_seconds, bare_result = bare_elastix(folder, fixed, moving)
        dipy_seconds, dipy_result = dipy(fixed, moving)
        written_fixed = fixtures.read(os.path.join(folder, "ours-fixed.tif"))
        print("%-12s %8.1f %8.1f %8.1f %10.2f %10.2f %7.4f %7.4f %7.4f %9.4f" % (
            size, ours_seconds, bare_seconds, dipy_seconds, dipy_seconds / ours_seconds, bare_seconds / ours_seconds,
            correlation(written_fixed, ours_result), correlation(fixed, bare_result),
            correlation(fixed, dipy_result), correlation(fixed, moving)))


if __name__ == "__main__":
    main()
