#pragma once
// The font styles file "fonts/fonts.xml": the typefaces (a plain, bold,
// italic and bold-italic font file each) and the named text styles (height,
// stroke and shadow) that the text engine draws with. The core reads it when
// it is built with its own window; hosts and opened projects may read it
// again. Render thread; no state of its own.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nqframework/nqtextengine/typefacefiles.h"

// What the file is handed to: the text engine.
class FontStyleReceiver {
 public:
  virtual ~FontStyleReceiver() = default;
  // Called once per load with every typeface, also when there are none.
  virtual void Init(const std::vector<TypefaceFiles>& typefaces) = 0;
  virtual void AddFontStyle(const std::string& name, int height, int stroke, int shadow) = 0;
};

class FontStyles {
 public:
  static constexpr const char* kPath = "fonts/fonts.xml";

  // Reads kPath from the resources (the mounted archives first) and hands
  // it to `receiver`. A missing file logs "Missing file: fonts/fonts.xml"
  // and leaves the receiver untouched.
  static void Load(FontStyleReceiver& receiver);
  // Load into the process-wide text engine.
  static void LoadIntoTextEngine();
  // One document already in memory. Without a `typefaces` element (also
  // when the text is not well-formed XML) logs "No root node in document!"
  // and hands nothing over.
  static void Parse(std::string_view document, FontStyleReceiver& receiver);
};
