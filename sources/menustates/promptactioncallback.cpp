/*
 * Gives the callback an out-of-line destructor and a handler that ignores its action.
 */
#include "menustates/promptactioncallback.h"

PromptActionCallback::~PromptActionCallback() = default;

void PromptActionCallback::OnAction(const NQ::BasicEvents::GUIAction&) {}
