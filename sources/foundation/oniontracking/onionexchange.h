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
// alike (and names them as an editor counts them), skips lines that start with
// "SERIES" and blank ones, and takes a series' colour from its first line.
// It fails as a whole, logging the line, on a line of other than six
// fields, a number that does not convert or a coordinate that is not a
// finite float (before or after the frame's scaling), and also for a text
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
