#include "foundation/voxels/readers/dicom/dicomtoolkitdecoder.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpls/djdecode.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "foundation/voxels/readers/dicom/dicomtoolkitlog.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

// The codecs register with dcmdata once per process and are stateless
// after that, so decodes on several threads share them; they are taken out
// again when the process ends, so that nothing dcmdata holds for them is left.
// What they log goes to the engine log.
class CodecRegistration {
 public:
  CodecRegistration() {
    DICOMToolkitLog::Install();
    DJDecoderRegistration::registerCodecs();
    DJLSDecoderRegistration::registerCodecs();
    DcmRLEDecoderRegistration::registerCodecs();
  }
  ~CodecRegistration() {
    DcmRLEDecoderRegistration::cleanup();
    DJLSDecoderRegistration::cleanup();
    DJDecoderRegistration::cleanup();
  }
};

// Markers that stand alone, without a length: the start and end of the
// image, the restarts, and TEM.
bool IsStandaloneMarker(unsigned char marker) {
  return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9);
}

std::string HexMarker(unsigned char marker) {
  char text[8];
  std::snprintf(text, sizeof text, "0xFF%02X", marker);
  return text;
}

// The sides the frame's start-of-frame segment claims (JPEG SOF0 to SOF15,
// JPEG-LS SOF55); else why there are none. A marker of no length before
// it is refused: the toolkit's scan for the sample depth never steps past
// a TEM marker there.
std::string FrameSides(const std::vector<unsigned char>& bytes, uint32_t& width, uint32_t& height) {
  const std::string headless = "its JPEG frame has no frame header";
  size_t at = 2;  // past the start-of-image marker
  while (at + 4 <= bytes.size()) {
    if (bytes[at] != 0xFF) return headless;
    const unsigned char marker = bytes[at + 1];
    if (IsStandaloneMarker(marker) && marker != 0xD9) {
      return "its JPEG frame holds the marker " + HexMarker(marker) +
             ", which has no length, among its header segments";
    }
    const size_t length = size_t(bytes[at + 2]) << 8 | bytes[at + 3];
    const bool startOfFrame = (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 &&
                               marker != 0xC8 && marker != 0xCC) ||
                              marker == 0xF7;
    if (startOfFrame && at + 9 <= bytes.size()) {
      height = uint32_t(bytes[at + 5]) << 8 | bytes[at + 6];
      width = uint32_t(bytes[at + 7]) << 8 | bytes[at + 8];
      return "";
    }
    if (marker == 0xDA || length < 2) return headless;  // scan data before any frame header
    at += 2 + length;
  }
  return headless;
}

// A one-frame data set of the file's attributes whose pixel data is the
// frame, encapsulated in the file's transfer syntax.
void BuildDataSet(const std::vector<unsigned char>& bytes, const DICOMFileInfo& info,
                  DcmDataset& dataset) {
  dataset.putAndInsertUint16(DCM_Rows, static_cast<Uint16>(info.m_ivSize.y));
  dataset.putAndInsertUint16(DCM_Columns, static_cast<Uint16>(info.m_ivSize.x));
  dataset.putAndInsertUint16(DCM_BitsAllocated, static_cast<Uint16>(info.m_iAllocated));
  dataset.putAndInsertUint16(DCM_BitsStored, static_cast<Uint16>(info.m_iStored));
  dataset.putAndInsertUint16(DCM_HighBit, static_cast<Uint16>(info.m_iStored - 1));
  dataset.putAndInsertUint16(DCM_PixelRepresentation, info.m_bSigned ? 1 : 0);
  dataset.putAndInsertUint16(DCM_SamplesPerPixel, static_cast<Uint16>(info.m_iComponentCount));
  const std::string photometric = !info.m_photometric.empty()  ? info.m_photometric
                                  : info.m_iComponentCount == 3 ? "RGB"
                                                                : "MONOCHROME2";
  dataset.putAndInsertString(DCM_PhotometricInterpretation, photometric.c_str());
  if (info.m_iComponentCount == 3) dataset.putAndInsertUint16(DCM_PlanarConfiguration, 0);
  auto* sequence = new DcmPixelSequence(DCM_PixelSequenceTag);
  sequence->insert(new DcmPixelItem(DCM_PixelItemTag));  // an empty offset table
  auto* fragment = new DcmPixelItem(DCM_PixelItemTag);
  std::vector<Uint8> even(bytes.begin(), bytes.end());
  if (even.size() % 2 != 0) even.push_back(0);
  fragment->putUint8Array(even.data(), static_cast<unsigned long>(even.size()));
  sequence->insert(fragment);
  auto* pixelData = new DcmPixelData(DCM_PixelData);
  pixelData->putOriginalRepresentation(DcmXfer(info.m_transferSyntax.c_str()).getXfer(), nullptr,
                                       sequence);
  dataset.insert(pixelData);
}

// Copies the decompressed pixel data into `samples`, colour interleaved.
bool TakeSamples(DcmDataset& dataset, const DICOMFileInfo& info, DICOMSamples& samples) {
  const Uint8* data = nullptr;
  unsigned long length = 0;
  if (dataset.findAndGetUint8Array(DCM_PixelData, data, &length).bad() || data == nullptr) {
    return false;
  }
  const int channels = info.m_iComponentCount == 3 ? 3 : 1;
  const size_t sampleBytes = info.m_iAllocated / 8;
  const size_t pixels = size_t(info.m_ivSize.x) * info.m_ivSize.y;
  const size_t needed = pixels * channels * sampleBytes;
  if (length < needed) return false;
  samples.bytes.resize(needed);
  Uint16 planar = 0;
  dataset.findAndGetUint16(DCM_PlanarConfiguration, planar);
  if (channels == 1 || planar == 0) {
    std::memcpy(samples.bytes.data(), data, needed);
  } else {
    InterleaveColourPlanes(data, pixels, channels, sampleBytes, samples.bytes.data());
  }
  samples.width = static_cast<uint32_t>(info.m_ivSize.x);
  samples.height = static_cast<uint32_t>(info.m_ivSize.y);
  samples.channels = channels;
  samples.bitsAllocated = info.m_iAllocated;
  samples.bitsStored = info.m_iStored;
  return true;
}

// Decodes the frame through the registered codec of the file's transfer
// syntax; `coding` names it in the refusals.
std::string Decode(const std::vector<unsigned char>& bytes, const DICOMFileInfo& info, const std::string& coding,
                   DICOMSamples& samples) {
  RegisterDICOMToolkitCodecs();
  std::string problem = "its " + coding + " frame decodes to fewer samples than the file's sides need";
  try {
    DcmDataset dataset;
    BuildDataSet(bytes, info, dataset);
    const OFCondition status = dataset.chooseRepresentation(EXS_LittleEndianExplicit, nullptr);
    if (status.bad() || !dataset.canWriteXfer(EXS_LittleEndianExplicit)) {
      problem = "its " + coding + " frame cannot be decoded: " + status.text();
    } else if (TakeSamples(dataset, info, samples)) {
      return "";
    }
  } catch (const std::bad_alloc&) {
    problem = "its " + coding + " frame does not fit in memory";
  }
  samples.bytes.clear();
  return problem;
}

// The byte segments an RLE frame of the file's samples holds: one for each
// byte of each sample of a pixel, at most 15.
uint32_t RLESegmentsOf(const DICOMFileInfo& info) {
  return static_cast<uint32_t>(std::max(info.m_iComponentCount, 1)) * static_cast<uint32_t>(info.m_iAllocated / 8);
}

}  // namespace

void RegisterDICOMToolkitCodecs() { static const CodecRegistration registration; }

std::string DecodeDICOMJPEG(const std::vector<unsigned char>& bytes, const DICOMFileInfo& info,
                            DICOMSamples& samples) {
  samples = DICOMSamples();
  uint32_t width = 0, height = 0;
  if (bytes.size() < 4) return "its JPEG frame has no frame header";
  if (const std::string problem = FrameSides(bytes, width, height); !problem.empty()) return problem;
  if (width != uint32_t(info.m_ivSize.x) || height != uint32_t(info.m_ivSize.y)) {
    return "its JPEG frame of " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels is unlike the file's " + std::to_string(info.m_ivSize.x) + " x " +
           std::to_string(info.m_ivSize.y);
  }
  return Decode(bytes, info, "JPEG", samples);
}

std::string DecodeDICOMRLE(const std::vector<unsigned char>& bytes, const DICOMFileInfo& info,
                           DICOMSamples& samples) {
  samples = DICOMSamples();
  constexpr size_t kHeaderBytes = 64;
  if (bytes.size() < kHeaderBytes) return "its RLE frame is shorter than its 64-byte header";
  const uint32_t segments = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                            uint32_t(bytes[3]) << 24;
  if (segments != RLESegmentsOf(info)) {
    return "its RLE frame holds " + std::to_string(segments) + " segments where the file's samples need " +
           std::to_string(RLESegmentsOf(info));
  }
  return Decode(bytes, info, "RLE", samples);
}
