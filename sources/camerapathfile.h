#pragma once
// CameraPathFile: the head positions `velquor stream --path` takes, read
// from a text file of one "x y z" a line: three finite numbers separated by
// blanks or tabs (a carriage return before the line feed is part of the
// line end). Blank lines and lines whose first other character is "#" are
// skipped. Any other line (fewer or more numbers, a word, NaN, an infinity,
// a number beyond the float range) refuses the whole file, naming the line:
// a path streamed with lines left out would report other frames than the
// file asks for.
//
// Only a regular file of at most kMaxBytes is read: a FIFO or a device
// could keep the reader waiting or reading for ever, and a path of more
// frames than that would stream for days.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

namespace CameraPathFile {

constexpr uint64_t kMaxBytes = 16u << 20;

struct Positions {
  std::vector<glm::vec3> heads;
  // Why the file was refused ("line 3 holds 2 numbers, ..."); empty when
  // `heads` holds at least one position.
  std::string refusal;
};

Positions Read(const std::string& path);
Positions Parse(const std::string& text);

}  // namespace CameraPathFile
