/*
 * Chooses which ExerciseServices implementation callers get, through one factory slot shared by
 * the whole process.
 */
#include "foundation/learningmodules/exerciseservices.h"

#include "foundation/learningmodules/coreexerciseservices.h"

namespace {

ExerciseServices::Factory& InstalledFactory() {
  static ExerciseServices::Factory factory;
  return factory;
}

}  // namespace

std::shared_ptr<ExerciseServices> ExerciseServices::For(Core* core) {
  if (InstalledFactory()) return InstalledFactory()(core);
  return std::make_shared<CoreExerciseServices>(core);
}

// The former factory is kept and put back on destruction, so scopes may nest but must end in
// reverse order.
ExerciseServices::Scoped::Scoped(Factory factory) : m_previous(std::move(InstalledFactory())) {
  InstalledFactory() = std::move(factory);
}

ExerciseServices::Scoped::~Scoped() { InstalledFactory() = std::move(m_previous); }
