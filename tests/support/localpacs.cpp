/*
 * Runs a DICOM server as a child process on a loopback port and fills it with generated files.
 * Start must succeed before Store, which sends to the port that Start chose. A step that fails
 * goes through Fail, which keeps the reason and returns false for the caller to pass on. The
 * server leads a process group of its own, and both Stop and the destructor signal that group and
 * then reap the server.
 */
#include "support/localpacs.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <boost/filesystem/operations.hpp>

extern char** environ;

namespace testing_support {
namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// The command goes through the shell, so the paths in it must be free of spaces and shell
// characters. True only when it exits with status 0.
bool RunQuietly(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The side of the largest square 16-bit image within `bytes`.
size_t ImageSide(size_t bytes) {
  // For 1000 bytes the side is 22: 22 * 22 * 2 = 968 fits and 23 * 23 * 2 = 1058 does not.
  size_t side = 1;
  while ((side + 1) * (side + 1) * 2 <= bytes) ++side;
  return side;
}

// Pixel attributes of a square 16-bit image whose bytes are in `pixels`.
std::string PixelDump(size_t side, const std::string& pixels) {
  // The pixel element's value is "=" and a file name, which makes dump2dcm read the bytes from
  // that file.
  const std::string rows = std::to_string(side);
  return "(0028,0002) US 1\n(0028,0004) CS [MONOCHROME2]\n(0028,0010) US " + rows +
         "\n(0028,0011) US " + rows +
         "\n(0028,0100) US 16\n(0028,0101) US 16\n(0028,0102) US 15\n(0028,0103) US 0\n"
         "(7fe0,0010) OW =" + pixels + "\n";
}

// The instances of a study share one series UID, the study's with ".9" added, and the instance
// number 1; their own UIDs keep them apart.
std::string Dump(const LocalPacs::Study& study, const LocalPacs::Instance& instance) {
  const std::string charset = study.charset.empty() ? "" : "(0008,0005) CS [" + study.charset + "]\n";
  const std::string name = study.name.empty() ? "Doe^" + study.patient : study.name;
  return charset + "(0008,0016) UI [" + instance.sopClass + "]\n(0008,0018) UI [" + instance.uid +
         "]\n(0008,0020) DA [" + study.date + "]\n(0008,0060) CS [" + instance.modality +
         "]\n(0008,1030) LO [Study " + study.patient + "]\n(0010,0010) PN [" + name +
         "]\n(0010,0020) LO [" + study.patient + "]\n(0020,000d) UI [" + study.uid +
         "]\n(0020,000e) UI [" + study.uid + ".9]\n(0020,0010) SH [1]\n(0020,0013) IS [1]\n";
}

}  // namespace

// Binding to port 0 makes the kernel pick a free port, which getsockname reads back. Closing the
// socket lets the server bind the port, so it is not reserved from then on.
int FreeLoopbackPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(0);
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  socklen_t length = sizeof(address);
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  close(s);
  return ntohs(address.sin_port);
}

bool LoopbackAccepts(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = Loopback(port);
  const bool accepted = connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  close(s);
  return accepted;
}

LocalPacs::LocalPacs(const std::string& destinationAETitle, int destinationPort)
    : m_destinationAETitle(destinationAETitle), m_destinationPort(destinationPort) {}

LocalPacs::~LocalPacs() {
  // 0 before Start and after Stop. Without this check kill would get 0, which signals the caller's
  // own process group.
  if (m_peer <= 0) return;
  kill(-m_peer, SIGTERM);
  waitpid(m_peer, nullptr, 0);
}

void LocalPacs::Stop() {
  if (m_peer <= 0) return;
  // The negative number addresses the process group, whose id is the peer's pid because Start
  // spawned it with group 0.
  kill(-m_peer, SIGKILL);
  waitpid(m_peer, nullptr, 0);
  // Keeps the destructor from signalling a pid that the system may have given to another process
  // since.
  m_peer = 0;
}

bool LocalPacs::Fail(const std::string& problem) {
  m_problem = problem;
  return false;
}

bool LocalPacs::Start() {
  // Store's tools are checked here as well, so that a missing one is named before anything is
  // started.
  for (const char* tool : {"/usr/bin/dcmqrscp", "/usr/bin/storescu", "/usr/bin/dump2dcm"})
    if (!boost::filesystem::exists(tool)) return Fail(std::string(tool) + " is not installed");
  m_port = FreeLoopbackPort();
  boost::filesystem::create_directories(m_folder / "db");
  // The host table ties the destination's AE title to its loopback address and port, which a move
  // request needs; the AE table opens the database folder for reading and writing.
  const std::string config =
      "NetworkTCPPort = " + std::to_string(m_port) +
      "\nMaxPDUSize = 16384\nMaxAssociations = 16\nHostTable BEGIN\ndestination = (" +
      m_destinationAETitle + ", 127.0.0.1, " + std::to_string(m_destinationPort) +
      ")\nHostTable END\nVendorTable BEGIN\nVendorTable END\nAETable BEGIN\n" + kAETitle + " " +
      (m_folder / "db").string() + " RW (100000, 4096mb) ANY\nAETable END\n";
  const std::string configPath = m_folder.WriteFile("dcmqrscp.cfg", config).string();
  // One process per association: in single-process mode the peer ends
  // after its first association.
  const char* argv[] = {"/usr/bin/dcmqrscp", "-c", configPath.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Its own process group, which holds the processes it forks too.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  // posix_spawn returns the error number itself, 0 on success. The attributes and actions are no
  // longer needed once it has returned, whatever the result.
  const int spawned =
      posix_spawn(&m_peer, argv[0], &actions, &attributes, const_cast<char**>(argv), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return Fail("dcmqrscp could not be started");
  // The peer needs a moment to open its port, so it is tried up to 100 times, 50 ms apart: about 5
  // seconds before giving up.
  for (int i = 0; i < 100; ++i) {
    if (LoopbackAccepts(m_port)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // m_peer stays set, so the destructor still ends a peer that never answered.
  return Fail("dcmqrscp did not answer on loopback port " + std::to_string(m_port));
}

// Writes all the files first and sends them in one storescu run, so a file that cannot be written
// means that nothing of this call is stored.
bool LocalPacs::Store(const std::vector<Study>& studies) {
  std::string files;
  for (const Study& study : studies) {
    for (const Instance& instance : study.instances) {
      // The counter runs on over calls, so a later Store does not overwrite the files of an
      // earlier one.
      const std::string stem = "instance" + std::to_string(m_files++);
      std::string dump = Dump(study, instance);
      if (instance.pixelBytes > 0) {
        // The raw file is sized from the side, not from pixelBytes, so that it matches the rows
        // and columns in the dump.
        const size_t side = ImageSide(instance.pixelBytes);
        const std::string pixels =
            m_folder.WriteFile(stem + ".raw", std::string(side * side * 2, '\x5a')).string();
        dump += PixelDump(side, pixels);
      }
      const std::string source = m_folder.WriteFile(stem + ".dump", dump).string();
      const std::string file = (m_folder / (stem + ".dcm")).string();
      if (!RunQuietly("/usr/bin/dump2dcm " + source + " " + file))
        return Fail("dump2dcm could not write " + instance.uid);
      files += " " + file;
    }
  }
  if (!RunQuietly(std::string("/usr/bin/storescu -aet SEEDER -aec ") + kAETitle + " 127.0.0.1 " +
                  std::to_string(m_port) + files))
    return Fail("storescu could not store the studies");
  return true;
}

}  // namespace testing_support
