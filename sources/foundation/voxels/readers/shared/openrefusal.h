#pragma once
// OpenRefusal: how a reader that opens a file says why it could not: one
// line with the real cause (a file cut short and its byte counts, a feature
// that is not supported, a header that contradicts itself). A reader offers
// it by also deriving from this class; callers find it with dynamic_cast on
// the reader a DataProvider holds, as they find PlaneRowSource.
//
// It also keeps a reader's warnings to one line per text, however many
// planes or files meet the same thing.
//
// A reader whose data can only be checked when it is read (a Zarr chunk)
// keeps the cause of its first failed read the same way; a conversion that
// fails on such a read names it.
//
// Threads: Refuse and Warn from any; GetRefusal from any.
#include <mutex>
#include <set>
#include <string>

class IReader;

class OpenRefusal {
 public:
  // Why the file was refused; "" when it was opened (or the reader gave no
  // cause of its own).
  std::string GetRefusal() const;
  // "<what>: <cause>" with the cause `reader` keeps, or `what` alone when
  // it keeps none or is no OpenRefusal: a failed read named with its cause.
  static std::string WithCause(const IReader* reader, const std::string& what);

 protected:
  OpenRefusal() = default;
  ~OpenRefusal() = default;
  // A copied reader keeps the cause and the warnings already given.
  OpenRefusal(const OpenRefusal& other);
  OpenRefusal& operator=(const OpenRefusal& other);

  // Keeps `cause` unless a cause is kept already (what fails after the
  // first failure follows from it), logs it as an error, returns false.
  bool Refuse(const std::string& cause);
  // Logs `text` as a warning the first time this reader meets it.
  void Warn(const std::string& text);

 private:
  mutable std::mutex m_mutex;
  std::string m_refusal;         // guarded by m_mutex
  std::set<std::string> m_warned;  // guarded by m_mutex
};
