#pragma once
// Raster: one block of voxels in memory, the unit every reader returns and
// every conversion, cache and exporter passes around.
//
// Layout: x fastest, then y, then z; the channels of a voxel are interleaved;
// every row (x run) is padded to a multiple of 4 bytes, so
//   row stride = (bytes per voxel x size.x + 3) & ~3,
//   byte length = row stride x size.y x size.z,
//   row (y, z) starts at (z x size.y + y) x row stride.
//
// A Raster is a value over a shared buffer: copies share the voxels (no copy
// is made) and the memory reservation that accounts for them. The operations
// that return a Raster build a new buffer; Place, FixBigEndian and FixSigned
// change the buffer in place, which every copy sees. Distinct rasters may be
// used from different threads; one buffer must not be written by two threads.
//
// Misuse (mismatched types or sizes, boxes out of bounds, unsupported types)
// is reported with VQASSERT and answered with an empty Raster.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

class Raster {
 public:
  enum DataType : int {
    R8 = 0, R16, R32, RG8, RG16, RG32, RGB8, RGB16, RGB32, RGBA8, RGBA16, RGBA32,
    RF, RGF, RGBF, RGBAF, RHF, RGHF, RGBHF, RGBAHF
  };

  // Empty: no buffer, length 0, size (0, 0, 0), type R8.
  Raster();
  Raster(const Raster& other) = default;
  Raster& operator=(const Raster& other) = default;
  // The source is left empty.
  Raster(Raster&& other) noexcept;
  Raster& operator=(Raster&& other) noexcept;
  ~Raster() = default;

  // A zero-filled raster. A type outside 0 to 19, a negative size or memory
  // that cannot be had gives a raster without data (Valid false).
  static Raster ConstructEmpty(DataType type, const glm::ivec3& size);
  static Raster ConstructEmpty(const Raster& like);
  // A raster over `data`, which it shares from now on. The buffer's length is
  // the caller's promise: it must hold at least the byte length of the type
  // and size.
  static Raster ConstructFromData(DataType type, const glm::ivec3& size,
                                  std::shared_ptr<uint8_t[]> data);
  // A zero-filled raster whose buffer is a mapping of an unlinked temporary
  // file, for blocks larger than the memory one would rather commit. The
  // mapping goes when the last copy goes. Fails like ConstructEmpty.
  static Raster ConstructEmptyFileMapped(DataType type, const glm::ivec3& size);

  // Bytes of one voxel, all channels; 0 for a value outside 0 to 19.
  static uint64_t GetBytesPerVoxel(DataType type);
  uint64_t GetBytesPerVoxel() const { return GetBytesPerVoxel(m_type); }
  // Channels of a voxel (1 to 4); 0 for a value outside 0 to 19.
  static int GetChannelCount(DataType type);
  // Bytes of one channel of one voxel (1, 2 or 4); 0 outside 0 to 19.
  static int GetSampleSize(DataType type);
  // Byte length of a raster of that type and size; 0 when the type has no
  // voxel size, a component is negative or the length does not fit 63 bits.
  static uint64_t GetLengthFor(DataType type, const glm::ivec3& size);
  // The offset of octree child `index` (0 to 7) as its bits (bit 0, bit 1,
  // bit 2); (-1000, -1000, -1000) for any other index.
  static glm::ivec3 GetMask(int index);

  DataType GetDataType() const { return m_type; }
  // Overwrites the type field only; the buffer is not touched.
  void SetDataType(DataType type) { m_type = type; }
  glm::ivec3 GetSize() const { return m_size; }
  // Byte length of the buffer.
  uint64_t GetLength() const { return m_length; }
  // Byte length plus 16: the serialised size (see Serialise).
  uint64_t size() const { return m_length + 16; }
  // True when the raster holds exactly the bytes its type and size need.
  bool Valid() const;

  uint8_t* GetData() { return m_data.get(); }
  const uint8_t* GetData() const { return m_data.get(); }
  std::shared_ptr<uint8_t[]> GetSharedData() const { return m_data; }
  // Start of row (y, z). With `aligned` false rows are taken as unpadded
  // (bytes per voxel x size.x apart), for buffers filled that way.
  uint8_t* GetScanLinePtr(int y, int z = 0, bool aligned = true);
  const uint8_t* GetScanLinePtr(int y, int z = 0, bool aligned = true) const;
  uint64_t GetScanLineSize() const { return GetBytesPerVoxel() * static_cast<uint64_t>(m_size.x); }
  uint64_t GetScanLineSizeAligned() const { return (GetScanLineSize() + 3) & ~uint64_t{3}; }

  // A new raster holding the box at `position`; "Can not crop, out of
  // bounds!" when the box does not lie inside this raster.
  Raster Crop(const glm::ivec3& position, const glm::ivec3& size) const;
  // Copies `source` into this raster at `position`. Refused, with nothing
  // copied, for another type ("Different datatypes!") or a box that does not
  // lie inside ("Can not place, out of bounds!").
  void Place(Raster source, const glm::ivec3& position);
  // Interleaves the channels of the arguments, in argument order, into a
  // raster of the first one's sample type. Refused for different sample types
  // ("Different datatypes!"), sizes ("Different size!") or more than four
  // channels together ("Too many channels. 4 is maximum!").
  static Raster Combine(Raster first, Raster second);
  static Raster Combine(Raster first, Raster second, Raster third);
  static Raster Combine(Raster first, Raster second, Raster third, Raster fourth);
  // A one-channel raster of the same sample type; "Wrong channel to extract"
  // for a channel outside 0 to channels - 1.
  Raster ExtractChannel(int channel) const;

  // Sample conversions; half-float rasters are refused with "Data type not
  // supported". 8-bit: integers keep their top byte, float x 255 truncated.
  // 16-bit: 8-bit values unchanged, 32-bit keep the top 16 bits, float x
  // 65535 truncated. Floats below 0 (and NaN) give 0, above 1 the largest
  // value. Float: integers scaled by 1/255, 1/65535 or 2^-32.
  Raster ConvertTo8Bit() const;
  Raster ConvertTo16Bit() const;
  Raster ConvertToFloat() const;
  // Integers bitwise complemented, floats replaced by 1 - v.
  Raster Inverse() const;
  // v x scale + offset in single precision: 8- and 16-bit results truncated
  // and clamped to their range, 32-bit truncated to 64 bits and the low 32
  // kept, floats as computed.
  Raster LinearTransform(float scale, float offset) const;

  // A copy with the rows of every slice in reverse order.
  Raster MirrorY() const;
  // A resampled copy of `size`: nearest voxel, or trilinear when
  // `interpolate` (integers rounded to nearest).
  Raster Resize(const glm::ivec3& size, bool interpolate) const;
  // In place: reverses the bytes of every 16- and 32-bit sample (floats and
  // half floats included), for data read from big-endian sources.
  void FixBigEndian();
  // In place: adds 128, 32768 or 2^31 (wrapping) to every integer sample,
  // turning two's-complement values into offset unsigned ones.
  void FixSigned();
  // Axis permutation: size[k] of the result is this raster's size[order[k]],
  // and result voxel p is the voxel q of this raster with q[order[k]] = p[k].
  // `order` must hold 0, 1 and 2 once each.
  Raster Transpose(const glm::ivec3& order) const;

  // Makes `data`, a new[] buffer of at least GetLength() bytes, the raster's
  // shared memory.
  void TakeDataOwnership(std::unique_ptr<uint8_t[]> data);
  // Keeps `reservation` (a copyable handle that gives its bytes back when
  // its last copy goes, such as a MemoryReservation) alive as long as any
  // copy of this raster that shares its memory. Copies made before the call
  // share the holder and so keep it too.
  template <typename Reservation>
  void AssignMemoryReservation(Reservation reservation) {
    m_reservation->handle = std::make_shared<Reservation>(std::move(reservation));
  }

  // The serialised form: int32 data type, three int32 size components, then
  // the GetLength() voxel bytes, little-endian.
  std::vector<uint8_t> Serialise() const;
  // Reads the form above from `bytes`; false (with an error logged and `out`
  // untouched) when the header is short, the type or size is not one a raster
  // can have, or the voxel bytes are not all there.
  static bool Deserialise(const uint8_t* bytes, uint64_t length, Raster& out);

 private:
  struct ReservationHolder {
    std::shared_ptr<void> handle;
  };

  Raster(DataType type, const glm::ivec3& size, std::shared_ptr<uint8_t[]> data, uint64_t length);
  uint64_t RowOffset(int y, int z, bool aligned) const;

  std::shared_ptr<uint8_t[]> m_data;
  uint64_t m_length = 0;
  std::shared_ptr<ReservationHolder> m_reservation;
  DataType m_type = R8;
  glm::ivec3 m_size{0, 0, 0};
};
