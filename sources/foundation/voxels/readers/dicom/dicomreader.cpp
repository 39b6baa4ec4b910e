#include "foundation/voxels/readers/dicom/dicomreader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

#include <glm/geometric.hpp>

#include "foundation/voxels/readers/dicom/dicomj2kdecoder.h"
#include "foundation/voxels/readers/dicom/dicomtoolkitdecoder.h"
#include "foundation/voxels/readers/dicom/dicomparser.h"
#include "foundation/voxels/readers/dicom/dicomsamples.h"
#include "foundation/voxels/readers/shared/displaywindow.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

// Why the reader cannot turn the file's samples into planes; "" when it can.
std::string UnsupportedLayout(const DICOMFileInfo& info) {
  if (info.m_iAllocated != 8 && info.m_iAllocated != 16 && info.m_iAllocated != 32) {
    return std::to_string(info.m_iAllocated) + " bits allocated per sample are not supported";
  }
  if (info.m_iComponentCount != 1 && info.m_iComponentCount != 3) {
    return std::to_string(info.m_iComponentCount) + " samples per pixel are not supported";
  }
  return "";
}

void SwapToLittleEndian(std::vector<unsigned char>& bytes, int bitsAllocated) {
  const size_t width = static_cast<size_t>(bitsAllocated / 8);
  if (width < 2) return;
  for (size_t i = 0; i + width <= bytes.size(); i += width) {
    std::reverse(bytes.begin() + static_cast<std::ptrdiff_t>(i),
                 bytes.begin() + static_cast<std::ptrdiff_t>(i + width));
  }
}

// Colour planes stored one after the other, frame by frame, become the
// interleaved channels the mapping takes.
void InterleaveFrames(std::vector<unsigned char>& bytes, uint64_t frameBytes, int bitsAllocated) {
  const size_t sampleBytes = static_cast<size_t>(bitsAllocated / 8);
  const size_t pixels = static_cast<size_t>(frameBytes) / (3 * sampleBytes);
  const std::vector<unsigned char> planes = bytes;
  for (size_t start = 0; start + frameBytes <= planes.size(); start += frameBytes) {
    InterleaveColourPlanes(planes.data() + start, pixels, 3, sampleBytes, bytes.data() + start);
  }
}

// Frame `frame` of uncompressed pixel data. Without a shift the whole data
// is read and mapped, so signed samples shift by the smallest of the file.
DICOMReader::Description ReadRawFrame(const DICOMFileInfo& info, int frame, const DICOMSeriesScale& scale) {
  const bool shifted = scale.shift.has_value();
  DICOMSamples samples;
  samples.width = static_cast<uint32_t>(info.m_ivSize.x);
  samples.height = static_cast<uint32_t>(info.m_ivSize.y);
  samples.channels = info.m_iComponentCount;
  samples.bitsAllocated = info.m_iAllocated;
  samples.bitsStored = info.m_iStored;
  samples.isSigned = info.m_bSigned;
  const uint64_t frameBytes = info.GetDataSize() / static_cast<uint64_t>(info.m_ivSize.z);
  const uint64_t first = shifted ? frameBytes * static_cast<uint64_t>(frame) : 0;
  samples.bytes.resize(shifted ? frameBytes : info.GetDataSize());
  if (!info.GetData(samples.bytes, samples.bytes.size(), first)) return {};
  if (info.m_bIsBigEndian) SwapToLittleEndian(samples.bytes, info.m_iAllocated);
  if (info.m_iComponentCount == 3 && info.m_iPlanarConfig == 1) {
    InterleaveFrames(samples.bytes, frameBytes, info.m_iAllocated);
  }
  DICOMReader::Description description = MapDICOMSamples(std::move(samples), info, scale);
  if (!shifted) {
    const auto begin =
        description.m_pData.begin() + static_cast<std::ptrdiff_t>(frameBytes * frame);
    description.m_pData.assign(begin, begin + static_cast<std::ptrdiff_t>(frameBytes));
  }
  return description;
}

// The shift of signed samples of a volume of `planes` planes: with one,
// the image's own smallest sample (none given), which loses nothing; with
// several, the lowest value the widest Bits Stored of the series holds.
// The first plane's smallest would clamp a lower sample of a later plane
// to 0, and its value would be lost without a word.
std::optional<int> SignedShift(const DICOMFileInfo& first, int widestStored, uint64_t planes) {
  if (!first.m_bSigned || planes < 2) return std::nullopt;
  const int bits = std::clamp(widestStored > 0 ? widestStored : first.m_iAllocated, 1, 32);
  return static_cast<int>(-(int64_t{1} << (bits - 1)));
}

// The Bits Stored and rescaling of the files of a series whose headers
// could be walked.
struct SeriesHeaders {
  std::set<int> values;
  bool allTwelveOfSixteen = true;
  std::set<std::pair<float, float>> rescales;  // (Rescale Slope, Intercept)
  std::string otherRescale;  // a file whose rescaling is not the first's
  std::string unusableRescale;  // a file whose rescaling is no finite number
  // The least and largest file value any file's stored bits can give.
  double lowest = std::numeric_limits<double>::infinity();
  double highest = -std::numeric_limits<double>::infinity();

  void Add(const std::string& path, const DICOMFileInfo& info) {
    values.insert(info.m_iStored);
    allTwelveOfSixteen = allTwelveOfSixteen && IsStretchedTwelveBit(info.m_iStored, info.m_iAllocated);
    // A damaged header's "nan" or "1e39" is no rescaling to put on a scale
    // (nor one the set can order).
    if (!std::isfinite(info.m_fScale) || !std::isfinite(info.m_fBias)) {
      unusableRescale = path;
      return;
    }
    if (rescales.insert({info.m_fScale, info.m_fBias}).second && rescales.size() == 2) otherRescale = path;
    const int bits = std::clamp(info.m_iStored >= 1 ? info.m_iStored : info.m_iAllocated, 1, 32);
    const double span = std::ldexp(1.0, info.m_bSigned ? bits - 1 : bits);
    const double least = info.m_bSigned ? -span : 0.0;
    const double slope = info.m_fScale != 0.0f ? info.m_fScale : 1.0;
    for (const double sample : {least, least + span * (info.m_bSigned ? 2.0 : 1.0) - 1.0}) {
      lowest = std::min(lowest, sample * slope + info.m_fBias);
      highest = std::max(highest, sample * slope + info.m_fBias);
    }
  }
  int Widest() const { return values.empty() ? 0 : *values.rbegin(); }
  // One scale for the file values of a series rescaled file by file, over
  // `bitsAllocated` bits: none when the files share one rescaling.
  std::optional<DICOMCommonRescale> Common(int bitsAllocated) const {
    if (rescales.size() < 2 || !unusableRescale.empty() || !std::isfinite(highest - lowest)) return std::nullopt;
    const double largest = std::ldexp(1.0, std::clamp(bitsAllocated, 8, 32)) - 1.0;
    return DICOMCommonRescale{lowest, highest > lowest ? (highest - lowest) / largest : 1.0};
  }
  // "12 and 16"
  std::string Listed() const {
    std::string text;
    for (const int bits : values) text += (text.empty() ? "" : " and ") + std::to_string(bits);
    return text;
  }

  // The one mapping back to the files' values is the first file's, so a
  // series rescaled file by file (PET slices often are) is mapped wrongly
  // on the other planes, and the user is told.
  void WarnOfMixes(const std::string& first, int bitsAllocated) const {
    if (values.size() > 1) {
      LOG_WARNING("The DICOM series mixes files of %s bits stored; every plane keeps its samples as stored, "
                  "none stretched to 16 bits",
                  Listed().c_str());
    }
    if (!unusableRescale.empty()) {
      LOG_WARNING("The DICOM file %s gives a Rescale Slope or Intercept that is no finite number; every plane is "
                  "mapped back to values by those of %s",
                  unusableRescale.c_str(), first.c_str());
    } else if (const std::optional<DICOMCommonRescale> common = Common(bitsAllocated)) {
      LOG_WARNING("The DICOM series gives %zu different Rescale Slope and Intercept pairs (%s among them, beside "
                  "those of %s); every plane is stored as its files' values on one scale, in steps of %g",
                  rescales.size(), otherRescale.c_str(), first.c_str(), common->step);
    }
  }
};

DICOMReader::Description ReadCompressedFrame(const DICOMFileInfo& info, int frame, const DICOMSeriesScale& scale) {
  std::vector<unsigned char> bytes;
  if (!info.GetEncapsulatedFrame(frame, bytes)) return {};
  DICOMReader::Description refused;
  if (info.m_isJ2K) {
    try {
      return DecodeJ2KImage(reinterpret_cast<const char*>(bytes.data()), bytes.size(), info, scale);
    } catch (const std::logic_error& error) {
      refused.m_problem = "frame " + std::to_string(frame) + ": " + error.what();
      return refused;
    }
  }
  DICOMSamples samples;
  refused.m_problem = info.m_isRLE ? DecodeDICOMRLE(bytes, info, samples) : DecodeDICOMJPEG(bytes, info, samples);
  if (!refused.m_problem.empty()) {
    refused.m_problem = "frame " + std::to_string(frame) + ": " + refused.m_problem;
    return refused;
  }
  samples.isSigned = info.m_bSigned;
  return MapDICOMSamples(std::move(samples), info, scale);
}

}  // namespace

DICOMReader::DICOMReader()
    : ImageSequenceReader(
          {"DICOM", "Reading arbitrary block from dicom not supported", "size or sample type"}) {}

void DICOMReader::RegisterDecoderCodecs() { RegisterDICOMToolkitCodecs(); }

bool DICOMReader::GetDICOMFileInfo(const std::string& path, DICOMFileInfo& info) {
  return DICOMParser::Walk(path, info);
}

void DICOMReader::OpenFiles(const std::vector<std::string>& files) {
  m_sorted.clear();
  m_first = Description();
  m_firstInfo = DICOMFileInfo();
  m_sliceSpacing = 1.0f;
  m_stretchTwelveBit = true;
  m_commonRescale.reset();
  if (files.empty()) {
    LOG_ERROR("No DICOM files to open");
    ImageSequenceReader::OpenFiles({});
    return;
  }
  // A file whose walk fails still takes its place with the defaults.
  std::map<float, std::string> byZ, byIndex;
  float lastSpacing = 0.0f;
  SeriesHeaders headers;
  for (const std::string& path : files) {
    DICOMFileInfo info;
    if (GetDICOMFileInfo(path, info)) headers.Add(path, info);
    byZ[info.m_fvPatientPosition.z] = path;
    byIndex[static_cast<float>(info.m_iImageIndex)] = path;
    // A multi-frame dose grid gives its spacing as its frames' offsets.
    lastSpacing = info.m_fsliceSpacing != 0.0f ? info.m_fsliceSpacing : info.m_frameSpacing;
  }
  // Slice positions order the files when they tell every file apart, else
  // instance numbers do; when neither does, the one that tells more apart.
  const bool byPosition = byZ.size() == files.size() ||
                          (byIndex.size() != files.size() && byZ.size() >= byIndex.size());
  const auto& order = byPosition ? byZ : byIndex;
  for (const auto& [key, path] : order) m_sorted.push_back(path);
  if (m_sorted.size() < files.size()) {
    LOG_WARNING(
        "%zu DICOM files share both slice position and instance number with another "
        "file; they are left out",
        files.size() - m_sorted.size());
  }
  if (byZ.size() > 1) {
    m_sliceSpacing =
        std::abs(byZ.rbegin()->first - byZ.begin()->first) / static_cast<float>(byZ.size() - 1);
  } else if (lastSpacing != 0.0f) {
    m_sliceSpacing = lastSpacing;
  }
  GetDICOMFileInfo(m_sorted.front(), m_firstInfo);
  m_stretchTwelveBit = headers.allTwelveOfSixteen;
  m_commonRescale = headers.Common(m_firstInfo.m_iAllocated);
  headers.WarnOfMixes(m_sorted.front(), m_firstInfo.m_iAllocated);
  const uint64_t planes = m_sorted.size() * static_cast<uint64_t>(std::max(m_firstInfo.m_ivSize.z, 1));
  m_first = ReadDICOM(m_sorted.front(), 0, SeriesScale(SignedShift(m_firstInfo, headers.Widest(), planes)));
  m_first.m_pData = {};
  ImageSequenceReader::OpenFiles(m_sorted);
}

DICOMReader::Description DICOMReader::ReadDICOM(const std::string& path, int frame,
                                                const DICOMSeriesScale& scale) const {
  DICOMFileInfo info;
  if (!GetDICOMFileInfo(path, info) || !UnsupportedLayout(info).empty()) return {};
  if (frame < 0 || frame >= info.m_ivSize.z) {
    LOG_WARNING("DICOM file %s has no frame %d", path.c_str(), frame);
    return {};
  }
  Description description =
      info.m_bIsJPEGEncoded ? ReadCompressedFrame(info, frame, scale) : ReadRawFrame(info, frame, scale);
  if (description.m_pData.empty()) {
    Description refused;
    refused.m_problem = std::move(description.m_problem);
    return refused;
  }
  description.m_depth = static_cast<uint32_t>(info.m_ivSize.z);
  return description;
}

ImageSequenceReader::FileDescription DICOMReader::DescribeFile(const std::string&) const {
  FileDescription description;
  description.width = m_first.m_width;
  description.height = m_first.m_height;
  description.dataType = m_first.m_dataType;
  description.channels = m_first.m_channels;
  description.planes = static_cast<int>(std::max<uint32_t>(m_first.m_depth, 1));
  description.voxelDimensions = VoxelSize();
  description.voxelUnit = "mm";
  description.problem = m_first.m_problem;
  return description;
}

std::optional<ImageSequenceReader::FileDescription> DICOMReader::DescribeHeader(
    const std::string& path) const {
  DICOMFileInfo info;
  if (!GetDICOMFileInfo(path, info) || !UnsupportedLayout(info).empty()) return FileDescription{};
  FileDescription description = DescribeFile(path);
  description.width = static_cast<uint32_t>(std::max(info.m_ivSize.x, 0));
  description.height = static_cast<uint32_t>(std::max(info.m_ivSize.y, 0));
  description.dataType = info.m_iAllocated == 8    ? ProjectIO::UINT8
                         : info.m_iAllocated == 16 ? ProjectIO::UINT16
                                                   : ProjectIO::UINT32;
  description.channels =
      info.m_iComponentCount == 3 ? ProjectIO::ThreeChannels : ProjectIO::SingleChannel;
  description.planes = std::max(info.m_ivSize.z, 1);
  return description;
}

std::string DICOMReader::WhyNotDescribed(const std::string& path) const {
  DICOMFileInfo info;
  GetDICOMFileInfo(path, info);
  // Samples the reader cannot lay out also explain a pixel data length that
  // fits none of their frames (12 bits allocated read as several frames).
  const std::string layout = info.m_iAllocated != 0 ? UnsupportedLayout(info) : "";
  return layout.empty() ? info.m_refusal : layout;
}

Raster DICOMReader::DecodePlane(const std::string& path, int plane) const {
  const Description decoded = ReadDICOM(path, plane, SeriesScale(m_first.m_valueShift));
  if (!decoded.m_problem.empty()) {
    LOG_WARNING("DICOM file %s: %s", path.c_str(), decoded.m_problem.c_str());
  }
  const Raster::DataType type =
      ProjectIO::DataTypeAndChannelToRasterType(decoded.m_dataType, decoded.m_channels);
  Raster raster = Raster::ConstructEmpty(
      type, glm::ivec3(static_cast<int>(decoded.m_width), static_cast<int>(decoded.m_height), 1));
  const uint64_t row = raster.GetScanLineSize();
  if (!raster.Valid() || decoded.m_pData.size() < row * decoded.m_height) return Raster();
  for (uint32_t y = 0; y < decoded.m_height; ++y) {
    std::copy_n(decoded.m_pData.data() + y * row, row, raster.GetScanLinePtr(static_cast<int>(y)));
  }
  return raster;
}

glm::vec3 DICOMReader::GetVoxelDimensions() { return VoxelSize(); }

glm::vec3 DICOMReader::VoxelSize() const {
  return glm::vec3(m_firstInfo.m_fvfAspect.x, m_firstInfo.m_fvfAspect.y, std::abs(m_sliceSpacing));
}

DICOMSeriesScale DICOMReader::SeriesScale(std::optional<int> shift) const {
  return {shift, m_stretchTwelveBit, m_commonRescale};
}

glm::vec4 DICOMReader::GetDCMBiasAndScale() {
  if (m_commonRescale) {
    return glm::vec4(static_cast<float>(m_commonRescale->base), static_cast<float>(m_commonRescale->step),
                     static_cast<float>(m_firstInfo.m_iAllocated), 0.0f);
  }
  return glm::vec4(m_firstInfo.m_fBias, m_firstInfo.m_fScale,
                   static_cast<float>(m_firstInfo.m_iStored),
                   static_cast<float>(m_first.m_valueShift));
}

ProjectIO::SampleMapping DICOMReader::GetStoredSampleMapping() const {
  if (m_commonRescale) return {m_commonRescale->base, m_commonRescale->step};
  // A stored sample is (file value - shift), x 65535/4095 for 12 bits; the
  // source's value is the file value x Rescale Slope + Rescale Intercept.
  const double slope = m_firstInfo.m_fScale != 0.0f ? m_firstInfo.m_fScale : 1.0;
  const double stretch = m_stretchTwelveBit && IsStretchedTwelveBit(m_firstInfo.m_iStored, m_firstInfo.m_iAllocated)
                             ? static_cast<double>(kTwelveBitStretch)
                             : 1.0;
  return {m_first.m_valueShift * slope + m_firstInfo.m_fBias, slope / stretch};
}

glm::mat4 DICOMReader::GetNIfTIAffine() {
  const auto direction = [](glm::vec3 axis, glm::vec3 fallback) {
    const float length = glm::length(axis);
    return length > 0.0f ? axis / length : fallback;
  };
  const glm::vec3 r = direction(m_firstInfo.m_fvPatientOrientation[0], glm::vec3(1, 0, 0));
  const glm::vec3 c = direction(m_firstInfo.m_fvPatientOrientation[1], glm::vec3(0, 1, 0));
  const glm::vec3 n = glm::cross(r, c);
  const glm::vec3 v = GetVoxelDimensions();
  const glm::vec3 p = m_firstInfo.m_fvPatientPosition;
  glm::mat4 m;
  for (int i = 0; i < 3; ++i) m[i] = glm::vec4(v[i] * r[i], v[i] * c[i], v[i] * n[i], p[i]);
  m[3] = glm::vec4(0, 0, 0, 1);
  // The patient axes of DICOM point left and back; those of NIfTI right and
  // front.
  m[0] = -m[0];
  m[1] = -m[1];
  return m;
}

std::string DICOMReader::GetWindowString() const {
  const double largest = DisplayWindow::FullRange(m_first.m_dataType);
  const int64_t half = m_first.m_windowWidth / 2;
  const double upper = std::min<double>(m_first.m_windowCenter + half, largest);
  const int64_t low = m_first.m_windowCenter - half;
  const double lower = std::min<double>(static_cast<double>(std::max<int64_t>(low, 0)), largest);
  return lower < upper ? DisplayWindow::Text(lower, upper, largest) : "";
}
