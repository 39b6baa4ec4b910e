// The server list in the settings, and search and retrieval against a local
// PACS (Debian's dcmqrscp, seeded with storescu) started on free ports.
#include "pacs/dicomquery.h"
#include "pacs/dicomretrieval.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <set>
#include <thread>

#include "configsettings/configmanager.h"
#include "support/freshsettings.h"
#include "support/fulldisk.h"
#include "support/localpacs.h"
#include "support/logcapture.h"
#include "support/restoredmounts.h"
#include "support/scopedmount.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"
#include "support/waituntil.h"

namespace {

namespace fs = boost::filesystem;

// The 3 second time-out keeps the tests with unresponsive peers short. The aeTitle has to equal
// the one that PacsPeerTest gives its local peer and puts into its requests. The storage port is
// only a placeholder there, replaced by a free port in SetUp.
constexpr const char* kDicomQueryDefaults = R"(<?xml version="1.0"?>
<config>
	<int name="dicomStoragePort" value="1117" />
	<int name="dicomTimeoutSeconds" value="3" />
	<string name="aeTitle" value="VELQUORTEST" />
	<string name="dicomServerJsonStr" value="" />
</config>
)";

// A TCP socket bound to a free loopback port; listening when asked.
class BoundPort {
 public:
  explicit BoundPort(bool listening = false) {
    m_socket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zeroed address asks for port 0, which makes the kernel pick a free one; getsockname then
    // reads back which it was.
    bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    // Decides what a client sees: without listen its connection is refused at once, with it the
    // connection is made but nothing ever answers.
    if (listening) listen(m_socket, 4);
  }
  ~BoundPort() { Close(); }
  void Close() {
    if (m_socket >= 0) close(m_socket);
    // Marks the socket as closed, so that the destructor after an explicit Close does not close a
    // descriptor number that may since belong to something else.
    m_socket = -1;
  }
  int Port() const { return m_port; }

 private:
  int m_socket = -1;
  int m_port = 0;
};

// The settings from the defaults above alone, in a temporary home.
class ConfiguredTest : public testing::Test {
 protected:
  void SetUp() override {
    // The defaults have to be in the mounted folder before LoadConfig runs, since it reads them
    // from there.
    m_resources.WriteFile(ConfigManager::kDefaultsFile, kDicomQueryDefaults);
    ConfigManager::LoadConfig();
  }

  // The order of these members matters: m_searchPath takes its path from m_resources, so it must
  // come after it. Destruction runs in reverse, which ends the mount before the folder goes.
  testing_support::RestoredMounts m_mounts;
  testing_support::RedirectedUserFolders m_folders;
  testing_support::TempFolder m_resources;
  testing_support::ScopedMount m_searchPath{m_resources.Path()};
  testing_support::FreshSettings m_settings;
  testing_support::LogCapture m_log;
};

using ServerListTest = ConfiguredTest;

TEST_F(ServerListTest, SavedListsLoadBackInOrder) {
  int changes = 0;
  // Counts notifications: the two saves below must give exactly two, one for the empty list and
  // one for the pair.
  ConfigManager::SetVariableChangedCallback([&] { ++changes; });
  DICOMQuery query;
  query.SaveServers({});
  // An empty list is stored as JSON null, not as "[]", and has to load back as no servers.
  EXPECT_EQ("null\n", ConfigManager::GetStringVariable("dicomServerJsonStr"));
  EXPECT_TRUE(DICOMQuery::LoadServers().empty());
  const std::vector<DicomServerInfo> servers = {{"Main", "PACS1", "pacs.local", "104"},
                                                {"Backup \"b\"", "PACS2", "10.0.0.2", "11112"}};
  query.SaveServers(servers);
  EXPECT_EQ(2, changes);
  // Pins the stored text itself: keys in alphabetical order, three spaces per level, and the port
  // as a string. A change of JSON writer or of its settings shows up here.
  const std::string start =
      "[\n   {\n      \"aeTitle\" : \"PACS1\",\n      \"host\" : \"pacs.local\",\n"
      "      \"name\" : \"Main\",\n      \"port\" : \"104\"\n   },\n";
  const std::string stored = ConfigManager::GetStringVariable("dicomServerJsonStr");
  EXPECT_EQ(start, stored.substr(0, start.size()));
  EXPECT_EQ("]\n", stored.substr(stored.size() - 2));
  const std::vector<DicomServerInfo> loaded = DICOMQuery::LoadServers();
  ASSERT_EQ(2u, loaded.size());
  // The quotes in the name have to survive being escaped on saving and unescaped on loading.
  EXPECT_EQ("Backup \"b\"", loaded[1].name);
  EXPECT_EQ("11112", loaded[1].port);
}

TEST_F(ServerListTest, MalformedStoredListsNeverThrow) {
  struct Case {
    const char* text;
    size_t servers;
  };
  // Entries that are objects count, even with fields missing or of the wrong type; other values
  // are skipped. In the third case that leaves three of five: "a", the one whose host is an array,
  // and "b". An object at the top level is walked like a list, so its member "x" gives one server.
  const Case cases[] = {
      {"not json", 0},
      {"", 0},
      {"[{\"name\":\"a\",\"port\":104}, 5, {\"host\":[1]}, null, {\"name\":\"b\"}]", 3},
      {"[{\"name\":\"a\"}, {\"name\":", 2},  // the one broken off counts
      {"{\"x\":{\"host\":\"h\"}}", 1},
      {"\"text\"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ConfigManager::SetStringVariable("dicomServerJsonStr", c.text);
    std::vector<DicomServerInfo> servers;
    EXPECT_NO_THROW(servers = DICOMQuery::LoadServers());
    EXPECT_EQ(c.servers, servers.size());
  }
  // 100000 nested arrays: the parser's refusal has to end as an empty list, not as an exception or
  // an exhausted stack.
  ConfigManager::SetStringVariable("dicomServerJsonStr", std::string(100000, '[') + std::string(100000, ']'));
  EXPECT_NO_THROW(EXPECT_TRUE(DICOMQuery::LoadServers().empty())) << "nested deeper than the parser goes";
  ConfigManager::SetStringVariable("dicomServerJsonStr", "[{\"name\":\"a\",\"port\":104}]");
  // A port stored as a number is read as the text "104", the form in which DicomServerInfo carries
  // it.
  EXPECT_EQ("104", DICOMQuery::LoadServers().at(0).port);
}

using testing_support::LocalPacs;

// Each study has its UID, patient, date and instances (SOP class, modality, instance UID), then
// the patient name and character set, which are left empty here. P2 has two studies on purpose, so
// a patient ID alone does not single one out. Tests refer to these by index and count them, so add
// new ones at the end and adjust the expected number of matches.
const std::vector<LocalPacs::Study> kStudies = {
    {"1.2.826.0.1.3680043.99.1", "P1", "20240102",
     {{"1.2.840.10008.5.1.4.1.1.2", "CT", "1.2.826.0.1.3680043.99.1.1"},
      {"1.2.840.10008.5.1.4.1.1.2", "CT", "1.2.826.0.1.3680043.99.1.2"},
      {"1.2.840.10008.5.1.4.1.1.88.11", "SR", "1.2.826.0.1.3680043.99.1.3"}},
     "", ""},
    {"1.2.826.0.1.3680043.99.2", "P2", "20230505",
     {{"1.2.840.10008.5.1.4.1.1.4", "MR", "1.2.826.0.1.3680043.99.2.1"}},
     "", ""},
    {"1.2.826.0.1.3680043.99.3", "P2", "20220303",
     {{"1.2.840.10008.5.1.4.1.1.2", "CT", "1.2.826.0.1.3680043.99.3.1"}},
     "", ""},
    // A peer's instance UID that would reach outside the folder.
    {"1.2.826.0.1.3680043.99.4", "P3", "20210101",
     {{"1.2.840.10008.5.1.4.1.1.2", "CT", "1.2.826.0.1.3680043.99.4.1"},
      {"1.2.840.10008.5.1.4.1.1.2", "CT", "../../escaped"}},
     "", ""},
};

// The local peer holding kStudies, moving to our AE title at the storage
// port.
class PacsPeerTest : public ConfiguredTest {
 protected:
  void SetUp() override {
    ConfiguredTest::SetUp();
    // Has to follow the base SetUp, whose LoadConfig brings in the default port. The peer was
    // constructed with m_storagePort and sends instances there, so the client must listen on the
    // same one.
    ConfigManager::SetIntVariable("dicomStoragePort", m_storagePort);
    // Start comes before Store, which needs a running peer. If either fails the test is skipped,
    // not failed, so a machine without the PACS tools still passes.
    if (!m_peer.Start() || !m_peer.Store(kStudies))
      GTEST_SKIP() << "no local PACS peer: " << m_peer.Problem();
    m_port = m_peer.Port();
  }

  DicomServerInfo Server() const { return {"test", "TESTPACS", "127.0.0.1", std::to_string(m_port)}; }
  // Builds a request for StudyRetrieval directly, without DICOMQuery or the settings. It writes to
  // "pulled" inside m_work instead of TempDCM, which lets a test look at what surrounds the target
  // folder. It needs m_port, so it is of use only after SetUp.
  StudyRetrieval::Request Pull(const std::string& patient, const std::string& study) const {
    StudyRetrieval::Request request;
    request.host = "127.0.0.1";
    request.port = static_cast<uint16_t>(m_port);
    request.calledAETitle = "TESTPACS";
    request.ownAETitle = "VELQUORTEST";
    request.storagePort = static_cast<uint16_t>(m_storagePort);
    request.patientID = patient;
    request.studyInstanceUID = study;
    request.folder = m_work / "pulled";
    request.emptyFolderFirst = true;
    request.timeoutSeconds = 3;
    return request;
  }
  fs::path Retrieved() const { return m_folders.LocalAppData() / "TempDCM"; }
  // Sorted, because a directory is listed in no particular order and tests compare the whole list.
  // A folder that does not exist reads as empty, so "nothing retrieved" holds whether or not it
  // was created.
  std::vector<std::string> RetrievedFiles() const {
    std::vector<std::string> names;
    if (!fs::is_directory(Retrieved())) return names;
    for (const fs::directory_entry& entry : fs::directory_iterator(Retrieved()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  testing_support::TempFolder m_work;
  // Declared before m_peer, whose initialiser reads it; the other way round the peer would get an
  // indeterminate port.
  int m_storagePort = testing_support::FreeLoopbackPort();
  LocalPacs m_peer{"VELQUORTEST", m_storagePort};
  int m_port = 0;
};

TEST_F(PacsPeerTest, EmptyFilterFindsEveryStudy) {
  DICOMQuery query;
  const std::vector<DicomEntry> studies = query.Query(Server(), DicomEntry());
  ASSERT_EQ(4u, studies.size()) << m_log.Text();
  EXPECT_TRUE(m_log.Contains("There are 4 studies available"));
  // Looked up by UID, so the test does not depend on the order in which the peer answers.
  std::map<std::string, DicomEntry> byUID;
  for (const DicomEntry& entry : studies) byUID[entry.studyID] = entry;
  const DicomEntry& first = byUID.at(kStudies[0].uid);
  EXPECT_EQ("P1", first.id);
  EXPECT_EQ("Doe^P1", first.name);
  EXPECT_EQ("20240102", first.studyDate);
  EXPECT_EQ("Study P1", first.studyDescription);
  // dcmqrscp does not answer Modalities in Study: every match lacks it,
  // and none of them hides the ones after it.
  EXPECT_EQ("", first.modality);
  EXPECT_FALSE(m_log.Contains("Doe^")) << "patient names are logged at debug level only";
}

TEST_F(PacsPeerTest, FilterKeysNarrowTheSearch) {
  DICOMQuery query;
  DicomEntry filter;
  filter.id = "P2";
  // An open range, from the start of 2023 on. P2 has studies of 20230505 and 20220303, so exactly
  // one match shows that both the ID and the date were applied.
  filter.studyDate = "20230101-";
  const std::vector<DicomEntry> studies = query.Query(Server(), filter);
  ASSERT_EQ(1u, studies.size()) << m_log.Text();
  EXPECT_EQ(kStudies[1].uid, studies[0].studyID);
  filter = DicomEntry();
  // The backslash makes this two values, which the filter check refuses. The empty result alone
  // could also mean no match, so the log line is what shows that nothing was sent.
  filter.name = "Doe^P1\\*";
  EXPECT_TRUE(query.Query(Server(), filter).empty());
  EXPECT_TRUE(m_log.Contains("The study search was not sent: the patient name"));
}

TEST_F(PacsPeerTest, NamesArriveInUTF8FromTheCharacterSetTheServerDeclared) {
  struct Case {
    const char* charset;
    const char* stored;  // bytes of that character set
    const char* shown;
  };
  // The escapes are the raw bytes as stored; the last column is the UTF-8 expected back. In the
  // first case the single byte FC becomes the two-byte "ü". In the unreadable Japanese names the
  // ASCII group before "=" stays intact, and each component after it shrinks to one "?", with the
  // "^" between them kept.
  const Case cases[] = {
      {"ISO_IR 100", "M\xfcller^J\xfcrgen", "M\u00fcller^J\u00fcrgen"},
      {"ISO_IR 144", "\xb8\xd2\xd0\xdd\xde\xd2^\xb8\xd2\xd0\xdd",
       "\u0418\u0432\u0430\u043d\u043e\u0432^\u0418\u0432\u0430\u043d"},
      {"ISO_IR 192", "\xc5\x81ukasz^\xc5\xbb\xc3\xb3\xc5\x82\xc4\x87", "\u0141ukasz^\u017b\u00f3\u0142\u0107"},
      // Sets the conversion library lacks, or that nobody knows: what is
      // not ASCII cannot be read.
      {"ISO_IR 999", "M\xfcller^Ann", "M?ller^Ann"},
      {"\\ISO 2022 IR 87", "Yamada^Tarou=\x1b$B;3ED\x1b(B^\x1b$BB@O:\x1b(B", "Yamada^Tarou=?^?"},
      // "^" inside a two-byte character is no delimiter.
      {"\\ISO 2022 IR 87", "Yamada^Tarou=\x1b$B$d$^$@\x1b(B^\x1b$B$?$m$&\x1b(B", "Yamada^Tarou=?^?"},
  };
  std::vector<LocalPacs::Study> studies;
  for (const Case& c : cases) {
    // The list grows by one per round, so the UIDs end in 1 to 6 in the order of the cases. The
    // log lines expected further down name studies 4, 5 and 6 by these numbers.
    const std::string number = std::to_string(studies.size() + 1);
    const std::string uid = "1.2.826.0.1.3680043.99.20." + number;
    studies.push_back({uid, "CS" + number, "20240101",
                       {{"1.2.840.10008.5.1.4.1.1.2", "CT", uid + ".1"}}, c.stored, c.charset});
  }
  ASSERT_TRUE(m_peer.Store(studies)) << m_peer.Problem();
  DICOMQuery query;
  for (size_t i = 0; i < studies.size(); ++i) {
    SCOPED_TRACE(cases[i].charset);
    DicomEntry filter;
    // Each case has a patient ID of its own, so a search returns that one study and names cannot
    // be mixed up.
    filter.id = studies[i].patient;
    const std::vector<DicomEntry> found = query.Query(Server(), filter);
    ASSERT_EQ(1u, found.size()) << m_log.Text();
    EXPECT_EQ(cases[i].shown, found[0].name);
    EXPECT_EQ("Study " + studies[i].patient, found[0].studyDescription);
  }
  for (const char* unknown : {"\"ISO_IR 999\" of study 1.2.826.0.1.3680043.99.20.4 is not known",
                              "\"\\ISO 2022 IR 87\" of study 1.2.826.0.1.3680043.99.20.5 is not known",
                              "\"\\ISO 2022 IR 87\" of study 1.2.826.0.1.3680043.99.20.6 is not known"})
    EXPECT_TRUE(m_log.Contains(std::string("W: The character set ") + unknown)) << m_log.Text();
  // A key the user typed in UTF-8 is declared so.
  DicomEntry filter;
  // The "ü" is two bytes in this key but one in the stored name, so comparing plain bytes would
  // find nothing. The ISO_IR 999 study holds the same byte FC and must not match, as its character
  // set is unknown.
  filter.name = "M\u00fcller*";
  const std::vector<DicomEntry> found = query.Query(Server(), filter);
  ASSERT_EQ(1u, found.size()) << m_log.Text();
  EXPECT_EQ("M\u00fcller^J\u00fcrgen", found[0].name);
}

TEST_F(PacsPeerTest, MatchesWhoseStudyUIDCannotBeRetrievedAreLeftOutAndCounted) {
  std::vector<LocalPacs::Study> studies;
  // The first UID is valid, the second contains slashes and the third letters. The instance UIDs
  // are all well formed, so only the study UID can be the reason for leaving a match out.
  for (const char* uid : {"1.2.826.0.1.3680043.99.42", "1.2.3/../x", "1.2.abc"}) {
    const std::string instance = "1.2.826.0.1.3680043.99.42." + std::to_string(studies.size() + 1);
    studies.push_back({uid, "PBAD", "20240101", {{"1.2.840.10008.5.1.4.1.1.2", "CT", instance}}, "", ""});
  }
  ASSERT_TRUE(m_peer.Store(studies)) << m_peer.Problem();
  DicomEntry filter;
  filter.id = "PBAD";
  const std::vector<DicomEntry> found = DICOMQuery().Query(Server(), filter);
  ASSERT_EQ(1u, found.size()) << m_log.Text();
  EXPECT_EQ(studies[0].uid, found[0].studyID);
  EXPECT_TRUE(m_log.Contains("W: Left out 2 matches of the study search whose Study Instance UID is missing or "
                             "not a UID"))
      << m_log.Text();
  // The count is taken after the two bad matches were dropped: 1, not 3.
  EXPECT_TRUE(m_log.Contains("There are 1 studies available"));
}

TEST_F(PacsPeerTest, LoadPullsTheStudyIntoTempDCM) {
  DICOMQuery query;
  fs::create_directories(Retrieved());
  // Plants a leftover file, which the first pull has to clear away. WriteFile puts it into m_work,
  // hence the copy into the retrieval folder.
  m_work.WriteFile("stale", "");
  fs::copy_file(m_work / "stale", Retrieved() / "stale");
  query.Load(Server(), "P1", kStudies[0].uid);
  // File names are a prefix for the kind of instance, a point and the instance UID. Comparing the
  // full list also shows that "stale" is gone.
  EXPECT_EQ((std::vector<std::string>{"CT.1.2.826.0.1.3680043.99.1.1",
                                      "CT.1.2.826.0.1.3680043.99.1.2",
                                      "SRt.1.2.826.0.1.3680043.99.1.3"}),
            RetrievedFiles())
      << m_log.Text();
  // The next pull replaces everything the last one left.
  query.Load(Server(), "P2", kStudies[1].uid);
  EXPECT_EQ((std::vector<std::string>{"MR.1.2.826.0.1.3680043.99.2.1"}), RetrievedFiles());
}

TEST_F(PacsPeerTest, PeerTextNeverNamesAFileAndPartialMovesWarn) {
  StudyRetrieval::Request request = Pull("P3", kStudies[3].uid);
  // True stands for a retrieval that fell short: of the two instances in this study, the one with
  // the path as its UID is refused.
  EXPECT_TRUE(StudyRetrieval::Run(request)) << m_log.Text();
  EXPECT_TRUE(m_log.Contains("Move response with warning status"));
  EXPECT_TRUE(m_log.Contains("bad SOP Instance UID in a store request"));
  std::vector<std::string> written;
  // Searches all of m_work and not just "pulled", because a name with "../" in it could end up
  // beside or above the target folder.
  for (fs::recursive_directory_iterator it(m_work.Path()), end; it != end; ++it)
    if (it->path().filename().string().find("escaped") != std::string::npos)
      written.push_back(it->path().string());
  // The message is evaluated only if the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(written.empty()) << written.front();
  EXPECT_TRUE(fs::exists(request.folder / "CT.1.2.826.0.1.3680043.99.4.1"));
  // A retrieval that ends in success answers false.
  request.patientID = "P2";
  request.studyInstanceUID = kStudies[2].uid;
  EXPECT_FALSE(StudyRetrieval::Run(request));
  EXPECT_TRUE(fs::exists(request.folder / "CT.1.2.826.0.1.3680043.99.3.1"));
  // The reused request still has emptyFolderFirst set, so the second run removes what the first
  // one left.
  EXPECT_FALSE(fs::exists(request.folder / "CT.1.2.826.0.1.3680043.99.4.1"));
}

// Fewer instances than the server announced is no success, whether the
// server lost one or stopped part way.
TEST_F(PacsPeerTest, RetrievalShortOfTheAnnouncedInstancesFails) {
  const std::string uid = "1.2.826.0.1.3680043.99.30";
  LocalPacs::Study study{uid, "P30", "20240101", {}, "", ""};
  for (int i = 1; i <= 20; ++i)
    study.instances.push_back({"1.2.840.10008.5.1.4.1.1.2", "CT", uid + "." + std::to_string(i)});
  // Remembers which files the peer held before this study was stored, so that the loop below can
  // tell the new ones apart without knowing how they are named.
  std::set<fs::path> held;
  for (const fs::directory_entry& entry : fs::directory_iterator(m_peer.DatabaseFolder())) held.insert(entry.path());
  ASSERT_TRUE(m_peer.Store({study})) << m_peer.Problem();
  // One file of this study, which the peer names as it likes, goes.
  for (const fs::directory_entry& entry : fs::directory_iterator(m_peer.DatabaseFolder())) {
    // The index has to stay: through it the peer still announces 20 instances while it can read
    // only 19 of them. Removing one file is enough, hence the break.
    if (held.count(entry.path()) > 0 || entry.path().filename() == "index.dat") continue;
    fs::remove(entry.path());
    break;
  }
  const StudyRetrieval::Request request = Pull("P30", uid);
  EXPECT_TRUE(StudyRetrieval::Run(request));
  const std::string summary = "E: The study " + uid + " was not retrieved whole from TESTPACS at 127.0.0.1:" +
                              std::to_string(m_port) + ": ";
  EXPECT_TRUE(m_log.Contains(summary)) << m_log.Text();
  EXPECT_TRUE(m_log.Contains("; 19 of 20 instances arrived in " + request.folder.string()));

  // Marks where the log stands now, so that the stopper reacts to a store request of the second
  // retrieval and not to those of the first.
  const size_t before = m_log.Calls().size();
  // Runs beside the second retrieval, as Run blocks this thread. It waits until an instance is
  // being received and then stops the peer, which breaks the association in the middle of the
  // move.
  std::thread stopper([&] {
    const auto stored = [&] {
      // Copied into a local, so that both iterators come from the same list while the retrieval
      // goes on logging.
      const std::vector<std::string> calls = m_log.Calls();
      return std::any_of(calls.begin() + static_cast<long>(before), calls.end(), [](const std::string& call) {
        return call.find("Received Store Request") != std::string::npos;
      });
    };
    EXPECT_TRUE(testing_support::WaitUntil(stored, std::chrono::seconds(20), "a first instance"));
    m_peer.Stop();
  });
  EXPECT_TRUE(StudyRetrieval::Run(request));
  // Joined before the log is checked, and because destroying a thread that is still joinable would
  // end the program.
  stopper.join();
  EXPECT_TRUE(m_log.Contains(summary + "the association broke")) << m_log.Text();
  // How many instances made it depends on when the peer stopped, so only the total is checked.
  EXPECT_TRUE(m_log.Contains(" of 20 instances arrived in "));
  // The capture spans both retrievals, so this covers the first one too.
  EXPECT_FALSE(m_log.Contains("I: Retrieved ")) << "a short retrieval is not reported as done";
}

TEST_F(PacsPeerTest, FullFolderIsNamedAndWhatArrivedStaysWhole) {
  const std::string uid = "1.2.826.0.1.3680043.99.31";
  // The second instance carries 64 KiB, four times the space given to the disk below, while the
  // first is small enough to fit.
  ASSERT_TRUE(m_peer.Store({{uid, "P31", "20240101",
                             {{"1.2.840.10008.5.1.4.1.1.2", "CT", uid + ".1"},
                              {"1.2.840.10008.5.1.4.1.1.2", "CT", uid + ".2", 64 * 1024}},
                             "", ""}}))
      << m_peer.Problem();
  // The folder has to exist before the small disk is set up on it.
  fs::create_directories(Retrieved());
  DICOMQuery query;
  {
    // Room for the small instance, not for the large one.
    testing_support::FullDisk full(Retrieved(), 16 * 1024);
    query.Load(Server(), "P31", uid);
  }
  // The error has to name the very file that could not be written, so the full path is built the
  // way the retrieval builds it.
  const std::string large = (Retrieved() / ("CT." + uid + ".2")).string();
  EXPECT_TRUE(m_log.Contains("E: The study " + uid + " was not retrieved whole from TESTPACS at 127.0.0.1:" +
                             std::to_string(m_port) + ": cannot write " + large + ": "))
      << m_log.Text();
  EXPECT_TRUE(m_log.Contains("; 1 of 2 instances arrived in "));
  // The list holds only the first instance, so the part of the second that was already written
  // must have been removed again.
  EXPECT_EQ((std::vector<std::string>{"CT." + uid + ".1"}), RetrievedFiles()) << "no instance is left cut short";
}

TEST_F(PacsPeerTest, RetrievalFailuresEndCleanly) {
  DICOMQuery query;
  {
    // The storage port is taken.
    BoundPort busy(true);
    ConfigManager::SetIntVariable("dicomStoragePort", busy.Port());
    query.Load(Server(), "P1", kStudies[0].uid);
    EXPECT_TRUE(m_log.Contains("cannot create network: ")) << m_log.Text();
    EXPECT_TRUE(RetrievedFiles().empty());
  }
  // Puts the usable port back; otherwise the cases below would fail for the taken port and not for
  // the reason they are about.
  ConfigManager::SetIntVariable("dicomStoragePort", m_storagePort);
  DicomServerInfo server = Server();
  // Starts like a valid port, so a lenient number parser would connect to 104.
  server.port = "104abc";
  query.Load(server, "P1", kStudies[0].uid);
  EXPECT_TRUE(m_log.Contains("Could not load study 1.2.826.0.1.3680043.99.1 from 127.0.0.1."));
  // A study UID that is not one is never sent.
  query.Load(Server(), "P1", "../../x");
  EXPECT_TRUE(m_log.Contains("The study ../../x cannot be retrieved"));
  EXPECT_TRUE(RetrievedFiles().empty());
}

TEST_F(PacsPeerTest, ServerThatCannotBeReachedIsNamedWithTheCauseInOneLine) {
  // Kept open for the whole test, so that no other program can take the port and start answering
  // on it.
  BoundPort closed;  // bound, not listening: connections are refused
  const std::string port = std::to_string(m_port);
  const std::string closedPort = std::to_string(closed.Port());
  struct Case {
    DicomServerInfo server;
    std::string search;     // after "The study search on "
    std::string retrieval;  // after "was not retrieved whole from "
  };
  // One case per stage at which contact can fail: the peer answers but does not know the title,
  // nobody listens on the port, and the host name does not resolve. Names under ".invalid" are
  // reserved and never resolve. The rejection is worded differently for a search, which offers
  // both titles as the cause, and for a retrieval, which names the called one.
  const Case cases[] = {
      {{"test", "NOSUCHAE", "127.0.0.1", port},
       "NOSUCHAE at 127.0.0.1:" + port + " failed: the server rejected the association (it may not know the "
                                         "called AE title \"NOSUCHAE\" or ours, \"VELQUORTEST\")",
       "NOSUCHAE at 127.0.0.1:" + port + ": the server rejected the association: it does not know the called AE "
                                         "title \"NOSUCHAE\"; 0 instances arrived"},
      {{"test", "TESTPACS", "127.0.0.1", closedPort},
       "TESTPACS at 127.0.0.1:" + closedPort +
           " failed: no association could be made (TCP Initialization Error: Connection refused)",
       "TESTPACS at 127.0.0.1:" + closedPort +
           ": no association could be made (TCP Initialization Error: Connection refused); 0 instances arrived"},
      {{"test", "TESTPACS", "no-such-host.invalid", port},
       "TESTPACS at no-such-host.invalid:" + port +
           " failed: no association could be made (Attempt to connect to unknown host: no-such-host.invalid)",
       "TESTPACS at no-such-host.invalid:" + port +
           ": no association could be made (Attempt to connect to unknown host: no-such-host.invalid); 0 instances"},
  };
  DICOMQuery query;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server.aeTitle + " at " + c.server.host + ":" + c.server.port);
    EXPECT_TRUE(query.Query(c.server, DicomEntry()).empty());
    query.Load(c.server, "P1", kStudies[0].uid);
    // The added line break pins the end of the message, so the cause must fit on the same line
    // with nothing after it. The retrieval message goes on after the count, so only its beginning
    // is compared.
    EXPECT_TRUE(m_log.Contains("E: The study search on " + c.search + "\n")) << m_log.Text();
    EXPECT_TRUE(m_log.Contains(" was not retrieved whole from " + c.retrieval)) << m_log.Text();
  }
}

TEST_F(PacsPeerTest, SilentPeerEndsByTheTimeOut) {
  BoundPort silent(true);  // the kernel accepts, nobody answers
  DicomServerInfo server = Server();
  server.port = std::to_string(silent.Port());
  DICOMQuery query;
  // One clock runs over the search and the retrieval together. With 3 seconds per wait, the limit
  // of 20 leaves room for several waits but not for one that hangs.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(query.Query(server, DicomEntry()).empty());
  query.Load(server, "P1", kStudies[0].uid);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 20) << "each wait ends after the 3 s time-out";
  EXPECT_TRUE(RetrievedFiles().empty());
  const std::string at = "TESTPACS at 127.0.0.1:" + server.port;
  EXPECT_TRUE(m_log.Contains("E: The study search on " + at + " failed: no association could be made (DUL network "
                             "read timeout)\n")) << m_log.Text();
  EXPECT_TRUE(m_log.Contains(" was not retrieved whole from " + at +
                             ": no association could be made (DUL network read timeout); 0 instances arrived"));
}

TEST_F(PacsPeerTest, OverlappingLoadIsRefusedAndTouchesNothing) {
  // Keeps the first retrieval busy until its time-out of 3 seconds. The steps up to the second
  // Load must finish within that time, or there is no overlap to refuse.
  BoundPort silent(true);
  DicomServerInfo server = Server();
  server.port = std::to_string(silent.Port());
  DICOMQuery query;
  std::thread first([&] { query.Load(server, "P1", kStudies[0].uid); });
  // Once this line is logged the first retrieval is under way and past preparing its folder, so
  // the marker written next is not cleared by it.
  ASSERT_TRUE(testing_support::WaitUntil([&] { return m_log.Contains("Requesting Association"); },
                                         std::chrono::seconds(10), "the first retrieval"));
  m_work.WriteFile("marker", "");
  fs::copy_file(m_work / "marker", Retrieved() / "marker");
  query.Load(Server(), "P1", kStudies[0].uid);
  EXPECT_TRUE(m_log.Contains("A study retrieval is already running; this one is refused"));
  // The refused call must return before it empties the folder; had it gone further, the marker
  // would be missing or P1's files would be here.
  EXPECT_EQ((std::vector<std::string>{"marker"}), RetrievedFiles());
  first.join();
  // Once the first has ended, the next one runs.
  query.Load(Server(), "P2", kStudies[1].uid);
  // The marker is gone now, since a load that is accepted does empty the folder.
  EXPECT_EQ((std::vector<std::string>{"MR.1.2.826.0.1.3680043.99.2.1"}), RetrievedFiles());
}

}  // namespace
