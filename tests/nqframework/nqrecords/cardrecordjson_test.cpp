// The JSON form of a card: what ToJson writes, what FromJson takes, and the
// conversions it refuses.
#include <gtest/gtest.h>
#include <json/json.h>

#include <string>

#include "nqframework/nqrecords/cardrecord.h"

namespace {

Json::Value Parse(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors;
  return value;
}

CardRecord PosedCard() {
  CardRecord card;
  card.m_title = "t";
  card.m_description = "d";
  card.m_projectName = "Brain";
  card.m_currentFrame = 3;
  card.m_user_position = {1, 2, 3};
  card.m_user_rotation = glm::quat(0.5f, 0.5f, 0.5f, 0.5f);
  card.m_scene_position = {4, 5, 6};
  card.m_scene_rotation = glm::quat(0.0f, 0.0f, 1.0f, 0.0f);
  card.m_scene_scale = {2, 2, 2};
  card.m_hasPose = true;
  return card;
}

TEST(CardRecordJsonTest, TheJsonFormRoundTripsWithItsSettingsAsText) {
  CardRecord card = PosedCard();
  card.m_shaderSettings = "plain text";
  const Json::Value json = card.ToJson();
  EXPECT_EQ(json["satelliteData"].asString(), "plain text");
  EXPECT_EQ(json["pose"]["rotation"]["W"].asDouble(), 0.5);
  EXPECT_EQ(json["scenePose"]["scale"]["Y"].asDouble(), 2.0);
  EXPECT_EQ(json["frame"].asInt(), 3);
  EXPECT_FALSE(json.isMember("projectName_2"));
  CardRecord read;
  read.FromJson(json);
  EXPECT_EQ(read.m_title, "t");
  EXPECT_EQ(read.m_description, "d");
  EXPECT_EQ(read.m_projectName, "Brain");
  EXPECT_EQ(read.m_shaderSettings, "plain text");
  EXPECT_EQ(read.m_currentFrame, 3);
  EXPECT_EQ(read.m_user_position, card.m_user_position);
  EXPECT_EQ(read.m_user_rotation, card.m_user_rotation);
  EXPECT_EQ(read.m_scene_position, card.m_scene_position);
  EXPECT_EQ(read.m_scene_rotation, card.m_scene_rotation);
  EXPECT_EQ(read.m_scene_scale, card.m_scene_scale);
  EXPECT_TRUE(read.m_hasPose);
}

TEST(CardRecordJsonTest, SettingsThatAreJsonBecomeAnObjectThatFromJsonRefuses) {
  CardRecord card;
  card.m_shaderSettings = R"({"ActiveRenderer": 2})";
  const Json::Value json = card.ToJson();
  ASSERT_TRUE(json["satelliteData"].isObject());
  EXPECT_EQ(json["satelliteData"]["ActiveRenderer"].asInt(), 2);
  CardRecord read;
  try {
    read.FromJson(json);
    FAIL() << "an object is no settings text";
  } catch (const Json::LogicError& error) {
    EXPECT_STREQ(error.what(), "The card member \"satelliteData\" is not text");
  }
  EXPECT_EQ(CardRecord().ToJson()["satelliteData"].asString(), "");
}

TEST(CardRecordJsonTest, TheOlderPoseNameWinsAndMissingComponentsReadAsZero) {
  CardRecord read;
  read.FromJson(Parse(R"({"pose": {"position": {"X": 1, "Y": 1, "Z": 1}},
                           "sceneSpec": {"rotation": {"X": 1, "Y": 0, "Z": 0}},
                           "title": null, "frame": 2})"));
  EXPECT_EQ(read.m_user_position, glm::vec3(1.0f));
  EXPECT_EQ(read.m_user_rotation.w, 0.0f) << "no W is 0, not 1";
  EXPECT_EQ(read.m_user_rotation.x, 1.0f);
  EXPECT_TRUE(read.m_hasPose);
  EXPECT_EQ(read.m_title, "") << "a null member is no member";
  EXPECT_EQ(read.m_currentFrame, 2);

  CardRecord noPose = PosedCard();
  noPose.FromJson(Parse(R"({"sceneSpec": {}, "pose": {"position": {"X": 9}}})"));
  EXPECT_FALSE(noPose.m_hasPose) << "an empty sceneSpec decides";
  EXPECT_EQ(noPose.m_title, "t");

}

// Another tool's card must not load as a card with some members silently
// left at what they were.
TEST(CardRecordJsonTest, AMemberOfAnotherTypeIsRefused) {
  const char* refused[] = {
      R"({"title": 5})",
      R"({"description": ["d"]})",
      R"({"name": {"n": 1}})",
      R"({"pose": 5})",
      R"({"pose": []})",
      R"({"pose": "not json"})",
      R"({"sceneSpec": true})",
      R"({"scenePose": "[1, 2]"})",
      R"({"pose": {"position": {"X": true}}})",
      R"({"scenePose": {"scale": 2}})",
      R"({"satelliteData": 5})",
      R"({"frame": 2.5})",
      R"({"frame": true})",
      R"({"frame": "3"})",
      R"([1])",
  };
  for (const char* text : refused) {
    CardRecord card;
    EXPECT_THROW(card.FromJson(Parse(text)), Json::LogicError) << text;
  }
  CardRecord card;
  card.FromJson(Parse(R"({"pose": "{\"position\": {\"X\": 2}}", "title": "t", "frame": -1})"));
  EXPECT_EQ(card.m_user_position.x, 2.0f) << "a pose may still arrive as JSON text";
  EXPECT_TRUE(card.m_hasPose);
  EXPECT_EQ(card.m_title, "t");
}

TEST(CardRecordJsonTest, PosesMayArriveAsJsonTextAndBadNumbersAreRefused) {
  CardRecord card;
  EXPECT_TRUE(card.PoseFromJson(Json::Value(R"({"position": {"X": 3, "Y": 4, "Z": 5}})")));
  EXPECT_EQ(card.m_user_position, glm::vec3(3, 4, 5));
  EXPECT_FALSE(card.PoseFromJson(Json::Value("not json")));
  EXPECT_FALSE(card.PoseFromJson(Json::Value(std::string(100000, '[') + std::string(100000, ']'))))
      << "nested deeper than the parser goes";
  EXPECT_FALSE(card.PoseFromJson(Json::Value(Json::objectValue)));
  card.ScenePoseFromJson(Json::Value(R"({"scale": {"X": 2, "Y": 2, "Z": 2}})"));
  EXPECT_EQ(card.m_scene_scale, glm::vec3(2.0f));
  EXPECT_EQ(card.m_scene_position, glm::vec3(0.0f));
  EXPECT_THROW(card.PoseFromJson(Parse(R"({"position": {"X": "far"}})")), Json::LogicError);
  EXPECT_THROW(card.FromJson(Parse(R"({"frame": 1e30})")), Json::LogicError);
}

}  // namespace
