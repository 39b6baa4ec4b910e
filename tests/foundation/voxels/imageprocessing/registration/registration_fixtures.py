#!/usr/bin/python3
"""Volumes for the registration tests, written and read by other programs
than the engine (tifffile, SciPy).

  blobs FOLDER X Y Z [--moved]  16-bit blobs as Z TIFF slices z000.tif...;
                                --moved: shifted by (3, -2, 1) voxels and
                                turned 3 degrees about z
  dicom FOLDER X Y Z [--moved] the same blobs as a DICOM series with a
                                private tag, one file a slice
  values FOLDER TYPE V...       one 4 x 4 x len(V) volume of TYPE (int16,
                                uint8, ...), slice k filled with V[k]
  describe FILE                 "dtype min max" of an image file
  correlate FILE FOLDER|FILE    Pearson r of two volumes
"""
import glob
import math
import os
import sys

import numpy
import tifffile
from scipy import ndimage


def blobs(shape):
    rng = numpy.random.default_rng(7)
    volume = numpy.zeros(shape, numpy.float64)
    zz, yy, xx = numpy.indices(shape)
    for _ in range(80):
        centre = [rng.uniform(0.2, 0.8) * n for n in shape]
        radius = rng.uniform(1.5, 3.0)
        d2 = (zz - centre[0]) ** 2 + (yy - centre[1]) ** 2 + (xx - centre[2]) ** 2
        volume += rng.uniform(0.5, 1.0) * numpy.exp(-d2 / (2 * radius * radius))
    return volume / volume.max() * 60000.0


def moved(volume):
    # Output voxel o samples input at M o + offset: a turn about the
    # volume's centre in the x-y plane and a shift of (x 3, y -2, z 1).
    angle = math.radians(3.0)
    c, s = math.cos(angle), math.sin(angle)
    turn = numpy.array([[1, 0, 0], [0, c, -s], [0, s, c]])  # (z, y, x)
    centre = (numpy.array(volume.shape) - 1) / 2.0
    shift = numpy.array([1.0, -2.0, 3.0])
    offset = centre - turn @ centre - shift
    return ndimage.affine_transform(volume, turn, offset=offset, order=1)


def write_slices(folder, volume):
    os.makedirs(folder, exist_ok=True)
    for k, plane in enumerate(volume):
        tifffile.imwrite(os.path.join(folder, "z%03d.tif" % k), plane)


def write_dicom(folder, volume):
    import pydicom
    from pydicom.dataset import Dataset, FileMetaDataset
    from pydicom.uid import ExplicitVRLittleEndian, generate_uid
    os.makedirs(folder, exist_ok=True)
    series = generate_uid()
    for k, plane in enumerate(volume):
        meta = FileMetaDataset()
        meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.7"
        meta.MediaStorageSOPInstanceUID = generate_uid()
        meta.TransferSyntaxUID = ExplicitVRLittleEndian
        ds = Dataset()
        ds.file_meta = meta
        ds.SOPClassUID = meta.MediaStorageSOPClassUID
        ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
        ds.StudyInstanceUID = series
        ds.SeriesInstanceUID = series
        ds.Modality = "OT"
        ds.InstanceNumber = k + 1
        ds.ImagePositionPatient = [0.0, 0.0, float(k)]
        ds.ImageOrientationPatient = [1.0, 0.0, 0.0, 0.0, 1.0, 0.0]
        ds.PixelSpacing = [1.0, 1.0]
        ds.SliceThickness = 1.0
        ds.Rows, ds.Columns = plane.shape
        ds.SamplesPerPixel = 1
        ds.PhotometricInterpretation = "MONOCHROME2"
        ds.BitsAllocated = 16
        ds.BitsStored = 16
        ds.HighBit = 15
        ds.PixelRepresentation = 0
        block = ds.private_block(0x0011, "VELQUOR TEST", create=True)
        block.add_new(0x01, "LO", "registration fixture")
        ds.PixelData = plane.astype(numpy.uint16).tobytes()
        ds.is_little_endian = True
        ds.is_implicit_VR = False
        ds.save_as(os.path.join(folder, "slice%03d.dcm" % k), write_like_original=False)


def read(path):
    if os.path.isdir(path):
        return numpy.stack([tifffile.imread(f) for f in sorted(glob.glob(os.path.join(path, "*.tif")))])
    if path.endswith((".tif", ".tiff")):
        return tifffile.imread(path)
    import vtk  # NIfTI and MetaImage results
    from vtk.util import numpy_support
    reader = vtk.vtkNIFTIImageReader() if path.endswith((".nii", ".nii.gz")) else vtk.vtkMetaImageReader()
    reader.SetFileName(path)
    reader.Update()
    image = reader.GetOutput()
    x, y, z = image.GetDimensions()
    return numpy_support.vtk_to_numpy(image.GetPointData().GetScalars()).reshape(z, y, x)


def main(argv):
    command = argv[1]
    if command == "blobs":
        shape = (int(argv[5]), int(argv[4]), int(argv[3]))
        volume = blobs(shape)
        if "--moved" in argv:
            volume = moved(volume)
        write_slices(argv[2], volume.astype(numpy.uint16))
    elif command == "dicom":
        shape = (int(argv[5]), int(argv[4]), int(argv[3]))
        volume = blobs(shape)
        if "--moved" in argv:
            volume = moved(volume)
        write_dicom(argv[2], volume.astype(numpy.uint16))
    elif command == "values":
        values = [float(v) for v in argv[4:]]
        volume = numpy.stack([numpy.full((4, 4), v) for v in values]).astype(argv[3])
        write_slices(argv[2], volume)
    elif command == "describe":
        volume = read(argv[2])
        print(volume.dtype, volume.min(), volume.max())
    elif command == "correlate":
        a = read(argv[2]).astype(numpy.float64).ravel()
        b = read(argv[3]).astype(numpy.float64).ravel()
        print("%.4f" % numpy.corrcoef(a, b)[0, 1])
    else:
        raise SystemExit("unknown command " + command)


if __name__ == "__main__":
    main(sys.argv)
