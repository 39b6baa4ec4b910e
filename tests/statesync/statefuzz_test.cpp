// Bounded random-input runs over the readers that take bytes from peers and
// shared files: whatever the bytes, a reader either succeeds or throws
// std::runtime_error, and the sanitizers see nothing.
#include <gtest/gtest.h>

#include <random>

#include "nqframework/nqworldrecords/learningmodulerecords.h"
#include "nqframework/nqworldrecords/narrationrecords.h"
#include "nqframework/recordtesting.h"
#include "nqframework/nqworldrecords/worldstaterecord.h"
#include "statesync/stateprocessorregister.h"
#include "support/logcapture.h"

using namespace NQSerialisation;
using namespace record_testing;
using StateSync::WorldState;

namespace {

// Rounds per test; the item test multiplies it by five, for 2000 rounds.
constexpr int kRuns = 400;

// The starting point for Mutate. Text, a label and an image are put in so that flipped bytes can
// also hit lengths and counts of records that are not empty.
std::vector<uint8_t> ValidWorldState() {
  WorldState world;
  world.ResetToDefaults();
  world.GetStateBuffer().SetString(StateBuffer::OpenedProject, "project");
  world.GetStateBuffer().SetLabels(StateBuffer::Labels, {{{1, 2, 3}, "label", 1.0f}});
  world.SetSupplementalImageName("image");
  world.GetSupplementalImage().Write("bytes", 5);
  return RecordBytes(world, [](NQ::FileHandle h, const WorldState& w) {
    Serialiser s = Serialiser::ForWriting(h);
    WriteWorldState(s, w);
  });
}

// Flips a few bytes, favouring the small integers that counts and versions
// are made of, and sometimes cuts the record short.
std::vector<uint8_t> Mutate(std::vector<uint8_t> bytes, std::mt19937& random) {
  // Covers the indexes of the uncut record, so `bytes` must not be empty or the upper bound wraps
  // around. The generator's numbers are fixed by the standard but the distributions' are not, so
  // one seed can give other inputs with another standard library.
  std::uniform_int_distribution<size_t> position(0, bytes.size() - 1);
  std::uniform_int_distribution<int> value(0, 255);
  const int flips = 1 + random() % 4;
  for (int i = 0; i < flips; ++i) {
    // Half of the flips draw from 0 to 39, the other half from the whole byte range.
    bytes[position(random)] = static_cast<uint8_t>(random() % 2 ? value(random) : random() % 40);
  }
  // The new length is at most one less than the old and may be 0, so a cut always removes
  // something.
  if (random() % 3 == 0) bytes.resize(position(random));
  return bytes;
}

std::vector<uint8_t> RandomBytes(std::mt19937& random, size_t maxLength) {
  // Gives 0 to maxLength - 1 bytes, so empty input occurs too; maxLength must not be 0.
  std::vector<uint8_t> bytes(random() % maxLength);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// Passes when `read` returns or throws std::runtime_error. Other exceptions leave the function and
// fail the test, among them std::bad_alloc and std::length_error, which a reader would raise by
// sizing a container from a damaged count.
template <typename Read>
void ExpectSurvives(const std::vector<uint8_t>& bytes, Read read) {
  Serialiser s = Serialiser::ForReading(record_testing::HandleOver(bytes));
  try {
    read(s);
  } catch (const std::runtime_error&) {
  }
}

TEST(StateFuzzTest, WorldStateReaderSurvivesDamagedRecords) {
  testing_support::LogCapture quiet;
  std::mt19937 random(1234);
  const auto valid = ValidWorldState();
  for (int run = 0; run < kRuns; ++run) {
    // One run in four is pure noise, which tends to fail early; the other three start from the
    // valid record and so get deeper into the reader.
    const auto bytes = run % 4 == 0 ? RandomBytes(random, 9000) : Mutate(valid, random);
    ExpectSurvives(bytes, [](Serialiser& s) {
      WorldState world;
      ReadWorldState(s, world);
      // A record that was taken must be usable.
      std::vector<StateRecords::PlacedLabelInfo> labels;
      world.GetStateBuffer().ReadSection(StateBuffer::Labels, labels);
      // Rewriting a section near the front moves the ones behind it, which relies on the offsets
      // that were just read.
      world.GetStateBuffer().SetString(StateBuffer::OpenedProject, "after");
    });
  }
}

TEST(StateFuzzTest, ItemProcessorSurvivesRandomItems) {
  testing_support::LogCapture quiet;
  testing_support::MessageBoxRecorder boxes;
  std::mt19937 random(99);
  // One world takes the items of all rounds, so harm done by an early item is still there for
  // later ones and for the final check of the offsets.
  WorldState world;
  world.ResetToDefaults();
  for (int run = 0; run < kRuns * 5; ++run) {
    // Mostly known type ids, so that payload readers get the random bytes.
    std::vector<uint8_t> bytes;
    // The five candidates are equally likely: an arbitrary number, 200 to 269, 500 to 530, 400 and
    // 700.
    const uint32_t types[] = {static_cast<uint32_t>(random()), static_cast<uint32_t>(200 + random() % 70),
                              static_cast<uint32_t>(500 + random() % 31), 400, 700};
    const uint32_t type = types[random() % 5];
    Append(bytes, type);
    const auto payload = RandomBytes(random, 200);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    NQ::FileHandle stream = record_testing::HandleOver(bytes);
    try {
      // Bytes left after an item are taken as the next item. A call either reads at least a type
      // id or throws, so the loop ends.
      while (stream.Tell() < stream.GetSize()) {
        StateProcessorRegister::ProcessState(&world, stream, random() % 2 == 0);
      }
    } catch (const std::runtime_error&) {
    }
  }
  EXPECT_TRUE(boxes.Boxes().empty());
  // The state buffer is still whole.
  EXPECT_TRUE(StateBuffer::AreOffsetsValid(world.GetStateBuffer().m_sectionOffsets,
                                           world.GetStateBuffer().m_data.GetSize()));
}

TEST(StateFuzzTest, NarrationAndModuleReadersSurviveRandomBytes) {
  testing_support::LogCapture quiet;
  std::mt19937 random(7);
  for (int run = 0; run < kRuns; ++run) {
    const auto bytes = RandomBytes(random, 400);
    // The three readers get the same bytes, each through a new serialiser and therefore from the
    // first byte.
    ExpectSurvives(bytes, [](Serialiser& s) {
      NarrationIndex index;
      ReadNarrationIndex(s, index);
    });
    ExpectSurvives(bytes, [](Serialiser& s) {
      SeekThumbnails thumbnails;
      ReadSeekThumbnails(s, thumbnails);
    });
    ExpectSurvives(bytes, [](Serialiser& s) {
      std::vector<LearningModuleRecord> modules;
      ReadLearningModuleList(s, modules);
    });
  }
}

}  // namespace
