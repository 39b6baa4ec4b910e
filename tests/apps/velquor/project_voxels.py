"""Reads every voxel of converted projects back through the Python binding.

usage: project_voxels.py PROJECT.vqg OUT.npy [PROJECT.vqg OUT.npy]...

Each OUT.npy receives the finest level of every frame of its project as one
array of shape (frames, z, y, x, channels), in the project's own sample type.
The command line's tests run it in a process of its own, so that they compare
what the program wrote without loading the engine into the test itself; one
process reads all the projects a test compares, since starting the host and
the engine costs seconds. A project that cannot be read is named on standard
error and leaves its OUT.npy unwritten, the others are still read, and the
exit status is then 1.
"""
import sys

import numpy as np

import pyvelquor


def save_project_voxels(project_path, array_path):
    project = pyvelquor.OpenProject(project_path)
    if not project.Valid():
        raise RuntimeError("the project does not open")
    size = tuple(project.GetUnpaddedImageDimensions())
    frames = [project.ReadBox((0, 0, 0), size, frame=frame) for frame in range(project.GetFrameCount())]
    np.save(array_path, np.stack(frames))


def main(paths):
    if not paths or len(paths) % 2:
        sys.exit(__doc__)
    failed = False
    for project_path, array_path in zip(paths[::2], paths[1::2]):
        try:
            save_project_voxels(project_path, array_path)
        except Exception as error:  # named with its project; the others are still read
            print("%s: %s" % (project_path, error), file=sys.stderr)
            failed = True
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main(sys.argv[1:])
