// The channel palette, its names and checks, the colour-blind assignment,
// the colour matrix of shown and hidden channels, and the names of the
// values stored per shader preset.
#include "projects/voxelproject/channelcolors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "projects/voxelproject/shaderpresetkeys.h"
#include "support/logcapture.h"

namespace {

TEST(ChannelColorsTest, NamesMatchExactlyAndAnythingElseIsBlack) {
  struct Case {
    std::string name;
    ChannelColors::Id id;
  };
  for (const Case& c : {Case{"red", ChannelColors::kRed}, Case{"light blue", ChannelColors::kLightBlue},
                        Case{"violet", ChannelColors::kViolet}, Case{"grey", ChannelColors::kGrey},
                        Case{"Light blue", ChannelColors::kBlack}, Case{"lightblue", ChannelColors::kBlack},
                        Case{"light blue ", ChannelColors::kBlack}, Case{"re", ChannelColors::kBlack},
                        Case{"", ChannelColors::kBlack}, Case{"black", ChannelColors::kBlack}}) {
    EXPECT_EQ(ChannelColors::IdOf(c.name), c.id) << '"' << c.name << '"';
  }
  for (int id = 0; id < ChannelColors::kPaletteSize; ++id) EXPECT_EQ(ChannelColors::IdOf(ChannelColors::NameOf(id)), id);
  EXPECT_EQ(ChannelColors::NameOf(-1), "");
  EXPECT_EQ(ChannelColors::NameOf(10), "");
  EXPECT_EQ(ChannelColors::PaletteColor(ChannelColors::kYellow), glm::vec3(1.0f, 0.933f, 0.0f));
}

TEST(ChannelColorsTest, IdListsFromOutsideHoldAtMostFourIdsOfThePalette) {
  testing_support::LogCapture log;
  struct Case {
    std::vector<int32_t> ids;
    bool valid;
  };
  for (const Case& c : {Case{{}, true}, Case{{0, 9}, true}, Case{{7, 3, 5, 6}, true}, Case{{10}, false},
                        Case{{3, -1}, false}, Case{{0, 1, 2, 3, 4}, false}, Case{{2147483647}, false}}) {
    EXPECT_EQ(ChannelColors::IsValidIdList(c.ids, "test"), c.valid) << testing::PrintToString(c.ids);
  }
  EXPECT_NE(log.Text().find("test holds the channel colour 10"), std::string::npos);
}

TEST(ChannelColorsTest, ColorBlindModeRecoloursFromTheSecondChannelOn) {
  using Pairs = std::vector<std::pair<int, ChannelColors::Id>>;
  EXPECT_EQ(ChannelColors::ColorBlindAssignment(1), Pairs{});
  EXPECT_EQ(ChannelColors::ColorBlindAssignment(2), (Pairs{{0, ChannelColors::kViolet}, {1, ChannelColors::kYellow}}));
  EXPECT_EQ(ChannelColors::ColorBlindAssignment(4),
            (Pairs{{0, ChannelColors::kViolet}, {1, ChannelColors::kYellow}, {2, ChannelColors::kLightBlue},
                   {3, ChannelColors::kBlue}}));
  EXPECT_EQ(ChannelColors::OpeningIds(1)[0], ChannelColors::kWhite);
  EXPECT_EQ(ChannelColors::OpeningIds(3)[0], ChannelColors::kRed);
}

TEST(ChannelColorsTest, AHiddenChannelZeroesOnlyItsColumnOfTheEffectiveMatrix) {
  ChannelColors colors;
  for (int channel = 0; channel < ChannelColors::kChannels; ++channel) {
    colors.SetEnabled(channel, true);
    colors.SetColumn(channel, ChannelColors::PaletteColor(static_cast<ChannelColors::Id>(channel + 1)));
  }
  const glm::mat4 shown = colors.GetStoredMatrix();
  EXPECT_EQ(shown[1], glm::vec4(1.0f, 0.933f, 0.0f, 1.0f));
  EXPECT_EQ(colors.GetEffectiveMatrix(), shown);

  colors.SetEnabled(1, false);
  const glm::mat4 effective = colors.GetEffectiveMatrix();
  EXPECT_EQ(effective[1], glm::vec4(0.0f)) << "the 1 as well";
  for (int channel : {0, 2, 3}) EXPECT_EQ(effective[channel], shown[channel]);
  EXPECT_EQ(colors.GetStoredMatrix(), shown);
  EXPECT_EQ(colors.GetColor(1), glm::vec3(1.0f, 0.933f, 0.0f));

  colors.SetEnabled(1, true);
  EXPECT_EQ(colors.GetEffectiveMatrix(), shown);
}

TEST(ShaderPresetKeysTest, PresetsAboveZeroDropLeadingCharacters) {
  struct Case {
    int preset;
    const char* playback;
    const char* colors;
    const char* renderer;
  };
  for (const Case& c : {Case{0, "playbackHz", "colorSwitch::", "activeRenderer"},
                        Case{1, "laybackHz", "olorSwitch::", "activeRenderer1"},
                        Case{2, "aybackHz", "lorSwitch::", "activeRenderer2"},
                        Case{9, "z", "ch::", "activeRenderer9"}}) {
    EXPECT_EQ(ShaderPresetKeys::PlaybackHz(c.preset), c.playback);
    EXPECT_EQ(ShaderPresetKeys::ColorSwitch(c.preset), c.colors);
    EXPECT_EQ(ShaderPresetKeys::ActiveRenderer(c.preset), c.renderer);
  }
  EXPECT_EQ(ShaderPresetKeys::OldColorMatrix(0), "colorMatrix");
  EXPECT_EQ(ShaderPresetKeys::OldColorMatrix(2), "lorMatrix");
  EXPECT_EQ(ShaderPresetKeys::DropLeading("ab", -3), "ab");
  EXPECT_EQ(ShaderPresetKeys::DropLeading("ab", 2), "");
  EXPECT_EQ(ShaderPresetKeys::DropLeading("ab", 40), "");
}

}  // namespace
