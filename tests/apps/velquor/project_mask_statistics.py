"""Paints a label image into a converted project's mask and writes the mask
statistics through the Python binding.

usage: project_mask_statistics.py PROJECT.vqg LABELS OUT.csv

LABELS is a NIfTI image of the project's size whose integer samples are
mask ids; it becomes the project's mask file as a label conversion makes
it. The statistics of the whole project are then written as their CSV
file, as a host exports them. The command line's tests run it in a process
of its own, as they run project_voxels.py. A step that fails is named on
standard error and the exit status is 1.
"""
import os
import sys

import pyvelquor


def paint_labels(project_path, labels_path):
    folder, name = os.path.split(project_path)
    mask = pyvelquor.CreateProject(folder, os.path.splitext(name)[0] + ".vqk", True)
    driver = pyvelquor.ConversionDriver(True)
    driver.SetInput(pyvelquor.OpenNIFTI(labels_path))
    driver.SetOutput(mask)
    if not driver.Start():
        raise RuntimeError("the labels did not become its mask: " + driver.GetLastError())


def write_statistics(project_path, csv_path):
    project = pyvelquor.OpenProject(project_path)
    if not project.Valid():
        raise RuntimeError("the project does not open")
    calculator = pyvelquor.MaskStatsCalculator(project)
    if not calculator.Calculate("default", True):
        raise RuntimeError("the statistics were not calculated")
    if not calculator.ExportResultsToCSV(csv_path):
        raise RuntimeError("the statistics were not written")


def main(arguments):
    if len(arguments) != 3:
        sys.exit(__doc__)
    project_path, labels_path, csv_path = arguments
    try:
        paint_labels(project_path, labels_path)
        write_statistics(project_path, csv_path)
    except Exception as error:
        print("%s: %s" % (project_path, error), file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main(sys.argv[1:])
