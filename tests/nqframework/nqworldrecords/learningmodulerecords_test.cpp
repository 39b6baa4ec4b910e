/*
 * Checks the byte layout of the learning-module records by writing them to a byte vector, reading
 * them back, or both. Written runs one of the Write functions and ReadBack runs the matching Read
 * function over such bytes. Layouts that must not change are compared with bytes spelled out by
 * hand, while the larger records are read back and written a second time. A record keeps the
 * version it was read with, and that version decides which fields are in the bytes. Bad input is
 * reported by an exception, whose text is compared.
 */
#include "nqframework/nqworldrecords/learningmodulerecords.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "nqframework/recordtesting.h"

using namespace NQSerialisation;
using namespace record_testing;
using testing::ElementsAre;

namespace {

// Four 4-byte fields make 16 bytes: version 1, two empty strings that are each just a zero length,
// and the 5 points, lowest byte first.
TEST(LearningModuleRecordsTest, PromptVersionOneIsSixteenBytes) {
  PromptExerciseRecord prompt;
  prompt.possiblePoints = 5;
  EXPECT_THAT(Written(prompt, WritePromptExercise),
              ElementsAre(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0));
}

// Version 1 has no points field, so the reader supplies 1. Writing the record again must not add
// the field, or older data would change its layout.
TEST(LearningModuleRecordsTest, MultipleChoiceVersionOneIsWorthOnePoint) {
  std::vector<uint8_t> bytes;
  Append(bytes, int32_t{1});
  AppendString(bytes, "Which?");
  AppendString(bytes, "");
  // Two choices follow this count, and the third string after it is the answer.
  Append(bytes, int32_t{2});
  AppendString(bytes, "a");
  AppendString(bytes, "b");
  AppendString(bytes, "b");
  const auto read = ReadBack<MultipleChoiceExerciseRecord>(bytes, ReadMultipleChoiceExercise);
  EXPECT_EQ(read.possiblePoints, 1);
  EXPECT_EQ(read.answer, "b");
  EXPECT_EQ(Written(read, WriteMultipleChoiceExercise), bytes) << "written back as version 1";
}

// The version and three strings are all there is. Comparing the whole vector would show up any
// field added after them.
TEST(LearningModuleRecordsTest, ToolSelectionCarriesNoExplanationOrPoints) {
  const ToolSelectionExerciseRecord tools{1, "Pick", "ruler", "pen"};
  std::vector<uint8_t> expected;
  Append(expected, int32_t{1});
  for (const char* text : {"Pick", "ruler", "pen"}) AppendString(expected, text);
  EXPECT_EQ(Written(tools, WriteToolSelectionExercise), expected);
}

// Version 3 data gives no second positions of its own, so the reader fills them from the first.
TEST(LearningModuleRecordsTest, LabelDraggingBeforeVersionFourCopiesPositions) {
  LabelDraggingExerciseRecord labels;
  labels.version = 3;
  labels.labels = {"nucleus"};
  labels.positions = {{1, 2, 3}};
  labels.sizes = {0.5f};
  labels.projectName = "cell";
  labels.worldState.state.ResetToDefaults();
  // These differ from the positions on purpose: reading (1, 2, 3) back shows a copy, where (9, 9,
  // 9) would mean the field had been stored.
  labels.secondPositions = {{9, 9, 9}};
  const auto read = ReadBack<LabelDraggingExerciseRecord>(
      Written(labels, WriteLabelDraggingExercise), ReadLabelDraggingExercise);
  EXPECT_EQ(read.secondPositions, labels.positions);
  EXPECT_EQ(read.projectName, "cell");
  EXPECT_EQ(read.sizes, labels.sizes);
}

// The list has no version of its own in front of the count, so four zero bytes are the whole of
// it.
TEST(LearningModuleRecordsTest, EmptyModuleListIsAZeroCount) {
  EXPECT_EQ(Written(std::vector<LearningModuleRecord>{}, WriteLearningModuleList),
            std::vector<uint8_t>(4, 0));
}

// Sets type and record independently and does not check that they agree, which lets the last test
// build a mismatched pair.
LearningModuleRecord::ExerciseInfo Info(int32_t type, auto exercise) {
  LearningModuleRecord::ExerciseInfo info;
  info.type = type;
  info.exercise = exercise;
  return info;
}

// Puts one exercise of each kind into a module. Fields are checked where kinds could be confused
// or a trailing field lost, and the final byte comparison covers the rest.
TEST(LearningModuleRecordsTest, ModuleWithEveryKindRoundTrips) {
  LearningModuleRecord module;
  module.name = "Anatomy";
  MenuExerciseRecord menu;
  menu.events = {{"open", "arg", "", "x", "Open it"}};
  ControllerExerciseRecord controller;
  controller.possiblePoints = 3;
  controller.explanation = "why";
  controller.buttonEvents = {{1, 2, true}};
  SurfaceSelectionExerciseRecord surface;
  surface.mesh = "cortex";
  surface.worldState.state.ResetToDefaults();
  surface.worldState.fileOffset = 77;
  LabelDraggingExerciseRecord labels;
  labels.worldState.state.ResetToDefaults();
  labels.secondPositions = {{1, 1, 1}};
  OptionsExerciseRecord options;
  options.options = {"yes", "no"};
  options.possiblePoints = 2;
  // The checks below go by position: 0 is the menu, 2 the controller, 4 the surface, 7 the voice
  // and 8 the options exercise.
  module.exercises = {Info(LearningModuleRecord::Menu, menu),
                      Info(LearningModuleRecord::MultipleChoice, MultipleChoiceExerciseRecord{}),
                      Info(LearningModuleRecord::Controller, controller),
                      Info(LearningModuleRecord::Prompt, PromptExerciseRecord{}),
                      Info(LearningModuleRecord::SurfaceSelection, surface),
                      Info(LearningModuleRecord::ToolSelection, ToolSelectionExerciseRecord{}),
                      Info(LearningModuleRecord::LabelDragging, labels),
                      Info(LearningModuleRecord::Voice, PromptExerciseRecord{1, "say", "", 4}),
                      Info(LearningModuleRecord::Options, options)};
  const auto bytes = Written(std::vector{module}, WriteLearningModuleList);
  const auto read = ReadBack<std::vector<LearningModuleRecord>>(bytes, ReadLearningModuleList);
  ASSERT_EQ(read.size(), 1u);
  ASSERT_EQ(read[0].exercises.size(), 9u);
  EXPECT_EQ(read[0].name, "Anatomy");
  EXPECT_EQ(std::get<MenuExerciseRecord>(read[0].exercises[0].exercise).events[0].prompt,
            "Open it");
  const auto& readController = std::get<ControllerExerciseRecord>(read[0].exercises[2].exercise);
  EXPECT_EQ(readController.explanation, "why");
  EXPECT_TRUE(readController.buttonEvents[0].isTouched);
  EXPECT_EQ(
      std::get<SurfaceSelectionExerciseRecord>(read[0].exercises[4].exercise).worldState.fileOffset,
      77u);
  // Voice and Prompt share one record type, so only the stored type number tells them apart after
  // reading.
  EXPECT_EQ(read[0].exercises[7].type, LearningModuleRecord::Voice);
  EXPECT_EQ(std::get<PromptExerciseRecord>(read[0].exercises[7].exercise).prompt, "say");
  EXPECT_EQ(std::get<OptionsExerciseRecord>(read[0].exercises[8].exercise).options[1], "no");
  // Writing what was read must give the same bytes, which also catches a field that both checks
  // above and the reader passed over.
  EXPECT_EQ(Written(read, WriteLearningModuleList), bytes);
}

// The type number is checked against the known kinds when reading and against the held record when
// writing.
TEST(LearningModuleRecordsTest, UnknownOrMismatchedKindsAreRefused) {
  std::vector<uint8_t> bytes;
  Append(bytes, int32_t{1});
  // Nothing follows the 9, so the type has to be refused before any exercise data is read;
  // otherwise the error would be about missing bytes.
  Append(bytes, int32_t{9});
  LearningModuleRecord::ExerciseInfo info;
  Serialiser s = Serialiser::ForReading(HandleOver(bytes));
  EXPECT_EQ(ThrownMessage([&] { ReadExerciseInfo(s, info); }), "Unknown exercise type 9");
  // Menu is type 0, as the expected message shows, but the record held is a prompt.
  const auto mismatched = Info(LearningModuleRecord::Menu, PromptExerciseRecord{});
  EXPECT_EQ(ThrownMessage([&] { Written(mismatched, WriteExerciseInfo); }),
            "Exercise type 0 does not match its record");
}

}  // namespace
