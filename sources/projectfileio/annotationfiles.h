#pragma once
// AnnotationFiles: the annotations of a project's current experiment in
// and out of their exchange files, read from and written to the project's
// metadata database directly, without an opened scene: what the
// project-level imports and exports and the command line's
// "velquor annotations" use.
//
//   kind          exported as          imported from
//   counting      CSV, JSON            CSV, JSON, Vaa3D markers (".marker")
//   measurement   CSV, JSON            CSV, JSON
//   trace         CSV, JSON            CSV, JSON
//   onion         CSV                  CSV
//   label         CSV                  CSV (added to the stored texts)
//
// An import takes a file named ".tsv" or ".tab" as a CSV file separated
// by tabs, which every CSV reader reads.
//
// The file formats are the exchange files' of each kind (countingexchange,
// measurementexchange, pointtraceexchange, onionexchange, labelcsv);
// positions are written in, and read back from, the frame given at
// construction. An export writes the file and gives the number of
// annotations written; with none of the kind it writes a new file's header
// only, and leaves a file already there as it was (a folder or an empty
// path is refused, as any path that cannot be written). An import converts the whole file first and
// changes the database only when it read at least one annotation: a file
// that does not open, does not convert or holds none of the kind leaves
// what was stored exactly as it was. Imports replace the stored
// annotations of the kind, except label texts, which are added to those
// stored (a known text is not stored twice). Neither demo mode nor a room
// is consulted: this is the user's file operation on the project, not an
// edit in a shared scene, and an opened scene sees the result at its next
// load.
//
// An import stores its annotations in one atomic write: a write that fails
// (a full disk) leaves the old ones and is refused.
//
// Failures are logged (naming the file and the cause) and answered with
// -1. Thread: the caller's; the database serialises its own access.
#include <string>

#include "projectfileio/coordinateframe.h"
#include "projectfileio/dbaccessor.h"

class AnnotationFiles {
 public:
  enum class Kind { Counting, Measurement, Trace, Onion, Label };
  enum class Format { Csv, Json, Vaa3D };

  AnnotationFiles(const ProjectIO::DBAccessor& db, const ProjectIO::CoordinateFrame& frame);

  // "counting", "measurement", "trace", "onion", "label"; false for any
  // other name.
  static bool KindByName(const std::string& name, Kind& kind);
  // The format of a path by its extension, in any case: ".csv", ".json",
  // ".marker" (Vaa3D); false for any other.
  static bool FormatOfPath(const std::string& path, Format& format);

  // The number of annotations written to (read from) `path`, or -1; for
  // label texts, the number of those new to the project.
  int Export(Kind kind, Format format, const std::string& path) const;
  int Import(Kind kind, Format format, const std::string& path);
  // The same with the kind by name and the format by the path's extension
  // (for an import also ".tsv" and ".tab", CSV).
  int Export(const std::string& kind, const std::string& path) const;
  int Import(const std::string& kind, const std::string& path);

 private:
  // A read-only project's metadata lives in this computer's cache: an
  // import there is said to stay on this computer.
  void WarnOfLocalCopy(const std::string& path) const;
  // The file's text and the annotations it yields are converted before
  // anything is stored; -1 (logged) when nothing is to be stored.
  int ImportText(Kind kind, Format format, const std::string& text, const std::string& path);
  int ImportCounting(Format format, const std::string& text, const std::string& path);
  int ImportMeasurements(Format format, const std::string& text, const std::string& path);
  int ImportTraces(Format format, const std::string& text, const std::string& path);
  int ImportOnions(const std::string& text, const std::string& path);
  int ImportLabels(const std::string& text, const std::string& path);
  // The text to write and the number of annotations it holds.
  std::string ExportText(Kind kind, Format format, int& count) const;

  ProjectIO::DBAccessor m_db;
  ProjectIO::CoordinateFrame m_frame;
};
