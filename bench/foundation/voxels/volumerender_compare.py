#!/usr/bin/python3
"""Side by side: the same 16-bit volume, the same 1280 x 720 view and the same
GL (Mesa's software rasteriser under Xvfb), rendered by `velquor render` and by
VTK's GPU ray-cast volume mapper (Debian's python3-vtk9, off screen), with the
same sampling distance (one voxel) and the same transfer function (grey ramp
over the display window the project opens with, the range its samples span,
opacity 0.5 x the ramp per voxel-length step). Prints the mean frame time
and the CPU time per frame (all threads) of both, and their ratios.

Run by hand, never by CI, from a Release build:

  xvfb-run -a -s "-screen 0 1920x1080x24" bench/foundation/voxels/volumerender_compare.py \
      --velquor build/release/apps/velquor/velquor --data build/release/data.nq

The volume (smooth waves plus grain, 30 to 50 % of the 16-bit range, like
the conversion benchmark's) and its project are made once in
$TMPDIR/velquor-volumerender-bench and kept. `--side` picks the volume's
side in x and y (256 by default), `--depth` its side in z (the same by
default; the 1 GiB view is --side 1024 --depth 512), `--sparse` keeps the
content in a central box of a tenth of the volume and leaves the rest zero,
below what the transfer function shows; `--whole-range` writes the volume as
an ImageJ stack whose display range is the whole 16-bit range, so both ramps
run from 0 to 65535 (as every project opened before projects took their
samples' range); `--frames` the number of timed
frames of VTK (velquor render times ten, then ten more drawing every block
in turn and ten more classifying every sample from the sliders and the
palette instead of by the transfer table, which it reports too).
"""
import argparse
import os
import re
import resource
import subprocess
import sys
import tempfile
import time

import numpy as np

WIDTH, HEIGHT = 1280, 720
# velquor render's camera: from above and in front, a little to the side,
# looking at the centre of the volume scaled to a largest extent of 1.
EYE = (0.55, -1.5, 1.0)
UP = (0.0, 0.0, 1.0)
FIELD_OF_VIEW = 45.0
CLIP = (0.01, 100.0)
OPACITY = 0.5


def bench_folder():
    folder = os.path.join(os.environ.get("TMPDIR", "/tmp"), "velquor-volumerender-bench")
    os.makedirs(folder, exist_ok=True)
    return folder


def make_volume(side, depth, sparse):
    """z, y, x array of uint16: slow waves (the same structures at any side) and grain,
    made a slab at a time so that a large volume needs little more than itself."""
    rng = np.random.default_rng(7)
    scale = 1024.0 / side
    volume = np.empty((depth, side, side), dtype=np.uint16)
    x = np.arange(side, dtype=np.float64)[None, None, :] * scale
    y = np.arange(side, dtype=np.float64)[None, :, None] * scale
    # A central box of a tenth of the volume: 0.1 ** (1 / 3) of each side.
    low, high = 0.5 - 0.5 * 0.1 ** (1.0 / 3.0), 0.5 + 0.5 * 0.1 ** (1.0 / 3.0)
    inside_xy = ((x / scale >= low * side) & (x / scale < high * side) &
                 (y / scale >= low * side) & (y / scale < high * side))
    slab = 16
    for start in range(0, depth, slab):
        z = np.arange(start, min(start + slab, depth), dtype=np.float64)[:, None, None] * scale
        wave = np.sin(x * 0.013 + z * 0.007) * np.cos(y * 0.011 - z * 0.005) + 0.5 * np.sin((x + y) * 0.031 + z * 0.023)
        grain = rng.integers(0, 256, size=(z.shape[0], side, side))
        values = (20000.0 + 12000.0 * wave + grain).astype(np.uint16)
        if sparse:
            inside_z = (z / scale >= low * depth) & (z / scale < high * depth)
            values = np.where(inside_xy & inside_z, values, 0).astype(np.uint16)
        volume[start:start + z.shape[0]] = values
    return volume


def ensure_project(velquor, data, name, volume, whole_range):
    import tifffile
    folder = bench_folder()
    project = os.path.join(folder, name, name + ".vqg")
    if os.path.exists(project):
        return project
    tiff = os.path.join(folder, name + ".tif")
    if whole_range:
        tifffile.imwrite(tiff, volume, imagej=True, metadata={"axes": "ZYX", "min": 0.0, "max": 65535.0})
    else:
        tifffile.imwrite(tiff, volume)
    subprocess.run([velquor, "convert", tiff, folder, "--name", name, "--force"], check=True,
                   env=velquor_environment(data), stdout=subprocess.DEVNULL)
    return project


def project_window(velquor, data, project):
    """The display window the project opens with, in 16-bit sample values (the whole range when it has none)."""
    result = subprocess.run([velquor, "info", project], check=True, capture_output=True, text=True,
                            env=velquor_environment(data))
    window = re.search(r"Source display: window ([0-9.]+)-([0-9.]+)", result.stdout)
    if window is None:
        return 0.0, 65535.0
    return float(window.group(1)) * 65535.0, float(window.group(2)) * 65535.0


def velquor_environment(data):
    environment = dict(os.environ)
    environment["VELQUOR_DATA_ARCHIVE"] = os.path.abspath(data)
    # Settings of their own: tests elsewhere on the machine rewrite the user's.
    environment["XDG_DATA_HOME"] = tempfile.mkdtemp(prefix="velquor-bench-settings-")
    return environment


def render_velquor(velquor, data, project, out):
    result = subprocess.run([velquor, "render", project, "--out", out, "--size", str(WIDTH), str(HEIGHT), "--stats"],
                            check=True, capture_output=True, text=True, env=velquor_environment(data))
    frame = re.search(r"frame time ([0-9.]+) ms \(mean of (\d+) frames, (\d+) blocks", result.stdout)
    cpu = re.search(r"CPU time ([0-9.]+) ms per frame", result.stdout)
    if frame is None or cpu is None:
        sys.exit("velquor render printed no frame times:\n" + result.stdout + result.stderr)
    details = [line for line in result.stdout.splitlines() if "waves" in line or "in turn" in line]
    return float(frame.group(1)), float(cpu.group(1)), int(frame.group(3)), details


def cpu_milliseconds():
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return (usage.ru_utime + usage.ru_stime) * 1e3


def render_vtk(volume, window_range, frames, out):
    import vtk
    from vtk.util import numpy_support

    side_z, side_y, side_x = volume.shape
    spacing = 1.0 / max(volume.shape)
    image = vtk.vtkImageData()
    image.SetDimensions(side_x, side_y, side_z)
    image.SetSpacing(spacing, spacing, spacing)
    # Centred on the origin, as velquor render places the volume.
    image.SetOrigin(-0.5 * (side_x - 1) * spacing, -0.5 * (side_y - 1) * spacing, -0.5 * (side_z - 1) * spacing)
    scalars = numpy_support.numpy_to_vtk(volume.ravel(), deep=True, array_type=vtk.VTK_UNSIGNED_SHORT)
    image.GetPointData().SetScalars(scalars)

    low, high = window_range
    colour = vtk.vtkColorTransferFunction()
    colour.AddRGBPoint(low, 0.0, 0.0, 0.0)
    colour.AddRGBPoint(high, 1.0, 1.0, 1.0)
    opacity = vtk.vtkPiecewiseFunction()
    opacity.AddPoint(low, 0.0)
    opacity.AddPoint(high, OPACITY)
    properties = vtk.vtkVolumeProperty()
    properties.SetColor(colour)
    properties.SetScalarOpacity(opacity)
    properties.SetScalarOpacityUnitDistance(spacing)
    properties.SetInterpolationTypeToLinear()
    properties.ShadeOff()

    mapper = vtk.vtkOpenGLGPUVolumeRayCastMapper()
    mapper.SetInputData(image)
    mapper.SetBlendModeToComposite()
    mapper.SetAutoAdjustSampleDistances(0)
    mapper.SetSampleDistance(spacing)
    actor = vtk.vtkVolume()
    actor.SetMapper(mapper)
    actor.SetProperty(properties)

    renderer = vtk.vtkRenderer()
    renderer.SetBackground(0.0, 0.0, 0.0)
    renderer.AddVolume(actor)
    camera = renderer.GetActiveCamera()
    camera.SetPosition(*EYE)
    camera.SetFocalPoint(0.0, 0.0, 0.0)
    camera.SetViewUp(*UP)
    camera.SetViewAngle(FIELD_OF_VIEW)
    camera.SetClippingRange(*CLIP)
    window = vtk.vtkRenderWindow()
    window.SetOffScreenRendering(1)
    window.SetSize(WIDTH, HEIGHT)
    window.AddRenderer(renderer)

    # The first frame uploads the volume and compiles the shaders.
    window.Render()
    window.WaitForCompletion()
    cpu_start = cpu_milliseconds()
    start = time.perf_counter()
    for _ in range(frames):
        window.Render()
        window.WaitForCompletion()
    wall = (time.perf_counter() - start) * 1e3 / frames
    cpu = (cpu_milliseconds() - cpu_start) / frames

    grab = vtk.vtkWindowToImageFilter()
    grab.SetInput(window)
    grab.Update()
    writer = vtk.vtkPNGWriter()
    writer.SetFileName(out)
    writer.SetInputConnection(grab.GetOutputPort())
    writer.Write()
    renderer_name = window.ReportCapabilities().split("OpenGL renderer string:")[-1].split("\n")[0].strip()
    return wall, cpu, renderer_name


def picture_difference(first, second):
    """Mean and 99.9th percentile of the absolute difference of two PNGs, in 8-bit levels."""
    import vtk
    from vtk.util import numpy_support

    def load(path):
        reader = vtk.vtkPNGReader()
        reader.SetFileName(path)
        reader.Update()
        pixels = numpy_support.vtk_to_numpy(reader.GetOutput().GetPointData().GetScalars())
        return pixels[:, :3].astype(np.int32)

    difference = np.abs(load(first) - load(second))
    return difference.mean(), np.percentile(difference, 99.9)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--velquor", required=True, help="the velquor executable of a Release build")
    parser.add_argument("--data", required=True, help="that build's data.nq")
    parser.add_argument("--side", type=int, default=256)
    parser.add_argument("--depth", type=int, default=0, help="z side; 0: the same as --side")
    parser.add_argument("--sparse", action="store_true", help="content in a tenth of the volume, the rest zero")
    parser.add_argument("--whole-range", action="store_true", help="both ramps over the whole 16-bit range")
    parser.add_argument("--frames", type=int, default=10)
    args = parser.parse_args()
    if "DISPLAY" not in os.environ:
        sys.exit("Run under xvfb-run: both renderers need the same X server's GL.")

    depth = args.depth if args.depth > 0 else args.side
    volume = make_volume(args.side, depth, args.sparse)
    name = "volume%dx%d%s%s" % (args.side, depth, "sparse" if args.sparse else "", "whole" if args.whole_range else "")
    project = ensure_project(args.velquor, args.data, name, volume, args.whole_range)
    folder = bench_folder()
    ours_wall, ours_cpu, blocks, details = render_velquor(args.velquor, args.data, project,
                                                          os.path.join(folder, "velquor.png"))
    window_range = project_window(args.velquor, args.data, project)
    vtk_wall, vtk_cpu, gl = render_vtk(volume, window_range, args.frames, os.path.join(folder, "vtk.png"))
    load = os.getloadavg()[0]
    print("%d x %d x %d 16-bit volume%s, %d x %d, %s, load average %.1f" %
          (args.side, args.side, depth, ", content in a tenth" if args.sparse else "", WIDTH, HEIGHT, gl, load))
    print("%-28s %12s %14s" % ("", "frame (ms)", "CPU/frame (ms)"))
    print("%-28s %12.1f %14.1f" % ("velquor (%d blocks)" % blocks, ours_wall, ours_cpu))
    print("%-28s %12.1f %14.1f" % ("VTK GPU ray cast", vtk_wall, vtk_cpu))
    print("VTK / velquor: %.2fx frame time, %.2fx CPU time" % (vtk_wall / ours_wall, vtk_cpu / ours_cpu))
    for line in details:
        print("velquor: " + line)
    ours_png, vtk_png = os.path.join(folder, "velquor.png"), os.path.join(folder, "vtk.png")
    mean, high = picture_difference(ours_png, vtk_png)
    print("pictures %s and %s differ by %.2f levels on average (99.9th percentile %.0f)" % (ours_png, vtk_png, mean, high))


if __name__ == "__main__":
    main()
