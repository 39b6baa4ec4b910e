#pragma once
// RemoveForbiddenLabelCharacters: the filter of dictated names (label
// templates, renamed masks). It deletes every backslash, slash, colon,
// asterisk, double quotation mark, less-than and greater-than sign,
// vertical bar and full stop, characters that the project's metadata keys
// and the file names made from them cannot carry, and keeps every other
// byte in order; nothing takes the place of a removed character, so
// "2.5" becomes "25".
//
// Thread: any; pure.
#include <string>

std::string RemoveForbiddenLabelCharacters(const std::string& text);
