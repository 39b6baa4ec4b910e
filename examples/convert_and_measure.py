"""Converts a folder of images into a project, then prints the statistics of
a box of its voxels with NumPy.

usage: PYTHONPATH=build/release/python python3 examples/convert_and_measure.py IMAGES OUTPUT [NAME]
"""
import os
import sys

import pyvelquor


def main(images, output, name):
    source = pyvelquor.VolumeInput()
    if not source.Open(images, False, False):
        sys.exit(source.GetError())
    print(source.DescribeSources())
    try:
        path = pyvelquor.ConvertToProject(source.GetProvider(), output, name,
                                          lambda percent: print("%3.0f%%" % percent, end="\r"))
        print()  # past the progress line, which each percentage overwrote
        project = pyvelquor.OpenProject(path)
    except RuntimeError as error:
        sys.exit("%s: %s" % (images, error))
    print(project)
    size = project.GetUnpaddedImageDimensions()
    box = [min(64, extent) for extent in size]
    voxels = project.ReadBox((0, 0, 0), box, with_channels=False)
    print("box %s: min %g, max %g, mean %.3f, std %.3f"
          % ("x".join(map(str, box)), voxels.min(), voxels.max(), voxels.mean(), voxels.std()))


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    images = sys.argv[1].rstrip("/")
    main(images, sys.argv[2], sys.argv[3] if len(sys.argv) == 4 else os.path.basename(images))
