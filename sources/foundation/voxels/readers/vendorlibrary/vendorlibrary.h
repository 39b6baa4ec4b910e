#pragma once
// VendorLibrary: a closed vendor reading library (ND2, SlideBook, Olympus)
// loaded with dlopen from the path a setting names. The engine ships none of
// them: a user who has one sets its path, and the readers reach it only
// through a function table of ours filled from the library's symbols.
//
// A library is loaded at most once per path and never unloaded, because
// readers, their library objects and handles may outlive any one caller.
// Any thread may call; one process-wide mutex guards the loaded list.
#include <map>
#include <mutex>
#include <string>

class VendorLibrary {
 public:
  // The handle of the library whose path setting `setting` holds, loaded
  // now or earlier; null with `error` set to one line naming the missing
  // `libraryName` and what went wrong (no path set, the file could not be
  // loaded).
  static void* Load(const char* setting, const char* libraryName, std::string& error);

  // The function table of the library, filled by `fill` (which resolves
  // every function or names the one missing) on first use and kept with
  // the library. Null with `error` set to one line when the library is not
  // there or lacks a function.
  template <typename Table>
  static const Table* LoadTable(const char* setting, const char* libraryName,
                                bool (*fill)(void* library, Table& table, std::string& error),
                                std::string& error) {
    void* library = Load(setting, libraryName, error);
    if (library == nullptr) return nullptr;
    static std::mutex mutex;
    static std::map<void*, Table> tables;  // guarded by mutex
    std::lock_guard<std::mutex> lock(mutex);
    const auto known = tables.find(library);
    if (known != tables.end()) return &known->second;
    Table table{};
    if (!fill(library, table, error)) {
      error = std::string("the ") + libraryName + " library is unusable: " + error;
      return nullptr;
    }
    return &tables.emplace(library, table).first->second;
  }

  // Points `slot` at the function `name` of `library`; false, with `error`
  // naming the function, when it does not export it.
  template <typename Function>
  static bool Resolve(void* library, const char* name, Function& slot, std::string& error) {
    slot = reinterpret_cast<Function>(Symbol(library, name));
    if (slot == nullptr) error = std::string("the library has no function ") + name;
    return slot != nullptr;
  }

  // The path the setting holds; "" when it holds none (the command line's
  // hosts never load the user's settings).
  static std::string ConfiguredPath(const char* setting);

 private:
  static void* Symbol(void* library, const char* name);
};
