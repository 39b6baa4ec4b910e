#pragma once
// ActionTable<Event>: a menu receiver's table from action name to handler.
// A receiver fills it when its GUI loads and hands every event of its
// listener to Dispatch. A name that is not in the table is reported as
// "Unknown event: <name>" at warning level, followed by the receiver's
// source file and the line of its event operation, and nothing else
// happens.
//
// The action name of an event is its `action` field; a hover event names
// the hovered element by its `text`.
//
// Thread: render thread, like the events.
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqgui/basicevents.h"

template <class Event>
class ActionTable {
 public:
  using Handler = std::function<void(const Event&)>;

  // Replaces the handler of `name`, if any.
  void Set(const std::string& name, Handler handler) { m_handlers[name] = std::move(handler); }
  bool Has(const std::string& name) const { return m_handlers.count(name) != 0; }
  void Clear() { m_handlers.clear(); }

  // `file` and `line` name the receiver's event operation in the report.
  void Dispatch(const Event& event, const char* file, int line) const {
    const std::string& name = NameOf(event);
    const auto found = m_handlers.find(name);
    if (found == m_handlers.end()) {
      Log(1, "Unknown event: %s", name.c_str());
      PrintFunc("File:%s\nline:%d\n", file, line);
      return;
    }
    found->second(event);
  }

 private:
  static const std::string& NameOf(const NQ::BasicEvents::GUIAction& event) { return event.action; }
  static const std::string& NameOf(const NQ::BasicEvents::GUIPress& event) { return event.action; }
  static const std::string& NameOf(const NQ::BasicEvents::GUIHover& event) { return event.text; }

  std::map<std::string, Handler> m_handlers;
};
