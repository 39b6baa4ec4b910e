/*
 * Makes a new reader of one concrete class per call, opens its source, and hands it to a
 * DataProvider, so callers work with one type whatever the format. No state is shared between
 * calls. Most openers drop the result of the open call, and a failed open then shows only in what
 * the reader reports about itself. OpenTCF and OpenZarr test the result instead and answer with a
 * provider built on a null reader. Callers therefore have two forms of failure to check for.
 */
#include "foundation/voxels/readers/openers.h"

#include "foundation/voxels/readers/microscopy/czireader.h"
#include "foundation/voxels/readers/dicom/dicomreader.h"
#include "foundation/voxels/readers/emptyreader.h"
#include "foundation/voxels/readers/hdf5/hdf5reader.h"
#include "foundation/voxels/readers/vendorlibrary/iiireader.h"
#include "foundation/voxels/readers/imagesequence/jpegreader.h"
#include "foundation/voxels/readers/microscopy/lifreader.h"
#include "foundation/voxels/readers/volumefiles/mrcreader.h"
#include "foundation/voxels/readers/vendorlibrary/nd2reader.h"
#include "foundation/voxels/readers/volumefiles/niftireader.h"
#include "foundation/voxels/readers/volumefiles/nrrdreader.h"
#include "foundation/voxels/readers/vendorlibrary/olympusreader.h"
#include "foundation/voxels/readers/hdf5/tcfreader.h"
#include "foundation/voxels/readers/tiff/tiffreader.h"
#include "foundation/voxels/readers/zarr/zarrreader.h"

// The result of OpenFiles is not looked at; a list that could not be read still comes back with
// its reader attached.
DataProvider OpenJPEGs(std::vector<std::string> files) {
  auto reader = std::make_shared<JPEGReader>();
  reader->OpenFiles(files);
  return DataProvider(reader);
}

DataProvider OpenDICOMs(std::vector<std::string> files) {
  auto reader = std::make_shared<DICOMReader>();
  reader->OpenFiles(files);
  return DataProvider(reader);
}

DataProvider OpenTIFF(std::string path) {
  auto reader = std::make_shared<TIFFReader>();
  reader->OpenFile(path);
  return DataProvider(reader);
}

// The list is moved into the reader, which is possible because `files` is this function's own
// copy. Unlike OpenTIFF, this goes through OpenFiles, where `eachFileAFrame` decides how files map
// to planes or frames.
DataProvider OpenTIFFs(std::vector<std::string> files, bool eachFileAFrame) {
  auto reader = std::make_shared<TIFFReader>();
  reader->OpenFiles(std::move(files), eachFileAFrame);
  return DataProvider(reader);
}

DataProvider OpenMRC(std::string path) {
  auto reader = std::make_shared<MRCReader>();
  reader->OpenFile(path);
  return DataProvider(reader);
}

DataProvider OpenNIFTI(std::string path) {
  auto reader = std::make_shared<NIFTIReader>();
  reader->OpenFile(path);
  return DataProvider(reader);
}

DataProvider OpenNRRD(std::string path, bool extraAxisIsTime) {
  auto reader = std::make_shared<NRRDReader>();
  reader->OpenFile(path, extraAxisIsTime);
  return DataProvider(reader);
}

DataProvider OpenHDF5(std::string path) {
  auto reader = std::make_shared<HDF5Reader>();
  reader->OpenFile(path);
  return DataProvider(reader);
}

DataProvider OpenCZI(std::string path) {
  auto reader = std::make_shared<CZIReader>();
  reader->OpenFile(path);
  return DataProvider(reader);
}

// The bool from OpenFile is dropped on purpose of keeping the reader: after a refusal it is empty,
// with size (0, 0, 0), but still holds the cause that GetRefusal gives. A null provider would lose
// that text.
DataProvider OpenLIF(std::string path) {
  auto reader = std::make_shared<LIFReader>();
  reader->OpenFile(path);
  return DataProvider(reader);
}

// `image` is cast to the enum without a range check, so pass a value of TCFReader::Image. On
// failure the reader is released here and the provider has none.
DataProvider OpenTCF(std::string path, int image) {
  auto reader = std::make_shared<TCFReader>();
  if (!reader->OpenFile(path, static_cast<TCFReader::Image>(image))) return DataProvider(nullptr);
  return DataProvider(reader);
}

DataProvider OpenNd2(std::string path) {
  auto reader = std::make_shared<Nd2Reader>();
  reader->OpenFile(path);
  return DataProvider(reader);
}

DataProvider Open3i(std::string path) {
  auto reader = std::make_shared<IIIReader>();
  reader->OpenFile(path);
  return DataProvider(reader);
}

DataProvider OpenOlympus(std::string path) {
  auto reader = std::make_shared<OlympusReader>();
  reader->OpenFile(path);
  return DataProvider(reader);
}

// As with OpenTCF, failure gives a provider without a reader, so test for that before asking for a
// size.
DataProvider OpenZarr(std::string path) {
  auto reader = std::make_shared<ZarrReader>();
  if (!reader->OpenFile(path)) return DataProvider(nullptr);
  return DataProvider(reader);
}

// There is no open step that could fail: the constructor arguments are the whole description of
// the volume.
DataProvider OpenEmptyReader(const glm::ivec3& size, ProjectIO::Channels channels,
                             ProjectIO::DataType type, int frames) {
  return DataProvider(std::make_shared<EmptyReader>(size, channels, type, frames));
}

DataProvider OpenEmptyReader() { return DataProvider(std::make_shared<EmptyReader>()); }
