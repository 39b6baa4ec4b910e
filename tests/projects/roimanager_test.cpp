#include "projects/roimanager.h"

#include <gtest/gtest.h>

namespace {

TEST(ROIManagerTest, ColocalisationChannelsAreSetOneComponentAtATime) {
  ROIManager roi(nullptr, false);
  EXPECT_EQ(roi.GetColocChannels(), glm::ivec2(0, 0));
  roi.SetColocChannels(1, 3);
  roi.SetColocChannels(0, 2);
  EXPECT_EQ(roi.GetColocChannels(), glm::ivec2(2, 3));
  for (int component : {-1, 2}) roi.SetColocChannels(component, 1);
  EXPECT_EQ(roi.GetColocChannels(), glm::ivec2(2, 3)) << "only 0 and 1 name a component";
}

}  // namespace
