#pragma once
// Console text colour. The arguments form a console attribute: the low byte
// of `first` holds the text colour in bits 0 to 3 and the background in bits
// 4 to 7 (each blue 1, green 2, red 4, bright 8); the low byte of `second` is
// the attribute's high byte, of which reverse video (0x40) and underscore
// (0x80) are shown. On a terminal the colour is written to standard output
// as ANSI escape sequences (light grey on black, 0x0007, as the terminal's
// own colours); otherwise nothing is written.
// Any thread; standard output is shared, so calls from several threads mix.
#include <string>

// True when standard output is a terminal and the sequence was written.
bool SetConsoleColor(int first, int second);

// The escape sequence SetConsoleColor writes for a 16-bit attribute.
std::string ConsoleColorSequence(unsigned int attribute);
