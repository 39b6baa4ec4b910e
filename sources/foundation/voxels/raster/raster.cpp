/*
 * Holds a 3D picture of typed voxels in one flat buffer and copies, joins and reorders it. Rows
 * run along x and are padded to four bytes, then follow in y and z; GetLengthFor fixes that layout
 * and RowOffset walks it. A raster without a buffer of the right length isn't Valid, and that is
 * how failed allocations and rejected arguments reach the caller. Crop, Combine and Transpose fill
 * a new raster, while Place, FixBigEndian and FixSigned change the buffer in place.
 */
#include "foundation/voxels/raster/raster.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <new>
#include <type_traits>

#include "foundation/voxels/raster/rastersamples.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqbase/nqlog.h"

using raster_detail::KindOf;
using raster_detail::SampleKind;

namespace raster_detail {

// The integer types take turns as 8, 16 and 32 bits and gain a channel every three values; four RF
// and four RHF types follow. Type 7 gives 7 % 3 = 1, so U16, and GetChannelCount gives 7 / 3 + 1 =
// 3. RHF is tested first because its values lie above RF.
SampleKind KindOf(Raster::DataType type) {
  if (type < Raster::R8 || type > Raster::RGBAHF) return SampleKind::None;
  if (type >= Raster::RHF) return SampleKind::F16;
  if (type >= Raster::RF) return SampleKind::F32;
  static constexpr SampleKind kIntegers[] = {SampleKind::U8, SampleKind::U16, SampleKind::U32};
  return kIntegers[type % 3];
}

// Inverse of KindOf and GetChannelCount. A pair that doesn't exist gives -1, for which
// GetLengthFor returns 0, so no raster of it becomes Valid.
Raster::DataType TypeOf(SampleKind kind, int channels) {
  if (channels < 1 || channels > 4) return static_cast<Raster::DataType>(-1);
  switch (kind) {
    case SampleKind::U8: return static_cast<Raster::DataType>(Raster::R8 + 3 * (channels - 1));
    case SampleKind::U16: return static_cast<Raster::DataType>(Raster::R16 + 3 * (channels - 1));
    case SampleKind::U32: return static_cast<Raster::DataType>(Raster::R32 + 3 * (channels - 1));
    case SampleKind::F32: return static_cast<Raster::DataType>(Raster::RF + channels - 1);
    case SampleKind::F16: return static_cast<Raster::DataType>(Raster::RHF + channels - 1);
    case SampleKind::None: break;
  }
  return static_cast<Raster::DataType>(-1);
}

}  // namespace raster_detail

namespace {

// A box lies inside `size` when it starts at or after 0 and ends at or before
// the size on every axis (empty boxes included).
bool BoxInside(const glm::ivec3& position, const glm::ivec3& box, const glm::ivec3& size) {
  for (int axis = 0; axis < 3; ++axis) {
    // In 64 bits, as the sum of two large ints could wrap and pass the test.
    const int64_t start = position[axis];
    const int64_t end = start + box[axis];
    if (start < 0 || box[axis] < 0 || end > size[axis]) return false;
  }
  return true;
}

// The zeros also cover the padding at the row ends, which Crop and Place leave alone. Null on
// failure makes the raster not Valid.
std::shared_ptr<uint8_t[]> AllocateZeroed(uint64_t length) {
  try {
    return std::shared_ptr<uint8_t[]>(new uint8_t[length]());
  } catch (const std::bad_alloc&) {
    LOG_ERROR("Failed to allocate %llu bytes for a raster", static_cast<unsigned long long>(length));
    return nullptr;
  }
}

// An unlinked temporary file of `length` zero bytes, mapped shared; the
// mapping is released with the last owner.
std::shared_ptr<uint8_t[]> MapZeroedTemporaryFile(uint64_t length) {
  std::error_code error;
  std::string pattern = (std::filesystem::temp_directory_path(error) / "rasterXXXXXX").string();
  if (error) pattern = "/tmp/rasterXXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return nullptr;
  // With its name gone the file vanishes with its last use, even if the process dies; the mapping
  // keeps it alive after close.
  unlink(pattern.c_str());
  void* mapping = MAP_FAILED;
  if (ftruncate(fd, static_cast<off_t>(length)) == 0) {
    mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  close(fd);
  if (mapping == MAP_FAILED) return nullptr;
  return std::shared_ptr<uint8_t[]>(static_cast<uint8_t*>(mapping),
                                    [length](uint8_t* p) { munmap(p, length); });
}

}  // namespace

Raster::Raster() : m_reservation(std::make_shared<ReservationHolder>()) {}

// Without data the length is 0, whatever the caller computed, so Valid fails while type and size
// remain readable.
Raster::Raster(DataType type, const glm::ivec3& size, std::shared_ptr<uint8_t[]> data,
               uint64_t length)
    : m_data(std::move(data)),
      m_length(m_data ? length : 0),
      m_reservation(std::make_shared<ReservationHolder>()),
      m_type(type),
      m_size(size) {}

Raster::Raster(Raster&& other) noexcept
    : m_data(std::move(other.m_data)),
      m_length(other.m_length),
      m_reservation(std::move(other.m_reservation)),
      m_type(other.m_type),
      m_size(other.m_size) {
  // The move assignment gives other a fresh holder, so that a moved-from raster is an empty one
  // and can be used again.
  other = Raster();
}

Raster& Raster::operator=(Raster&& other) noexcept {
  if (this != &other) {
    m_data = std::move(other.m_data);
    m_length = other.m_length;
    m_reservation = std::move(other.m_reservation);
    m_type = other.m_type;
    m_size = other.m_size;
    other.m_length = 0;
    other.m_size = glm::ivec3(0);
    other.m_type = R8;
    other.m_reservation = std::make_shared<ReservationHolder>();
  }
  return *this;
}

uint64_t Raster::GetBytesPerVoxel(DataType type) {
  return static_cast<uint64_t>(GetSampleSize(type)) * GetChannelCount(type);
}

int Raster::GetChannelCount(DataType type) {
  if (type < R8 || type > RGBAHF) return 0;
  if (type >= RF) return (type - RF) % 4 + 1;
  return type / 3 + 1;
}

int Raster::GetSampleSize(DataType type) {
  switch (KindOf(type)) {
    case SampleKind::U8: return 1;
    case SampleKind::U16:
    case SampleKind::F16: return 2;
    case SampleKind::U32:
    case SampleKind::F32: return 4;
    case SampleKind::None: break;
  }
  return 0;
}

// Returns 0 for an unknown type, a negative or zero side and a length past 63 bits, so 0 alone
// doesn't tell these apart. Five voxels of three 8-bit channels take 15 bytes, padded to 16; with
// 2 rows and 3 slices that is 96.
uint64_t Raster::GetLengthFor(DataType type, const glm::ivec3& size) {
  const uint64_t voxel = GetBytesPerVoxel(type);
  if (voxel == 0 || size.x < 0 || size.y < 0 || size.z < 0) return 0;
  // Each factor is below 2^31 and voxel is at most 16, so the row fits; the
  // two products are checked against 63 bits.
  const uint64_t row = (voxel * static_cast<uint64_t>(size.x) + 3) & ~uint64_t{3};
  const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  const uint64_t y = static_cast<uint64_t>(size.y), z = static_cast<uint64_t>(size.z);
  if (y != 0 && row > limit / y) return 0;
  if (z != 0 && row * y > limit / z) return 0;
  return row * y * z;
}

// The bits are x, y and z from the lowest up: index 6 gives (0, 1, 1).
glm::ivec3 Raster::GetMask(int index) {
  if (index < 0 || index > 7) return glm::ivec3(-1000);
  return glm::ivec3(index & 1, (index >> 1) & 1, (index >> 2) & 1);
}

Raster Raster::ConstructEmpty(DataType type, const glm::ivec3& size) {
  const uint64_t length = GetLengthFor(type, size);
  return Raster(type, size, length ? AllocateZeroed(length) : nullptr, length);
}

Raster Raster::ConstructEmpty(const Raster& like) { return ConstructEmpty(like.m_type, like.m_size); }

// The buffer must hold GetLengthFor(type, size) bytes with padded rows, as its real size can't be
// seen here. A null pointer gives a raster that isn't Valid.
Raster Raster::ConstructFromData(DataType type, const glm::ivec3& size,
                                 std::shared_ptr<uint8_t[]> data) {
  return Raster(type, size, std::move(data), GetLengthFor(type, size));
}

Raster Raster::ConstructEmptyFileMapped(DataType type, const glm::ivec3& size) {
  const uint64_t length = GetLengthFor(type, size);
  std::shared_ptr<uint8_t[]> data = length ? MapZeroedTemporaryFile(length) : nullptr;
  if (length && !data) {
    LOG_ERROR("Failed to map %llu bytes for a raster", static_cast<unsigned long long>(length));
  }
  return Raster(type, size, std::move(data), length);
}

bool Raster::Valid() const {
  return m_data && m_length != 0 && m_length == GetLengthFor(m_type, m_size);
}

// z is widened before the product so that large volumes don't wrap. Aligned rows match the layout
// of GetLengthFor; unaligned ones suit a tightly packed buffer.
uint64_t Raster::RowOffset(int y, int z, bool aligned) const {
  const uint64_t row = aligned ? GetScanLineSizeAligned() : GetScanLineSize();
  return (static_cast<uint64_t>(z) * m_size.y + y) * row;
}

uint8_t* Raster::GetScanLinePtr(int y, int z, bool aligned) {
  return m_data.get() + RowOffset(y, z, aligned);
}

const uint8_t* Raster::GetScanLinePtr(int y, int z, bool aligned) const {
  return m_data.get() + RowOffset(y, z, aligned);
}

Raster Raster::Crop(const glm::ivec3& position, const glm::ivec3& size) const {
  const bool inside = BoxInside(position, size, m_size);
  VQASSERT(inside, "Can not crop, out of bounds!");
  if (!inside || !Valid()) return Raster();
  Raster result = ConstructEmpty(m_type, size);
  if (!result.Valid()) return result;
  const uint64_t start = GetBytesPerVoxel() * static_cast<uint64_t>(position.x);
  for (int z = 0; z < size.z; ++z) {
    for (int y = 0; y < size.y; ++y) {
      std::copy_n(GetScanLinePtr(position.y + y, position.z + z) + start,
                  result.GetScanLineSize(), result.GetScanLinePtr(y, z));
    }
  }
  return result;
}

void Raster::Place(Raster source, const glm::ivec3& position) {
  const bool sameType = source.m_type == m_type;
  VQASSERT(sameType, "Different datatypes!");
  if (!sameType) return;
  const bool inside = BoxInside(position, source.m_size, m_size);
  VQASSERT(inside, "Can not place, out of bounds!");
  if (!inside || !Valid() || !source.Valid()) return;
  const uint64_t start = GetBytesPerVoxel() * static_cast<uint64_t>(position.x);
  for (int z = 0; z < source.m_size.z; ++z) {
    for (int y = 0; y < source.m_size.y; ++y) {
      // Copying the row padding too would overwrite up to three bytes of the voxels to the right.
      std::copy_n(source.GetScanLinePtr(y, z), source.GetScanLineSize(),
                  GetScanLinePtr(position.y + y, position.z + z) + start);
    }
  }
}

namespace {

// Interleaves the parts voxel by voxel, in argument order. Two 8-bit channels joined with one give
// 3-byte voxels: the first part fills bytes 0 and 1, the second starts at channelStart = 2. The
// checks come before the allocation, and a failed one returns an empty raster.
Raster CombineAll(const std::vector<const Raster*>& parts) {
  const Raster& first = *parts.front();
  int channels = 0;
  for (const Raster* part : parts) {
    // Sample types must match; channel counts may differ.
    const bool sameType = KindOf(part->GetDataType()) == KindOf(first.GetDataType());
    VQASSERT(sameType, "Different datatypes!");
    if (!sameType) return Raster();
    const bool sameSize = part->GetSize() == first.GetSize();
    VQASSERT(sameSize, "Different size!");
    if (!sameSize) return Raster();
    channels += Raster::GetChannelCount(part->GetDataType());
  }
  VQASSERT(channels <= 4, "Too many channels. 4 is maximum!");
  if (channels > 4) return Raster();
  for (const Raster* part : parts) {
    if (!part->Valid()) return Raster();
  }
  const glm::ivec3 size = first.GetSize();
  Raster result =
      Raster::ConstructEmpty(raster_detail::TypeOf(KindOf(first.GetDataType()), channels), size);
  if (!result.Valid()) return result;
  const uint64_t outVoxel = result.GetBytesPerVoxel();
  uint64_t channelStart = 0;
  for (const Raster* part : parts) {
    const uint64_t inVoxel = part->GetBytesPerVoxel();
    for (int z = 0; z < size.z; ++z) {
      for (int y = 0; y < size.y; ++y) {
        const uint8_t* in = part->GetScanLinePtr(y, z);
        uint8_t* out = result.GetScanLinePtr(y, z) + channelStart;
        for (int x = 0; x < size.x; ++x) std::copy_n(in + x * inVoxel, inVoxel, out + x * outVoxel);
      }
    }
    channelStart += inVoxel;
  }
  return result;
}

}  // namespace

Raster Raster::Combine(Raster first, Raster second) { return CombineAll({&first, &second}); }

Raster Raster::Combine(Raster first, Raster second, Raster third) {
  return CombineAll({&first, &second, &third});
}

Raster Raster::Combine(Raster first, Raster second, Raster third, Raster fourth) {
  return CombineAll({&first, &second, &third, &fourth});
}

Raster Raster::ExtractChannel(int channel) const {
  const bool exists = channel >= 0 && channel < GetChannelCount(m_type);
  VQASSERT(exists, "Wrong channel to extract");
  if (!exists || !Valid()) return Raster();
  Raster result = ConstructEmpty(raster_detail::TypeOf(KindOf(m_type), 1), m_size);
  if (!result.Valid()) return result;
  const uint64_t sample = GetSampleSize(m_type);
  const uint64_t voxel = GetBytesPerVoxel();
  for (int z = 0; z < m_size.z; ++z) {
    for (int y = 0; y < m_size.y; ++y) {
      // Points at the wanted sample of the row's first voxel: channel 2 of four 16-bit ones starts
      // at byte 4, and each step of x goes on by 8.
      const uint8_t* in = GetScanLinePtr(y, z) + channel * sample;
      uint8_t* out = result.GetScanLinePtr(y, z);
      for (int x = 0; x < m_size.x; ++x) std::copy_n(in + x * voxel, sample, out + x * sample);
    }
  }
  return result;
}

Raster Raster::MirrorY() const {
  Raster result = ConstructEmpty(*this);
  if (!Valid() || !result.Valid()) return result;
  for (int z = 0; z < m_size.z; ++z) {
    for (int y = 0; y < m_size.y; ++y) {
      std::copy_n(GetScanLinePtr(y, z), GetScanLineSizeAligned(),
                  result.GetScanLinePtr(m_size.y - 1 - y, z));
    }
  }
  return result;
}

// Reverses the bytes of each sample, not of the whole voxel, and leaves the row padding out; 8-bit
// data has nothing to swap. A second call undoes the first.
void Raster::FixBigEndian() {
  const int sample = GetSampleSize(m_type);
  if (sample < 2 || !Valid()) return;
  const uint64_t count = GetScanLineSize() / sample;
  for (int z = 0; z < m_size.z; ++z) {
    for (int y = 0; y < m_size.y; ++y) {
      uint8_t* row = GetScanLinePtr(y, z);
      for (uint64_t i = 0; i < count; ++i) std::reverse(row + i * sample, row + (i + 1) * sample);
    }
  }
}

// Maps signed samples to unsigned ones in the same order by adding half the range with wraparound.
// For 8 bits, -128 is stored as 128 and becomes 0, 0 becomes 128 and 127 becomes 255. Float types
// are left alone.
void Raster::FixSigned() {
  const SampleKind kind = KindOf(m_type);
  if (!Valid() || (kind != SampleKind::U8 && kind != SampleKind::U16 && kind != SampleKind::U32)) {
    return;
  }
  raster_detail::VisitKind(kind, [&]<typename T>() {
    if constexpr (std::is_integral_v<T>) {
      constexpr T kHalf = T(T(1) << (8 * sizeof(T) - 1));
      const uint64_t count = GetScanLineSize() / sizeof(T);
      for (int z = 0; z < m_size.z; ++z) {
        for (int y = 0; y < m_size.y; ++y) {
          uint8_t* row = GetScanLinePtr(y, z);
          for (uint64_t i = 0; i < count; ++i) {
            uint8_t* p = row + i * sizeof(T);
            // Small types are promoted to int for the sum; the cast brings back the wrap at the
            // width of T.
            raster_detail::Store<T>(p, T(raster_detail::Load<T>(p) + kHalf));
          }
        }
      }
    }
  });
}

// order[k] names the source axis that becomes axis k. Order (2, 0, 1) turns 10 x 20 x 30 into 30 x
// 10 x 20, and the result's voxel (5, 1, 2) comes from source (1, 2, 5).
Raster Raster::Transpose(const glm::ivec3& order) const {
  bool seen[3] = {false, false, false};
  for (int k = 0; k < 3; ++k) {
    if (order[k] >= 0 && order[k] < 3) seen[order[k]] = true;
  }
  const bool permutation = seen[0] && seen[1] && seen[2];
  VQASSERT(permutation, "Transpose order (%d, %d, %d) is not a permutation of the axes", order.x,
           order.y, order.z);
  if (!permutation || !Valid()) return Raster();
  const glm::ivec3 size(m_size[order.x], m_size[order.y], m_size[order.z]);
  Raster result = ConstructEmpty(m_type, size);
  if (!result.Valid()) return result;
  const uint64_t voxel = GetBytesPerVoxel();
  glm::ivec3 p, q;
  for (p.z = 0; p.z < size.z; ++p.z) {
    for (p.y = 0; p.y < size.y; ++p.y) {
      uint8_t* out = result.GetScanLinePtr(p.y, p.z);
      for (p.x = 0; p.x < size.x; ++p.x) {
        for (int k = 0; k < 3; ++k) q[order[k]] = p[k];
        std::copy_n(GetScanLinePtr(q.y, q.z) + q.x * voxel, voxel, out + p.x * voxel);
      }
    }
  }
  return result;
}

// Type and size stay as they are, so the new buffer must already fit them. Null leaves the raster
// not Valid.
void Raster::TakeDataOwnership(std::unique_ptr<uint8_t[]> data) {
  m_data = std::shared_ptr<uint8_t[]>(std::move(data));
  m_length = m_data ? GetLengthFor(m_type, m_size) : 0;
}

// Writes type and sides as four little-endian 32-bit integers, then the buffer with its row
// padding. A side of 258 becomes 2, 1, 0, 0. The voxels keep the byte order they have in memory.
// Without data the header stands alone.
std::vector<uint8_t> Raster::Serialise() const {
  std::vector<uint8_t> bytes(16 + (m_data ? m_length : 0));
  const int32_t header[4] = {static_cast<int32_t>(m_type), m_size.x, m_size.y, m_size.z};
  for (int i = 0; i < 4; ++i) {
    for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<uint8_t>(uint32_t(header[i]) >> (8 * b));
  }
  if (m_data) std::copy_n(m_data.get(), m_length, bytes.data() + 16);
  return bytes;
}

// Reads what Serialise writes. out is assigned in the last step, so it keeps its old value on
// failure. Bytes beyond the voxels are ignored.
bool Raster::Deserialise(const uint8_t* bytes, uint64_t length, Raster& out) {
  if (length < 16) {
    LOG_ERROR("Raster record of %llu bytes is shorter than its header",
              static_cast<unsigned long long>(length));
    return false;
  }
  int32_t header[4];
  for (int i = 0; i < 4; ++i) {
    uint32_t value = 0;
    for (int b = 0; b < 4; ++b) value |= uint32_t(bytes[i * 4 + b]) << (8 * b);
    header[i] = static_cast<int32_t>(value);
  }
  const DataType type = static_cast<DataType>(header[0]);
  const glm::ivec3 size(header[1], header[2], header[3]);
  const uint64_t voxels = GetLengthFor(type, size);
  // GetLengthFor gives 0 for an empty raster as well as for a bad header, so this tells the two
  // apart and lets an empty one pass.
  const bool empty = size.x >= 0 && size.y >= 0 && size.z >= 0 && GetBytesPerVoxel(type) != 0 &&
                     (size.x == 0 || size.y == 0 || size.z == 0);
  // length is at least 16 here, so the subtraction can't wrap. Checking before the allocation
  // keeps a header with huge sides from claiming more memory than the record has bytes.
  if ((voxels == 0 && !empty) || voxels > length - 16) {
    LOG_ERROR("Raster record holds type %d and size (%d, %d, %d) with %llu voxel bytes", header[0],
              size.x, size.y, size.z, static_cast<unsigned long long>(length - 16));
    return false;
  }
  Raster result = ConstructEmpty(type, size);
  if (voxels != 0 && !result.Valid()) return false;
  std::copy_n(bytes + 16, voxels, result.GetData());
  out = std::move(result);
  return true;
}
