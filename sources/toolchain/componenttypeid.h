#pragma once
// Component type ids: the index of a component class in a tool's component
// vector. One process-wide counter hands out 0, 1, 2, ... in the order in
// which classes are first touched (added, fetched or tested), so the ids are
// dense but differ from run to run; nothing resets the counter. Event types
// of the event manager count separately.
//
// Each component class answers its id from a static TypeId that returns
// ComponentTypeIdOf<its class>(); scene classes and menu handler classes
// inherit ToolScene's and ToolMenuHandler's, so a tool holds at most one of
// each.
//
// Thread: any. The first touch of a class draws its id inside the guarded
// initialisation of a function-local static, and the counter is atomic, so
// two classes touched at once on two threads never share an id.

// The next id of the counter, advancing it.
int DrawComponentTypeId();

template <class Component>
int ComponentTypeIdOf() {
  static const int id = DrawComponentTypeId();
  return id;
}
