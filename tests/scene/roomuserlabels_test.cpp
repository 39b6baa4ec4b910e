// What the room shows of its users: the label and list texts, and who gets
// a floating label.
#include <gtest/gtest.h>

#include "scene/roomuserlabels.h"

namespace {

TEST(RoomUserLabelsTest, ListLinesWriteTheColourRedFirstAndCutLongNames) {
  struct Case {
    uint32_t argb;
    const char* name;
    const char* line;
  };
  // The number holds alpha in its top byte, then red, green and blue, while the tag wants alpha
  // last: 0xFF102030 becomes 102030ff. Names are cut after 24 characters, and an empty name still
  // leaves the space before the closing tag.
  const Case cases[] = {
      {0xFF102030u, "Ada", "<b><c#102030ff>Ada </c></b>"},
      {0x00000000u, "", "<b><c#00000000> </c></b>"},
      {0x7FFFFFFFu, "A name of thirty characters!!!", "<b><c#ffffff7f>A name of thirty charact </c></b>"}};
  for (const Case& c : cases) EXPECT_EQ(RoomUserLabels::UserListLine(c.argb, c.name), c.line) << c.name;
}

TEST(RoomUserLabelsTest, LabelsKeepWholeNamesAndShowOnlyUsersStandingApart) {
  EXPECT_EQ(RoomUserLabels::LabelText("A name of thirty characters!!!", ""), "<b>A name of thirty characters!!!</b>");
  // A second text follows after a line tag and outside the bold part; when it is empty, the tag is
  // left out too.
  EXPECT_EQ(RoomUserLabels::LabelText("Ada", "Lab 3"), "<b>Ada</b><n>Lab 3");
  const glm::vec3 head(1.0f, 2.0f, 1.5f);
  // The limit is half a unit from the head: 0.49 is still too near, and exactly 0.5 already shows
  // the label.
  EXPECT_FALSE(RoomUserLabels::ShowsLabel(head + glm::vec3(0.49f, 0.0f, 0.0f), head, false));
  EXPECT_TRUE(RoomUserLabels::ShowsLabel(head + glm::vec3(0.0f, 0.0f, 0.5f), head, false));
  EXPECT_TRUE(RoomUserLabels::ShowsLabel(head, head, true)) << "mirror mode seats everyone apart";
}

}  // namespace
