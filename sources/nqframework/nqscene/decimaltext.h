#pragma once
// Numbers in the transform texts of scene files ("matrix", "translate",
// "rotate", "scale"): blanks, tabs and line ends skipped, an optional sign,
// digits with an optional fraction (either part may be missing: "-.5" is
// -0.5, "3." is 3), an optional exponent ("1.5e2" is 150). Text that holds
// no digit where a number starts reads as 0 and is not consumed; an
// exponent marker without digits makes the number 0. Independent of the
// C library's locale.
//
// Thread: any.
namespace NQ {

// Reads one number at `cursor` and moves the cursor past it.
float ReadDecimal(const char*& cursor);
// Reads `count` numbers in turn; missing ones read as 0.
void ReadDecimals(const char* text, float* values, int count);

}  // namespace NQ
