// Tables other programs write: the annotation exchange readers (counting
// points, measurements, traces and onion series as CSV), the label list
// with either separator, the multivariate table's separator guess and
// cell split, each on the bytes as they come and as a spreadsheet's UTF-16
// text read as UTF-8.
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/countingpointmanager/countingexchange.h"
#include "foundation/labels/labelcsv.h"
#include "foundation/measuringtoolmanager/measurementexchange.h"
#include "foundation/multivariatedata/csvtable.h"
#include "foundation/oniontracking/onionexchange.h"
#include "foundation/pointtracemanager/pointtraceexchange.h"
#include "fuzzinput.h"
#include "misc/filehelpers/stringutils.h"
#include "projectfileio/coordinateframe.h"

namespace {

void ReadTables(const std::string& text) {
  const ProjectIO::CoordinateFrame frame(glm::vec3(0.5f, 0.5f, 2.0f), glm::vec3(64.0f, 48.0f, 16.0f));
  std::vector<StateRecords::ColorPoint> points;
  CountingExchange::ParseCsv(text, frame, points);
  std::vector<StateRecords::LengthMeasurement> distances;
  std::string why;
  MeasurementExchange::ParseCsv(text, frame, distances, why);
  std::vector<PointTrace> traces;
  PointTraceExchange::ParseCsv(text, frame, traces);
  OnionExchange::SeriesMap series;
  OnionExchange::ParseCsv(text, frame, series);
  LabelCsv::Read(text);
  LabelCsv::Read(text, '\t');
  std::vector<MVD::CSVRow> rows;
  std::string error;
  MVD::SplitCSV(text, MVD::TableSeparator(text), rows, error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velquor_fuzz::Quiet();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  ReadTables(bytes);
  ReadTables(TextAsUTF8(bytes));
  return 0;
}
