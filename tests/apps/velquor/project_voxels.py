"""Reads every voxel of a converted project back through the Python binding.

usage: project_voxels.py PROJECT.vqg OUT.npy

OUT.npy receives the finest level of every frame as one array of shape
(frames, z, y, x, channels), in the project's own sample type. The command
line's tests run it in a process of its own, so that they compare what the
program wrote without loading the engine into the test itself.
"""
import sys

import numpy as np

import pyvelquor


def main(project_path, array_path):
    project = pyvelquor.OpenProject(project_path)
    if not project.Valid():
        sys.exit("%s: the project does not open" % project_path)
    size = tuple(project.GetUnpaddedImageDimensions())
    frames = [project.ReadBox((0, 0, 0), size, frame=frame) for frame in range(project.GetFrameCount())]
    np.save(array_path, np.stack(frames))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
