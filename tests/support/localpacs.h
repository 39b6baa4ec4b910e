#pragma once
// A PACS peer for tests and benchmarks: Debian's dcmqrscp as "TESTPACS" on a
// free loopback port of a temporary database, which moves studies to one
// destination AE title at a given loopback port. Studies are written as
// DICOM files with dump2dcm and stored with storescu, as another program
// would. The peer, with the process it forks for each association, is
// stopped when the object goes.
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "support/tempfolder.h"

namespace testing_support {

// A loopback TCP port that was free a moment ago.
int FreeLoopbackPort();
// Whether something accepts TCP connections on the loopback port.
bool LoopbackAccepts(int port);

class LocalPacs {
 public:
  struct Instance {
    std::string sopClass;
    std::string modality;
    std::string uid;
    // 16-bit pixel data of this many bytes (a square image), none when 0.
    size_t pixelBytes = 0;
  };
  struct Study {
    std::string uid;
    std::string patient;  // the patient ID; the name is "Doe^" and the ID unless `name` is set
    std::string date;
    std::vector<Instance> instances;
    std::string name;     // the Patient's Name as bytes of `charset`, when not empty
    std::string charset;  // the Specific Character Set, none when empty
  };

  static constexpr const char* kAETitle = "TESTPACS";

  LocalPacs(const std::string& destinationAETitle, int destinationPort);
  ~LocalPacs();
  LocalPacs(const LocalPacs&) = delete;
  LocalPacs& operator=(const LocalPacs&) = delete;

  // False, with the reason in Problem(), when a tool is missing or the peer
  // does not answer.
  bool Start();
  // False, with the reason, when a file cannot be written or stored.
  bool Store(const std::vector<Study>& studies);
  // Ends the peer and every association it serves at once, as a server
  // that loses power would (SIGKILL to its process group).
  void Stop();
  // Where the peer keeps the files it holds.
  boost::filesystem::path DatabaseFolder() const { return m_folder / "db"; }
  int Port() const { return m_port; }
  const std::string& Problem() const { return m_problem; }

 private:
  bool Fail(const std::string& problem);

  TempFolder m_folder;
  std::string m_destinationAETitle;
  int m_destinationPort;
  int m_port = 0;
  pid_t m_peer = 0;
  int m_files = 0;
  std::string m_problem;
};

}  // namespace testing_support
