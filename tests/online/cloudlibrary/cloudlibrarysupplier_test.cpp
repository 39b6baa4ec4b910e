// The cloud library's two suppliers against the loopback HTTPS fixture,
// which plays the library under "library/" and serves the links they probe
// and download.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <boost/filesystem/operations.hpp>
#include <fstream>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with a macro of its own, while Clang answers through
// __has_feature. That second question is nested in its own #if because a preprocessor without
// __has_feature could not parse the call inside the #elif.
#define HELD_BY_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HELD_BY_ALLOCATOR 1
#endif
#endif
#ifdef HELD_BY_ALLOCATOR
// The sanitizer runtime's own count (sanitizer/allocator_interface.h).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "configsettings/configmanager.h"
#include "misc/base64.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "online/cloudlibrary/presentationsdatasupplier.h"
#include "online/cloudlibrary/viewdatasupplier.h"
#include "online/signedinaccount.h"
#include "online/webservicetestutil.h"
#include "support/faultstorage.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"

namespace {

using testing::ElementsAre;

// SetUp stores this as the supportEmail setting, and the refusal text in
// LinksWithoutASizeOrWithAnErrorAreNotSubmitted spells the address out again, so the two change
// together.
constexpr const char* kSupport = "help@velquor.test";

// The memory this process holds: the bytes the allocator has handed out
// and not had back where AddressSanitizer keeps freed blocks in quarantine
// (its resident set grows by that quarantine whatever the code holds), else
// the resident set.
uint64_t HeldBytes() {
#ifdef HELD_BY_ALLOCATOR
  return __sanitizer_get_current_allocated_bytes();
#else
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The kernel gives this line in kB, as in "VmRSS:   20480 kB": substr(6) drops the label,
    // stoull skips the blanks and stops before the unit, and 20480 * 1024 gives 20971520 bytes.
    if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
#endif
}

// Reads in binary mode, byte for byte. A file that cannot be opened gives an empty string, so a
// comparison with expected content fails instead of throwing.
std::string FileContent(const boost::filesystem::path& path) {
  std::ifstream file(path.string(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Points both suppliers at the fixture's library and clears what outlives a test: the requests the
// library has recorded and the bearer tokens, which are set through static calls. Tests then drive
// a supplier and compare what the library saw, through Seen() or Posted(), with what the user was
// shown, through m_boxes.
class CloudLibrarySupplierTest : public testing_support::FixtureServerTest {
 protected:
  void SetUp() override {
    FixtureServerTest::SetUp();
    // One base is stored without a closing slash and the other with one. The paths expected below,
    // such as /library/presentation/1 and /library/project/1, hold a single slash at the join in
    // both forms.
    ConfigManager::SetStringVariable("cloudLibraryPresentationsBaseUrl", Library());
    ConfigManager::SetStringVariable("cloudLibraryViewsBaseUrl", Library() + "/");
    ConfigManager::SetStringVariable("supportEmail", kSupport);
    testing_support::RunRequest(testing_support::MakeRequest(WebUtils::UrlRequest::kPost, Library() + "/reset"));
    // An empty token counts as none set: a supplier then falls back to its account's token, which
    // the test of the bearer tokens relies on.
    PresentationsDataSupplier::SetBearerToken("");
    ViewDataSupplier::SetBearerToken("");
  }
  static std::string Library() { return Server().Base() + "/library"; }
  // What the library saw since the reset: "METHOD path", with the
  // Authorization header when one came.
  static std::vector<std::string> Seen() {
    const auto done =
        testing_support::RunRequest(testing_support::MakeRequest(WebUtils::UrlRequest::kGet, Library() + "/requests"));
    std::vector<std::string> seen;
    for (const Json::Value& request : done->response->GetJson()) {
      std::string line = request["method"].asString() + " " + request["path"].asString();
      // The brackets tell an empty token from a missing header: "[Bearer ]" means the header came
      // with nothing after the scheme, while a line without brackets means no header was sent.
      if (request["authorization"].isString()) line += " [" + request["authorization"].asString() + "]";
      seen.push_back(line);
    }
    return seen;
  }
  // Gives the first POST since the reset, so a test that posts more than once has to reset in
  // between. Without a POST it gives a null value, whose members read as empty text, and the
  // caller's comparisons fail without a crash.
  static Json::Value Posted() {
    const auto done =
        testing_support::RunRequest(testing_support::MakeRequest(WebUtils::UrlRequest::kGet, Library() + "/requests"));
    for (const Json::Value& request : done->response->GetJson()) {
      if (request["method"].asString() == "POST") return request;
    }
    return Json::Value();
  }

  // Members are built before SetUp runs, so the redirected folders and the fresh settings are in
  // place by the time it writes its three settings.
  testing_support::RedirectedUserFolders m_folders;
  testing_support::FreshSettings m_settings;
  testing_support::MessageBoxRecorder m_boxes;
};

// Runs both suppliers through their common base class. Only the request path and the thank-you
// text differ between them; the JSON body has to be the same for both.
TEST_F(CloudLibrarySupplierTest, ASizedLinkIsProbedWithoutItsBodyAndPostedAsOneJsonLine) {
  struct Case {
    CloudLibrarySupplier* supplier;
    const char* path;
    const char* message;
  };
  PresentationsDataSupplier presentations;
  ViewDataSupplier views;
  for (const Case& c : {Case{&presentations, "/library/presentation/", "Your presentation has been submitted for review."},
                        Case{&views, "/library/project/", "Your project has been submitted for review."}}) {
    // Posted() returns the first POST on record, so without this reset the second round would look
    // at the presentation's submission again.
    testing_support::RunRequest(testing_support::MakeRequest(WebUtils::UrlRequest::kPost, Library() + "/reset"));
    const std::string link = Library() + "/sized";
    EXPECT_TRUE(c.supplier->CreateEntry(link, "Heart tour", "Ada", "Four \"chambers\"", "ada@x.org", "https://x/t.png"));
    const Json::Value posted = Posted();
    EXPECT_EQ(posted["path"].asString(), c.path);
    // The whole body is compared as text, which fixes its form: members in alphabetical order,
    // dataSize as a string and not a number, quotes in the description escaped, and one newline at
    // the end.
    EXPECT_EQ(posted["body"].asString(),
              "{\"author\":\"Ada\",\"contact\":\"ada@x.org\",\"dataSize\":\"12.345678\",\"description\":\"Four "
              "\\\"chambers\\\"\",\"hyperlink\":\"" + link + "\",\"thumbnailUrl\":\"https://x/t.png\",\"title\":"
              "\"Heart tour\"}\n");
    const auto probe =
        testing_support::RunRequest(testing_support::MakeRequest(WebUtils::UrlRequest::kGet, Library() + "/probe"));
    EXPECT_TRUE(probe->response->GetJson()["closedEarly"].asBool()) << "the probe read no body";
    ASSERT_FALSE(m_boxes.Boxes().empty());
    // The recorder keeps the boxes of both rounds, so only the last one belongs to this case.
    EXPECT_EQ(m_boxes.Boxes().back().text, std::string(c.message) + "\n");
  }
}

// Three ways for a probe to give no size: a chunked reply, which carries no content length, an
// error reply, and a port where nothing is expected to listen. Each has to end in a refusal the
// user sees and in no POST.
TEST_F(CloudLibrarySupplierTest, LinksWithoutASizeOrWithAnErrorAreNotSubmitted) {
  PresentationsDataSupplier supplier;
  for (const std::string& link :
       {Library() + "/chunked", Library() + "/missing", std::string("https://127.0.0.1:1/x")}) {
    EXPECT_FALSE(supplier.CreateEntry(link, "t", "a", "d", "c", "u")) << link;
  }
  // rfind with position 0 looks only at the start of the line, so npos means that the method is
  // not POST, whatever the path contains.
  for (const std::string& seen : Seen()) EXPECT_EQ(seen.rfind("POST", 0), std::string::npos) << seen;
  ASSERT_EQ(m_boxes.Boxes().size(), 3u);
  for (const testing_support::RecordedBox& box : m_boxes.Boxes()) {
    EXPECT_EQ(box.text, "No data was found at the link provided. Please contact help@velquor.test for support.\n");
  }
}

TEST_F(CloudLibrarySupplierTest, LookupsFillOnlyActiveEntriesOfStatus200) {
  PresentationsDataSupplier presentations;
  const PresentationEntry heart = presentations.GetPresentation(1);
  EXPECT_EQ(heart.id, 1);
  EXPECT_EQ(heart.title, "Heart");
  EXPECT_EQ(heart.author, "Ada");
  EXPECT_EQ(heart.creationDateString, "2026-01-02");
  EXPECT_EQ(heart.description, "A heart");
  EXPECT_EQ(heart.dataURL, "https://x/h.zip");
  EXPECT_EQ(heart.thumbnailURL, "https://x/h.png");
  EXPECT_TRUE(heart.published);
  EXPECT_FLOAT_EQ(heart.dataSizeMB, 12.5f);
  // Inactive, status 201, 404, not JSON: the default record.
  for (int id : {2, 3, 4, 7}) {
    const PresentationEntry entry = presentations.GetPresentation(id);
    EXPECT_EQ(entry.id, 0) << id;
    EXPECT_EQ(entry.title, "") << id;
    EXPECT_FALSE(entry.published) << id;
  }
  // An empty size costs only the size: the entry keeps its id and is not replaced by the default
  // record, as the inactive and failed ones above are.
  const PresentationEntry emptySize = presentations.GetPresentation(5);
  EXPECT_EQ(emptySize.id, 5);
  EXPECT_EQ(emptySize.dataSizeMB, 0.0f);
  // Members of other types give empty and default values.
  const PresentationEntry typed = presentations.GetPresentation(6);
  EXPECT_EQ(typed.id, 0);
  EXPECT_EQ(typed.title, "");
  EXPECT_EQ(typed.dataURL, "");
  EXPECT_EQ(typed.dataSizeMB, 0.0f);

  ViewDataSupplier views;
  const ViewProject view = views.GetViewProject(1);
  EXPECT_EQ(view.projectName, "Heart");
  EXPECT_EQ(view.citation, "A heart");
  // A lookup does not fetch the image. The request list below agrees, with a single GET for
  // project 1 and none for a thumbnail.
  EXPECT_EQ(view.thumbnailData, "");
  EXPECT_EQ(views.GetViewProject(2).id, 0);
  // ElementsAre compares count and order, so this also shows that each lookup costs one request
  // and that a failed one is not repeated. Entry 7 comes before 5 because the loop over the
  // failing ids runs first.
  EXPECT_THAT(Seen(), ElementsAre("GET /library/presentation/1", "GET /library/presentation/2",
                                  "GET /library/presentation/3", "GET /library/presentation/4",
                                  "GET /library/presentation/7", "GET /library/presentation/5",
                                  "GET /library/presentation/6", "GET /library/project/1", "GET /library/project/2"));
}

// Each supplier class has its own static token, which wins over the token of the account given to
// the constructor. The account is used only while the static token is empty.
TEST_F(CloudLibrarySupplierTest, ChangesCarryTheBearerTokenTheAccountsWhileNoneIsSet) {
  testing_support::SignedInAccount account(Server().Base());
  ASSERT_TRUE(account.SignedIn());
  // With neither an account nor a static token the request is still sent, with an empty bearer
  // value, as the first line of the expected list shows.
  PresentationsDataSupplier withoutAccount;
  PresentationsDataSupplier presentations(&account.Get());
  ViewDataSupplier views(&account.Get());
  EXPECT_TRUE(withoutAccount.DeleteEntry(9));
  EXPECT_TRUE(presentations.SetPublished(9, true));
  // This changes the presentations only: the view supplier's next request still carries the
  // account's token, until its own class is given one.
  PresentationsDataSupplier::SetBearerToken("set-token");
  EXPECT_TRUE(presentations.SetPublished(9, false));
  EXPECT_TRUE(views.SetPublished(4, true));
  ViewDataSupplier::SetBearerToken("view-token");
  EXPECT_TRUE(views.DeleteEntry(4));
  EXPECT_TRUE(views.SetPublished(4, false));
  EXPECT_THAT(Seen(), ElementsAre("DELETE /library/presentation/9 [Bearer ]",
                                  "POST /library/publishPresentation/9 [Bearer tok-SECRET-123]",
                                  "POST /library/unpublishPresentation/9 [Bearer set-token]",
                                  "POST /library/publishProject/4 [Bearer tok-SECRET-123]",
                                  "DELETE /library/project/4 [Bearer view-token]",
                                  "POST /library/unpublishProject/4 [Bearer view-token]"));
  // A refused change is false.
  ConfigManager::SetStringVariable("cloudLibraryPresentationsBaseUrl", Server().Base() + "/status/500");
  // The same supplier object succeeded before the setting changed, so the base address has to be
  // read at each call and not kept from construction.
  EXPECT_FALSE(presentations.DeleteEntry(9));
  ConfigManager::SetStringVariable("cloudLibraryPresentationsBaseUrl", "http://127.0.0.1:1/library/");
  EXPECT_FALSE(presentations.SetPublished(9, true)) << "a plain-http base is not used";
}

TEST_F(CloudLibrarySupplierTest, ThumbnailsComeAsBase64WithBlanksEscaped) {
  PresentationsDataSupplier supplier;
  std::string image;
  // Every byte value three times, 768 bytes in all. Zeros and bytes above 127 are among them, so
  // an image handled as C text would come out short or altered.
  for (int i = 0; i < 3; ++i)
    for (int b = 0; b < 256; ++b) image += static_cast<char>(b);
  EXPECT_EQ(supplier.GetThumbnail(Library() + "/thumb image.png"),
            Base64Encode(reinterpret_cast<const unsigned char*>(image.data()), static_cast<unsigned>(image.size())));
  // A failed fetch gives an empty string and not the error page in Base64.
  EXPECT_EQ(supplier.GetThumbnail(Library() + "/missing"), "");
  EXPECT_THAT(Seen(), ElementsAre("GET /library/thumb%20image.png", "GET /library/missing"));
}

// Data is written to a neighbour of the target with ".part" added to its name, and takes the
// target's place only once it is complete. Each case therefore checks both files: the target holds
// the whole download or its old content, and no ".part" file stays behind.
TEST_F(CloudLibrarySupplierTest, DownloadsGoStraightIntoTheDestinationOrFail) {
  testing_support::TempFolder folder;
  PresentationsDataSupplier presentations;
  const boost::filesystem::path target = folder / "show.vqp";
  // Far above the fixture's 1 MiB cap on replies kept in memory.
  ASSERT_TRUE(presentations.DownloadPresentation(Library() + "/big/3000000", target.string()));
  EXPECT_EQ(FileContent(target), std::string(3000000, 'v'));
  // The percentage is back at 0 once a download has ended, so 100 is not a sign of success; the
  // return value is.
  EXPECT_EQ(presentations.GetDownloadPercentage(), 0);
  EXPECT_FALSE(boost::filesystem::exists(target.string() + ".part"));

  // An error page is not a download, nor is a redirect to nowhere, and the
  // file already there stays.
  for (const std::string& url : {Library() + "/missing", Server().Base() + "/redirect/nowhere"}) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(presentations.DownloadPresentation(url, target.string()));
    // The earlier 3000000 bytes are still there, so the failed attempt neither emptied nor
    // replaced the target.
    EXPECT_EQ(boost::filesystem::file_size(target), 3000000u);
    EXPECT_FALSE(boost::filesystem::exists(target.string() + ".part"));
  }
  ViewDataSupplier views;
  // The parent folders do not exist and are not created for the caller: the download fails.
  EXPECT_FALSE(views.DownloadProject(Library() + "/big/10", (folder / "no" / "such" / "x").string()));
  EXPECT_EQ(views.GetDownloadPercentage(), 0);
}

// The file's last bytes reach the disk at its flush: a full disk there
// fails the download and leaves the file that was there.
TEST_F(CloudLibrarySupplierTest, ADownloadTheDiskCannotTakeKeepsTheFileThereWas) {
  testing_support::TempFolder folder;
  const boost::filesystem::path target = folder.WriteFile("show.vqp", "an earlier download");
  testing_support::FaultStorage faults(NQ::Storage::Disk());
  // Storage goes through the fault layer only while this object lives. It is declared after faults
  // and so is destroyed first, which keeps the layer alive for as long as it is in use.
  NQ::ScopedStorage scope(faults);
  // The fault is tied to the ".part" name, so it depends on how the download names its temporary
  // file. The log line expected below names the target instead.
  faults.FailNthOn(testing_support::FaultStorage::Operation::kWrite, 1, target.string() + ".part", ENOSPC);
  PresentationsDataSupplier presentations;
  testing_support::LogCapture log;
  EXPECT_FALSE(presentations.DownloadPresentation(Library() + "/big/10", target.string()));
  EXPECT_TRUE(log.Contains("The download " + target.string() + " cannot be stored: " + std::strerror(ENOSPC)))
      << log.Text();
  EXPECT_EQ(FileContent(target), "an earlier download");
  EXPECT_FALSE(boost::filesystem::exists(target.string() + ".part"));
}

// 256 MiB: four times the bound, so a download held whole cannot pass, at a
// quarter of a gigabyte's cost in the suite's time.
TEST_F(CloudLibrarySupplierTest, ALargeDownloadIsNeverHeldInMemory) {
  testing_support::TempFolder folder;
  ViewDataSupplier views;
  const uint64_t start = HeldBytes();
  // Starting the peak at the baseline keeps the subtraction at the end from wrapping: both numbers
  // are unsigned, and a peak below the start would turn into a huge difference.
  std::atomic<uint64_t> peak{start};
  std::atomic<bool> done{false};
  std::thread sampler([&] {
    while (!done.load()) {
      // Loading and storing in two steps loses nothing here, because this thread is the only
      // writer and the test reads the peak after the join.
      peak.store(std::max(peak.load(), HeldBytes()));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  // The result is kept and asserted only after the join. An ASSERT that returned from here would
  // destroy a thread that is still joinable, which ends the whole process.
  const bool downloaded = views.DownloadProject(Library() + "/big/268435456", (folder / "big.vqg").string());
  done.store(true);
  sampler.join();
  ASSERT_TRUE(downloaded);
  EXPECT_EQ(boost::filesystem::file_size(folder / "big.vqg"), 268435456u);
  // 64 << 20 is 67108864 bytes, a quarter of the 268435456 downloaded. Only the growth since the
  // baseline counts, not what the process held before.
  EXPECT_LT(peak.load() - start, 64ull << 20);
}

}  // namespace
