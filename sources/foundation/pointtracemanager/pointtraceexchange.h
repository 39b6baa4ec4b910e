#pragma once
// PointTraceExchange: the point traces' exchange files as text.
//
// CSV: the header "series,frame,x,y,z", then one line per point, traces in
// colour order and points in frame order: the trace's name, the frame as
// an unsigned number and the position with "%f". JSON: a styled document
// (three-space indentation, members sorted by name) { "traceList": {
// <name>: [ { "frame", "x", "y", "z" }, ... ] } } with one member per
// trace, empty ones included.
//
// Exported positions are the scaled in-memory positions in the caller's
// frame; parsed positions come back in voxel units about the volume
// centre, the stored form. The CSV parser reads the text after a UTF-8
// byte order mark and its fields as spreadsheets write them (CsvRowFields;
// ';' between them and decimal commas, or tabs, CsvSeparatorOf, as some
// save them; a quoted field's line breaks, CsvRowsAfterByteOrderMark),
// skips a first line whose frame is no number (the header, in any words; a
// file without one starts with its first point) and empty lines, and
// always gives the seven traces "Red" to "Violet"; a frame of -1 becomes
// 4294967295. The JSON parser gives one trace per member of "traceList"
// and reads the text up to its first zero byte. Both fail as a whole,
// logging the line or element, when a number does not convert (all of a
// CSV field must be the number; a frame is a whole number from -1, in CSV,
// or 0 up to 4294967295), a JSON point lacks its frame or a coordinate, the
// JSON text is more than one document or names a member twice in one
// object, a trace has a second point at one frame, a CSV line has fewer
// than five fields (cut short) or more than kLongestExchangeLine
// characters, or when a line, or a member holding points, names no trace
// colour: the caller then changes nothing.
// Stateless; any thread.
#include <string>
#include <vector>

#include "foundation/pointtracemanager/pointtrace.h"
#include "projectfileio/coordinateframe.h"

class PointTraceExchange {
 public:
  static std::string CsvText(const std::vector<PointTrace>& traces, const ProjectIO::CoordinateFrame& frame);
  static std::string JsonText(const std::vector<PointTrace>& traces, const ProjectIO::CoordinateFrame& frame);

  // Each fills `voxelTraces` and returns false, logged, on a value that
  // does not convert (`voxelTraces` is then to be dropped).
  static bool ParseCsv(const std::string& text, const ProjectIO::CoordinateFrame& frame,
                       std::vector<PointTrace>& voxelTraces);
  // False also for text that is not JSON ("Error parsing json file").
  static bool ParseJson(const std::string& text, const ProjectIO::CoordinateFrame& frame,
                        std::vector<PointTrace>& voxelTraces);
};
