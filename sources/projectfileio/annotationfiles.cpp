/*
 * Moves a project's annotations between its metadata and exchange files. The overloads taking
 * names turn the kind and the file's extension into enum values and pass them to those taking
 * enums, which check that the format carries the kind and that the metadata is open. An export
 * loads from the kind's store, renders text and writes it; an import reads and parses the whole
 * file before it changes the store, inside one metadata batch. Both return a count, or -1 after
 * logging why.
 */
#include "projectfileio/annotationfiles.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "foundation/countingpointmanager/countingexchange.h"
#include "foundation/countingpointmanager/countingpointstore.h"
#include "foundation/labels/labelcsv.h"
#include "foundation/labels/labelstore.h"
#include "foundation/measuringtoolmanager/measurementexchange.h"
#include "foundation/measuringtoolmanager/measurementstore.h"
#include "foundation/oniontracking/onionexchange.h"
#include "foundation/oniontracking/onionseriesstore.h"
#include "foundation/pointtracemanager/pointtraceexchange.h"
#include "foundation/pointtracemanager/pointtracestore.h"
#include "misc/filehelpers/stringutils.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "projectfileio/metadatabatch.h"

namespace {

using Kind = AnnotationFiles::Kind;
using Format = AnnotationFiles::Format;

// One table serves both directions: KindByName looks names up, NameOf searches for the kind. The
// match is exact, so "Trace" is no kind. Being static, it also keeps alive the pointers NameOf
// returns.
const std::map<std::string, Kind>& KindNames() {
  static const std::map<std::string, Kind> names = {{"counting", Kind::Counting},
                                                    {"measurement", Kind::Measurement},
                                                    {"trace", Kind::Trace},
                                                    {"onion", Kind::Onion},
                                                    {"label", Kind::Label}};
  return names;
}

const char* NameOf(Kind kind) {
  for (const auto& [name, named] : KindNames()) {
    if (named == kind) return name.c_str();
  }
  return "";
}

const char* FormatName(Format format) {
  switch (format) {
    case Format::Csv: return "CSV";
    case Format::Json: return "JSON";
    case Format::Vaa3D: return "Vaa3D marker";
  }
  return "";
}

// CSV carries every kind; JSON only counting points, measurements and traces; no kind is exported
// as a Vaa3D marker file.
bool Exports(Kind kind, Format format) {
  return format == Format::Csv || (format == Format::Json && kind != Kind::Onion && kind != Kind::Label);
}

// Each pair that is exported is also imported; marker files are an addition, for counting points
// only.
bool Imports(Kind kind, Format format) { return Exports(kind, format) || (format == Format::Vaa3D && kind == Kind::Counting); }

// Why a format cannot take a kind: "JSON files do not carry onion annotations".
std::string NotCarried(Kind kind, Format format) {
  return std::string(FormatName(format)) + " files do not carry " + NameOf(kind) + " annotations";
}

// Refuses (logged) an import of `path`, which changes nothing stored.
int Refused(const std::string& path, const char* what) {
  LOG_ERROR("%s: %s; the project's annotations were left as they were", path.c_str(), what);
  return -1;
}

// Refuses (logged) an export to `path`, which writes nothing there.
int RefusedExport(const std::string& path, const char* what) {
  LOG_ERROR("%s: %s; nothing was written", path.c_str(), what);
  return -1;
}

// Counts points, not traces: three traces with 4, 0 and 5 points give 9. The callers also take 0
// as the sign that there is nothing to carry, so traces without points count as none.
int PointCount(const std::vector<PointTrace>& traces) {
  size_t count = 0;
  for (const PointTrace& trace : traces) count += trace.pointMap.size();
  return static_cast<int>(count);
}

int PointCount(const OnionExchange::SeriesMap& series) {
  size_t count = 0;
  for (const auto& entry : series) count += entry.second.framePositions.size();
  return static_cast<int>(count);
}

}  // namespace

AnnotationFiles::AnnotationFiles(const ProjectIO::DBAccessor& db, const ProjectIO::CoordinateFrame& frame)
    : m_db(db), m_frame(frame) {}

// On an unknown name kind stays untouched; callers declare it without a value and may read it only
// after true.
bool AnnotationFiles::KindByName(const std::string& name, Kind& kind) {
  const auto found = KindNames().find(name);
  if (found == KindNames().end()) return false;
  kind = found->second;
  return true;
}

bool AnnotationFiles::FormatOfPath(const std::string& path, Format& format) {
  std::string extension = boost::filesystem::path(path).extension().string();
  // Lower case lets "Points.CSV" pass. Only the last extension counts, so "points.csv.gz" has no
  // format. The lambda takes unsigned char because std::tolower is undefined for negative values
  // other than EOF.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static const std::map<std::string, Format> formats = {
      {".csv", Format::Csv}, {".json", Format::Json}, {".marker", Format::Vaa3D}};
  const auto found = formats.find(extension);
  if (found == formats.end()) return false;
  format = found->second;
  return true;
}

int AnnotationFiles::Export(const std::string& kindName, const std::string& path) const {
  Kind kind;
  Format format;
  if (!KindByName(kindName, kind)) {
    return RefusedExport(path, ("there is no annotation kind \"" + kindName + "\"").c_str());
  }
  // There is no tab-separated export: a name in .tsv, which Import takes, is refused here.
  if (!FormatOfPath(path, format)) return RefusedExport(path, "the name ends in none of .csv, .json and .marker");
  return Export(kind, format, path);
}

int AnnotationFiles::Import(const std::string& kindName, const std::string& path) {
  Kind kind;
  Format format;
  if (!KindByName(kindName, kind)) return Refused(path, ("there is no annotation kind \"" + kindName + "\"").c_str());
  // Every CSV reader takes the fields of a tab-separated file.
  if (IsTabSeparatedName(path)) return Import(kind, Format::Csv, path);
  if (!FormatOfPath(path, format)) return Refused(path, "the name ends in none of .csv, .tsv, .json and .marker");
  return Import(kind, format, path);
}

int AnnotationFiles::Export(Kind kind, Format format, const std::string& path) const {
  if (!Exports(kind, format)) return RefusedExport(path, NotCarried(kind, format).c_str());
  if (!m_db.IsOpen()) return RefusedExport(path, "the project's metadata is not open");
  int count = 0;
  const std::string text = ExportText(kind, format, count);
  // With none of the kind, a file already there (an earlier export, perhaps
  // of what a damaged project no longer holds) is worth more than a header.
  // A folder (or no name) is no such file: the write below refuses it.
  if (count == 0 && NQ::Storage::Current().IsFile(path)) return 0;
  // 0 is a success too: with none of the kind and no file at the path, a file without annotations
  // is written.
  return CountingExchange::ExportTextFile(path, text) ? count : -1;
}

std::string AnnotationFiles::ExportText(Kind kind, Format format, int& count) const {
  const bool json = format == Format::Json;
  switch (kind) {
    case Kind::Counting: {
      CountingPointStore store(m_db);
      const std::vector<StateRecords::ColorPoint> points = store.LoadPoints();
      count = static_cast<int>(points.size());
      return json ? CountingExchange::JsonText(points, CountingPointStore::CountColors(points), store.LoadSession(),
                                               m_frame)
                  : CountingExchange::CsvText(points, store.LoadSession(), m_frame);
    }
    case Kind::Measurement: {
      MeasurementStore store(m_db);
      std::vector<StateRecords::LengthMeasurement> distances;
      for (const MeasurementStore::LoadedDistance& loaded : store.LoadDistances()) distances.push_back(loaded.anchors);
      const std::vector<StateRecords::AngleAnchor> angles = store.LoadAngles();
      // Angles count only where they are written: 3 distances and 2 angles give 5 for JSON, 3 for
      // CSV. A project with angles alone thus counts 0 for CSV, and an existing file at the path
      // is kept.
      count = static_cast<int>(distances.size() + (json ? angles.size() : 0));
      return json ? MeasurementExchange::JsonText(distances, angles, m_frame)
                  : MeasurementExchange::CsvText(distances, m_frame);
    }
    case Kind::Trace: {
      PointTraceStore store(m_db);
      const std::vector<PointTrace> traces = store.LoadColourTraces();
      count = PointCount(traces);
      return json ? PointTraceExchange::JsonText(traces, m_frame) : PointTraceExchange::CsvText(traces, m_frame);
    }
    case Kind::Onion: {
      OnionSeriesStore store(m_db);
      const OnionExchange::SeriesMap series = store.LoadSeries();
      count = PointCount(series);
      // No JSON branch here or for labels: Exports has refused those pairs before.
      return OnionExchange::CsvText(series, m_frame);
    }
    case Kind::Label: {
      const std::vector<std::string> texts = LabelStore(m_db).LoadTexts();
      count = static_cast<int>(texts.size());
      return LabelCsv::Write(texts);
    }
  }
  return {};
}

// Checks first, then reads the file, and opens the batch only once the text is in memory.
int AnnotationFiles::Import(Kind kind, Format format, const std::string& path) {
  if (!Imports(kind, format)) return Refused(path, NotCarried(kind, format).c_str());
  if (!m_db.IsOpen()) return Refused(path, "the project's metadata is not open");
  std::string text;
  if (!CountingExchange::ReadTextFile(path, text)) return Refused(path, CountingExchange::UnreadableFileCause(path));
  // The file's annotations replace the old ones in one write, or not at all:
  // on a full disk the old ones stay.
  ProjectIO::MetadataBatch batch(m_db);
  const int imported = ImportText(kind, format, text, path);
  // Commit stands first so that it runs after a refused import as well. If it fails there, the
  // import's own message has been logged already and no second one follows.
  if (!batch.Commit() && imported >= 0) return Refused(path, "the project's metadata could not be written");
  if (imported >= 0) WarnOfLocalCopy(path);
  return imported;
}

// An empty folder means there is no local copy and nothing to tell. Otherwise the import has still
// succeeded; the user only learns where it went.
void AnnotationFiles::WarnOfLocalCopy(const std::string& path) const {
  const boost::filesystem::path copy = m_db.GetLocalCopyFolder();
  if (copy.empty()) return;
  LOG_WARNING("%s: the project's folder is read-only; what was imported is kept in this computer's copy of its "
              "metadata (%s), which other computers do not see",
              path.c_str(), copy.string().c_str());
}

// Runs inside Import's batch. Onion series and labels get no format, since Imports lets only CSV
// through for them; tab-separated text arrives as CSV too.
int AnnotationFiles::ImportText(Kind kind, Format format, const std::string& text, const std::string& path) {
  switch (kind) {
    case Kind::Counting: return ImportCounting(format, text, path);
    case Kind::Measurement: return ImportMeasurements(format, text, path);
    case Kind::Trace: return ImportTraces(format, text, path);
    case Kind::Onion: return ImportOnions(text, path);
    case Kind::Label: return ImportLabels(text, path);
  }
  return -1;
}

int AnnotationFiles::ImportCounting(Format format, const std::string& text, const std::string& path) {
  std::vector<StateRecords::ColorPoint> points;
  const bool parsed = format == Format::Vaa3D ? CountingExchange::ParseVaa3D(text, m_frame.m_dimensions, points)
                      : format == Format::Json ? CountingExchange::ParseJson(text, m_frame, points)
                                               : CountingExchange::ParseCsv(text, m_frame, points);
  if (!parsed) return Refused(path, "the file does not read as counting points");
  // An empty file is refused rather than stored, or importing it would replace the project's
  // points with none.
  if (points.empty()) return Refused(path, "the file holds no counting points");
  CountingPointStore(m_db).ReplacePoints(points);
  return static_cast<int>(points.size());
}

int AnnotationFiles::ImportMeasurements(Format format, const std::string& text, const std::string& path) {
  std::vector<StateRecords::LengthMeasurement> distances;
  std::vector<StateRecords::AngleAnchor> angles;
  std::string why;
  // The CSV parser is not given the angles, so they stay empty and add nothing to the checks and
  // the count below.
  const bool parsed = format == Format::Json ? MeasurementExchange::ParseJson(text, m_frame, distances, angles, why)
                                             : MeasurementExchange::ParseCsv(text, m_frame, distances, why);
  if (!parsed) return Refused(path, ("the file does not read as measurements: " + why).c_str());
  if (distances.empty() && angles.empty()) return Refused(path, "the file holds no measurements");
  MeasurementStore store(m_db);
  // A JSON file with angles alone passes the check above, so the distances are then replaced with
  // an empty list.
  store.ReplaceDistances(distances);
  // A CSV file carries no angles: the stored ones stay.
  if (format == Format::Json) store.ReplaceAngles(angles);
  return static_cast<int>(distances.size() + angles.size());
}

int AnnotationFiles::ImportTraces(Format format, const std::string& text, const std::string& path) {
  std::vector<PointTrace> traces;
  const bool parsed = format == Format::Json ? PointTraceExchange::ParseJson(text, m_frame, traces)
                                             : PointTraceExchange::ParseCsv(text, m_frame, traces);
  if (!parsed) return Refused(path, "the file does not read as point traces");
  const int count = PointCount(traces);
  // Tests points, not traces: a file with traces that hold no points would otherwise replace the
  // stored ones.
  if (count == 0) return Refused(path, "the file holds no trace points");
  PointTraceStore(m_db).ReplaceTraces(traces);
  return count;
}

int AnnotationFiles::ImportOnions(const std::string& text, const std::string& path) {
  OnionExchange::SeriesMap series;
  if (!OnionExchange::ParseCsv(text, m_frame, series)) return Refused(path, "the file does not read as onion series");
  const int count = PointCount(series);
  if (count == 0) return Refused(path, "the file holds no onion series points");
  OnionSeriesStore(m_db).ReplaceSeries(series);
  return count;
}

// Unlike the other imports this one calls no Replace method: it hands the texts over as additions,
// and the result is what StoreNewTexts returns, not the number of texts in the file.
int AnnotationFiles::ImportLabels(const std::string& text, const std::string& path) {
  // The format says CSV for both kinds of file, so the path is asked again for the separator. Read
  // returns only the texts, so a file that yields none is refused below as empty.
  const std::vector<std::string> texts = LabelCsv::Read(text, IsTabSeparatedName(path) ? '\t' : ',');
  if (texts.empty()) return Refused(path, "the file holds no label texts");
  // Texts the project holds already are not imported again.
  return LabelStore(m_db).StoreNewTexts(texts);
}
