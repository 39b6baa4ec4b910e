#pragma once
// MenuStateFactory: which state class the machine builds for a type id
// (IState::MenuID) when it pushes or mirrors a menu by id: the main menu
// the menu button opens, the state a narration or the presenter has open.
// Each state class registers a maker for its id; this file registers the
// ones it lists (root, main menu, settings, the volume's action menu,
// colour switch, the transfer-function editor, help, project viewer), so
// that every program linking the machine has them. An id without a maker
// builds nothing.
//
// Thread: render thread (registration at start-up or in a test, before
// the machine asks).
#include <functional>
#include <memory>

#include "menustates/istate.h"

class MenuStateMachine;

class MenuStateFactory {
 public:
  using Maker = std::function<std::unique_ptr<IState>(MenuStateMachine*)>;

  // Replaces the maker of `id`; an empty maker removes it.
  static void Register(IState::MenuID id, Maker maker);
  static const Maker& Find(IState::MenuID id);
  // A new state of `id` owned by the caller; null (with a warning) for an
  // id without a maker.
  static std::unique_ptr<IState> Make(IState::MenuID id, MenuStateMachine* owner);

  // Puts a maker in place for its lifetime and the earlier one back after
  // (a test's own state for an id).
  class Scoped {
   public:
    Scoped(IState::MenuID id, Maker maker);
    ~Scoped();
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

   private:
    IState::MenuID m_id;
    Maker m_previous;
  };

  template <class T>
  static Maker MakerOf() {
    return [](MenuStateMachine* owner) { return std::make_unique<T>(owner); };
  }
};
