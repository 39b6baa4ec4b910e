#pragma once
// What the off-screen commands (render with a project, stream) say when
// they get no GL context: the engine's GL comes from an X display, and a
// newcomer on a machine without one is told how to give it one.
#include <string>

// `cause` as the report gave it ("No GL context for rendering."), with
// the remedy added when it is a missing GL context and DISPLAY is not set.
std::string WithDisplayHint(const std::string& cause);
