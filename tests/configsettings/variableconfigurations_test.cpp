/*
 * Feeds settings documents to VariableConfigurations as text and checks what the typed getters,
 * Contains and SaveToText make of them. A setting is identified by its type together with its
 * name, so the same name can exist under several types. Loading merges into what the store already
 * holds, and saving writes a fixed order that does not depend on the load order. A getter that
 * finds nothing logs a warning, calls the handler given to the constructor, if there is one, and
 * looks again before falling back to a zero or empty value. Each test builds its own store, and
 * log captures are scoped so that a check sees only the calls made inside its block.
 */
#include "configsettings/variableconfigurations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstring>
#include <regex>
#include <thread>
#include <vector>

#include "configsettings/savedorder.h"
#include "support/logcapture.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing_support::LogCapture;
using testing_support::MessageBoxRecorder;

namespace {

// Wraps entries in the exact text SaveToText produces, so the result serves both as input and as
// expected output. For a comparison, each entry must carry its own tab and newline. An empty store
// is written as a self-closing config element, so Document("") does not match it.
std::string Document(const std::string& entries) {
  return "<?xml version=\"1.0\"?>\n<config>\n" + entries + "</config>\n";
}


TEST(VariableConfigurationsTest, KeysAreXxh32OfTheNameWithTheSettingsSeed) {
  // The 4 is the length of "FXAA" without its terminator. A changed seed or length would change
  // the keys, and with them the order in which settings are saved.
  EXPECT_EQ(VariableConfigurations::Key("FXAA"), XXH32("FXAA", 4, 19088743u));
  // Names are hashed as they stand, so two spellings that differ only in case are two settings.
  EXPECT_NE(VariableConfigurations::Key("FXAA"), VariableConfigurations::Key("fxaa"));
}

TEST(VariableConfigurationsTest, LoadsEveryTypeAndWritesItBackTheSameWay) {
  // The values are already in saved form (True, six decimals, a space before the slash, quotes as
  // entities), because the last check compares the whole text byte for byte.
  const std::string entries =
      "\t<bool name=\"b\" value=\"True\" />\n"
      "\t<int name=\"i\" value=\"-12\" />\n"
      "\t<float name=\"f\" value=\"0.500000\" />\n"
      "\t<vec2 name=\"v2\" value=\"1.000000 2.000000\" />\n"
      "\t<vec3 name=\"v3\" value=\"1.000000 2.500000 -3.000000\" />\n"
      "\t<vec4 name=\"v4\" value=\"1.000000 2.000000 3.000000 4.000000\" />\n"
      "\t<quat name=\"q\" value=\"1.000000 0.000000 0.000000 0.000000\" />\n"
      "\t<mat3 name=\"m3\" value=\"1.000000 0.000000 0.000000 0.000000 1.000000 0.000000 "
      "0.000000 0.000000 1.000000\" />\n"
      "\t<mat4 name=\"m4\" value=\"1.000000 0.000000 0.000000 0.000000 0.000000 1.000000 "
      "0.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 0.000000 "
      "1.000000\" />\n"
      "\t<string name=\"s\" value=\"a &quot;b&quot; c\" />\n";
  VariableConfigurations store;
  store.LoadFromText(Document(entries));
  EXPECT_TRUE(store.GetBool("b"));
  EXPECT_EQ(store.GetInt("i"), -12);
  EXPECT_EQ(store.GetFloat("f"), 0.5f);
  EXPECT_EQ(store.GetVec2("v2"), glm::vec2(1, 2));
  EXPECT_EQ(store.GetVec3("v3"), glm::vec3(1, 2.5f, -3));
  EXPECT_EQ(store.GetString("s"), "a \"b\" c");
  // One entry per type, so the saved order is the type order.
  EXPECT_EQ(store.SaveToText(), Document(entries));
}

// Within a type the order follows the hash of the name, which is neither alphabetical nor the load
// order, so the expected order is computed with Key instead of written out.
TEST(VariableConfigurationsTest, SavesByTypeThenByKeyWhateverTheLoadOrder) {
  VariableConfigurations store;
  store.LoadFromText(Document(
      "<string name=\"z\" value=\"x\"/><int name=\"alpha\" value=\"1\"/>"
      "<bool name=\"flag\" value=\"0\"/><int name=\"beta\" value=\"2\"/>"
      "<int name=\"gamma\" value=\"3\"/><double name=\"d\" value=\"1\"/>"));
  std::vector<std::string> ints = {"alpha", "beta", "gamma"};
  std::sort(ints.begin(), ints.end(), [](const std::string& a, const std::string& b) {
    return VariableConfigurations::Key(a.c_str()) < VariableConfigurations::Key(b.c_str());
  });
  // The string was loaded first but comes after the ints, and the double, a tag without a type,
  // follows all settings.
  EXPECT_THAT(SavedOrder(store.SaveToText()),
              ElementsAre("bool:flag", "int:" + ints[0], "int:" + ints[1], "int:" + ints[2],
                          "string:z", "double:d"));
  // The flag was loaded as "0"; a save writes the parsed value in its one standard spelling, not
  // the text that was read.
  EXPECT_THAT(store.SaveToText(), HasSubstr("<bool name=\"flag\" value=\"False\" />"));
}

// Elements of tags this engine has no type for (written by another version,
// or misspelt in an editor) are no settings, but a save writes them back as
// they stand, after the settings: the later of a tag and name, in the place
// of the first, with every attribute and child.
TEST(VariableConfigurationsTest, ElementsOfOtherTagsAreNoSettingsButAreWrittenBack) {
  VariableConfigurations store;
  store.LoadFromText(Document(
      "<double name=\"gamma\" value=\"2.2\"/><Int name=\"count\" value=\"4\"/>"
      "<ivec2 name=\"grid\" value=\"1 2\" unit=\"px\"><note>kept</note></ivec2>"
      "<double name=\"gamma\" value=\"2.4\"/><double name=\"beta\" value=\"1\"/><int name=\"n\" value=\"3\"/>"));
  LogCapture log;
  EXPECT_FALSE(store.Contains("count", VariableConfigurations::Int));
  // The double named gamma does not answer for a float of that name, so the read finds nothing and
  // returns zero.
  EXPECT_EQ(store.GetFloat("gamma"), 0.0f);
  const std::string saved = store.SaveToText();
  // The int was loaded last yet leads, since settings precede kept elements. Gamma appears once,
  // in its first position but with the later value 2.4, while beta has the same tag and another
  // name and so stays separate.
  EXPECT_THAT(SavedOrder(saved), ElementsAre("int:n", "double:gamma", "Int:count", "ivec2:grid", "double:beta"));
  EXPECT_THAT(saved, HasSubstr("<double name=\"gamma\" value=\"2.4\" />"));
  EXPECT_THAT(saved, HasSubstr("<ivec2 name=\"grid\" value=\"1 2\" unit=\"px\">\n\t\t<note>kept</note>\n\t</ivec2>"));
  // What is written back reads back the same.
  VariableConfigurations again;
  again.LoadFromText(saved);
  EXPECT_EQ(again.SaveToText(), saved);
  // Clear must drop the kept elements too, or they would reappear in the next save.
  store.Clear();
  EXPECT_EQ(store.SaveToText(), "<?xml version=\"1.0\"?>\n<config />\n");
}

TEST(VariableConfigurationsTest, LaterDuplicatesWinAndTypesAreSeparateSettings) {
  VariableConfigurations store;
  store.LoadFromText(Document(
      "<int name=\"n\" value=\"1\"/><string name=\"n\" value=\"text\"/>"
      "<int name=\"n\" value=\"2\"/>"));
  // The second int replaces the first, 1 becoming 2, and the string between them is untouched
  // because its type differs.
  EXPECT_EQ(store.GetInt("n"), 2);
  EXPECT_EQ(store.GetString("n"), "text");
  // Loading merges: a second document keeps what it does not mention.
  store.LoadFromText(Document("<int name=\"other\" value=\"5\"/>"));
  EXPECT_EQ(store.GetInt("n"), 2);
  EXPECT_EQ(store.GetInt("other"), 5);
}

TEST(VariableConfigurationsTest, DocumentsWithoutConfigOrBrokenOnesAddNothing) {
  VariableConfigurations store;
  // Three ways to add nothing: a root element other than config, a document cut off in the middle
  // of an element, and empty text.
  store.LoadFromText("<settings><int name=\"a\" value=\"1\"/></settings>");
  store.LoadFromText("<config><int name=\"a\" value=\"1\"");
  store.LoadFromText("");
  EXPECT_EQ(SavedOrder(store.SaveToText()).size(), 0u);
  EXPECT_EQ(store.SaveToText(), "<?xml version=\"1.0\"?>\n<config />\n");
}

TEST(VariableConfigurationsTest, SingleVariableTakesTheFirstRecordOfThatName) {
  const std::string defaults = Document(
      "<int name=\"a\" value=\"1\"/><float name=\"b\" value=\"2\"/>"
      "<int name=\"a\" value=\"3\"/><string name=\"b\" value=\"bee\"/>");
  VariableConfigurations store;
  EXPECT_TRUE(store.LoadVariableFromText(defaults, "a"));
  // LoadFromText would end with 3 here, as later duplicates win there; the single-variable load
  // stops at the first match.
  EXPECT_EQ(store.GetInt("a"), 1);
  // Restricted to a type, the first record of that name and type.
  EXPECT_TRUE(store.LoadVariableFromText(defaults, "b", VariableConfigurations::String));
  // The float b comes earlier in the document, but the type filter passes over it and must not
  // load it as a side effect.
  EXPECT_FALSE(store.Contains("b", VariableConfigurations::Float));
  EXPECT_EQ(store.GetString("b"), "bee");
  EXPECT_FALSE(store.LoadVariableFromText(defaults, "missing"));
  // The lookup is case-sensitive: "a" exists, "A" does not.
  EXPECT_FALSE(store.LoadVariableFromText(defaults, "A"));
}

// A key is a hash and cannot be turned back into a name, so a setter has to keep the name beside
// the value. The vec3 is set first but saved second, by type order.
TEST(VariableConfigurationsTest, SetsRecordTheNameSoASaveCanWriteIt) {
  VariableConfigurations store;
  store.SetVec3("pos", glm::vec3(1, 2, 3));
  store.SetBool("on", true);
  EXPECT_EQ(store.SaveToText(),
            Document("\t<bool name=\"on\" value=\"True\" />\n"
                     "\t<vec3 name=\"pos\" value=\"1.000000 2.000000 3.000000\" />\n"));
}

TEST(VariableConfigurationsTest, AMissingNameAsksTheHandlerAndIsReportedOnce) {
  std::vector<std::pair<std::string, VariableConfigurations::Type>> asked;
  // The handler needs the store, which does not exist until its constructor has taken the handler.
  // The pointer is captured by reference and filled in below, before the first read.
  VariableConfigurations* self = nullptr;
  VariableConfigurations store([&](const char* name, VariableConfigurations::Type type) {
    asked.emplace_back(name, type);
    // This writes to the store from inside the getter that called the handler, so a getter holding
    // a plain mutex that SetInt also needs would deadlock here.
    if (strcmp(name, "known") == 0) self->SetInt(name, 42);
  });
  self = &store;
  {
    LogCapture log;
    EXPECT_EQ(store.GetInt("known"), 42);
    EXPECT_TRUE(log.Contains(
        "W: Trying to get a variable \"known\" that does not exist!!! Trying to reset it"));
    // The handler supplied 42, so the second lookup succeeds and the message about a failed reset
    // must stay away.
    EXPECT_FALSE(log.Contains("Reset of settings didn't help"));
    EXPECT_THAT(log.Text(), HasSubstr("File:"));
  }
  {
    LogCapture log;
    EXPECT_EQ(store.GetVec3("unknown"), glm::vec3(0));
    EXPECT_TRUE(log.Contains("Trying to get a variable \"unknown\""));
    EXPECT_TRUE(log.Contains("W: Reset of settings didn't help. Stopping"));
  }
  {
    LogCapture log;
    EXPECT_EQ(store.GetVec3("unknown"), glm::vec3(0));
    EXPECT_EQ(store.GetString("unknown"), "");
    // The vec3 is not reported again; the string is a different setting.
    EXPECT_EQ(log.Text().find("Trying to get a variable"),
              log.Text().rfind("Trying to get a variable"));
  }
  // One call each for the int "known", the vec3 "unknown" and the string "unknown". The repeated
  // vec3 read adds none, so a missing setting costs one handler call, not one per read.
  EXPECT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[1].second, VariableConfigurations::Vec3);
  EXPECT_EQ(store.GetInt("known"), 42);
  EXPECT_EQ(asked.size(), 3u);
}

TEST(VariableConfigurationsTest, ClearDropsEverySettingAndEveryReportOfAMissingName) {
  int asked = 0;
  VariableConfigurations store([&](const char*, VariableConfigurations::Type) { ++asked; });
  store.LoadFromText(Document("\t<int name=\"n\" value=\"4\" />\n\t<string name=\"s\" value=\"x\" />\n"));
  {
    LogCapture log;
    EXPECT_FALSE(store.GetBool("absent"));
  }
  store.Clear();
  EXPECT_FALSE(store.Contains("n", VariableConfigurations::Int));
  EXPECT_FALSE(store.Contains("s", VariableConfigurations::String));
  EXPECT_EQ(store.SaveToText(), "<?xml version=\"1.0\"?>\n<config />\n");
  LogCapture log;
  EXPECT_EQ(store.GetInt("n"), 0);
  EXPECT_FALSE(store.GetBool("absent"));
  EXPECT_TRUE(log.Contains("W: Trying to get a variable \"absent\" that does not exist!!! Trying to reset it"));
  // Absent before the clear, then n and absent after it. If Clear kept the record of reported
  // names, the second read of absent would stay silent and the count would be 2.
  EXPECT_EQ(asked, 3);
  // A name set after the clear is saved under its name again.
  store.SetInt("n", 6);
  EXPECT_EQ(store.SaveToText(), Document("\t<int name=\"n\" value=\"6\" />\n"));
}

TEST(VariableConfigurationsTest, ConcurrentSetsAndSavesNeverTearADocument) {
  VariableConfigurations store;
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&store, t] {
      // Names start at 0, 1000, 2000 and 3000 for the four threads, so no two threads write the
      // same setting and the final count is exactly 4 * 200 = 800.
      for (int i = 0; i < 200; ++i) store.SetInt(("n" + std::to_string(t * 1000 + i)).c_str(), i);
    });
  }
  // A save may catch any number of settings, but it must be a whole document: loading and saving
  // it again has to give the same text.
  for (int i = 0; i < 50; ++i) {
    const std::string saved = store.SaveToText();
    VariableConfigurations copy;
    copy.LoadFromText(saved);
    EXPECT_EQ(copy.SaveToText(), saved);
  }
  // Every thread must be joined before its std::thread is destroyed, or the process terminates; a
  // fatal assertion in the loop above would return too early for that.
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(SavedOrder(store.SaveToText()).size(), 800u);
}

// A value that does not read as its type as it stands is reported and not
// taken, so that the setting reads as missing (for the user's settings: its
// default) instead of as a number made of part of the text, and no box
// stops the start for a typing slip in a settings file.
TEST(VariableConfigurationsTest, AValueThatDoesNotReadAsItsTypeIsReportedAndNotTaken) {
  using Type = VariableConfigurations::Type;
  // Covers wrong words, trailing text, values out of range (99999999999 for a 32-bit int, 1e40 for
  // a float), non-finite floats and too few numbers, such as six for a mat3 that needs nine.
  const std::pair<Type, const char*> refused[] = {
      {Type::Bool, "yes"},        {Type::Int, "many"},      {Type::Int, "12abc"}, {Type::Int, "99999999999"},
      {Type::Int, ""},            {Type::Int, "1.5"},       {Type::Float, "nan"}, {Type::Float, "inf"},
      {Type::Float, "1e40"},      {Type::Float, "1.5 2"},   {Type::Vec2, "1"},    {Type::Vec3, "1 2 x"},
      {Type::Mat3, "1 0 0 0 1 0"}};
  for (const auto& [type, value] : refused) {
    const std::string tag = VariableConfigurations::TypeTag(type);
    SCOPED_TRACE(tag + " " + value);
    MessageBoxRecorder boxes;
    LogCapture log;
    VariableConfigurations store;
    store.LoadFromText(Document("<" + tag + " name=\"x\" value=\"" + value + "\"/><bool name=\"y\" value=\"1\"/>"));
    // Contains is used because it logs nothing, whereas a getter would add its own warning about a
    // missing name.
    EXPECT_FALSE(store.Contains("x", type));
    EXPECT_TRUE(store.GetBool("y")) << "the other settings are taken";
    EXPECT_TRUE(log.Contains("W: The " + tag + " setting \"x\" holds \"" + value + "\", which is no " + tag +
                             " value; it is not taken"))
        << log.Text();
    EXPECT_TRUE(boxes.Boxes().empty());
  }
  // Spaces around a number, exponents and a float without a decimal point are all accepted. Empty
  // text is a valid string, though it is refused as an int above.
  const std::pair<Type, const char*> taken[] = {{Type::Bool, "False"}, {Type::Int, " -7 "},     {Type::Float, "1e-3"},
                                                {Type::Vec3, "1 2 3"},  {Type::String, ""},       {Type::Float, "2"},
                                                {Type::Mat3, "1 0 0 0 1 0 0 0 1"}};
  for (const auto& [type, value] : taken) {
    const std::string tag = VariableConfigurations::TypeTag(type);
    LogCapture log;
    VariableConfigurations store;
    store.LoadFromText(Document("<" + tag + " name=\"x\" value=\"" + value + "\"/>"));
    EXPECT_TRUE(store.Contains("x", type)) << tag << " " << value;
    EXPECT_TRUE(log.Calls().empty()) << log.Text();
  }
}

}  // namespace
