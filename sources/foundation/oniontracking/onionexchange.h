#pragma once
// OnionExchange: the onion tracking series' CSV exchange file as text.
//
// The header "SERIES,COLOR,FRAME,X,Y,Z", then one line per point, series
// in id order and points in frame order: the id, the palette name of the
// series colour ("Unknown" for a colour outside the palette), the frame
// and the position with "%f". Ids and frames are signed.
//
// Exported positions are the scaled in-memory positions in the caller's
// frame; parsed positions come back in voxel units about the volume
// centre, the stored form. The parser reads lines ended by LF, CR LF or CR
// alike (and names them as an editor counts them), passes over a UTF-8 byte
// order mark before the text, skips lines that start with "SERIES" (in any
// case) and blank ones, reads the fields as spreadsheets write them
// (CsvRowFields: blanks about them and double quotes around them aside; ';'
// between them and decimal commas, or tabs, CsvSeparatorOf, as some save
// them), and takes a series' colour from its first line. It fails as a whole, logging
// the line, on a line of other than six fields, a field that is not one
// number (or, for an id or frame, not one 32-bit integer), a coordinate that
// is not a finite float (before or after the frame's scaling), a second
// point of a series at one frame, a line longer than kLongestExchangeLine,
// and also for a text
// without a single point (an empty file, the header alone): the caller
// then changes nothing. Stateless; any thread.
#include <cstdint>
#include <map>
#include <string>

#include "nqframework/nqrecords/staterecordtypes.h"
#include "projectfileio/coordinateframe.h"

class OnionExchange {
 public:
  using SeriesMap = std::map<int32_t, StateRecords::OnionPointSeries>;

  static std::string CsvText(const SeriesMap& series, const ProjectIO::CoordinateFrame& frame);
  // Fills `voxelSeries`; false, logged, with it empty, when the text does
  // not convert or holds no point.
  static bool ParseCsv(const std::string& text, const ProjectIO::CoordinateFrame& frame, SeriesMap& voxelSeries);
};
