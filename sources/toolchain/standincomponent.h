#pragma once
// StandInComponent: what the tool class registry creates for a logic or
// shared-component class that is not built yet. It keeps every
// ToolComponent default (not consuming events, hidden, available), so a
// tool that lists it works without it. StandInComponentOf<Row> gives each
// registry row its own class and so its own type id, as the real class
// will have; the row's creator switches to the real class when it is
// built.
//
// Thread: render thread only.
#include "toolchain/componenttypeid.h"
#include "toolchain/toolcomponent.h"

class StandInComponent : public ToolComponent {
 protected:
  explicit StandInComponent(Tool* tool) : ToolComponent(tool) {}
};

template <int Row>
class StandInComponentOf final : public StandInComponent {
 public:
  static int TypeId() { return ComponentTypeIdOf<StandInComponentOf<Row>>(); }

  explicit StandInComponentOf(Tool* tool) : StandInComponent(tool) {}
};
