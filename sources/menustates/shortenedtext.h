#pragma once
// ShortenToWidth: a text cut to fit a list row, measured in pixels with a
// text style of the text engine. A text at most `keepWidth` wide stays
// whole; a wider one loses whole UTF-8 characters from its end until it is
// narrower than `cutWidth`, then gets "…" (U+2026) appended.
//
// Thread: render thread (the text engine's), with its typefaces loaded.
#include <string>

std::string ShortenToWidth(const std::string& text, int styleIndex, int keepWidth, int cutWidth);
