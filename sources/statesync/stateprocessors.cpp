/*
 * Turns the payload of one state item into a change of the world state, and builds the table that
 * ties type ids and names to the processors doing so. UpdateState receives the stream already past
 * the type id, reads the payload through a serialiser of its own and only then writes. A payload
 * that ends early therefore throws before anything is changed, and a refused one leaves the stream
 * ready for the next item. Values land in the global record at fixed offsets, in numbered sections
 * of the state buffer, in the voice stream or in the supplemental image. Processors keep nothing
 * but their construction arguments, so one instance serves the room and the scratch world state
 * alike.
 */
#include "statesync/stateprocessors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <glm/glm.hpp>
#include <utility>

#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqrecords/rasterrecord.h"
#include "nqframework/nqrecords/recordfield.h"
#include "nqframework/nqrecords/staterecords.h"
#include "statesync/annotationchecks.h"
#include "statesync/itemrefusals.h"
#include "statesync/worldstate.h"

using namespace NQSerialisation;
using namespace StateRecords;
using StateSync::GlobalStateRecord;
using StateSync::WorldState;

namespace {

using R = GlobalStateRecord;
using IP = IStateProcessor;

// One bound for the per-user arrays of the record, the per-slot lists, the voice slots and the bit
// masks. It has to stay at 32 or below, because PerUserBitProcessor shifts a 32-bit mask by the
// slot.
constexpr uint32_t kUserSlots = GlobalStateRecord::kUserSlots;
// The bytes of one voice slot that a UserAudioBuffer item may fill: the
// samples and the unused bytes before the slot's time.
constexpr uint32_t kMaxUserAudioBytes = kUserAudioTimeOffset;
// The refusal text in CutplanesProcessor spells this number out, so the two change together, along
// with the room the record keeps at R::Cutplanes.
constexpr int kCutplaneCount = 10;

// Skips `bytes` of a payload that is consumed but not applied.
void SkipPayload(Serialiser& s, uint64_t bytes) {
  // Checked before the seek, so that a payload shorter than announced is reported here instead of
  // the position being moved beyond the data. The parameter is 64 bits wide, which holds any
  // 32-bit count read from a payload.
  RequireRemaining(s, bytes);
  s.handle.Seek(s.handle.Tell() + bytes);
}

// Whether every element of a value just read is a finite number (an
// integer kind always is). A peer's NaN or infinity in a transform would
// put the room's project, a user's head or a camera nowhere for everyone.
template <typename T>
bool AllFinite(const uint8_t* bytes, int count) {
  for (int i = 0; i < count; ++i) {
    T element;
    // Copied out rather than read through a cast pointer: a byte buffer promises neither the
    // alignment nor the type of T.
    std::memcpy(&element, bytes + i * sizeof(T), sizeof(T));
    if (!std::isfinite(element)) return false;
  }
  return true;
}

// Picks the element type at run time. Only Float and Double are examined and every other kind
// passes, so a new floating-point kind needs a branch here to be checked.
bool AllFinite(FieldKind kind, const uint8_t* bytes, int count) {
  if (kind == FieldKind::Float) return AllFinite<float>(bytes, count);
  if (kind == FieldKind::Double) return AllFinite<double>(bytes, count);
  return true;
}

// A glm::mat4 is 16 floats in a row, so it can be scanned as a plain array.
bool Finite(const glm::mat4& matrix) {
  return AllFinite<float>(reinterpret_cast<const uint8_t*>(&matrix), 16);
}

constexpr const char* kNotFinite = "State item refused: a value that is not a finite number";

// Reads `count` elements of `kind` straight into the global record at
// `offset`. The value is read whole first, so a short payload changes
// nothing of it, nor one with a number that is not finite.
void ReadIntoRecord(Serialiser& s, WorldState& world, size_t offset, FieldKind kind, int count) {
  // Sized by the memory form of the kind, which is what the record holds. The stored form in the
  // stream may have another size, which is why skipping a payload uses FieldStoredBytes instead.
  std::vector<uint8_t> value(FieldMemoryBytes(kind) * count);
  ReadFieldElements(s, kind, count, value.data());
  // Tested after the whole value has been read, so a refusal still leaves the stream behind this
  // item.
  if (!AllFinite(kind, value.data(), count)) {
    ItemRefusals::Refuse("%s", kNotFinite);
    return;
  }
  auto* record = static_cast<uint8_t*>(world.MutableGlobalBytes());
  // The value must fit as a whole: 64 bytes are written only if the offset is at most kSize - 64.
  // Otherwise, or without a record, the value is dropped without a warning.
  if (record && offset + value.size() <= R::kSize) {
    std::memcpy(record + offset, value.data(), value.size());
  }
}

// Returns the number as sent, without a range check. Each caller compares it with kUserSlots
// before using it as an index, and also gets past the rest of the payload when the slot is out of
// range.
uint32_t ReadSlot(Serialiser& s) {
  uint32_t slot = 0;
  ReadUInt(s, slot);
  return slot;
}

// A value at a fixed offset of the record, with no slot in the payload. The base class is a
// parameter because it supplies IsGlobalState, by which a restricted ProcessState decides whether
// the item goes to the scratch world state. The same code thus serves room-wide items and, for
// AreMenusOpen and PartyMode, per-user ones.
template <typename Scope>
class FieldProcessor : public Scope {
 public:
  FieldProcessor(size_t offset, FieldKind kind, int count)
      : m_offset(offset), m_kind(kind), m_count(count) {}
  // `world` is used without a null test here and in the other processors: ProcessState returns
  // early when it has none.
  void UpdateState(WorldState* world, NQ::FileHandle stream) override {
    Serialiser s = Serialiser::ForReading(stream);
    ReadIntoRecord(s, *world, m_offset, m_kind, m_count);
  }

 private:
  size_t m_offset;
  FieldKind m_kind;
  int m_count;
};

// The project transformations: an all-zero matrix means "not set" and is
// dropped, the stored matrix stays.
class ProjectTransformProcessor : public IStateProcessorGlobal {
 public:
  explicit ProjectTransformProcessor(size_t offset) : m_offset(offset) {}
  void UpdateState(WorldState* world, NQ::FileHandle stream) override {
    Serialiser s = Serialiser::ForReading(stream);
    glm::mat4 matrix;
    ReadMat4(s, matrix);
    // Comes before the finite check and drops the item silently, since "not set" is no refusal.
    // The comparison is exact, so one non-zero element is enough for the matrix to count. A NaN
    // compares unequal to zero and so goes on to the check below.
    if (matrix == glm::mat4(0.0f)) return;
    if (!Finite(matrix)) {
      ItemRefusals::Refuse("%s", kNotFinite);
      return;
    }
    world->SetField(m_offset, matrix);
  }

 private:
  size_t m_offset;
};

// The ROI's two corners: one that is not a finite number refuses the item,
// and the room keeps its box.
class RoiProcessor : public IStateProcessorGlobal {
 public:
  void UpdateState(WorldState* world, NQ::FileHandle stream) override {
    Serialiser s = Serialiser::ForReading(stream);
    std::array<float, 6> corners{};
    // All six floats are read before any is judged, so a bad first corner does not leave the rest
    // of the item in the stream.
    for (float& value : corners) ReadFloat(s, value);
    if (!std::all_of(corners.begin(), corners.end(), [](float value) { return std::isfinite(value); })) {
      ItemRefusals::Refuse("ROI item refused: a corner that is not a finite number");
      return;
    }
    // Stored as one value of six floats, so the box never mixes an old corner with a new one.
    world->SetField(R::ROI, corners);
  }
};

// One entry of a per-user array: the slot, then the entry's elements
// (`count` of `kind`), at offset + slot * stride.
class PerUserFieldProcessor : public IStateProcessorUser {
 public:
  // Tells callers of StateProcessorRegister::StartsWithSlot that the payload's first uint32 is the
  // user's slot. It has to agree with what UpdateState reads first.
  bool StartsWithSlot() const override { return true; }
  PerUserFieldProcessor(size_t offset, FieldKind kind, int count)
      : m_offset(offset), m_kind(kind), m_count(count) {}
  void UpdateState(WorldState* world, NQ::FileHandle stream) override {
    Serialiser s = Serialiser::ForReading(stream);
    const uint32_t slot = ReadSlot(s);
    if (slot >= kUserSlots) {
      // An out-of-range slot is no refusal: the entry is skipped by its size in the stream,
      // exactly the bytes ReadIntoRecord would have taken, and nothing is logged.
      SkipPayload(s, FieldStoredBytes(m_kind) * m_count);
      return;
    }
    // Entries lie back to back in the record. For HeadTransform, 16 floats of 4 bytes make a
    // stride of 64, so slot 3 begins 192 bytes after the field's offset.
    const size_t stride = FieldMemoryBytes(m_kind) * m_count;
    ReadIntoRecord(s, *world, m_offset + slot * stride, m_kind, m_count);
  }

 private:
  size_t m_offset;
  FieldKind m_kind;
  int m_count;
};

// The slot, then the two hand matrices of that user.
class HandleTransformsProcessor : public IStateProcessorUser {
 public:
  bool StartsWithSlot() const override { return true; }
  void UpdateState(WorldState* world, NQ::FileHandle stream) override {
    Serialiser s = Serialiser::ForReading(stream);
    const uint32_t slot = ReadSlot(s);
    if (slot >= kUserSlots) {
      // Both matrices have to be skipped, otherwise the next item would be read from the middle of
      // this one.
      SkipPayload(s, 2 * R::kMat4Bytes);
      return;
    }
    glm::mat4 first;
    glm::mat4 second;
    ReadMat4(s, first);
    ReadMat4(s, second);
    // Both are read and checked before either is stored, so one bad matrix refuses the pair and a
    // user never has one new hand and one old.
    if (!Finite(first) || !Finite(second)) {
      ItemRefusals::Refuse("%s", kNotFinite);
      return;
    }
    // The record keeps two separate arrays, all first matrices and all second ones, each indexed
    // by slot. They are not stored in pairs per user.
    world->SetField(R::HandleTransformsFirst + slot * R::kMat4Bytes, first);
    world->SetField(R::HandleTransformsSecond + slot * R::kMat4Bytes, second);
  }
};

// One bit per user slot: the slot, then a one-byte flag.
class PerUserBitProcessor : public IStateProcessorUser {
 public:
  bool StartsWithSlot() const override { return true; }
  explicit PerUserBitProcessor(size_t offset) : m_offset(offset) {}
  void UpdateState(WorldState* world, NQ::FileHandle stream) override {
    Serialiser s = Serialiser::ForReading(stream);
    const uint32_t slot = ReadSlot(s);
    uint8_t flag = 0;
    // Read before the slot is judged, so that the item is consumed in full either way.
    ReadByte(s, flag);
    // Also keeps the shift below in range, as shifting a 32-bit value by 32 or more is undefined.
    if (slot >= kUserSlots) return;
    // The mask holds the bits of all users, so it is read, changed and written back. This relies
    // on calls for one world state not overlapping, or the bit of another user could be lost.
    uint32_t mask = world->GetField<uint32_t>(m_offset);
    // Any non-zero flag sets the bit. With mask 0101 and slot 1, a flag of 1 gives 0111, and a
    // later flag of 0 gives 0101 again; the other bits stay.
    mask = flag ? (mask | (1u << slot)) : (mask & ~(1u << slot));
    world->SetField(m_offset, mask);
  }

 private:
  size_t m_offset;
};

// The section's value is read from the payload and set as a whole.
template <typename T>
class SectionProcessor : public IStateProcessorGlobal {
 public:
  using Reader = void (*)(Serialiser&, T&);
  using Setter = void (StateBuffer::*)(int, const T&);
  // The section number is kept apart from the setter because one setter may serve several
  // sections, as SetRasterPalette does for the two palettes.
  SectionProcessor(int section, Reader reader, Setter setter)
      : m_section(section), m_reader(reader), m_setter(setter) {}
  void UpdateState(WorldState* world, NQ::FileHandle stream) override {
    Serialiser s = Serialiser::ForReading(stream);
    T value{};
    // A short payload throws here, before the setter runs, so the section keeps its former value.
    m_reader(s, value);
    (world->GetStateBuffer().*m_setter)(m_section, value);
  }

 private:
  int m_section;
  Reader m_reader;
  Setter m_setter;
};

// A list of annotations: read whole, and refused as a whole when one of its
// elements is out of range (AnnotationChecks); the section keeps what it
// held.
template <typename T>
class CheckedSectionProcessor : public IStateProcessorGlobal {
 public:
  using Reader = void (*)(Serialiser&, T&);
  using Setter = void (StateBuffer::*)(int, const T&);
  // Only the pointer to `name` is kept, so it must outlive the processor; the registrations pass
  // string literals. It is used for the warning alone.
  CheckedSectionProcessor(int section, const char* name, Reader reader, Setter setter)
      : m_section(section), m_name(name), m_reader(reader), m_setter(setter) {}
  void UpdateState(WorldState* world, NQ::FileHandle stream) override {
    Serialiser s = Serialiser::ForReading(stream);
    T value{};
    m_reader(s, value);
    // An empty string means that no fault was found. Otherwise the text says what was wrong and
    // goes into the warning after the item's name.
    if (const std::string fault = AnnotationChecks::Fault(value); !fault.empty()) {
      ItemRefusals::Refuse("%s item refused: %s", m_name, fault.c_str());
      return;
    }
    (world->GetStateBuffer().*m_setter)(m_section, value);
  }

 private:
  int m_section;
  const char* m_name;
  Reader m_reader;
  Setter m_setter;
};

// One element read from the payload and appended to the section's list.
template <typename T>
class AppendProcessor : public IStateProcessorGlobal {
 public:
  using Reader = void (*)(Serialiser&, T&);
  using Appender = void (StateBuffer::*)(int, const T&);
  AppendProcessor(int section, Reader reader, Appender appender)
      : m_section(section), m_reader(reader), m_appender(appender) {}
  // In place: reading the list and writing it back made a run of appends
  // quadratic in the list's length.
  void UpdateState(WorldState* world, NQ::FileHandle stream) override {
    Serialiser s = Serialiser::ForReading(stream);
    T element{};
    // Read completely before the append, so a stroke cut short never reaches the list.
    m_reader(s, element);
    (world->GetStateBuffer().*m_appender)(m_section, element);
  }

 private:
  int m_section;
  Reader m_reader;
  Appender m_appender;
};

// Replaces the slot's entry of a per-slot list held in a section.
template <typename T, typename ReadList, typename SetList>
void ReplaceSlotEntry(StateBuffer& buffer, int section, uint32_t slot, const T& entry,
                      ReadList readList, SetList setList) {
  // Needs slot < kUserSlots, which the callers have checked: the list is indexed without a further
  // test.
  std::vector<T> list;
  readList(buffer, section, list);
  // A section not yet filled gives a shorter list. An empty one grows to kUserSlots default
  // entries, of which only `slot` is then replaced. A longer list is not cut.
  if (list.size() < kUserSlots) list.resize(kUserSlots);
  list[slot] = entry;
  // The entire list is written back for one changed entry, so the cost of an update grows with the
  // texts of all users.
  setList(buffer, section, list);
}

// The slot, then one string per section (ToolNames carries two).
class PerUserStringProcessor : public IStateProcessorUser {
 public:
  bool StartsWithSlot() const override { return true; }
  // The order of the sections is the order of the strings in the payload.
  explicit PerUserStringProcessor(std::vector<int> sections) : m_sections(std::move(sections)) {}
  void UpdateState(WorldState* world, NQ::FileHandle stream) override {
    Serialiser s = Serialiser::ForReading(stream);
    const uint32_t slot = ReadSlot(s);
    std::vector<std::string> texts(m_sections.size());
    // All strings are read before the slot is checked and before any section changes. A second
    // string cut short thus leaves the first section untouched too.
    for (std::string& text : texts) ReadString(s, text);
    if (slot >= kUserSlots) return;
    for (size_t i = 0; i < m_sections.size(); ++i) {
      // texts[i] belongs to m_sections[i]: for ToolNames the first string goes to FirstToolNames
      // and the second to SecondToolNames.
      ReplaceSlotEntry(
          world->GetStateBuffer(), m_sections[i], slot, texts[i],
          [](const StateBuffer& b, int section, std::vector<std::string>& list) {
            b.ReadSection(section, list);
          },
          [](StateBuffer& b, int section, const std::vector<std::string>& list) {
            b.SetStringList(section, list);
          });
    }
  }

 private:
  std::vector<int> m_sections;
};

// Replaces one user's drawing node, yet has the global base class: a restricted ProcessState sends
// it to the scratch world state, although its payload begins with a slot like that of the per-user
// items.
class DrawingPointsProcessor : public IStateProcessorGlobal {
 public:
  bool StartsWithSlot() const override { return true; }
  void UpdateState(WorldState* world, NQ::FileHandle stream) override {
    Serialiser s = Serialiser::ForReading(stream);
    const uint32_t slot = ReadSlot(s);
    DrawingNode node;
    // The node is read even when the slot turns out to be out of range, because its length is
    // known only by reading it.
    ReadDrawingNode(s, node);
    if (slot >= kUserSlots) return;
    ReplaceSlotEntry(
        world->GetStateBuffer(), StateBuffer::DrawingPoints, slot, node,
        [](const StateBuffer& b, int section, std::vector<DrawingNode>& list) {
          b.ReadDrawingSection(section, list);
        },
        [](StateBuffer& b, int section, const std::vector<DrawingNode>& list) {
          b.SetDrawingPoints(section, list);
        });
  }
};

// Exactly ten planes; a list of another length is consumed and refused.
class CutplanesProcessor : public IStateProcessorGlobal {
 public:
  void UpdateState(WorldState* world, NQ::FileHandle stream) override {
    Serialiser s = Serialiser::ForReading(stream);
    std::vector<glm::vec4> planes;
    ReadList(s, planes, 16, ReadVec4);
    // The record has a fixed field for the planes and the loop below indexes all ten, so a shorter
    // list cannot be filled in nor a longer one cut.
    if (planes.size() != kCutplaneCount) {
      ItemRefusals::Refuse("Cutplanes item with %zu planes refused; 10 expected", planes.size());
      return;
    }
    // Ten planes of four floats lie in a row in the vector, so one pass covers all 40 numbers
    // before the first plane is stored.
    if (!AllFinite<float>(reinterpret_cast<const uint8_t*>(planes.data()), 4 * kCutplaneCount)) {
      ItemRefusals::Refuse("%s", kNotFinite);
      return;
    }
    for (int i = 0; i < kCutplaneCount; ++i) {
      // Plane i starts i * 16 bytes into the field: plane 9 takes bytes 144 to 159.
      world->SetField(R::Cutplanes + i * sizeof(glm::vec4), planes[i]);
    }
  }
};

// A mesh name and its matrix: the identity removes the mesh's entry.
class MeshTransformEntryProcessor : public IStateProcessorGlobal {
 public:
  void UpdateState(WorldState* world, NQ::FileHandle stream) override {
    Serialiser s = Serialiser::ForReading(stream);
    std::string name;
    glm::mat4 matrix;
    ReadString(s, name);
    ReadMat4(s, matrix);
    // Name and matrix have both been read by now, so a refusal keeps the stream in step and the
    // mesh keeps its former entry.
    if (!Finite(matrix)) {
      ItemRefusals::Refuse("%s", kNotFinite);
      return;
    }
    StateBuffer& buffer = world->GetStateBuffer();
    MeshTransforms transforms;
    buffer.ReadSection(StateBuffer::IndependentMeshTransforms, transforms);
    // An exact comparison: a matrix that differs from the identity by a rounding error is stored
    // as an entry. Erasing a name that has no entry does nothing.
    if (matrix == glm::mat4(1.0f)) {
      transforms.erase(name);
    } else {
      transforms[name] = matrix;
    }
    // The map was read out as a copy, so the change takes effect only with this call, which writes
    // all entries back.
    buffer.SetMeshTransforms(StateBuffer::IndependentMeshTransforms, transforms);
  }
};

// One user's voice samples: the slot, the samples' time, a byte count (at
// most the room before the slot's time) and the bytes.
class UserAudioBufferProcessor : public IStateProcessorUser {
 public:
  bool StartsWithSlot() const override { return true; }
  void UpdateState(WorldState* world, NQ::FileHandle stream) override {
    Serialiser s = Serialiser::ForReading(stream);
    const uint32_t slot = ReadSlot(s);
    double time = 0.0;
    uint32_t count = 0;
    ReadDouble(s, time);
    ReadUInt(s, count);
    // Comes before the vector is sized, so the count in a payload cannot ask for a larger
    // allocation than one slot's samples.
    if (count > kMaxUserAudioBytes) {
      ItemRefusals::Refuse("User audio buffer of %u bytes refused; at most %u expected", count,
                           kMaxUserAudioBytes);
      // The refused bytes must be present in the stream as well; a payload shorter than its own
      // count ends in the error for short data.
      SkipPayload(s, count);
      return;
    }
    std::vector<char> samples(count);
    // Reading zero bytes is left out, as an empty vector need not have a data pointer. A failed
    // read throws before the voice stream is touched.
    if (count > 0 && !s.handle.Read(samples.data(), count)) ThrowIOError("Read", 159);
    NQ::FileHandle& audio = world->GetUserAudioStream();
    char* bytes = audio.Valid() ? audio.GetPointer() : nullptr;
    const size_t slotStart = slot * kUserAudioSlotBytes;
    // The voice stream must hold the whole block of the slot, time included: slot 2 needs at least
    // three times kUserAudioSlotBytes. If it does not, or the slot is out of range, the item is
    // dropped silently, its payload already consumed.
    if (slot >= kUserSlots || !bytes || audio.GetSize() < slotStart + kUserAudioSlotBytes) return;
    // An empty buffer has no data pointer to copy from.
    if (count > 0) std::memcpy(bytes + slotStart, samples.data(), count);
    // Written for an empty buffer too, which then changes only the time. The samples cannot reach
    // this place, because their limit is the offset at which the time begins.
    std::memcpy(bytes + slotStart + kUserAudioTimeOffset, &time, sizeof time);
  }
};

// A joining client's access code: the server checks it before it gives a
// slot; applied anywhere it is only read.
class RoomAccessCodeProcessor : public IStateProcessorUser {
 public:
  // The string still has to be read, since that moves the stream to the next item. The world state
  // is left unnamed because the processor changes nothing in it.
  void UpdateState(WorldState*, NQ::FileHandle stream) override {
    Serialiser s = Serialiser::ForReading(stream);
    std::string code;
    ReadString(s, code);
  }
};

// Replaces the supplemental image and its name together, after both have been read; a nested file
// cut short leaves the former pair in place.
class SupplementalImageProcessor : public IStateProcessorGlobal {
 public:
  void UpdateState(WorldState* world, NQ::FileHandle stream) override {
    Serialiser s = Serialiser::ForReading(stream);
    std::string name;
    ReadString(s, name);
    // A new memory file for each item, so the incoming bytes are not written over the image the
    // world state currently holds.
    NQ::FileHandle image(new NQ::MemoryFileAppenable());
    ReadNestedFile(s, image);
    world->SetSupplementalImageName(name);
    world->GetSupplementalImage() = image;
  }
};

// `count` is a number of elements of `kind`, not of bytes.
std::unique_ptr<IStateProcessor> Global(size_t offset, FieldKind kind, int count = 1) {
  return std::make_unique<FieldProcessor<IStateProcessorGlobal>>(offset, kind, count);
}

// `offset` is where slot 0's entry lies, and `count` is the number of elements for one user, not
// the number of users.
std::unique_ptr<IStateProcessor> PerUser(size_t offset, FieldKind kind, int count = 1) {
  return std::make_unique<PerUserFieldProcessor>(offset, kind, count);
}

// The field at `offset` must be a 32-bit mask, because the processor reads and writes it as a
// uint32_t.
std::unique_ptr<IStateProcessor> Bit(size_t offset) {
  return std::make_unique<PerUserBitProcessor>(offset);
}

std::unique_ptr<IStateProcessor> String(int section) {
  return std::make_unique<SectionProcessor<std::string>>(section, ReadString,
                                                         &StateBuffer::SetString);
}

// T follows from the reader and the setter, which must agree on it; a mismatched pair does not
// compile.
template <typename T>
std::unique_ptr<IStateProcessor> Section(int section, void (*reader)(Serialiser&, T&),
                                         void (StateBuffer::*setter)(int, const T&)) {
  return std::make_unique<SectionProcessor<T>>(section, reader, setter);
}

// Like Section, but the value passes AnnotationChecks::Fault first, so an overload of it has to
// accept T.
template <typename T>
std::unique_ptr<IStateProcessor> Checked(int section, const char* name, void (*reader)(Serialiser&, T&),
                                         void (StateBuffer::*setter)(int, const T&)) {
  return std::make_unique<CheckedSectionProcessor<T>>(section, name, reader, setter);
}

std::unique_ptr<IStateProcessor> UserStrings(std::vector<int> sections) {
  return std::make_unique<PerUserStringProcessor>(std::move(sections));
}

constexpr int kMat4Floats = 16;

}  // namespace

// Order and spelling matter here: the register joins the names in this order, beginning
// "ProjectTransformationAttachedProjectTransformation", and hashes them with the version suffix.
// Adding, renaming or moving an item therefore changes the hash that peers compare. A changed
// payload layout under an old name does not, unless the suffix changes as well. Ids must be
// unique, as a later registration replaces the processor of an earlier one while both names stay
// in the hash. It runs while the library loads, so it must not rely on globals of other files that
// are initialised at run time.
std::vector<StateItemRegistration> CreateStateItemProcessors() {
  using B = StateBuffer;
  using K = FieldKind;
  std::vector<StateItemRegistration> items;
  auto add = [&items](uint32_t id, const char* name, std::unique_ptr<IStateProcessor> processor) {
    items.push_back({id, name, std::move(processor)});
  };
  add(IP::ProjectTransformation, "ProjectTransformation",
      std::make_unique<ProjectTransformProcessor>(R::ProjectTransformation));
  add(IP::AttachedProjectTransformation, "AttachedProjectTransformation",
      std::make_unique<ProjectTransformProcessor>(R::AttachedProjectTransformation));
  add(IP::OpenedProject, "OpenedProject", String(B::OpenedProject));
  add(IP::AttachedProject, "AttachedProject", String(B::AttachedProject));
  add(IP::Cutplanes, "Cutplanes", std::make_unique<CutplanesProcessor>());
  add(IP::HeadTransform, "HeadTransform", PerUser(R::HeadTransform, K::Float, kMat4Floats));
  add(IP::HandleTransforms, "HandleTransforms", std::make_unique<HandleTransformsProcessor>());
  add(IP::ToolNames, "ToolNames", UserStrings({B::FirstToolNames, B::SecondToolNames}));
  add(IP::UserGeometry, "UserGeometry", UserStrings({B::UserGeometry}));
  add(IP::UserAudioBuffer, "UserAudioBuffer", std::make_unique<UserAudioBufferProcessor>());
  add(IP::CountingPointUniqueID, "CountingPointUniqueID",
      Global(R::CountingPointUniqueID, K::Int32));
  add(IP::ROI, "ROI", std::make_unique<RoiProcessor>());
  add(IP::ShaderVariant, "ShaderVariant", Global(R::ShaderVariant, K::Int32));
  add(IP::ShaderUniforms, "ShaderUniforms", String(B::ShaderUniforms));
  add(IP::ShaderRenderID, "ShaderRenderID", Global(R::ShaderRenderID, K::Int32));
  // One item carries all four integers; a single element cannot be sent alone.
  add(IP::ColorMatrix, "ColorMatrix", Global(R::ColorMatrix, K::Int32, 4));
  add(IP::ColorPalette, "ColorPalette", Global(R::ColorPalette, K::Int32));
  add(IP::PaletteHash, "PaletteHash", String(B::PaletteHash));
  add(IP::AttachedShaderVariant, "AttachedShaderVariant",
      Global(R::AttachedShaderVariant, K::Int32));
  add(IP::AttachedShaderUniforms, "AttachedShaderUniforms", String(B::AttachedShaderUniforms));
  add(IP::AttachedShaderRenderID, "AttachedShaderRenderID",
      Global(R::AttachedShaderRenderID, K::Int32));
  add(IP::AttachedColorMatrix, "AttachedColorMatrix", Global(R::AttachedColorMatrix, K::Int32, 4));
  add(IP::AttachedColorPalette, "AttachedColorPalette", Global(R::AttachedColorPalette, K::Int32));
  add(IP::AttachedPaletteHash, "AttachedPaletteHash", String(B::AttachedPaletteHash));
  // The two palette items share reader and setter and differ only in the section they write.
  add(IP::PaletteRaster, "PaletteRaster",
      Section<Raster>(B::PaletteRaster, ReadRaster, &B::SetRasterPalette));
  add(IP::AttachedPaletteRaster, "AttachedPaletteRaster",
      Section<Raster>(B::AttachedPaletteRaster, ReadRaster, &B::SetRasterPalette));
  add(IP::CountingPoints, "CountingPoints",
      Checked<std::vector<ColorPoint>>(B::CountingPoints, "CountingPoints", ReadCountingPoints,
                                       &B::SetCountingPoints));
  add(IP::CountingPointColorMap, "CountingPointColorMap",
      Checked<CountingPointColorMap>(B::CountingPointColorMap, "CountingPointColorMap",
                                     ReadCountingPointColorMap, &B::SetCountingPointColorMap));
  add(IP::ArrowDecorations, "ArrowDecorations",
      Checked<std::vector<Arrow>>(B::ArrowDecorations, "ArrowDecorations", ReadArrowDecorations,
                                  &B::SetArrowDecorations));
  add(IP::BoxDecorations, "BoxDecorations",
      Checked<std::vector<StateRecords::Box>>(B::BoxDecorations, "BoxDecorations", ReadBoxDecorations,
                                              &B::SetBoxDecorations));
  add(IP::UserNames, "UserNames", UserStrings({B::UserNames}));
  add(IP::UserAffiliations, "UserAffiliations", UserStrings({B::UserAffiliations}));
  add(IP::UserColors, "UserColors", PerUser(R::UserColors, K::Int32));
  // Stored as sent: unlike the project transformations, an all-zero matrix is not dropped here.
  add(IP::MeshTransformation, "MeshTransformation",
      Global(R::MeshTransformation, K::Float, kMat4Floats));
  add(IP::AttachedMeshTransformation, "AttachedMeshTransformation",
      Global(R::AttachedMeshTransformation, K::Float, kMat4Floats));
  // Each item adds one stroke to the section, whereas the list items handled by Checked replace
  // the whole list.
  add(IP::WhiteboardStrokes, "WhiteboardStrokes",
      std::make_unique<AppendProcessor<WhiteboardStroke>>(
          B::WhiteboardStrokes, ReadWhiteboardStroke, &B::AppendWhiteboardStroke));
  // Stores the flag only; the section with the strokes is not emptied here.
  add(IP::ShouldClearWhiteboard, "ShouldClearWhiteboard",
      Global(R::ShouldClearWhiteboard, K::Bool));
  // A per-user item whose payload is the whole mask, without a slot.
  add(IP::AreMenusOpen, "AreMenusOpen",
      std::make_unique<FieldProcessor<IStateProcessorUser>>(R::AreMenusOpen, K::UInt32, 1));
  add(IP::SupplementalImage, "SupplementalImage", std::make_unique<SupplementalImageProcessor>());
  add(IP::AngleMeasurements, "AngleMeasurements",
      Checked<std::vector<AngleAnchor>>(B::AngleMeasurements, "AngleMeasurements", ReadAngleMeasurements,
                                        &B::SetAngleMeasurements));
  add(IP::LengthMeasurements, "LengthMeasurements",
      Checked<std::vector<LengthMeasurement>>(B::LengthMeasurements, "LengthMeasurements",
                                              ReadLengthMeasurements, &B::SetLengthMeasurements));
  add(IP::Labels, "Labels",
      Checked<std::vector<PlacedLabelInfo>>(B::Labels, "Labels", ReadLabels, &B::SetLabels));
  // Section 31 is the last one: it is written in place, nothing moves.
  add(IP::LeaderLabels, "LeaderLabels",
      Checked<std::vector<PlacedLeaderLabelInfo>>(B::LeaderLabels, "LeaderLabels", ReadLeaderLabels,
                                                  &B::SetLeaderLabels));
  add(IP::SelectedMesh, "SelectedMesh", String(B::SelectedMesh));
  add(IP::SurfaceTagOpacities, "SurfaceTagOpacities",
      Checked<SurfaceTagOpacities>(B::SurfaceTagOpacities, "SurfaceTagOpacities", ReadSurfaceTagOpacities,
                                   &B::SetSurfaceTagOpacities));
  add(IP::SurfaceGlobalOpacity, "SurfaceGlobalOpacity", Global(R::SurfaceGlobalOpacity, K::Float));
  add(IP::TransferFunctionColors, "TransferFunctionColors",
      Section<std::vector<TransferFunctionColor>>(
          B::TransferFunctionColors, ReadTransferFunctionColors, &B::SetTransferFunctionColors));
  add(IP::TransferFunctionOpacity, "TransferFunctionOpacity",
      Section<std::vector<StateRecords::TransferFunctionOpacity>>(
          B::TransferFunctionOpacity, ReadTransferFunctionOpacity, &B::SetTransferFunctionOpacity));
  add(IP::UserEmotions, "UserEmotions", PerUser(R::UserEmotions, K::SignedByte));
  add(IP::ConfettiBuffer, "ConfettiBuffer", PerUser(R::ConfettiBuffer, K::Confetti));
  add(IP::IsRoomOn, "IsRoomOn", Global(R::IsRoomOn, K::Bool));
  add(IP::FurnitureSettingID, "FurnitureSettingID", Global(R::FurnitureSettingID, K::SignedByte));
  add(IP::ChairCount, "ChairCount", Global(R::ChairCount, K::SignedByte));
  add(IP::SkyboxID, "SkyboxID", Global(R::SkyboxID, K::Int32));
  add(IP::NarrationState, "NarrationState", Global(R::NarrationState, K::SignedByte));
  add(IP::NarrationMenuState, "NarrationMenuState", Global(R::NarrationMenuState, K::UInt16));
  add(IP::NarrationMenuTransform, "NarrationMenuTransform",
      Global(R::NarrationMenuTransform, K::Float, kMat4Floats));
  // One Bool entry per slot, while MutedUsers below packs its flags into one shared mask. The two
  // layouts need different processors.
  add(IP::InactiveUsers, "InactiveUsers", PerUser(R::InactiveUsers, K::Bool));
  add(IP::MutedUsers, "MutedUsers", Bit(R::MutedUsers));
  // A per-user item without a slot.
  add(IP::PartyMode, "PartyMode",
      std::make_unique<FieldProcessor<IStateProcessorUser>>(R::PartyMode, K::Double, 1));
  add(IP::RoiLocked, "RoiLocked", Global(R::RoiLocked, K::Bool));
  add(IP::RoomBrightness, "RoomBrightness", Global(R::RoomBrightness, K::Float));
  add(IP::UseAutoBrightness, "UseAutoBrightness", Global(R::UseAutoBrightness, K::Bool));
  add(IP::MaskStrokes, "MaskStrokes",
      std::make_unique<AppendProcessor<MaskStroke>>(B::MaskStrokes, ReadMaskStroke,
                                                    &B::AppendMaskStroke));
  add(IP::IndependentMeshTransforms, "IndependentMeshTransforms",
      std::make_unique<MeshTransformEntryProcessor>());
  add(IP::NarrationViewerPosition, "NarrationViewerPosition",
      Global(R::NarrationViewerPosition, K::Float, 3));
  add(IP::NarrationViewerLookDirection, "NarrationViewerLookDirection",
      Global(R::NarrationViewerLookDirection, K::Float, 3));
  add(IP::MVDTransformation, "MVDTransformation",
      Global(R::MVDTransformation, K::Float, kMat4Floats));
  add(IP::MVDAxisIndex, "MVDAxisIndex", Global(R::MVDAxisIndex, K::Int32, 4));
  add(IP::MVDSource, "MVDSource", Global(R::MVDSource, K::SignedByte));
  // Changes the bit of a single user, whereas an AreMenusOpen item overwrites the mask for
  // everyone at once.
  add(IP::AreLeftRadialMenusOpen, "AreLeftRadialMenusOpen", Bit(R::AreLeftRadialMenusOpen));
  add(IP::AreRightRadialMenusOpen, "AreRightRadialMenusOpen", Bit(R::AreRightRadialMenusOpen));
  add(IP::RightRadialMenuSelection, "RightRadialMenuSelection",
      PerUser(R::RightRadialMenuSelection, K::SignedByte));
  add(IP::LeftRadialMenuSelection, "LeftRadialMenuSelection",
      PerUser(R::LeftRadialMenuSelection, K::SignedByte));
  add(IP::OverlapMasks, "OverlapMasks", Global(R::OverlapMasks, K::Bool));
  add(IP::CutMeshes, "CutMeshes", Global(R::CutMeshes, K::Bool));
  add(IP::MeshCutDistance, "MeshCutDistance", Global(R::MeshCutDistance, K::Float));
  add(IP::TimepointID, "TimepointID", Global(R::TimepointID, K::UInt32));
  add(IP::AttachedTimepointID, "AttachedTimepointID", Global(R::AttachedTimepointID, K::UInt32));
  add(IP::IsMoviePlaying, "IsMoviePlaying", Global(R::IsMoviePlaying, K::Bool));
  add(IP::IsAttachedMoviePlaying, "IsAttachedMoviePlaying",
      Global(R::IsAttachedMoviePlaying, K::Bool));
  add(IP::FrameHz, "FrameHz", Global(R::FrameHz, K::SignedByte));
  add(IP::AttachedFrameHz, "AttachedFrameHz", Global(R::AttachedFrameHz, K::SignedByte));
  add(IP::MultiTrackingSeries, "MultiTrackingSeries",
      Checked<MultiTrackingSeries>(B::MultiTrackingSeries, "MultiTrackingSeries", ReadMultiTrackingSeries,
                                   &B::SetMultiTrackingSeries));
  // A character field of fixed width: the payload has to carry all of its bytes, as a shorter one
  // counts as cut short. The cast is there because the helper takes its count as an int.
  add(IP::MultiTrackingHash, "MultiTrackingHash",
      Global(R::MultiTrackingHash, K::Character, static_cast<int>(R::kMultiTrackingHashBytes)));
  add(IP::UserAvatarVersions, "UserAvatarVersions", PerUser(R::UserAvatarVersions, K::SignedByte));
  add(IP::UserAvatarURLs, "UserAvatarURLs", UserStrings({B::UserAvatarURLs}));
  add(IP::DrawingPoints, "DrawingPoints", std::make_unique<DrawingPointsProcessor>());
  add(IP::IsMirrorModeEnabled, "IsMirrorModeEnabled", Global(R::IsMirrorModeEnabled, K::Bool));
  add(IP::UserAudioBufferMeans, "UserAudioBufferMeans", PerUser(R::UserAudioBufferMeans, K::Int32));
  add(IP::RayCasterTransform, "RayCasterTransform",
      Global(R::RayCasterTransform, K::Float, kMat4Floats));
  add(IP::IsRayCasterSaved, "IsRayCasterSaved", Global(R::IsRayCasterSaved, K::Bool));
  add(IP::DroneCameraTransform, "DroneCameraTransform",
      Global(R::DroneCameraTransform, K::Float, kMat4Floats));
  // Registered as a 32-bit integer despite its name, so its payload differs from that of the Bool
  // items around it.
  add(IP::IsShowingMasks, "IsShowingMasks", Global(R::IsShowingMasks, K::Int32));
  // Replaces the whole list with each item, in contrast to MaskStrokes, which appends.
  add(IP::MaskIdTexelPairs, "MaskIdTexelPairs",
      Section<std::vector<MaskTexel>>(B::MaskIdTexelPairs, ReadMaskTexelByID,
                                      &B::SetMaskTexelByID));
  add(IP::SpinData, "SpinData", Global(R::SpinData, K::Bool));
  add(IP::CutplaneAngleOffset, "CutplaneAngleOffset", PerUser(R::CutplaneAngleOffset, K::Float));
  add(IP::HardwareType, "HardwareType", PerUser(R::HardwareType, K::SignedByte));
  add(IP::UseHighestTagOpacity, "UseHighestTagOpacity", Global(R::UseHighestTagOpacity, K::Bool));
  add(IP::MenuPanelVisibility, "MenuPanelVisibility", Global(R::MenuPanelVisibility, K::UInt32));
  add(IP::IsPassthroughModeEnabled, "IsPassthroughModeEnabled",
      Global(R::IsPassthroughModeEnabled, K::Bool));
  // Registered although it changes nothing: with an unknown type id, ProcessState would move to
  // the end of the stream and the items after this one would be lost.
  add(IP::RoomAccessCode, "RoomAccessCode", std::make_unique<RoomAccessCodeProcessor>());
  return items;
}
