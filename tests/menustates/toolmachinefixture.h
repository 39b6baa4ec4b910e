#pragma once
// ToolMachineTest: the prompt fixture's menu state machine (a display of
// its own, a hidden GL context, the packed data archive), holding a
// toolchain of 26 tools read from a fixture tool list (mounted ahead of
// the archive's), so that the persistent menus are built from the real
// layouts. GiveHands gives the toolchain two stand-in controllers, which
// equips each hand's default tools.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "menustates/menustatemachine.h"
#include "menustates/promptmachinefixture.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqvr/vrcontroller.h"
#include "support/freshsettings.h"
#include "support/glpixels.h"
#include "support/restoredmounts.h"
#include "support/scopedmount.h"
#include "toolchain/toolchain.h"
#include "virtualdisplay/virtualdisplay.h"

namespace toolmachine_test {

using prompt_test::VD;

// The fixture's tools in their order: "None", "transformTool",
// "CutplaneTool", "BlockSelectorTool" (3), "AutoTrackingTool" (8),
// "AutoSegmentTool" shown as "Auto Segment" (12), "HiddenTool" whose
// component is never available (19), "MenuTool" with a menu handler (20);
// the others "T<i>" shown as "Tool <i>".
std::string ToolIdAt(int index);

// The colour drawn at the centre of `element` in the view's surface, as
// its last layout placed it (the frame's hooks must have drawn the view).
testing_support::Rgba DrawnCentre(VirtualDisplay& display, int view, const GUIElement& element);

class ToolMachineTest : public prompt_test::PromptMachineTest {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  void GiveHands();
  // The named element of a view's root; null without one.
  GUIElement* Part(int view, const std::string& name) const;
  GUIElement* Item(const std::string& displayName) const { return Part(VD::kToolList, displayName); }
  // The element's first anchor of `kind`; NaN without one.
  static float AnchorOf(const GUIElement& element, int32_t kind);
  // A colour as a render proxy keeps it.
  static glm::vec4 Stored(const glm::vec4& colour);
  static glm::vec4 Variable(const char* name);
  static glm::vec4 ColourOf(GUIElement* element);
  // The machine's action receiver gets `action`, as a button would send it.
  void Act(const std::string& action, const std::string& argument = "", int32_t cursor = 0);

  testing_support::FreshSettings settings_;
  testing_support::RestoredMounts mounts_;
  std::unique_ptr<testing_support::ScopedMount> tools_;
  std::shared_ptr<Toolchain> toolchain_;
  NQ::VR::IControllerPtr left_;
  NQ::VR::IControllerPtr right_;
};

}  // namespace toolmachine_test
