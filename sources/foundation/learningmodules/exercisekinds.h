#pragma once
// The exercise kinds by type number, for the exercise library and the
// learning-module reader.
//
// RegisterExerciseKinds gives the exercise library a factory for every
// kind this engine has and installs the scene hooks of IExercise (the
// head-up display that Stop and Complete clear); Core calls it before it
// makes the libraries. Calling it again changes nothing.
//
// Thread: start-up (or a test), before the library is used.
#include <cstdint>
#include <memory>
#include <string>

class IExercise;

void RegisterExerciseKinds();
// A new default exercise of `type`; empty for any number outside 0 to 8.
std::shared_ptr<IExercise> CreateExercise(int32_t type);
// Fills `exercise` from JSON text as hosts hand it over (comments, a byte
// order mark and any line ends allowed). False, with the exercise unchanged
// and one log line giving the cause, when the text does not parse (nesting
// deeper than the parser goes included) or the kind refuses it (a recorded
// scene that does not read whole included). Never throws.
bool LoadExerciseFromJsonText(IExercise& exercise, const std::string& text);
