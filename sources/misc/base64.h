#pragma once
// Base64 text (RFC 4648 alphabet, "=" padding, no line breaks) for binary
// values kept or sent as text. Stateless; any thread.
#include <string>

std::string Base64Encode(const unsigned char* data, unsigned int length);
// Decodes up to the first "=" or the first character outside the alphabet
// (a line break, a space); what came before is returned and nothing is
// reported. Padding is optional. A last group of k characters gives k - 1
// bytes.
std::string Base64Decode(const std::string& text);
