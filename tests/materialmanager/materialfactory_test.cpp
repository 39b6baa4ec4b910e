// The material factory's rules without a display: which kind a record
// selects, and the texture file each channel names.
#include "materialmanager/materialfactory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Record = NQ::MeshMaterialRecord;

// One channel to set on a record. Channels a case does not list keep their defaults.
struct Channel {
  Record::Channel channel;
  int32_t kind;
  float factor;
};

TEST(MaterialFactoryTest, TheFirstMatchingRuleSelectsTheKind) {
  // The rules are tried in order. A transparency colour above 0.8 means glass, even with a diffuse
  // texture. Without a diffuse texture the answer is LitColor, whatever ambient and emission hold.
  // With one, an ambient texture decides first, then an emission texture, and LitTexture remains.
  const struct {
    std::vector<Channel> channels;
    const char* kind;
  } cases[] = {
      {{}, "LitColor"},
      {{{Record::TRANSPARENCY, Record::kColor, 0.81f}, {Record::DIFFUSE, Record::kTexture, 0}}, "GlassDisplay"},
      {{{Record::TRANSPARENCY, Record::kColor, 0.8f}}, "LitColor"},  // exactly 0.8 is not glass
      {{{Record::TRANSPARENCY, Record::kTexture, 0.9f}}, "LitColor"},
      {{{Record::DIFFUSE, Record::kColor, 0}, {Record::AMBIENT, Record::kTexture, 0}, {Record::EMISSION, Record::kTexture, 0}},
       "LitColor"},
      {{{Record::DIFFUSE, Record::kTexture, 0}, {Record::AMBIENT, Record::kTexture, 0}, {Record::EMISSION, Record::kTexture, 0}},
       "UnlitTexture"},  // ambient is tested before emission
      {{{Record::DIFFUSE, Record::kTexture, 0}, {Record::EMISSION, Record::kTexture, 0}}, "LitTextureLightmap"},
      {{{Record::DIFFUSE, Record::kTexture, 0}, {Record::EMISSION, Record::kColor, 0}}, "LitTexture"},
  };
  for (const auto& c : cases) {
    Record record;
    std::string described;
    for (const Channel& channel : c.channels) {
      record.channels[channel.channel].kind = channel.kind;
      record.channels[channel.channel].factor = channel.factor;
      // Names a failing case by its channel and kind numbers, since several cases expect the same
      // kind.
      described += std::to_string(channel.channel) + ":" + std::to_string(channel.kind) + " ";
    }
    EXPECT_STREQ(MaterialFactory::SelectKind(record), c.kind) << described;
  }
}

TEST(MaterialFactoryTest, TextureNamesEndInPvr) {
  // The last three characters are cut, whatever they are, and pvr is appended; the dot is not
  // looked for. So a.tga becomes a. plus pvr, and abc becomes just pvr. A name shorter than three
  // characters loses nothing: ab gives abpvr.
  EXPECT_EQ(MaterialFactory::TextureName("a.tga"), "a.pvr");
  EXPECT_EQ(MaterialFactory::TextureName("wood.png"), "wood.pvr");
  EXPECT_EQ(MaterialFactory::TextureName("ab"), "abpvr");
  EXPECT_EQ(MaterialFactory::TextureName(""), "pvr");
  EXPECT_EQ(MaterialFactory::TextureName("abc"), "pvr");
}

}  // namespace
