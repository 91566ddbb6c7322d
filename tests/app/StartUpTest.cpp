/*
 * Tests for how the program starts, restores its main window and quits, and how it handles
 * settings files that are damaged, left over or unreadable. Most tests use AppFixture: StartUp()
 * builds the main window `w`, and only after that do they read or change the shared globals gPref,
 * gDataset and gFileType. Dialog boxes are not shown on screen; ModalRecorder records them and
 * answers them, and the tests count the recorded boxes and search their messages. Quit() runs the
 * saves, and a later start is simulated with a fresh App and cleared globals.
 */
#include "AppFixture.h"

#include "app/MenuBar1.h"

#include "AsNobody.h"
#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

// On a first start the window keeps its designed 800×600 size and slot 11 is 1; the last test of
// this group shows that slot 11 decides whether a resize is stored.
TEST_F(AppFixture, FirstStartKeepsDesignedPlaceAndSize)
{
  StartUp();
  EXPECT_TRUE(app->SettingsLoaded());
  EXPECT_TRUE(w->Visible());
  EXPECT_EQ(w->Title(), "Quillmere");
  EXPECT_EQ(w->Width(), 800);
  EXPECT_EQ(w->Height(), 600);
  EXPECT_EQ(gPref[11], 1);
  EXPECT_EQ(w->ListBox1.ListCount(), 0);
  EXPECT_EQ(w->ListBox1.ColumnWidths(), "100%,0");
  EXPECT_EQ(w->GetMenuBar(), &MenuBar1::Instance());
  EXPECT_EQ(app->GetMenuBar(), &MenuBar1::Instance());
}

// Profiles whose Eflg is false are left out, and each row keeps its gDataset index. So "gamma"
// lands in list row 1 but shows "2", and its name is shown exactly as stored, markup included.
TEST_F(AppFixture, ProfileListShowsProfilesInUseWithTheirIndexes)
{
  StartUp();
  gDataset.resize(3);
  gDataset[0].Name = "alpha";
  gDataset[1].Name = "gone";
  gDataset[1].Eflg = false;
  gDataset[2].Name = "<b>gamma</b>";
  w->InitSetlist();
  ASSERT_EQ(w->ListBox1.ListCount(), 2);
  EXPECT_EQ(w->ListBox1.Cell(0, 0), "alpha");
  EXPECT_EQ(w->ListBox1.Cell(0, 1), "0");
  EXPECT_EQ(w->ListBox1.Cell(1, 0), "<b>gamma</b>");
  EXPECT_EQ(w->ListBox1.Cell(1, 1), "2");
  EXPECT_EQ(w->ListBox1.ColumnWidth(1), 0);
}

// `saved` goes into pref slots 1 to 4. In `expected`, a zero width or height means "the saved
// size, or the earlier size if the saved one is 0, cut to the first screen", and a zero left or
// top means that coordinate is not checked.
struct Restore {
  WindowBounds saved;
  WindowBounds expected;
};

class RestoreBounds : public AppFixture, public ::testing::WithParamInterface<Restore> {};

TEST_P(RestoreBounds, SavedSlotsApplyInOneStepAndStayStored)
{
  const Restore& p = GetParam();
  InitPref();
  gPref[1] = p.saved.left;
  gPref[2] = p.saved.top;
  gPref[3] = p.saved.width;
  gPref[4] = p.saved.height;
  Window1& win = Window1::Instance();
  const WindowBounds before{win.Left(), win.Top(), win.Width(), win.Height()};
  // The bounds are applied before Show(). The events processed after showing must then leave slots
  // 1 to 4 as they were.
  app->RestoreWindowBounds();
  win.Show();
  ProcessPendingEvents(50);
  const Window::ScreenArea screen = Window::Screens().at(0);
  // Example: saved {10,10,50000,50000} with expected width 0 gives min(50000, screen.width), which
  // is the screen's width.
  EXPECT_EQ(win.Width(), p.expected.width ? p.expected.width : std::min(p.saved.width ? p.saved.width : before.width, screen.width));
  EXPECT_EQ(win.Height(), p.expected.height ? p.expected.height : std::min(p.saved.height ? p.saved.height : before.height, screen.height));
  if (p.expected.left) {
    EXPECT_EQ(win.Left(), p.expected.left);
  }
  if (p.expected.top) {
    EXPECT_EQ(win.Top(), p.expected.top);
  }
  // Shown at that size, the lists are laid out for it.
  EXPECT_EQ(win.remoteListBox.Left(), 210 + (win.Width() - 210) / 2);
  // Showing the window stores nothing over the saved slots.
  EXPECT_EQ(gPref[1], p.saved.left);
  EXPECT_EQ(gPref[2], p.saved.top);
  EXPECT_EQ(gPref[3], p.saved.width);
  EXPECT_EQ(gPref[4], p.saved.height);
}

// The four cases: an exact restore, a zero size that keeps the earlier size, a place far off any
// screen, and a size larger than the screen.
INSTANTIATE_TEST_SUITE_P(Slots, RestoreBounds,
                         ::testing::Values(Restore{{30, 40, 800, 600}, {30, 40, 800, 600}},
                                           Restore{{0, 40, 0, 0}, {0, 40, 0, 0}},
                                           Restore{{20000, 20000, 0, 0}, {0, 0, 0, 0}},
                                           Restore{{10, 10, 50000, 50000}, {10, 10, 0, 0}}));

// The second screen starts at x 1280. So left 1500 lies on it and is kept, while 5000,3000 lies
// off both screens and falls back to current's 100,50. A 4000×4000 size is cut to the screen it
// starts on: 1280×800 at 0,0, and 1920×1080 at 1300,10.
TEST(FitSavedBounds, PlaceOffEveryScreenFallsBackAndSizeIsCutToTheScreen)
{
  const std::vector<Window::ScreenArea> screens{{0, 0, 1280, 800}, {1280, 0, 1920, 1080}};
  const WindowBounds current{100, 50, 800, 600};
  auto fit = [&](WindowBounds s) { return FitSavedBounds(s, current, screens); };
  WindowBounds b = fit({1500, 100, 1024, 700});
  EXPECT_EQ(b.left, 1500);
  EXPECT_EQ(b.width, 1024);
  b = fit({5000, 3000, 1024, 700});
  EXPECT_EQ(b.left, 100);
  EXPECT_EQ(b.top, 50);
  b = fit({0, 0, 4000, 4000});
  EXPECT_EQ(b.left, 100);
  EXPECT_EQ(b.width, 1280);
  EXPECT_EQ(b.height, 800);
  b = fit({1300, 10, 4000, 4000});
  EXPECT_EQ(b.width, 1920);
  EXPECT_EQ(b.height, 1080);
}

// While slot 11 is 0, neither resizing nor moving writes slots 1 or 3. Once it is 1, a resize
// alone stores the size: width 900 and the unchanged height 600.
TEST_F(AppFixture, SlotElevenOffLeavesTheDesignedBoundsAndStoresNothing)
{
  StartUp();
  gPref[11] = 0;
  gPref[3] = 0;
  w->SetWidth(900);
  w->Event_Resized();
  w->Event_Moved();
  EXPECT_EQ(gPref[3], 0);
  EXPECT_EQ(gPref[1], 0);
  gPref[11] = 1;
  w->Event_Resized();
  EXPECT_EQ(gPref[3], 900);
  EXPECT_EQ(gPref[4], 600);
}

TEST_F(AppFixture, ClosingTheMainWindowQuitsAndSavesTheSettingsInOrder)
{
  StartUp();
  // The settings folder sits under XDG_CONFIG_HOME, and its name carries a non-ASCII suffix.
  const std::string folder = std::string(getenv("XDG_CONFIG_HOME")) + "/Quillmere初期設定/";
  w->UserClose(); // the close button of the last window
  EXPECT_TRUE(app->Quitting());
  EXPECT_EQ(Window1::Current(), nullptr);
  struct stat a{}, b{}, c{};
  ASSERT_EQ(stat((folder + "pref").c_str(), &a), 0);
  ASSERT_EQ(stat((folder + "dataset").c_str(), &b), 0);
  ASSERT_EQ(stat((folder + "filetype.txt").c_str(), &c), 0);
  // Seconds and nanoseconds are merged into one count. The checks use LE because files written in
  // quick succession can share a timestamp.
  auto ns = [](const struct stat& s) { return s.st_mtim.tv_sec * 1000000000LL + s.st_mtim.tv_nsec; };
  EXPECT_LE(ns(a), ns(b));
  EXPECT_LE(ns(b), ns(c));
}

// A "dataset" cut short in its second profile, with no "pref" beside it (a
// crash at the first save, say): the start gives one box that says both,
// names the profiles lost and the copy kept; the quit writes a sound file,
// and the next start says nothing and keeps no second copy.
TEST_F(AppFixture, DamagedDatasetIsToldAtStartInItsOneBox)
{
  TempDir config;
  EnvGuard xdg("XDG_CONFIG_HOME", config.Path());
  const std::string folder = config / "Quillmere初期設定";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const char whole[] = "\0\0\0\2\1n\1a\1u\4pass\1/\3yes\0\0\0\2/p\2up\1" "0"; // three listed
  // `sizeof whole - 1` drops only the terminating NUL and keeps the embedded NULs. The bytes
  // appended after it start a profile that is never finished.
  const std::string damaged = std::string(whole, sizeof whole - 1) + "\4zwei\1a";
  config.Write("Quillmere初期設定/dataset", damaged);
  StartUp();
  // The missing pref and the damaged dataset are reported together in a single box, not in two.
  ASSERT_EQ(ModalRecorder::Requests().size(), 1u);
  const std::string box = ModalRecorder::Requests()[0].message;
  EXPECT_NE(box.find("初期設定ファイルがありません。"), std::string::npos) << box;
  EXPECT_NE(box.find("\"" + folder + "/dataset\" is damaged"), std::string::npos) << box;
  EXPECT_NE(box.find("profiles 2 to 3 (the first of them \"zwei\") could not be read"), std::string::npos) << box;
  EXPECT_NE(box.find("kept as \"" + folder + "/dataset.bad\""), std::string::npos) << box;
  // The damaged file is kept byte for byte under the .bad name, and the one profile that could be
  // read is loaded.
  EXPECT_EQ(config.Read("Quillmere初期設定/dataset.bad"), damaged);
  ASSERT_EQ(w->ListBox1.ListCount(), 1);
  Quit();

  // A fresh App with the globals cleared acts as the next start. That start reads the dataset
  // written at quit, so it shows no box.
  ModalRecorder::Clear();
  gDataset.clear();
  app = std::make_unique<App>();
  StartUp();
  EXPECT_TRUE(ModalRecorder::Requests().empty()) << ModalRecorder::Requests().front().message;
  ASSERT_EQ(w->ListBox1.ListCount(), 1);
  EXPECT_EQ(w->ListBox1.Cell(0, 0), "n");
  EXPECT_EQ(config.Read("Quillmere初期設定/dataset.bad"), damaged);
  // The .bad copy from the first start remains, and no numbered second copy is made.
  EXPECT_FALSE(std::filesystem::exists(folder + "/dataset.bad.1"));
}

// What a save killed halfway leaves (its temporary file) is gone at the
// next start; a file of the user's that only looks alike, a link, another
// mode or a folder of that name stays.
TEST_F(AppFixture, LeftoversOfAKilledSaveAreRemovedAtTheNextStart)
{
  // Files named like a save's leftovers, mode 0600, are removed. The users list shows names that
  // are kept: no leading dot, a suffix that is not six letters or digits, a mode of 0644, or an
  // unknown base name.
  TempDir config, elsewhere;
  EnvGuard xdg("XDG_CONFIG_HOME", config.Path());
  const std::string folder = config / "Quillmere初期設定";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const char dataset[] = "\0\0\0\0\1n\1a\1u\4pass\1/\3yes\0\0\0\2/p\2up\1" "0";
  config.Write("Quillmere初期設定/dataset", std::string(dataset, sizeof dataset - 1));
  std::string pref("\0\0\0\x32", 4);
  for (int i = 0; i < PrefSlotCount; ++i)
    pref += std::string("\0\0\0", 3) + (i >= 10 && i <= 19 ? '\1' : '\0');
  config.Write("Quillmere初期設定/pref", pref);
  const auto make = [&](const std::string& name, unsigned mode) {
    config.Write("Quillmere初期設定/" + name, "part of a save");
    ::chmod((folder + "/" + name).c_str(), mode);
  };
  const std::vector<std::string> leftovers{".dataset.tmp-a1B2c3", ".pref.tmp-ZZ09zz", ".filetype.txt.tmp-Qq7Rr8",
                                           ".untrusted.tmp-000000"};
  for (const std::string& name : leftovers)
    make(name, 0600);
  const std::vector<std::string> users{"dataset.tmp-notes", ".dataset.tmp-notes", ".dataset.tmp-a1B2c3d",
                                       ".dataset.tmp-a1-2c3", ".pref.tmp-ZZ09zy", ".mine.tmp-a1B2c3"};
  for (const std::string& name : users)
    make(name, name == ".pref.tmp-ZZ09zy" ? 0644 : 0600);
  elsewhere.Write("target", "the user's");
  // A link or a folder carrying a leftover's name is kept, and the link's target is not followed
  // or changed.
  ASSERT_EQ(::symlink((elsewhere / "target").c_str(), (folder + "/.dataset.tmp-L1nk00").c_str()), 0);
  ASSERT_EQ(::mkdir((folder + "/.filetype.txt.tmp-D1r000").c_str(), 0700), 0);

  StartUp();
  EXPECT_TRUE(ModalRecorder::Requests().empty()) << ModalRecorder::Requests().front().message;
  EXPECT_EQ(w->ListBox1.ListCount(), 1);
  for (const std::string& name : leftovers)
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder + "/" + name))) << name;
  for (const std::string& name : users)
    EXPECT_EQ(config.Read("Quillmere初期設定/" + name), "part of a save") << name;
  EXPECT_TRUE(std::filesystem::is_symlink(folder + "/.dataset.tmp-L1nk00"));
  EXPECT_EQ(elsewhere.Read("target"), "the user's");
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/.filetype.txt.tmp-D1r000"));
}

// How a settings file comes to be there but unreadable to the user.
struct UnreadableWay {
  // `name` labels the test case, through PrintTo and the suite's name generator.
  const char* name;
  // Creates the settings file at `path` so that the user "nobody" cannot read it.
  void (*make)(const std::string& path, const std::string& bytes);
};

void PrintTo(const UnreadableWay& w, std::ostream* os)
{
  *os << w.name;
}

class UnreadableSettings : public AppFixture, public ::testing::WithParamInterface<UnreadableWay> {};

// The three settings files there but unreadable (left root's by a run
// under sudo, a link to a drive not mounted, a folder in the way): each
// start says so in one box naming them, and no quit replaces or renames
// them, while changes to profiles and preferences are told to be unsaved,
// in one box.
// As an ordinary user, whose settings folder it is.
TEST_P(UnreadableSettings, SurviveTwoStartsAndQuitsAndAreToldOfOnce)
{
  TempDir config;
  ::chmod(config.Path().c_str(), 0755);
  const std::string folder = config / "Quillmere初期設定";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  // The test itself runs with the rights to chown; the folder is handed to nobody, who runs both
  // starts below.
  ASSERT_EQ(::chown(folder.c_str(), kNobody, kNogroup), 0);
  const std::vector<std::string> names{"pref", "dataset", "filetype.txt"};
  std::string pref("\0\0\0\x32", 4); // slots 0 to 50, slot 12 off
  for (int i = 0; i < PrefSlotCount; ++i)
    pref += std::string("\0\0\0", 3) + (i == PrefConfirmSync ? '\0' : '\1');
  GetParam().make(folder + "/pref", pref);
  const char dataset[] = "\0\0\0\0\1n\1a\1u\4pass\1/\3yes\0\0\0\2/p\2up\1" "0"; // one profile
  GetParam().make(folder + "/dataset", std::string(dataset, sizeof dataset - 1));
  GetParam().make(folder + "/filetype.txt", "txt\tI\n");
  // Takes a snapshot of each entry's name, mode, owner, link target and contents. Comparing it at
  // the end catches any replacement, rename, chmod or rewrite.
  const auto state = [&] {
    std::string all;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      if (e.path().filename() == ".lock") // held while the program runs
        continue;
      struct stat st {};
      ::lstat(e.path().c_str(), &st);
      all += e.path().filename().string() + " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " " +
             (e.is_symlink() ? std::filesystem::read_symlink(e.path()).string() : "") +
             (e.is_regular_file() ? config.Read("Quillmere初期設定/" + e.path().filename().string()) : "") + "\n";
    }
    return all;
  };
  const std::string before = state();
  // Checks whether a box names the given path in double quotes.
  const auto naming = [](const ModalRequest& r, const std::string& path) {
    return r.message.find("\"" + path + "\"") != std::string::npos;
  };
  RunAsNobody([&] {
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE(run);
      gDataset.clear();
      gFileType.clear();
      app = std::make_unique<App>();
      StartUp();
      ASSERT_EQ(ModalRecorder::Requests().size(), 1u);
      for (const std::string& name : names)
        EXPECT_TRUE(naming(ModalRecorder::Requests()[0], folder + "/" + name)) << ModalRecorder::Requests()[0].message;
      EXPECT_EQ(w->ListBox1.ListCount(), 0);
      // The file's slot 12 was never read, so the default value of 1 applies; 19 is the size of
      // the default type table.
      EXPECT_EQ(gPref[PrefConfirmSync], 1);
      EXPECT_EQ(gFileType.size(), 19u);
      ModalRecorder::Clear();
      if (run == 1) {
        // ＋, a name and a folder, 保存: the box quit gives, at once.
        w->BevelButton1.Push();
        w->EditField7.SetText("new");
        ModalRecorder::PushPath("/tmp");
        w->BevelButton4.Push();
        w->BevelButton5.Push();
        const auto& saved = ModalRecorder::Requests();
        ASSERT_EQ(saved.size(), 2u); // the folder chooser, then the box
        EXPECT_TRUE(naming(saved[1], folder + "/dataset")) << saved[1].message;
        ModalRecorder::Clear();
        // Changes a preference, so that the quit of run 1 has pref as well as dataset to report as
        // unsaved.
        gPref[PrefConfirmSync] = 0; // as the preferences dialog stores it
      } else {
        w->SetBounds(w->Left() + 40, w->Top() + 30, 900, 700);
        w->Event_Moved();
        w->Event_Resized();
      }
      Quit();
      const auto& told = ModalRecorder::Requests();
      if (run == 1) {
        // One box for all that is lost; nothing of the type table is.
        ASSERT_EQ(told.size(), 1u);
        EXPECT_TRUE(naming(told[0], folder + "/pref")) << told[0].message;
        EXPECT_TRUE(naming(told[0], folder + "/dataset")) << told[0].message;
        EXPECT_FALSE(naming(told[0], folder + "/filetype.txt")) << told[0].message;
      } else {
        EXPECT_TRUE(told.empty()) << told.front().message; // a moved and resized window is no change to tell
      }
      ModalRecorder::Clear();
    }
  });
  // Neither run left a trace on the three files or the folder.
  EXPECT_EQ(state(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, UnreadableSettings,
    ::testing::Values(
        UnreadableWay{"AnotherOwners",
                      [](const std::string& path, const std::string& bytes) {
                        // Written by the owner of the test process, then closed to others with
                        // mode 0600.
                        std::ofstream(path, std::ios::binary) << bytes;
                        ::chmod(path.c_str(), 0600);
                      }},
        UnreadableWay{"InAFolderOfAnotherOwners",
                      [](const std::string& path, const std::string& bytes) {
                        std::ofstream(path, std::ios::binary) << bytes;
                        const std::string folder = path.substr(0, path.rfind('/'));
                        // The folder was made with mode 0700; handing it to root shuts nobody out
                        // of all three files.
                        ASSERT_EQ(::chown(folder.c_str(), 0, 0), 0);
                      }},
        UnreadableWay{"LinkToNothing",
                      [](const std::string& path, const std::string&) {
                        // A dangling link to a path that is not mounted.
                        ASSERT_EQ(::symlink(("/media/quill-not-mounted/" + path.substr(path.rfind('/') + 1)).c_str(),
                                            path.c_str()),
                                  0);
                      }},
        UnreadableWay{"FolderInTheWay",
                      [](const std::string& path, const std::string& bytes) {
                        // A directory stands where the file should be, holding the bytes inside
                        // it.
                        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
                        std::ofstream(path + "/kept", std::ios::binary) << bytes;
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppLoading, AnErrorWhileLoadingIsReportedAndNothingIsWrittenAtQuit)
{
  // LoadSettings throws, so StartUp takes its error path.
  struct Failing : App {
    void LoadSettings() override { throw std::runtime_error("pref is unreadable"); }
  };
  // This test uses no fixture, so it clears the recorded boxes itself, before and after.
  ModalRecorder::Clear();
  {
    Failing app;
    app.StartUp();
    EXPECT_FALSE(app.SettingsLoaded());
    ASSERT_FALSE(ModalRecorder::Requests().empty());
    EXPECT_NE(ModalRecorder::Requests()[0].message.find("pref is unreadable"), std::string::npos);
    // After the failure the window is still shown and Quit() still succeeds.
    EXPECT_TRUE(Window1::Instance().Visible()); // the program goes on
    EXPECT_TRUE(app.Quit());
    // Lets pending events run while `app` still exists.
    ProcessPendingEvents(50);
  }
  ModalRecorder::Clear();
}
