#pragma once
// ObjContinuedLines: the text of an OBJ file with its continued lines
// joined. A backslash that ends a line (before LF, CR LF or CR) carries the
// statement on to the next line: the backslash and that line end are read
// as one blank, so that "f 1 2\" and "3" make the face "f 1 2 3". Every
// pass over an OBJ file (the parser's, and the scans of its faces and
// colours) reads through this, so that all of them see the same lines, and
// so do the MTL files they name. A UTF-8 byte order mark that starts the
// file is left out.
//
// A std::streambuf read forward once, a chunk at a time (the file is never
// held whole). Threads: one reader at a time.
#include <fstream>
#include <streambuf>
#include <string>
#include <vector>

class ObjContinuedLines : public std::streambuf {
 public:
  explicit ObjContinuedLines(const std::string& path);
  ObjContinuedLines(const ObjContinuedLines&) = delete;
  ObjContinuedLines& operator=(const ObjContinuedLines&) = delete;

  // False when the file did not open.
  bool IsOpen() const { return m_file.is_open(); }

 protected:
  int_type underflow() override;

 private:
  // Joins what has been read into the get area, keeping back a backslash
  // (or backslash and CR) at the end of what has been read until the next
  // chunk, or the file's end, shows whether a line end follows.
  void Join(bool atEnd);

  std::ifstream m_file;
  std::vector<char> m_read;    // read, not yet joined
  std::vector<char> m_joined;  // the get area
};
