// The commands against a Core without a display, run the way the channel
// runs them: Execute, then the render thread's task updates until the
// command is finished.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <json/json.h>

#include "cards/cardmanager.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "ipc/displaymessagecommand.h"
#include "datalibraries/volumelibrary.h"
#include "foundation/voxels/imagefixtures.h"
#include "foundation/voxels/readers/shared/displaywindow.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "ipc/channel/remotecommand.h"
#include "ipc/remotecommandfactory.h"
#include "ipc/remotepaths.h"
#include "ipc/settvslidecommand.h"
#include "ipc/shootconfetticommand.h"
#include "menustates/colorswitchmenustate.h"
#include "menustates/demomodemenustate.h"
#include "menustates/mainmenustate.h"
#include "menustates/menustatemachine.h"
#include "misc/csharpcallback.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerclienttestaccess.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventlistener.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqfilesystem/systemfolders.h"
#include "online/authenticator/userauthenticator.h"
#include "online/urltext.h"
#include "online/webservicetestutil.h"
#include "projectfileio/projectcreation.h"
#include "projects/voxelproject/voxelproject.h"
#include "roomdisplayimage.h"
#include "statesync/stateprocessorregister.h"
#include "support/freshsettings.h"
#include "support/fulldisk.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"
#include "taskmanager/taskmanager.h"

using testing::ElementsAre;

namespace {

// Runs one command to its end on the calling thread and returns its replies in order. The text
// gets the terminating NUL that a command message carries, so an empty text arrives as one byte
// and becomes an empty argument.
std::vector<std::string> RunCommand(Core& core, RemoteCommandType type, const std::string& text) {
  auto command = CreateRemoteCommand(static_cast<int32_t>(type), &core);
  const std::string argument = text + std::string(1, '\0');
  RunRemoteCommand(*command, argument.data(), argument.size());
  std::vector<std::string> replies;
  // The deadline turns a command that hangs into a failed comparison instead of a test run that
  // stands still.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // IsFinished stays false while replies wait, so even a command that did all its work in Execute
  // passes through this loop once, and popping the replies in the loop is what lets it end.
  while (!command->IsFinished() && std::chrono::steady_clock::now() < deadline) {
    // Work that a command hands to the render thread runs here, on the test's thread. Without this
    // call such a command would not finish before the deadline.
    TaskManager::GetInstance().Update();
    while (command->HasReply()) replies.push_back(command->PopReply());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // This marker matches no expected reply, so a time-out shows up in the ElementsAre comparisons
  // of the callers.
  if (!command->IsFinished()) replies.push_back("<not finished>");
  return replies;
}

// Makes a named project that has no file behind it, enough for commands that only ask for the open
// project, its name or its render schemes. The callers hand the pointer to Core::SetProject and do
// not delete it.
VoxelProject* NewProject(const std::string& name) {
  auto* project = new VoxelProject;
  project->Init();
  project->SetProjectName(name);
  return project;
}

// The tests that write there, and into the library, redirect the user
// folders first, so that what they leave goes with them.
std::string Documents() { return NQ::QuerySystemFolder(NQ::Location::Documents).string(); }

}  // namespace

TEST(OpenProjectCommandTest, NamesMissingFromTheLibraryOrAlreadyOpenAreAnsweredAtOnce) {
  Core core;
  // Only the entry's name takes part in the replies checked here. The path leads nowhere, which
  // does no harm because no case gets as far as opening the file.
  VolumeLibrary::LibraryEntry entry;
  entry.name = "A";
  entry.path = "/nowhere/A/A.vqg";
  core.GetVolumeLibrary()->PutEntry(entry, "", false);
  EXPECT_THAT(RunCommand(core, RemoteCommandType::OpenProject, "X"), ElementsAre("No project named X was found."));
  // A trailing tab names an empty second project.
  EXPECT_THAT(RunCommand(core, RemoteCommandType::OpenProject, "A\t"), ElementsAre("No project named  was found."));
  // The same argument "A" now meets an open project of that name, and that is answered before the
  // path of the library entry is used.
  core.SetProject(NewProject("A"));
  EXPECT_THAT(RunCommand(core, RemoteCommandType::OpenProject, "A"), ElementsAre("Project is already open."));
}

TEST(CloseProjectsCommandTest, ClosesBothProjectsOnTheRenderThread) {
  Core core;
  core.SetProject(NewProject("A"));
  EXPECT_THAT(RunCommand(core, RemoteCommandType::CloseProjects, ""), ElementsAre("Closed opened projects."));
  // RunCommand returns once the command is finished, so the project must be gone by the time the
  // reply has been read, not at some later update.
  EXPECT_EQ(core.GetProject(), nullptr);
}

TEST(CloseProjectsCommandTest, LeavesTheIdleStateAloneOnTheMenuStack) {
  Core core(glm::ivec2(96, 96), true, false);
  MenuStateMachine* menus = core.GetMenuStateMachine();
  ASSERT_NE(menus, nullptr);
  // Resetting the stack gives a known base, and the state pushed on top of it makes the checks at
  // the end mean something: they hold only if closing the projects took that state off again.
  DemoModeMenuState::ResetStack(menus);
  menus->PushState<ColorSwitchMenuState>();
  core.SetProject(NewProject("A"));
  EXPECT_THAT(RunCommand(core, RemoteCommandType::CloseProjects, ""), ElementsAre("Closed opened projects."));
  EXPECT_EQ(core.GetProject(), nullptr);
  EXPECT_TRUE(menus->IsBaseState());
  EXPECT_TRUE(menus->IsGivenState(IState::kIdleState));
}

TEST(AuthenticateCommandTest, FewerThanTwoFieldsAreRefused) {
  Core core;
  // "token" holds no separator, so it is a single field. The accepted form, used in the sign-in
  // test further down, is three fields parted by spaces.
  EXPECT_THAT(RunCommand(core, RemoteCommandType::Authenticate, "token"), ElementsAre("Invalid argument for authentication."));
}

TEST(ShaderSettingsCommandTest, ExportThenImportRestoresTheRenderSchemes) {
  // Redirects the user folders before Documents() is first asked for, so that the paths below lie
  // in the temporary tree.
  testing_support::RedirectedUserFolders folders;
  Core core;
  // The path is an allowed one, so this reply can only be about the missing project.
  EXPECT_THAT(RunCommand(core, RemoteCommandType::ExportShaderSettings, Documents() + "/s.bin"),
              ElementsAre("Cannot export shader settings because no project is open."));
  core.SetProject(NewProject("A"));
  const std::string path = Documents() + "/look/s.bin";
  boost::filesystem::create_directories(Documents() + "/look");
  EXPECT_THAT(RunCommand(core, RemoteCommandType::ExportShaderSettings, path),
              ElementsAre("Exported shader settings to \"" + path + "\"."));
  // Kept as a JSON value of its own before B takes A's place, so the comparison at the end does
  // not reach back into a project that is no longer open.
  const Json::Value exported = core.GetCurrentProject()->GetRenderSchemes()->Serialize();
  core.SetProject(NewProject("B"));
  EXPECT_THAT(RunCommand(core, RemoteCommandType::ImportShaderSettings, path),
              ElementsAre("Loaded shader settings from \"" + path + "\"."));
  EXPECT_EQ(core.GetCurrentProject()->GetRenderSchemes()->Serialize(), exported);
}

// The export is written beside the file and renamed over it once whole: a
// full disk leaves the earlier export as it was, and says so.
TEST(ShaderSettingsCommandTest, AnExportTheDiskCannotHoldKeepsTheEarlierFile) {
  testing_support::RedirectedUserFolders folders;
  Core core;
  core.SetProject(NewProject("A"));
  const boost::filesystem::path look = boost::filesystem::path(Documents()) / "look";
  boost::filesystem::create_directories(look);
  const std::string path = (look / "s.bin").string();
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the disk is made full.
  std::ofstream(path, std::ios::binary) << "earlier";
  {
    // The disk is full only within this scope. The export after it uses the same path and must
    // succeed, which shows that a failed attempt leaves nothing that stands in the way of a later
    // one.
    testing_support::FullDisk full(look, 0);
    EXPECT_THAT(RunCommand(core, RemoteCommandType::ExportShaderSettings, path),
                ElementsAre("Could not write shader settings to \"" + path +
                            "\": File too large; the file there is as it was."));
  }
  std::ifstream kept(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "earlier");
  // Counts the folder's entries: one means that only s.bin is there and the partly written file
  // was removed after the failure.
  EXPECT_EQ(std::distance(boost::filesystem::directory_iterator(look), {}), 1) << "nothing left beside it";
  EXPECT_THAT(RunCommand(core, RemoteCommandType::ExportShaderSettings, path),
              ElementsAre("Exported shader settings to \"" + path + "\"."));
  // "earlier" is 7 bytes long, so a larger file cannot be the old content.
  EXPECT_GT(boost::filesystem::file_size(path), 7u);
}

TEST(ShaderSettingsCommandTest, PathsOutsideTheAllowedFoldersAreRefusedAndNothingIsWritten) {
  testing_support::RedirectedUserFolders folders;
  Core core;
  core.SetProject(NewProject("A"));
  testing_support::TempFolder outside;
  // The folder has to exist before a link can be made in it; redirecting the user folders is not
  // relied on to create it.
  boost::filesystem::create_directories(Documents());
  boost::filesystem::create_symlink(outside.Path(), Documents() + "/escape");
  // The paths are, in turn, a folder, a relative path that climbs, an absolute path elsewhere, a
  // path that leaves Documents through "..", and one that leaves it through a link. The last has
  // an allowed prefix as text, so comparing the text alone would let it pass.
  for (const std::string& path : {std::string("/"), std::string("../../s.bin"), (outside / "s.bin").string(),
                                  Documents() + "/../s.bin", Documents() + "/escape/s.bin"}) {
    EXPECT_THAT(RunCommand(core, RemoteCommandType::ExportShaderSettings, path),
                ElementsAre("Could not open file \"" + path + "\" for writing."))
        << path;
  }
  // A write through the "escape" link would have put s.bin in this folder.
  EXPECT_TRUE(boost::filesystem::is_empty(outside.Path()));
  // This file exists, so the refused import is down to where the file lies. The import is held to
  // the same folders as the export.
  const std::string foreign = outside.WriteFile("s.bin", "\4\0\0\0{}\n").string();
  EXPECT_THAT(RunCommand(core, RemoteCommandType::ImportShaderSettings, foreign),
              ElementsAre("Could not open shader settings JSON file at \"" + foreign + "\"."));
}

// A link the check cannot see through, dangling at the last component, or
// put in place of the file between the check and the open, is never
// written through.
TEST(ShaderSettingsCommandTest, ALinkAtTheLastComponentIsNeverWrittenThrough) {
  Core core;
  core.SetProject(NewProject("A"));
  testing_support::TempFolder outside;
  boost::filesystem::create_directories(Documents());
  const std::string dangling = Documents() + "/dangling.bin";
  // Clears a link that an interrupted run may have left, since create_symlink throws when the name
  // is taken. Removing a name that does not exist is no error.
  boost::filesystem::remove(dangling);
  boost::filesystem::create_symlink(outside / "planted.bin", dangling);
  EXPECT_THAT(RunCommand(core, RemoteCommandType::ExportShaderSettings, dangling),
              ElementsAre("Could not open file \"" + dangling + "\" for writing."));
  // Opening a dangling link for writing in the ordinary way creates the file it points to, so
  // planted.bin would appear here if the link were followed.
  EXPECT_TRUE(boost::filesystem::is_empty(outside.Path()));
  boost::filesystem::remove(dangling);
}

TEST(RemotePathsTest, AFileSwappedForALinkWhileOpeningIsNeverWrittenThrough) {
  testing_support::TempFolder allowed;
  testing_support::TempFolder outside;
  outside.WriteFile("victim.bin", "v");
  const boost::filesystem::path swapped = allowed / "swapped.bin";
  std::atomic<bool> stop{false};
  // Flips the name between a plain file and a link out, as fast as it can.
  std::thread swapper([&] {
    // The count bounds the thread even if the flag were not set. Even steps leave a link to the
    // victim under the name, odd steps an empty plain file.
    for (int i = 0; i < 200000 && !stop; ++i) {
      // Errors are expected and dropped: the other thread works on the same name, so a step may
      // find it already taken or already gone.
      boost::system::error_code ignored;
      boost::filesystem::remove(swapped, ignored);
      if (i % 2 == 0) {
        boost::filesystem::create_symlink(outside / "victim.bin", swapped, ignored);
      } else {
        std::ofstream(swapped.string()) << "";
      }
    }
  });
  int opened = 0;
  for (int attempt = 0; attempt < 2000; ++attempt) {
    // Each attempt may meet the link, the plain file or no file at all. A handle that is not valid
    // is a proper outcome, so the loop goes on to the next attempt.
    NQ::FileHandle file = RemotePaths::OpenConfined(swapped.string(), NQ::IFile::FILE_WRITE, {allowed.Path()});
    if (!file.Valid()) continue;
    ++opened;
    // One byte is enough to tell: written through the link, it would turn the victim's "v" into
    // "w".
    file.Write("w", 1);
  }
  stop = true;
  // The thread uses `swapped`, `outside` and `stop` by reference, so it has to end before they are
  // destroyed; a std::thread still joinable at its destruction would also terminate the program.
  swapper.join();
  EXPECT_EQ(outside.ReadFile("victim.bin"), "v");
  // Without this the test would also pass if OpenConfined refused everything.
  EXPECT_GT(opened, 0) << "the plain file was opened at times";
}

TEST(RemotePathsTest, AFolderMatchesWholeComponentsOnly) {
  const std::vector<boost::filesystem::path> allowed{"/srv/data"};
  EXPECT_TRUE(RemotePaths::Confine("/srv/data/x/y.bin", allowed).has_value());
  // "/srv/database" begins with the characters of "/srv/data" but is another folder, so a plain
  // prefix comparison would wrongly accept it. The next path resolves to "/srv/etc/passwd",
  // outside the folder although it is written as starting in it.
  EXPECT_FALSE(RemotePaths::Confine("/srv/database/y.bin", allowed).has_value());
  EXPECT_FALSE(RemotePaths::Confine("/srv/data/../etc/passwd", allowed).has_value());
  EXPECT_FALSE(RemotePaths::Confine("relative/y.bin", allowed).has_value());
}

TEST(RunVqFindCommandTest, TheDiameterIsStoredBeforeTheChannelIsChecked) {
  // The command changes a setting that is shared by the whole process, so the test works on fresh
  // settings.
  testing_support::FreshSettings settings;
  Core core;
  ConfigManager::SetFloatVariable("vqFindCellSize", 30.0f);
  // Diameter 0 is below the range and is refused before anything is stored, so the 30 set above
  // remains.
  EXPECT_THAT(RunCommand(core, RemoteCommandType::RunVqFind, "0 1"),
              ElementsAre("Channel diameter must be between 1 and 200."));
  EXPECT_EQ(ConfigManager::GetFloatVariable("vqFindCellSize"), 30.0f);
  // Diameter 12 is in range and is stored first; only then is channel 5 refused. The setting
  // therefore reads 12 although the command failed.
  EXPECT_THAT(RunCommand(core, RemoteCommandType::RunVqFind, "12 5"),
              ElementsAre("Channel number must be between 1 and 4."));
  EXPECT_EQ(ConfigManager::GetFloatVariable("vqFindCellSize"), 12.0f);
  // Both numbers pass here, which places the check for an open project after the two range checks.
  EXPECT_THAT(RunCommand(core, RemoteCommandType::RunVqFind, "12 1"), ElementsAre("Project must be open to run vqFind."));
  const char* invalid = "Invalid argument for running vqFind; arguments must be positive integers.";
  // In turn: a number too large for 32 bits, a missing field, a sign, no text, and two spaces,
  // which split into the three fields "1", "" and "2". All of them fail as a matter of form,
  // before the ranges are looked at.
  for (const char* text : {"99999999999 1", "12", "12 -1", "", "1  2"})
    EXPECT_THAT(RunCommand(core, RemoteCommandType::RunVqFind, text), ElementsAre(invalid)) << text;
}

TEST(DisplayMessageCommandTest, CarriageReturnLineFeedPairsBecomeOneLineFeed) {
  // A lone "\r" or "\n" stays as it is. In the third text only the second "\r" has a "\n" right
  // after it, so "\r\r\n\n" becomes "\r\n\n". The result holds a new pair, which is left alone:
  // the text is gone through once and not until no pair remains.
  EXPECT_EQ(DisplayMessageCommand::JoinLineBreaks("a\r\nb"), "a\nb");
  EXPECT_EQ(DisplayMessageCommand::JoinLineBreaks("a\nb\rc\r"), "a\nb\rc\r");
  EXPECT_EQ(DisplayMessageCommand::JoinLineBreaks("\r\r\n\n"), "\r\n\n");
  Core core;
  EXPECT_THAT(RunCommand(core, RemoteCommandType::DisplayMessage, "hello"),
              ElementsAre("Displaying messages is not available."));
}

TEST(DisplayMessageCommandTest, ATextBeyondTheSettingIsRefused) {
  Core core;
  const std::string refused = "Invalid argument for displaying a message.";
  const std::string unavailable = "Displaying messages is not available.";
  // The "not available" reply shows that the text got past the length check. The 4096 characters
  // fit although RunCommand appends a NUL, so the NUL is not counted.
  EXPECT_THAT(RunCommand(core, RemoteCommandType::DisplayMessage, std::string(4096, 'm')), ElementsAre(unavailable));
  EXPECT_THAT(RunCommand(core, RemoteCommandType::DisplayMessage, std::string(4097, 'm')), ElementsAre(refused));
  // Raising the setting lets through 9000 characters, more than the default limit allows, while
  // 900000 characters are still beyond it.
  ConfigManager::SetIntVariable("remoteMaxMessageBytes", 10000);
  EXPECT_THAT(RunCommand(core, RemoteCommandType::DisplayMessage, std::string(9000, 'm')), ElementsAre(unavailable));
  EXPECT_THAT(RunCommand(core, RemoteCommandType::DisplayMessage, std::string(900000, 'm')), ElementsAre(refused));
  // This test does not use FreshSettings, so it puts the value back itself; otherwise later tests
  // in the process would run with the higher limit.
  ConfigManager::SetIntVariable("remoteMaxMessageBytes", 4096);
}

namespace {

// Every file under `root` with its bytes, to show a tree unchanged.
std::map<std::string, std::string> Snapshot(const boost::filesystem::path& root) {
  // The map is ordered by path, so two snapshots compare equal whatever order the directory
  // iterator returns the entries in.
  std::map<std::string, std::string> files;
  for (auto it = boost::filesystem::recursive_directory_iterator(root); it != boost::filesystem::recursive_directory_iterator(); ++it) {
    // Whatever is not a regular file, a dangling link included, gets the same marker. It still
    // counts as an entry, so a folder that is added or removed changes the snapshot.
    if (!boost::filesystem::is_regular_file(it->path())) {
      files[it->path().string()] = "<folder>";
      continue;
    }
    std::ifstream in(it->path().string(), std::ios::binary);
    files[it->path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

}  // namespace

TEST(CreateProjectCommandTest, RefusesTargetsOutsideTheAllowedFoldersBadNamesAndFoldersThatAreNoProject) {
  testing_support::RedirectedUserFolders folders;
  Core core;
  const boost::filesystem::path documents(Documents());
  boost::filesystem::create_directories(documents / "out" / "keep");
  // "keep" holds a file that belongs to no project. Replacing the folder as if it were an earlier
  // project would lose this file, and the snapshot would show it.
  std::ofstream(documents / "out" / "keep" / "notes.txt") << "precious";
  std::ofstream(documents / "source.tif") << "not read";
  const auto before = Snapshot(documents);
  const std::string source = (documents / "source.tif").string();
  const std::string out = (documents / "out").string();
  struct Case {
    std::string argument;
    std::string reply;
  };
  // A full argument has five fields: source, output folder, name, the 8-bit conversion and the
  // voxel size. The last two may be empty, but their tabs must be there, which is why the final
  // case with three fields is refused as a whole. The case before it names a source outside the
  // allowed folders and gets the same answer as a missing file.
  const Case cases[] = {
      {source + "\t/\tp\t\t", "The project cannot be created at \"/\" with the name \"p\"."},
      {source + "\t../..\tp\t\t", "The project cannot be created at \"../..\" with the name \"p\"."},
      {source + "\t" + out + "\ta/b\t\t", "The project cannot be created at \"" + out + "\" with the name \"a/b\"."},
      {source + "\t" + out + "\t..\t\t", "The project cannot be created at \"" + out + "\" with the name \"..\"."},
      {source + "\t" + out + "\tkeep\t\t", "\"" + out + "/keep\" exists and is not a project; nothing was created."},
      {"/etc/passwd\t" + out + "\tp\t\t", "The file at \"/etc/passwd\" could not be found."},
      {source + "\t" + out + "\tp", "Invalid argument for creating a project."},
  };
  for (const Case& c : cases)
    EXPECT_THAT(RunCommand(core, RemoteCommandType::CreateProject, c.argument), ElementsAre(c.reply)) << c.argument;
  // One comparison after all the cases is enough, because none of them may leave anything behind.
  EXPECT_EQ(Snapshot(documents), before);
}

// A voxel size field is applied only when it is one; the reply says which.
TEST(CreateProjectCommandTest, AVoxelSizeFieldIsAppliedOnlyWhenItIsASize) {
  testing_support::RedirectedUserFolders folders;
  Core core;
  const boost::filesystem::path documents(Documents());
  boost::filesystem::create_directories(documents / "made");
  voxel_fixtures::WriteTIFF((documents / "a.tif").string(), voxel_fixtures::TiffFixture());
  // Each refused size has one bad dimension among good ones, so all three must be checked. The
  // project is made even then and keeps a size of 1 in each dimension.
  const struct {
    const char* field;
    const char* reply;
    glm::vec3 stored;
  } cases[] = {
      {"0.5,0.5,2", "Voxel size set to (0.5, 0.5, 2).", glm::vec3(0.5f, 0.5f, 2.0f)},
      {"0,1,1", "Voxel size was not applied; each dimension must be a finite number above 0.", glm::vec3(1.0f)},
      {"1,-2,1", "Voxel size was not applied; each dimension must be a finite number above 0.", glm::vec3(1.0f)},
      {"nan,1,1", "Voxel size was not applied; each dimension must be a finite number above 0.", glm::vec3(1.0f)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    const std::string argument =
        (documents / "a.tif").string() + "\t" + (documents / "made").string() + "\tp\t\t" + c.field;
    // The command sends other replies as well, so the test looks for this one among them.
    EXPECT_THAT(RunCommand(core, RemoteCommandType::CreateProject, argument), testing::Contains(c.reply));
    // The cases share the name "p", so each one replaces the project of the case before. A stored
    // size of 1 after the first case thus also shows that 0.5, 0.5, 2 was not carried over. These
    // values are exact in binary, so comparing with == is sound.
    EXPECT_EQ(ProjectIO::OpenProject(documents / "made" / "p" / "p.vqg").GetVoxelSize(), c.stored);
  }
}

TEST(CreateProjectCommandTest, ReplacingTheOpenProjectClosesItAndResetsTheMenusFirst) {
  testing_support::RedirectedUserFolders folders;
  Core core(glm::ivec2(96, 96), true, false);
  MenuStateMachine* menus = core.GetMenuStateMachine();
  DemoModeMenuState::ResetStack(menus);
  menus->PushState<ColorSwitchMenuState>();
  const boost::filesystem::path documents(Documents());
  boost::filesystem::create_directories(documents / "tiffs");
  boost::filesystem::create_directories(documents / "made");
  voxel_fixtures::WriteTIFF((documents / "tiffs" / "a.tif").string(), voxel_fixtures::TiffFixture());
  const std::string argument =
      (documents / "tiffs" / "a.tif").string() + "\t" + (documents / "made").string() + "\tp\t\t";
  const std::string added = "Added project \"p\" to library.";
  // The first run only puts a project on disk, for the steps below to open and the second run to
  // replace. The ASSERT stops the test here if there is nothing to open.
  ASSERT_THAT(RunCommand(core, RemoteCommandType::CreateProject, argument), testing::Contains(added));
  // Unlike the projects from NewProject, this one is opened from its file, the very one that the
  // second run replaces.
  auto* project = new VoxelProject(&core);
  project->Init();
  project->OpenProjectFile((documents / "made" / "p" / "p.vqg").string().c_str(), false, false);
  core.SetProject(project);

  EXPECT_THAT(RunCommand(core, RemoteCommandType::CreateProject, argument), testing::Contains(added));
  // The open project read from the folder being replaced, so it must be closed rather than left
  // with files that are gone.
  EXPECT_EQ(core.GetProject(), nullptr);
  EXPECT_TRUE(menus->IsBaseState());
  EXPECT_TRUE(menus->IsGivenState(IState::kIdleState));
  // The new project took the old one's place; the folder it was built in is gone.
  std::vector<std::string> left;
  for (const auto& entry : boost::filesystem::directory_iterator(documents / "made"))
    left.push_back(entry.path().filename().string());
  EXPECT_THAT(left, ElementsAre("p"));
  // Finding the folder is not enough: the project file in it must also be readable after the
  // replacement.
  EXPECT_NO_THROW(ProjectIO::OpenProject(documents / "made" / "p" / "p.vqg"));
}

namespace {

// A folder of two numbered TIFF slices, `s1.tif` and `s2.tif`, below `folder`.
std::string WriteCreateProjectSlices(const boost::filesystem::path& folder) {
  // Returns the path of the first slice, which is how a series is named to the command; the reader
  // finds s2.tif by itself.
  boost::filesystem::create_directories(folder);
  for (const char* name : {"s1.tif", "s2.tif"})
    voxel_fixtures::WriteTIFF((folder / name).string(), voxel_fixtures::TiffFixture());
  return (folder / "s1.tif").string();
}

// Builds the five-field argument with the last two fields empty: no 8-bit conversion and no voxel
// size.
std::string CreateProjectArgument(const std::string& source, const boost::filesystem::path& folder,
                                  const std::string& name) {
  return source + "\t" + folder.string() + "\t" + name + "\t\t";
}

// A 16-bit stack of 4 planes of 8 x 8, of `channels` channels, written by
// tifffile as ImageJ does, with the display ranges `range` ("min" and "max"
// or "Ranges" of its metadata, none when empty).
void WriteImageJStack(const boost::filesystem::path& path, const std::string& range, int channels = 1) {
  // The samples count up in steps of 100 over planes, then channels, then rows. One channel spans
  // 0 to 255 * 100 = 25500. With two channels, each plane holds 64 samples of the first and then
  // 64 of the second, so the first spans 0 to 44700 and the second 6400 to 51100. The expected
  // windows of the stacks without a usable range rest on these numbers.
  const std::string count = std::to_string(channels);
  const std::string script = "import numpy, tifffile; tifffile.imwrite('" + path.string() +
                             "', (numpy.arange(" + std::to_string(256 * channels) + ").reshape(4, " + count +
                             ", 8, 8) * 100).astype(numpy.uint16), imagej=True, metadata={'axes': 'ZCYX'" + range +
                             "})";
  // The script sits in double quotes on a shell command line and the path in single quotes within
  // it, so neither the path nor `range` may hold characters that end those quotes or that the
  // shell expands. A failed ASSERT returns from this function only; the caller goes on.
  ASSERT_EQ(std::system(("/usr/bin/python3 -c \"" + script + "\"").c_str()), 0) << script;
}

}  // namespace

// The display range an ImageJ stack was saved with is the new project's
// window, each channel's own from its channel ranges, through an 8-bit
// conversion too (the fractions of the full range stay); ranges that are
// not rising pairs are left out for the description's; a stack without
// one opens on the range each channel's samples span. A TIFF suggests no
// contrast or optical model.
TEST(CreateProjectCommandTest, AnImageJStacksDisplayRangesBecomeTheProjectsWindow) {
  testing_support::RedirectedUserFolders folders;
  Core core;
  const boost::filesystem::path documents(Documents());
  boost::filesystem::create_directories(documents / "made");
  // Windows are fractions of the 16-bit range: 655.35 / 65535 is 0.01 and 52428 / 65535 is 0.8.
  // The range from -50 to 70000 is cut to 0 and 1. In "lying" the first pair falls, so both pairs
  // are dropped and the one range from min and max serves the two channels. "nan" has no min and
  // max to fall back on and takes the span of the samples.
  const struct {
    const char* name;
    std::string range;
    const char* eightBit;
    std::vector<glm::vec2> window;
    int channels = 1;
  } cases[] = {
      {"ranged", ", 'min': 1000, 'max': 30000", "", {{1000.0f / 65535.0f, 30000.0f / 65535.0f}}},
      {"eight", ", 'min': 1000, 'max': 30000", "8", {{1000.0f / 65535.0f, 30000.0f / 65535.0f}}},
      {"beyond", ", 'min': -50, 'max': 70000", "", {{0.0f, 1.0f}}},
      {"plain", "", "", {{0.0f, 25500.0f / 65535.0f}}},
      {"channels", ", 'Ranges': (655.35, 6553.5, 13107.0, 52428.0)", "", {{0.01f, 0.1f}, {0.2f, 0.8f}}, 2},
      {"channels8", ", 'Ranges': (655.35, 6553.5, 13107.0, 52428.0)", "8", {{0.01f, 0.1f}, {0.2f, 0.8f}}, 2},
      {"lying", ", 'Ranges': (6553.5, 655.35, 13107.0, 52428.0), 'min': 1000, 'max': 30000", "",
       {{1000.0f / 65535.0f, 30000.0f / 65535.0f}}, 2},
      {"nan", ", 'Ranges': (float('nan'), 6553.5, 13107.0, 52428.0)", "",
       {{0.0f, 44700.0f / 65535.0f}, {6400.0f / 65535.0f, 51100.0f / 65535.0f}}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const boost::filesystem::path source = documents / (std::string(c.name) + ".tif");
    WriteImageJStack(source, c.range, c.channels);
    const std::string argument =
        source.string() + "\t" + (documents / "made").string() + "\t" + c.name + "\t" + c.eightBit + "\t";
    // The rest of the loop opens the new project, so a case that did not create one ends the test
    // here.
    ASSERT_THAT(RunCommand(core, RemoteCommandType::CreateProject, argument),
                testing::Contains("Added project \"" + std::string(c.name) + "\" to library."));
    // The project file carries the project's name and lies in a folder of that name.
    const ProjectIO::Project made = ProjectIO::OpenProject(documents / "made" / c.name / (std::string(c.name) + ".vqg"));
    const std::string stored = made.GetWindowDefaults();
    EXPECT_EQ(made.GetContrastDefaults(), "");
    EXPECT_EQ(made.GetOpticalModel(), ProjectIO::OpticalModel::kDefault);
    std::vector<glm::vec2> window;
    EXPECT_EQ(DisplayWindow::ParseFractions(stored, window), !c.window.empty()) << stored;
    // The loop below indexes both vectors by this size, so a mismatch has to stop the test first.
    ASSERT_EQ(window.size(), c.window.size());
    for (size_t i = 0; i < window.size(); ++i) {
      // One step of a 16-bit sample is 1 / 65535, about 1.5e-5. The tolerance is smaller, so a
      // bound that is off by a single sample value fails.
      EXPECT_NEAR(window[i].x, c.window[i].x, 1e-5f);
      EXPECT_NEAR(window[i].y, c.window[i].y, 1e-5f);
    }
  }
}

// Sources the reader refuses, on opening (a slice of another size) or while
// converting (a file cut short), are named as the peer named them, with
// the reader's cause, and no project is made.
TEST(CreateProjectCommandTest, SourcesThatCannotBeReadAreNamedWithTheirCause) {
  testing_support::RedirectedUserFolders folders;
  Core core;
  const boost::filesystem::path documents(Documents());
  for (const char* folder : {"odd", "cut", "made"}) boost::filesystem::create_directories(documents / folder);
  voxel_fixtures::TiffFixture slice;
  voxel_fixtures::WriteTIFF((documents / "odd" / "s_000.tif").string(), slice);
  // The second slice has another width than the first, so the two cannot form one volume.
  slice.width = 7;
  voxel_fixtures::WriteTIFF((documents / "odd" / "s_001.tif").string(), slice);
  voxel_fixtures::TiffFixture stack;
  // The stack is large enough that half of its bytes cuts into its image data, and the file
  // remains a regular one that can be opened.
  stack.width = stack.height = 64;
  stack.pages = 8;
  const boost::filesystem::path cut = documents / "cut" / "stack.tif";
  voxel_fixtures::WriteTIFF(cut.string(), stack);
  boost::filesystem::resize_file(cut, boost::filesystem::file_size(cut) / 2);
  // `named` is the file the reply must blame. For the series this is the second slice, not the
  // source given in the argument; for the stack both are the same file.
  const struct {
    boost::filesystem::path source;
    boost::filesystem::path named;
  } cases[] = {{documents / "odd" / "s_000.tif", documents / "odd" / "s_001.tif"}, {cut, cut}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source.string());
    const std::vector<std::string> replies = RunCommand(
        core, RemoteCommandType::CreateProject, c.source.string() + "\t" + (documents / "made").string() + "\tp\t\t");
    // Calling back() on an empty vector is undefined, so this must stop the test first.
    ASSERT_FALSE(replies.empty());
    EXPECT_THAT(replies.back(), testing::HasSubstr(c.named.string() + ": "));
    // A path below /proc/self/fd/ names an open descriptor of this process and would mean nothing
    // to the peer, so no reply may contain one.
    EXPECT_THAT(replies, testing::Each(testing::Not(testing::HasSubstr("/proc/self/fd/"))));
    EXPECT_FALSE(boost::filesystem::exists(documents / "made" / "p"));
  }
}

// Links inside the allowed folders that lead out of them, dangling or not,
// at the source, at a slice of its series, at the output folder or at the
// target: the command refuses, and nothing outside is read into a project
// or written.
TEST(CreateProjectCommandTest, LinksOutOfTheAllowedFoldersAreNeverFollowed) {
  testing_support::RedirectedUserFolders folders;
  Core core;
  const boost::filesystem::path documents(Documents());
  testing_support::TempFolder outside;
  voxel_fixtures::WriteTIFF((outside / "secret.tif").string(), voxel_fixtures::TiffFixture());
  boost::filesystem::create_directories(outside / "q");
  outside.WriteFile("q/q.vqg", "precious");
  // Taken once everything outside is in place, so any later difference comes from a command.
  const auto before = Snapshot(outside.Path());

  const std::string source = WriteCreateProjectSlices(documents / "tiffs");
  boost::filesystem::create_directories(documents / "linked");
  voxel_fixtures::WriteTIFF((documents / "linked" / "s1.tif").string(), voxel_fixtures::TiffFixture());
  // The named source s1.tif is a plain file inside the allowed folder; only its neighbour leads
  // out. Checking just the source would let the linked slice into the project.
  boost::filesystem::create_symlink(outside / "secret.tif", documents / "linked" / "s2.tif");
  boost::filesystem::create_symlink(outside / "none.tif", documents / "gone.tif");
  // The link's target does not exist, so creating the output folder through it would make "new"
  // outside, which the snapshot would show.
  boost::filesystem::create_symlink(outside / "new", documents / "nowhere");
  const boost::filesystem::path made = documents / "made";
  boost::filesystem::create_directories(made);
  // "p" dangles, while "q" leads to a folder with a q.vqg in it, which looks like an earlier
  // project that may be replaced. Both must get the same refusal, as the target itself is a link.
  boost::filesystem::create_symlink(outside / "p", made / "p");
  boost::filesystem::create_symlink(outside / "q", made / "q");
  struct Case {
    std::string argument;
    std::string reply;
  };
  const std::string linkedSlice = (documents / "linked" / "s2.tif").string();
  const Case cases[] = {
      {CreateProjectArgument((documents / "gone.tif").string(), made, "n"),
       "The file at \"" + (documents / "gone.tif").string() + "\" could not be found."},
      {CreateProjectArgument((documents / "linked" / "s1.tif").string(), made, "n"),
       "The source file \"" + linkedSlice + "\" could not be read."},
      {CreateProjectArgument(source, documents / "nowhere", "n"),
       "The project cannot be created at \"" + (documents / "nowhere").string() + "\" with the name \"n\"."},
      {CreateProjectArgument(source, made, "p"), "\"" + (made / "p").string() + "\" exists and is not a project; nothing was created."},
      {CreateProjectArgument(source, made, "q"), "\"" + (made / "q").string() + "\" exists and is not a project; nothing was created."},
  };
  for (const Case& c : cases)
    EXPECT_THAT(RunCommand(core, RemoteCommandType::CreateProject, c.argument), ElementsAre(c.reply)) << c.argument;
  EXPECT_EQ(Snapshot(outside.Path()), before);
  // The first two cases had a good output folder and failed on their source, so the project must
  // not have been started there.
  EXPECT_FALSE(boost::filesystem::exists(made / "n"));
}

// The output folder and the target are swapped for links out and back
// while commands run: whatever the timing, nothing appears or changes
// outside, and the commands that got through made their projects inside.
TEST(CreateProjectCommandTest, FoldersSwappedForLinksWhileTheCommandRunsNeverLeadOut) {
  testing_support::RedirectedUserFolders folders;
  Core core;
  const boost::filesystem::path documents(Documents());
  testing_support::TempFolder outside;
  boost::filesystem::create_directories(outside / "p");
  outside.WriteFile("p/p.vqg", "precious");
  const auto before = Snapshot(outside.Path());
  const std::string source = WriteCreateProjectSlices(documents / "tiffs");
  const boost::filesystem::path made = documents / "made";
  const boost::filesystem::path aside = documents / "made.real";
  boost::filesystem::create_directories(made);

  // Shared with the swapper, which derives from it the name the running command is about to use;
  // it is atomic because both threads access it.
  std::atomic<int> attempt{0};
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    boost::system::error_code ignored;
    for (int step = 0; !stop; ++step) {
      const boost::filesystem::path target = made / ("p" + std::to_string(attempt.load()));
      // Four steps make one round: the real output folder is moved aside and a link out takes its
      // place, the folder is put back, a link out is planted at the target's name, and that link
      // is removed. The command may meet any of these states, or a moment between two of them.
      switch (step % 4) {
        case 0:
          boost::filesystem::rename(made, aside, ignored);
          boost::filesystem::create_symlink(outside.Path(), made, ignored);
          break;
        case 1:
          // Only a link is removed. If the real folder stands here, because the swap before did
          // not succeed, it must stay.
          if (boost::filesystem::is_symlink(made)) boost::filesystem::remove(made, ignored);
          boost::filesystem::rename(aside, made, ignored);
          break;
        case 2: boost::filesystem::create_symlink(outside / "p", target, ignored); break;
        default:
          // The same care at the target: a project the command has just made under this name is
          // left alone.
          if (boost::filesystem::is_symlink(target)) boost::filesystem::remove(target, ignored);
      }
      std::this_thread::yield();
    }
  });
  int created = 0;
  for (; attempt < 200; ++attempt) {
    const std::string name = "p" + std::to_string(attempt.load());
    const auto replies = RunCommand(core, RemoteCommandType::CreateProject, CreateProjectArgument(source, made, name));
    // testing::Value turns the matcher into a plain bool. A refused command is a proper outcome
    // while folders are being swapped, so successes are counted and refusals are not reported as
    // failures.
    if (testing::Value(replies, testing::Contains("Added project \"" + name + "\" to library."))) ++created;
  }
  stop = true;
  // The snapshot is taken after the thread has ended, so nothing is moving while it is compared.
  swapper.join();
  EXPECT_EQ(Snapshot(outside.Path()), before);
  // Guards against a run in which every command was refused, which would leave the outside
  // untouched without showing anything.
  EXPECT_GT(created, 0) << "some commands got through the swaps";
}

TEST(ShootConfettiCommandTest, CountsAreHeldToOneToFifty) {
  struct Case {
    const char* field;
    std::optional<int> bursts;
  };
  // Numbers that parse are held to the range: 0 becomes 1 and 75 becomes 50. Text that is no
  // decimal int32_t gives no value and is not clamped, so 99999999999 does not become 50.
  const Case cases[] = {{"0", 1}, {"1", 1}, {"7", 7}, {"50", 50}, {"75", 50}, {"-3", {}}, {"3a", {}}, {"", {}},
                        {"99999999999", {}}};
  for (const Case& c : cases) EXPECT_EQ(ShootConfettiCommand::BurstCount(c.field), c.bursts) << c.field;
  Core core;
  EXPECT_THAT(RunCommand(core, RemoteCommandType::ShootConfetti, "-3"),
              ElementsAre("Invalid argument for shooting confetti."));
}

TEST(SetTVSlideCommandTest, SlidesAreCentredOnAThreeByTwoCanvasUnderAPlainName) {
  // 1200 x 600 is wider than 3:2, so the width stays and the canvas grows to 1200 * 2 / 3 = 800
  // high, with (800 - 600) / 2 = 100 above the slide.
  const LetterboxPlacement wide = LetterboxThreeByTwo(1200, 600);
  EXPECT_EQ(std::vector<int>({wide.canvas.x, wide.canvas.y, wide.offset.x, wide.offset.y}),
            std::vector<int>({1200, 800, 0, 100}));
  // A square is narrower than 3:2, so the height stays: 600 * 3 / 2 = 900 wide, with (900 - 600) /
  // 2 = 150 at the left.
  const LetterboxPlacement square = LetterboxThreeByTwo(600, 600);
  EXPECT_EQ(std::vector<int>({square.canvas.x, square.canvas.y, square.offset.x, square.offset.y}),
            std::vector<int>({900, 600, 150, 0}));
  EXPECT_EQ(SetTVSlideCommand::SafeSlideName("a.png"), "a.png");
  // What remains is the part after the last slash or backslash, so a slide's name cannot carry a
  // path. The name ".." is itself a path and gives an empty one.
  EXPECT_EQ(SetTVSlideCommand::SafeSlideName("../../etc/a.png"), "a.png");
  EXPECT_EQ(SetTVSlideCommand::SafeSlideName("..\\a.png"), "a.png");
  EXPECT_EQ(SetTVSlideCommand::SafeSlideName(".."), "");
  Core core;
  // The last two texts do have a slash, but what follows it gives no usable slide name, so they
  // are refused like the texts without one.
  for (const char* text : {" ", "no-slash", "admin/..", "admin/"})
    EXPECT_THAT(RunCommand(core, RemoteCommandType::SetTVSlide, text),
                ElementsAre("Invalid argument for setting TV slide."))
        << text;
}

TEST(SetTVSlideCommandTest, NoSlideIsAskedForFromAServiceOutsideHttps) {
  testing_support::FreshSettings settings;
  Core core;
  // The argument itself is well formed, so the reply comes from the service's address and not from
  // the parsing tested above.
  for (const char* base : {"http://127.0.0.1:9", ""}) {
    ConfigManager::SetStringVariable("cloudBaseUrl", base);
    EXPECT_THAT(RunCommand(core, RemoteCommandType::SetTVSlide, "admin/a.png"), ElementsAre("Could not open file."))
        << base;
  }
}

namespace {

// Stands in for a callback into the host and counts how often the host was called.
struct CountingCallback : CSharpCallback {
  void PerformVoidCallback() override { ++calls; }
  int calls = 0;
};

// Keeps the actions of the GUI events it receives in order, so a test can ask whether a certain
// one was sent.
struct ActionRecorder : NQ::EventListener<NQ::BasicEvents::GUIAction> {
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override { actions.push_back(event.action); }
  std::vector<std::string> actions;
};

// The commands that reach the account, the room directory and the host,
// against the loopback HTTPS fixture that plays the directory and the
// account service (tests/online/https_fixture_server.py).
class RemoteServiceCommandsTest : public testing_support::FixtureServerTest {
 protected:
  void SetUp() override {
    // The base class runs first because the addresses set below are taken from its server.
    FixtureServerTest::SetUp();
    ConfigManager::SetStringVariable("roomDirectoryBase", Server().Base());
    ConfigManager::SetStringVariable("backendBaseUrl", Server().Base());
  }

  // Members are constructed before SetUp runs, so the folders are redirected and the settings
  // fresh before the addresses are written. Both are undone after each test.
  testing_support::RedirectedUserFolders m_folders;
  testing_support::FreshSettings m_settings;
};

TEST_F(RemoteServiceCommandsTest, ConnectJoinsACodedRoomWithItsCodeAndLeavesIt) {
  Core core(glm::ivec2(96, 96), true, false);
  MultiplayerClient* client = core.GetMultiplayerClient();
  ASSERT_NE(client, nullptr);
  // An unknown code and a room of another version are told apart in the replies, and neither may
  // leave the client connecting.
  EXPECT_THAT(RunCommand(core, RemoteCommandType::ConnectMultiplayer, "zzz999"),
              ElementsAre("Could not find a server with access code: zzz999"));
  EXPECT_THAT(RunCommand(core, RemoteCommandType::ConnectMultiplayer, "abc123"),
              ElementsAre("This version of Velquor is not compatible with the selected server."));
  EXPECT_EQ(client->GetState(), MultiplayerClient::Offline);

  // Gives the fixture's own room the processor hash of this build. That hash decides whether a
  // room is compatible, so without this request the join below would be refused like the one
  // above.
  testing_support::RunRequest(testing_support::MakeRequest(
      WebUtils::UrlRequest::kPost,
      JoinUrl(Server().Base(), "serverApp", "setOwnHash", StateProcessorRegister::GetProcessorHash())));
  // Only the first field is used as the code; what follows the tab has no effect.
  EXPECT_THAT(RunCommand(core, RemoteCommandType::ConnectMultiplayer, "own000\tignored"),
              ElementsAre("Connecting to the selected server."));
  EXPECT_EQ(client->GetState(), MultiplayerClient::Connected);
  EXPECT_EQ(MultiplayerClientTestAccess::Server(*client).name, "i-own");
  EXPECT_EQ(MultiplayerClientTestAccess::AccessCode(*client), "own000") << "the room checks the code it was opened with";

  // A single space names no room and is the request to leave. The stored access code must go too,
  // as checked below.
  EXPECT_THAT(RunCommand(core, RemoteCommandType::ConnectMultiplayer, " "),
              ElementsAre("Disconnecting from multiplayer server."));
  EXPECT_EQ(client->GetState(), MultiplayerClient::Offline);
  EXPECT_EQ(MultiplayerClientTestAccess::AccessCode(*client), "");
}

TEST_F(RemoteServiceCommandsTest, AuthenticateSignsInWithTheTokenAndSetsTheAdministrator) {
  Core core(glm::ivec2(96, 96), true, false);
  UserAuthenticator* authenticator = core.GetUserAuthenticator();
  ASSERT_NE(authenticator, nullptr);
  // The first field is the token and the third the administrator's ID. A refused token must leave
  // the user signed out.
  EXPECT_THAT(RunCommand(core, RemoteCommandType::Authenticate, "not-accepted part admin-7"),
              ElementsAre("Authentication has failed."));
  EXPECT_FALSE(authenticator->IsLoggedIn());
  EXPECT_THAT(RunCommand(core, RemoteCommandType::Authenticate, "tok-SECRET-123 part admin-9"),
              ElementsAre("Authentication has succeeded."));
  EXPECT_TRUE(authenticator->IsLoggedIn());
  EXPECT_EQ(authenticator->GetAdminID(), "admin-9");
  authenticator->LogOut();
}

TEST_F(RemoteServiceCommandsTest, ShutDownRepliesBeforeItAsksTheHostToClose) {
  Core core(glm::ivec2(96, 96), true, false);
  // A host that gave no way to close it (the command-line host gives none)
  // hears so instead of a shut-down that never comes.
  EXPECT_THAT(RunCommand(core, RemoteCommandType::ShutDown, ""),
              ElementsAre("Velquor cannot be shut down from here: its host gave no way to close it."));
  CountingCallback close;
  core.SetCloseVelquorFromLayoutManagerCallback(&close);
  EXPECT_THAT(RunCommand(core, RemoteCommandType::ShutDown, ""), ElementsAre("Velquor is shutting down."));
  EXPECT_EQ(close.calls, 1);
  // `close` was declared after `core` and is destroyed before it, so the pointer has to be
  // withdrawn while the object still exists.
  core.SetCloseVelquorFromLayoutManagerCallback(nullptr);
}

// A stop with nothing playing says so: the peer had no reply at all.
TEST_F(RemoteServiceCommandsTest, PlayPresentationsStopAloneSaysWhenNothingPlays) {
  Core core(glm::ivec2(96, 96), true, false);
  ASSERT_NE(core.GetPresentationManager(), nullptr);
  // A single space asks for a stop, while other text is looked up as a presentation's name.
  EXPECT_THAT(RunCommand(core, RemoteCommandType::PlayPresentation, " "), ElementsAre("No presentation is playing."));
  EXPECT_THAT(RunCommand(core, RemoteCommandType::PlayPresentation, "nope"),
              ElementsAre("No presentation named nope was found."));
}

TEST_F(RemoteServiceCommandsTest, RefreshListsAsksTheHostForBothListsAndTheMainMenuForItsRows) {
  Core core(glm::ivec2(96, 96), true, false);
  CountingCallback projects;
  CountingCallback presentations;
  core.GetCardManager()->SetRefreshProjectTreeViewCallback(&projects);
  core.GetCardManager()->SetRefreshPresentationTreeViewCallback(&presentations);
  MenuStateMachine* menus = core.GetMenuStateMachine();
  ActionRecorder recorder;
  menus->GetEventManager()->Subscribe<NQ::BasicEvents::GUIAction>(&recorder, MenuStateMachine::kMenuEventMask);
  DemoModeMenuState::ResetStack(menus);
  // With the main menu not on top, the first run must reach the host's two callbacks but send no
  // action for the menu's rows.
  ASSERT_FALSE(menus->IsGivenState(IState::kMainMenuState));
  EXPECT_THAT(RunCommand(core, RemoteCommandType::RefreshLists, ""),
              ElementsAre("Refreshed project and presentation list."));
  EXPECT_EQ(projects.calls, 1);
  EXPECT_EQ(presentations.calls, 1);
  EXPECT_THAT(recorder.actions, testing::Not(testing::Contains("mm_refresh_scroll_items")));

  menus->PushState<MainMenuState>();
  ASSERT_TRUE(menus->IsGivenState(IState::kMainMenuState));
  EXPECT_THAT(RunCommand(core, RemoteCommandType::RefreshLists, ""),
              ElementsAre("Refreshed project and presentation list."));
  // The host is asked again on each command; the main menu's action comes in addition to that and
  // does not replace it.
  EXPECT_EQ(projects.calls, 2);
  EXPECT_THAT(recorder.actions, testing::Contains("mm_refresh_scroll_items"));
  // The recorder and both callbacks are locals declared after `core` and are destroyed before it,
  // so each is taken out of the core first.
  menus->GetEventManager()->Unsubscribe<NQ::BasicEvents::GUIAction>(&recorder);
  core.GetCardManager()->SetRefreshProjectTreeViewCallback(nullptr);
  core.GetCardManager()->SetRefreshPresentationTreeViewCallback(nullptr);
}

}  // namespace
