#include "foundation/voxels/readers/volumefiles/niftireader.h"

#include <nifti2_io.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "foundation/voxels/readers/shared/displaywindow.h"
#include "foundation/voxels/readers/shared/doublesamples.h"
#include "foundation/voxels/readers/shared/filelength.h"
#include "foundation/voxels/readers/shared/gzipinflate.h"
#include "foundation/voxels/readers/shared/planerequest.h"
#include "foundation/voxels/readers/shared/signedsamples.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

struct ImageDeleter {
  void operator()(nifti_image* image) const { nifti_image_free(image); }
};
using ImagePtr = std::unique_ptr<nifti_image, ImageDeleter>;

// What the reader makes of a datatype code.
struct SampleType {
  int code;
  ProjectIO::DataType dataType;
  uint16_t bitDepth;
  int channels;
  bool isSigned;
};

constexpr SampleType kSampleTypes[] = {
    {DT_UINT8, ProjectIO::UINT8, 8, 1, false},   {DT_INT8, ProjectIO::UINT8, 8, 1, true},
    {DT_RGB24, ProjectIO::UINT8, 8, 3, false},   {DT_RGBA32, ProjectIO::UINT8, 8, 4, false},
    {DT_INT16, ProjectIO::UINT16, 16, 1, true},  {DT_UINT16, ProjectIO::UINT16, 16, 1, false},
    {DT_INT32, ProjectIO::UINT32, 32, 1, true},  {DT_UINT32, ProjectIO::UINT32, 32, 1, false},
    {DT_FLOAT32, ProjectIO::FLOAT, 32, 1, false}, {DT_FLOAT64, ProjectIO::FLOAT, 32, 1, false},
};

// Why samples of a datatype code the reader has no row for are refused.
std::string UnsupportedSamples(int code) {
  return std::string("NIfTI samples of type ") + nifti_datatype_string(code) +
         " are not supported (read: 8-, 16- and 32-bit integers, RGB and RGBA colour, 32- and 64-bit "
         "floating point)";
}

const SampleType* FindSampleType(int code) {
  for (const SampleType& type : kSampleTypes) {
    if (type.code == code) return &type;
  }
  return nullptr;
}

std::string UnitOf(int xyztUnits) {
  switch (XYZT_TO_SPACE(xyztUnits)) {
    case NIFTI_UNITS_METER: return "m";
    case NIFTI_UNITS_MM: return "mm";
    case NIFTI_UNITS_MICRON: return "\xB5m";
    default: return "";
  }
}

template <typename T>
T Load(const uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof(T));
  return value;
}

// The integer value of one element of an integer datatype.
int64_t IntegerAt(int code, const uint8_t* p) {
  switch (code) {
    case DT_INT8: return Load<int8_t>(p);
    case DT_INT16: return Load<int16_t>(p);
    case DT_UINT16: return Load<uint16_t>(p);
    case DT_INT32: return Load<int32_t>(p);
    case DT_UINT32: return Load<uint32_t>(p);
    default: return *p;
  }
}

// The sizes fit the engine's int sizes and the samples hold every voxel.
bool Fits(const nifti_image& image) {
  const int64_t frames = image.dim[0] > 3 ? image.dim[4] : 1;
  for (int64_t extent : {image.nx, image.ny, image.nz, frames}) {
    if (extent < 1 || extent > INT_MAX) return false;
  }
  const uint64_t needed = static_cast<uint64_t>(image.nx) * static_cast<uint64_t>(image.ny) *
                          static_cast<uint64_t>(image.nz) * static_cast<uint64_t>(frames);
  return image.nvox >= 0 && needed <= static_cast<uint64_t>(image.nvox);
}

// Why an image that also runs along the dimensions past time (vector
// components, a connectivity matrix's rows and columns) is refused: read
// as x, y, z and time it would convert as its first element alone. ""
// for an image of at most four dimensions.
std::string BeyondTimeRefusal(const nifti_image& image) {
  for (int64_t i = 5; i <= std::min<int64_t>(image.dim[0], 7); ++i) {
    if (image.dim[i] > 1) {
      return "NIfTI images along dimension " + std::to_string(i) + " (" + std::to_string(int64_t(image.dim[i])) +
             " elements) are not supported (x, y, z and time are)";
    }
  }
  return "";
}

// What is wrong with a header the library finds damaged (a NIfTI-1 or -2
// header, which share these fields), in the words of the library's check.
template <typename Header>
std::string HeaderDamage(const Header& header) {
  const int64_t count = header.dim[0];
  if (count < 1 || count > 7) {
    return "the NIfTI header is damaged: its dimension count is " + std::to_string(count) +
           " (1 to 7 are possible)";
  }
  for (int64_t i = 1; i <= count; ++i) {
    if (header.dim[i] <= 0) {
      return "the NIfTI header is damaged: dimension " + std::to_string(i) + " is " +
             std::to_string(int64_t(header.dim[i]));
    }
  }
  if (nifti_datatype_is_valid(header.datatype, 1) == 0) {
    return "the NIfTI header is damaged: its datatype " + std::to_string(header.datatype) +
           " is none a NIfTI file holds";
  }
  return "the NIfTI header is damaged";
}

// A negative size in any of the seven dimension slots, also past the
// dimension count: the library ignores those slots, but a writer that put
// a negative size there wrote a damaged header (a cut or overwritten
// file), and its image would convert as something it is not.
template <typename Header>
std::string NegativeDimension(const Header& header) {
  for (int i = 1; i <= 7; ++i) {
    if (header.dim[i] < 0) {
      return "the NIfTI header is damaged: dimension " + std::to_string(i) + " is " +
             std::to_string(int64_t(header.dim[i]));
    }
  }
  return "";
}

// Why the library cannot read a header at all: a file shorter than the
// smallest header, or one that holds none.
std::string UnreadableHeader(const std::string& path) {
  constexpr uint64_t kNifti1HeaderBytes = 348;
  const NQ::FileHandle file = OpenForCheck(path);
  if (file.Valid() && file.GetSize() < kNifti1HeaderBytes) {
    return TruncationOf(file.GetSize(), kNifti1HeaderBytes);
  }
  return "the NIfTI header cannot be read";
}

// The header read as the file holds it, brought to the machine's byte
// order: the library's reading of a header leaves a file of the other order
// as it is, with every field (its own size first) byte-swapped, while its
// check and its conversion to an image take the swapped fields.
template <typename Header>
const Header& InMachineOrder(void* header, int version) {
  auto* fields = static_cast<Header*>(header);
  if (fields->sizeof_hdr != static_cast<int>(sizeof(Header))) swap_nifti_header(fields, version);
  return *fields;
}

// Why a NIfTI-1 or -2 header is refused, given the library's check of it;
// "" when it is sound. The library passes a dimension count of 0 and makes
// such a header an image of one voxel, whatever samples follow it: a count
// outside 1 to 7 is damage here.
template <typename Header>
std::string CheckedHeaderRefusal(const Header& header, bool libraryAccepts) {
  return libraryAccepts && header.dim[0] >= 1 ? NegativeDimension(header) : HeaderDamage(header);
}

// The library's own header check, made before the header is turned into an
// image: the conversion trusts the dimension count and writes past its
// arrays when that count is damaged. Why the header is refused; "" when
// it is sound. The library gives version 0 to a header without the NIfTI
// magic: an Analyze 7.5 one.
std::string HeaderRefusal(const std::string& path) {
  int version = -1;
  void* header = nifti_read_header(path.c_str(), &version, 0);
  std::string refusal;
  if (header == nullptr) {
    refusal = UnreadableHeader(path);
  } else if (version == 0) {
    refusal = "Analyze 7.5 files are not supported";
  } else if (version == 1) {
    const nifti_1_header& one = InMachineOrder<nifti_1_header>(header, version);
    refusal = CheckedHeaderRefusal(one, nifti_hdr1_looks_good(&one) == 1);
  } else if (version == 2) {
    const nifti_2_header& two = InMachineOrder<nifti_2_header>(header, version);
    refusal = CheckedHeaderRefusal(two, nifti_hdr2_looks_good(&two) == 1);
  } else {
    refusal = "the NIfTI header cannot be read";
  }
  free(header);
  return refusal;
}

// Why the samples the header promises cannot come from the image file:
// more bytes than an uncompressed file holds after its data offset, or than
// a compressed one could inflate to; "" when they can. Checked before the
// samples are allocated.
std::string ShortfallOf(const nifti_image& image, const std::string& path) {
  if (image.iname == nullptr) return "the NIfTI header names no image file";
  const NQ::FileHandle file =
      NQ::FileSystem::OpenFile(image.iname, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  if (!file.Valid()) return std::string("the NIfTI image file ") + image.iname + " cannot be opened";
  if (image.nbyper <= 0 || image.nvox < 0 || image.iname_offset < 0) {
    return "the NIfTI header holds sizes this reader cannot take";
  }
  const uint64_t bytes = ClaimedBytes({image.nvox, image.nbyper});
  const std::string what =
      path == image.iname ? "the file" : std::string("the image file ") + image.iname;
  if (nifti_is_gzfile(image.iname)) {
    return bytes / kMostGzipInflation <= file.GetSize()
               ? ""
               : "the gzip stream of " + what + " (" + std::to_string(file.GetSize()) +
                     " bytes) cannot hold the " + std::to_string(bytes) +
                     " bytes of samples the header promises";
  }
  return TruncationOf(file.GetSize(), ClaimedEnd(static_cast<uint64_t>(image.iname_offset), bytes),
                      what);
}

// Loads the samples as the file holds them. The library turns NaN and
// infinite float samples into 0 as it loads them; loaded as integers of
// their size, swapped alike, they keep their values.
bool LoadAsWritten(nifti_image& image) {
  const int datatype = image.datatype;
  if (datatype == DT_FLOAT32) image.datatype = DT_INT32;
  if (datatype == DT_FLOAT64) image.datatype = DT_INT64;
  const bool loaded = nifti_image_load(&image) == 0 && image.data != nullptr;
  image.datatype = datatype;
  return loaded;
}

}  // namespace

bool NIFTIReader::OpenFile(const std::string& path) { return ReadNIFTI(path); }

bool NIFTIReader::ReadNIFTI(const std::string& path) {
  const std::string headerRefusal = HeaderRefusal(path);
  const ImagePtr image(headerRefusal.empty() ? nifti_image_read(path.c_str(), 0) : nullptr);
  if (!image) {
    NotificationMessage("Could not open file at path provided: %s", path.c_str());
    return Refuse(headerRefusal.empty() ? "the NIfTI header cannot be read" : headerRefusal);
  }
  if (!Fits(*image)) return Refuse("the NIfTI header holds sizes this reader cannot take");
  if (const std::string beyond = BeyondTimeRefusal(*image); !beyond.empty()) return Refuse(beyond);
  if (FindSampleType(image->datatype) == nullptr) return Refuse(UnsupportedSamples(image->datatype));
  const std::string shortfall = ShortfallOf(*image, path);
  if (!shortfall.empty()) return Refuse(shortfall);
  if (!LoadAsWritten(*image)) {
    NotificationMessage("Could not open file at path provided: %s", path.c_str());
    // The uncompressed bytes were counted above: only a gzip stream can
    // still end before its samples.
    return Refuse("the samples cannot be loaded: the gzip stream ends early or is damaged");
  }
  const auto* samples = static_cast<const uint8_t*>(image->data);
  m_image = ImageData{image->scl_slope, image->scl_inter, image->datatype, image->nbyper,
                      static_cast<uint64_t>(image->nvox),
                      std::vector<uint8_t>(samples, samples + image->nvox * image->nbyper), image->cal_min,
                      image->cal_max};
  DescribeSamples();
  m_voxelDimensions = glm::vec3(static_cast<float>(image->dx), static_cast<float>(image->dy),
                                static_cast<float>(image->dz));
  m_voxelUnit = UnitOf(image->xyz_units);
  m_size = glm::ivec3(static_cast<int>(image->nx), static_cast<int>(image->ny),
                      static_cast<int>(image->nz));
  m_frames = image->dim[0] > 3 ? static_cast<int>(image->dim[4]) : 1;
  return true;
}

std::string NIFTIReader::GetWindowString() const {
  if (m_channels != 1) return "";
  if (m_dataType == ProjectIO::FLOAT)
    return DisplayWindow::SampleRangeText(m_image.calibratedMin, m_image.calibratedMax, 0.0, m_dataType);
  const double offset = m_signed ? std::ldexp(1.0, m_bitDepth - 1) : 0.0;
  std::string calibrated =
      DisplayWindow::SampleRangeText(m_image.calibratedMin, m_image.calibratedMax, offset, m_dataType);
  if (!calibrated.empty() || !m_signed || m_image.elements == 0) return calibrated;
  const auto [least, most] = SampleRange();
  return DisplayWindow::SampleRangeText(static_cast<double>(least), static_cast<double>(most), offset, m_dataType);
}

std::vector<glm::dvec2> NIFTIReader::GetFloatDisplayRanges() const {
  if (m_channels != 1 || m_dataType != ProjectIO::FLOAT) return {};
  return DisplayWindow::FloatRange(m_image.calibratedMin, m_image.calibratedMax);
}

ProjectIO::SampleMapping NIFTIReader::GetStoredSampleMapping() const {
  return SignedSampleMapping(m_dataType, m_signed);
}

std::pair<int64_t, int64_t> NIFTIReader::SampleRange() const {
  int64_t least = std::numeric_limits<int64_t>::max(), most = std::numeric_limits<int64_t>::min();
  for (uint64_t element = 0; element < m_image.elements; ++element) {
    const int64_t value = IntegerAt(m_image.datatype, m_image.samples.data() + element * m_image.bytesPerElement);
    least = std::min(least, value), most = std::max(most, value);
  }
  return {least, most};
}

void NIFTIReader::DescribeSamples() {
  const SampleType& type = *FindSampleType(m_image.datatype);
  m_dataType = type.dataType;
  m_bitDepth = type.bitDepth;
  m_channels = static_cast<ProjectIO::Channels>(type.channels);
  m_signed = type.isSigned;
  // Scaled integers are read as the floats they stand for: truncated to
  // integers they lost their fractions (a slope of 0.075 kept one level in
  // thirteen), and kept in the sample's width they wrapped around (a CT
  // image of unsigned samples and intercept -1024 put air above bone).
  if (Scaled() && type.channels == 1 && type.dataType != ProjectIO::FLOAT) {
    m_dataType = ProjectIO::FLOAT;
    m_bitDepth = 32;
    m_signed = false;
  }
}

bool NIFTIReader::Scaled() const {
  return m_image.slope != 0.0 && !std::isnan(m_image.slope) &&
         (m_image.slope != 1.0 || m_image.intercept != 0.0);
}

double NIFTIReader::Scale(double value) const {
  return value * m_image.slope + m_image.intercept;
}

// Doubles are stored as floats: those beyond a float's range become
// infinite, as scaled values do.
float NIFTIReader::FloatValue(const uint8_t* sample) const {
  double raw = 0.0;
  switch (m_image.datatype) {
    case DT_FLOAT32: raw = Load<float>(sample); break;
    case DT_FLOAT64: raw = Load<double>(sample); break;
    default: raw = static_cast<double>(IntegerAt(m_image.datatype, sample)); break;
  }
  return NarrowToFloat(Scaled() ? Scale(raw) : raw);
}

void NIFTIReader::StoreElement(uint8_t* voxel, uint64_t element) const {
  const uint8_t* sample = m_image.samples.data() + element * m_image.bytesPerElement;
  if (m_channels > 1) {
    std::memcpy(voxel, sample, m_channels);
    return;
  }
  if (m_dataType == ProjectIO::FLOAT) {
    const float value = FloatValue(sample);
    std::memcpy(voxel, &value, sizeof(value));
    return;
  }
  const auto value = static_cast<uint64_t>(IntegerAt(m_image.datatype, sample));
  switch (m_bitDepth) {
    case 8: *voxel = static_cast<uint8_t>(value); break;
    case 16: {
      const auto sample = static_cast<uint16_t>(value);
      std::memcpy(voxel, &sample, sizeof(sample));
      break;
    }
    default: {
      const auto sample = static_cast<uint32_t>(value);
      std::memcpy(voxel, &sample, sizeof(sample));
      break;
    }
  }
}

Raster NIFTIReader::ReadImagePlane(int z, int frame) const {
  Raster plane =
      Raster::ConstructEmpty(ProjectIO::DataTypeAndChannelToRasterType(m_dataType, m_channels),
                             glm::ivec3(m_size.x, m_size.y, 1));
  if (!plane.Valid()) return plane;
  const uint64_t width = static_cast<uint64_t>(m_size.x);
  const uint64_t start = (static_cast<uint64_t>(frame) * m_size.z + z) * m_size.y * width;
  const uint64_t voxelBytes = plane.GetBytesPerVoxel();
  for (int y = 0; y < m_size.y; ++y) {
    uint8_t* row = plane.GetScanLinePtr(y);
    for (uint64_t x = 0; x < width; ++x) StoreElement(row + x * voxelBytes, start + y * width + x);
  }
  if (m_signed) plane.FixSigned();
  return plane;
}

Raster NIFTIReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  const int z = PlaneIndexOfRequest(offset, size, m_size.x, m_size.y, m_size.z);
  VQASSERT(z >= 0, "Reading arbitrary block from nifti not supported");
  if (z < 0) return Raster();
  // Checked before any sample is touched: a plane past the end would read
  // beyond the samples.
  if (offset.z >= m_size.z || frame < 0 || frame >= m_frames) {
    LOG_ERROR("NIfTI plane %d of frame %d is outside the image (%d planes, %d frames)", offset.z,
              frame, m_size.z, m_frames);
    return Raster();
  }
  return ReadImagePlane(z, frame);
}
