"""Reads a multi-page TIFF with tifffile for the TIFF stack writer tests.

usage: read_tiff_stack.py PATH RAW_OUT

Writes the pages' samples, in page, row, column, sample order, to RAW_OUT
and prints one line: bigtiff (0 or 1), pages, height, width, samples, bits
per sample, photometric, planar configuration, sample format.
"""
import sys

import numpy as np
import tifffile

with tifffile.TiffFile(sys.argv[1]) as tiff:
    pages = tiff.pages
    first = pages[0]
    data = np.stack([page.asarray() for page in pages])
    data.tofile(sys.argv[2])
    print(int(tiff.is_bigtiff), len(pages), first.imagelength, first.imagewidth, first.samplesperpixel,
          first.bitspersample, int(first.photometric), int(first.planarconfig), int(first.sampleformat))
