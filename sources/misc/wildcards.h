#pragma once
// Whole-text wildcard matching of names, case-sensitive, byte for byte.
// Stateless; any thread.
//
// WildCmp: "?" matches one character, "*" any run of characters, none
// included. WildDigit: "?" is an ordinary character and "*" matches a run
// of zero or more decimal digits (as the user's default locale classifies
// them), so "img*.tif" picks numbered files.
//
// The capture forms also report the span of one star, counted from zero in
// pattern order: pass `start` as null; after a match `start` points at the
// first character the star took and `end` just past its match. The span is
// exact for star 0; for later stars backtracking of earlier stars may leave
// `start` at a position tried first.

bool WildCmp(const char* text, const char* pattern);
bool WildCmp(const char* text, const char* pattern, unsigned int star, const char*& start,
             const char*& end);

bool WildDigit(const char* text, const char* pattern);
bool WildDigit(const char* text, const char* pattern, int star, const char*& start,
               const char*& end);
