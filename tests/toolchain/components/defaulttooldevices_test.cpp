// The devices component: the hands as handed over, completed from the
// device list's other hand controllers, and the other hand of a tool.
#include "toolchain/components/defaulttooldevices.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "nqframework/nqvr/vivevr/trackeddevice.h"
#include "toolchain/tool.h"

namespace {

using NQ::VR::FakeController;

TEST(DefaultToolDevicesTest, AMissingHandIsTheListsFirstOtherHandControllerAndTheGivenOnesWin) {
  Tool tool(nullptr, "t");
  DefaultToolDevices* devices = tool.AddComponent<DefaultToolDevices>();
  auto headset = std::make_shared<NQ::VR::TrackedDevice>("headset", 0, NQ::VR::kHeadset);
  auto first = std::make_shared<FakeController>("first", 3);
  auto second = std::make_shared<FakeController>("second", 4);
  auto right = std::make_shared<FakeController>("right", 5);
  const std::vector<NQ::VR::IControllerPtr> list{headset, right, first, second};

  devices->SetControllers(list, nullptr, right);
  EXPECT_EQ(devices->GetRightController(), right);
  EXPECT_EQ(devices->GetPrimaryController(), right);
  EXPECT_EQ(devices->GetLeftController(), first);
  EXPECT_EQ(devices->GetSecondaryController(), first);
  EXPECT_TRUE(devices->HasSecondaryController());
  tool.SetController(right);
  EXPECT_EQ(devices->GetOtherHandController(), first);
  tool.SetController(first);
  EXPECT_EQ(devices->GetOtherHandController(), right);

  // Neither hand given: the list's first two hand controllers, in order.
  devices->SetControllers(list, nullptr, nullptr);
  EXPECT_EQ(devices->GetPrimaryController(), right);
  EXPECT_EQ(devices->GetSecondaryController(), first);
  EXPECT_EQ(devices->GetLeftController(), first);

  devices->SetControllers({headset}, nullptr, nullptr);
  EXPECT_EQ(devices->GetRightController(), nullptr);
  EXPECT_FALSE(devices->HasSecondaryController());
  EXPECT_FALSE(devices->IsHidden());
}

}  // namespace
