#pragma once
// CountingExchange: the counting points' exchange files as text.
//
// CSV: when the session has a proofread time above 0, a statistics block
// opened by "/###" and closed by "###" whose lines start "# "; then the
// header "color,x,y,z" and one line per point: the colour's name (its id's
// number for an id no colour names) and the position with "%f"; further
// fields, as other programs add, are ignored. A first line in other
// programs' words that names the columns ("X", "Y", "Z" and "Colour" in
// any case, or an array program's "axis-0" to "axis-2", which are z, y and
// x) says where the position and the colour stand; a header in words of its
// own over x, y and z in the exports' order ("Farbe,X,Y,Z") keeps the colour
// in the first column unless the first point holds a number there (an
// index); without a colour column every point is colour 0, with a warning,
// and a header naming only some axes refuses the file. A file whose first
// point or header holds a ';' is a spreadsheet's that separates its fields
// by ';' and writes decimals after a comma; one
// whose first line holds tabs and no comma separates them by tabs; a note
// in double quotes keeps its line breaks (CsvRowsAfterByteOrderMark).
// JSON: the same statistics as a comment opened by
// "/**" and closed by "**/", then a styled document with "countingList"
// (colour name and count per entry of the count map, ascending id) and
// "countingPoints" (colour name, x, y, z per point). Vaa3D markers: comma
// lines, "#" comments, x, y, z in voxels from the volume's corner with y
// pointing the other way, further fields ignored.
//
// Exported positions are the scaled in-memory positions in the caller's
// frame; parsed positions come back in voxel units about the volume centre,
// the stored form. The parsers read lines ended by LF, CR LF or CR alike,
// after a UTF-8 byte order mark, and name them as an editor counts them;
// they read fields as spreadsheets write them (CsvRowFields: blanks about
// them and double quotes around them aside). A parser skips what is not a
// point (blank lines, headers, in other programs' words too, comments) and
// fails as a whole, logging the line or element, when a colour names
// nothing ("Error", which earlier exports wrote for ids outside the table,
// is read as kUnnamedColorId), a number does not convert (all of a field
// must be the number), a JSON point lacks a coordinate or holds one that is no
// number, the JSON text is more than one document or names a member twice
// in one object, or a line is cut short (a CSV line of fewer than four
// fields, a marker of fewer than three) or is longer than
// kLongestExchangeLine: the caller then changes nothing. Stateless; any
// thread.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/countingpointmanager/proofsession.h"
#include "nqframework/nqrecords/staterecordtypes.h"
#include "projectfileio/coordinateframe.h"

class CountingExchange {
 public:
  static std::string CsvText(const std::vector<StateRecords::ColorPoint>& points, const ProofSession& session,
                             const ProjectIO::CoordinateFrame& frame);
  static std::string JsonText(const std::vector<StateRecords::ColorPoint>& points,
                              const std::map<int32_t, int32_t>& countMap, const ProofSession& session,
                              const ProjectIO::CoordinateFrame& frame);

  // Each appends the points found to `voxelPoints` (uniqueID 0) and returns
  // false, logged, on a value that does not convert.
  static bool ParseCsv(const std::string& text, const ProjectIO::CoordinateFrame& frame,
                       std::vector<StateRecords::ColorPoint>& voxelPoints);
  // `dimensions`: the volume's size in voxels. Every marker gets colour 0.
  static bool ParseVaa3D(const std::string& text, const glm::vec3& dimensions,
                         std::vector<StateRecords::ColorPoint>& voxelPoints);
  // False also for text that is not JSON ("Error parsing json file").
  static bool ParseJson(const std::string& text, const ProjectIO::CoordinateFrame& frame,
                        std::vector<StateRecords::ColorPoint>& voxelPoints);

  // The position in fields `first` to `first` + 2 of a row (CsvRowFields),
  // which must be there. Throws std::invalid_argument for a field that is
  // not all one number (a damaged "1.5x" would have been read as 1.5) and
  // for a position that is not finite.
  static glm::vec3 CsvPosition(const std::vector<std::string>& fields, size_t first);

  // The whole file, opened verbatim (working-directory location); false
  // when it cannot be opened, or for the writer when the text could not
  // all be stored (a full disk), the reason then in NQ::Storage::LastError.
  // The writer puts a regular file in place whole (written beside it, then
  // renamed over it, its permissions kept), so that a failed write leaves
  // an earlier file as it was; a device, a pipe or a link, or a file whose
  // folder refuses new files, is rewritten where it is.
  static bool ReadTextFile(const std::string& path, std::string& text);
  static bool WriteTextFile(const std::string& path, const std::string& text);
  // The same for a file that `write` makes at the path it is given (beside
  // `path`, or `path` itself for a device, a pipe, a link or a folder that
  // refuses new files): false when `write` is, the reason then in
  // NQ::Storage::LastError, or when the rename fails; what `write` left
  // beside `path` is removed.
  static bool WriteBeside(const std::string& path, const std::function<bool(const std::string& file)>& write);
  // The same for the exchange files a user names: a refusal is logged with
  // the path and the reason ("does not exist", "cannot be opened", or the
  // storage's reason for a write).
  static bool ImportTextFile(const std::string& path, std::string& text);
  // Why ReadTextFile refused `path`: "the file does not exist" or "the
  // file cannot be opened".
  static const char* UnreadableFileCause(const std::string& path);
  static bool ExportTextFile(const std::string& path, const std::string& text);
};
