#pragma once
// PythonScriptEntry: one script of the Python script library, in list order.
#include <string>

struct PythonScriptEntry {
  // As AddScript received it; the folder scan stores "pythonScripts/<name>".
  std::string path;
  std::string name;
};
