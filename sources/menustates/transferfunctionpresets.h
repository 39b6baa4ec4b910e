#pragma once
// TransferFunctionPresets: the named transfer functions of the
// transfer-function editor. The user's document is
// "transferFunctionPresets.json" in the program-data folder, made as a
// byte-for-byte copy of the resource "transferFunctionDefaultPresets.json"
// the first time it is read. A document is one object whose members are
// the presets:
//   { "name": { "colors":  [ { "step": s, "color": [r, g, b] }, ... ],
//               "opacity": [ { "step": s, "value": v }, ... ] }, ... }
// with steps, colours (linear) and opacities from 0 to 1, anchors in the
// order they were added. Each number is read through its text form, so a
// string holding a number ("0.5") counts as that number; a missing preset
// or list reads as empty. The writer writes numbers.
//
// Bad input never throws out of here: a file that is missing or does not
// parse leaves (part of) an empty document; a value that is not a number
// makes Read fail with one warning naming the preset; a save that cannot
// be written is logged and leaves the old file whole.
//
// Thread: render thread (the editor's).
#include <memory>
#include <string>
#include <vector>

#include "foundation/voxels/renderschemes/transferfunction.h"

namespace Json {
class Value;
}

class TransferFunctionPresets {
 public:
  static constexpr const char* kUserFile = "transferFunctionPresets.json";
  static constexpr const char* kDefaultsFile = "transferFunctionDefaultPresets.json";
  static constexpr int kPerPage = 6;

  struct Preset {
    std::vector<TransferFunction::ColorPoint> colors;
    std::vector<TransferFunction::OpacityPoint> opacities;
  };

  TransferFunctionPresets();
  ~TransferFunctionPresets();
  TransferFunctionPresets(const TransferFunctionPresets&) = delete;
  TransferFunctionPresets& operator=(const TransferFunctionPresets&) = delete;

  // Copies the defaults to the user file when it is missing, then reads the
  // user file into the document (whatever the parser made of it). A user
  // file that does not parse as an object is logged and kept: Save then
  // refuses to write over it.
  void ReadUserDocument();
  // Null until read.
  const Json::Value& GetDocument() const { return *m_document; }

  // The preset names in ascending byte order ("Zeta" before "alpha").
  std::vector<std::string> GetNames() const;
  // The names of page `page` (kPerPage a page).
  std::vector<std::string> GetPageNames(int page) const;
  // The page of the last name; 0 without names.
  int GetLastPage() const;

  // Preset `name` of the user document, or of the defaults resource read
  // afresh. False, with one warning naming the preset, when one of its
  // values is not a number; `preset` is then left as it was.
  bool Read(const std::string& name, bool fromDefaults, Preset& preset) const;
  // Puts `function`'s anchors into the document as preset `name` (replacing
  // one of that name) and writes the whole document to a temporary file
  // renamed over the user file. False, after a logged error, when the file
  // could not be replaced or the user file read did not parse; the
  // document keeps the preset in the first case.
  bool Save(const std::string& name, const TransferFunction& function);

 private:
  std::unique_ptr<Json::Value> m_document;
  bool m_userFileUnreadable = false;
};
