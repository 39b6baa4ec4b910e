#pragma once
// Openers: free functions that turn file names into readable volumes. Each
// builds the format's reader, opens the source with it and returns a
// provider over it, whether or not the source could be read (the reader
// reports its own failures: a size with x 0). PNG and BMP stacks have their
// openers beside their readers (OpenPNGs, OpenBMPs). Run on the caller's
// thread.
#include <string>
#include <vector>

#include "foundation/voxels/readers/dataprovider.h"

DataProvider OpenJPEGs(std::vector<std::string> files);
// DICOM files of one series (sorted into slice order by the reader) or one
// multi-frame file.
DataProvider OpenDICOMs(std::vector<std::string> files);
// One TIFF file, its pages the z planes of one frame.
DataProvider OpenTIFF(std::string path);
// A list of TIFF files: with `eachFileAFrame` false each file is one z plane
// of a single frame, with it true each file is one frame of pages. The flag
// is turned on when the list holds one file or the first has several pages.
DataProvider OpenTIFFs(std::vector<std::string> files, bool eachFileAFrame);
// One MRC file, volume or stack of volumes (the frames).
DataProvider OpenMRC(std::string path);
// One NIfTI-1 or NIfTI-2 image, its time points the frames; "Data type is not
// yet supported." is shown for float and 64-bit samples.
DataProvider OpenNIFTI(std::string path);
// One NRRD header (with its data or a detached data file). An unlabelled
// fourth axis, or a "list" or "vector" one, is time with `extraAxisIsTime`
// and channels without.
DataProvider OpenNRRD(std::string path, bool extraAxisIsTime);
// One Imaris HDF5 file (".ims"), its time points the frames.
DataProvider OpenHDF5(std::string path);
// One CZI file (uncompressed gray sub-blocks, mosaics assembled), one
// LIF file, one TCF file with the image `image` picks (TCFReader::Image;
// the user is asked by default when the file holds both). The CZI and LIF
// readers say why they refused a file (OpenRefusal); the TCF opener gives a
// provider without a reader when the file cannot be opened.
DataProvider OpenCZI(std::string path);
DataProvider OpenLIF(std::string path);
DataProvider OpenTCF(std::string path, int image = 0);
// One ND2 file through the configured ND2 library; the provider is over the
// reader whether or not the file opened (Nd2Reader::LastOpenFileSucceeded).
DataProvider OpenNd2(std::string path);
// One SlideBook file (".sld", ".sldy") through the configured SlideBook
// library, capture 0 selected; one Olympus file (".oir") through the
// configured Olympus library. The provider is over the reader whether or
// not the file opened (its size is then (0, 0, 0)).
DataProvider Open3i(std::string path);
DataProvider OpenOlympus(std::string path);
// One OME-Zarr image by its ".zattrs" (format 2) or group "zarr.json"
// (format 3); a provider without a reader when it cannot be opened.
DataProvider OpenZarr(std::string path);
// A reader without a source: zero-filled blocks of a described volume.
DataProvider OpenEmptyReader(const glm::ivec3& size, ProjectIO::Channels channels,
                             ProjectIO::DataType type, int frames = 1);
// Size (0, 0, 0), one 8-bit channel, one frame.
DataProvider OpenEmptyReader();
