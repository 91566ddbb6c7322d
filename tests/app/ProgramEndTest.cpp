// What the user saved is there at the next start however the program
// ended: the system asking it to end (a signal, the desktop session ending)
// is a quit, and a kill or the display going away loses nothing saved.
#include "AppFixture.h"

#include "app/MenuBar1.h"
#include "profiles/PrefDlg.h"

#include "AsNobody.h"
#include "RealDialogs.h"
#include "TempDir.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

enum class End { Terminated, HungUp, Interrupted, TerminatedInPreferences, SessionEnded, Killed, DisplayGone };

struct EndCase {
  End end;
  const char* name;
};

void PrintTo(const EndCase& c, std::ostream* os)
{
  *os << c.name;
}

int signalOf(End end)
{
  switch (end) {
  case End::Terminated:
  case End::TerminatedInPreferences:
    return SIGTERM;
  case End::HungUp:
    return SIGHUP;
  case End::Interrupted:
    return SIGINT;
  default:
    return 0;
  }
}

// Ends like File > Quit: the settings written, the window's bounds too.
bool endsAsQuit(End end)
{
  return end != End::Killed && end != End::DisplayGone;
}

PrefDlg* openPreferences()
{
  for (Window* w : Window::OpenWindows())
    if (auto* dlg = dynamic_cast<PrefDlg*>(w))
      return dlg;
  return nullptr;
}
} // namespace

class ProgramEnd : public AppFixture, public ::testing::WithParamInterface<EndCase> {
protected:
  // The first program: a profile deleted (ー) and one made (＋, the fields,
  // 保存), 同期前に確認 turned off (環境設定, 保存), the window moved; then
  // bounds holds slots 1 to 4 for the parent, and the program ends as the
  // case says. Runs in a child process; its exit is the program's.
  [[noreturn]] void firstProgram(End end, int ready, const std::string& local)
  {
    // As started from a desktop or a terminal, whatever runs the tests.
    for (int s : {SIGTERM, SIGHUP, SIGINT})
      ::signal(s, SIG_DFL);
    StartUp();
    w->ListBox1.SetListIndex(0);
    ModalRecorder::PushButton(0); // "削除"
    w->BevelButton2.Push();
    w->BevelButton1.Push();
    w->EditField7.SetText("新しいサイト");
    w->EditField1.SetText("ftp.example.com");
    w->EditField2.SetText("user");
    w->EditField3.SetText("secret");
    w->EditField4.SetText("/www");
    ModalRecorder::PushPath(local);
    w->BevelButton4.Push();
    w->BevelButton5.Push();
    TurnConfirmOffInPreferences();
    w->SetBounds(w->Left() + 40, w->Top() + 30, 900, 700);
    w->Event_Moved();
    w->Event_Resized();
    const std::int32_t bounds[4] = {gPref[1], gPref[2], gPref[3], gPref[4]};
    const auto announce = [&] {
      [[maybe_unused]] const ssize_t n = ::write(ready, bounds, sizeof bounds);
    };
    ::alarm(60); // a program that does not end fails the test instead of holding it
    switch (end) {
    case End::TerminatedInPreferences: {
      // The dialog open, a box ticked and not saved, when the signal comes.
      RealDialogs real;
      WhenModal([&](QWidget*) {
        if (PrefDlg* dlg = openPreferences())
          dlg->CheckBox1.SetValue(true);
        announce();
      });
      w->Toolbar11.Press("ToolItem10");
      break;
    }
    case End::SessionEnded:
      // What the platform delivers, from its event loop, when the session
      // manager ends the session.
      announce();
      PostEvent([] {
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
      });
      break;
    case End::Killed:
      announce();
      ::raise(SIGKILL);
      break;
    case End::DisplayGone:
      // Qt's X11 platform ends the program so from its event loop when the
      // X server goes away; no X server runs on the test machines.
      announce();
      PostEvent([] { std::exit(1); });
      break;
    default:
      announce(); // the parent sends the signal
      break;
    }
    // As main() does.
    const int rc = app->Quitting() ? 0 : RunEventLoop();
    std::_Exit(rc == 0 && app->Quitting() ? 0 : 3);
  }
};

TEST_P(ProgramEnd, SavedProfilesAndPreferencesAreThereAtTheNextStart)
{
  const End end = GetParam().end;
  TempDir config, local;
  EnvGuard xdg("XDG_CONFIG_HOME", config.Path());
  ::mkdir((config / "Quillmere初期設定").c_str(), 0700);
  const std::string old = std::string("\0\0\0\0\3old\1a\1u\1p\1/\3yes", 20) + std::string("\0\0\0", 3) +
                          static_cast<char>(local.Path().size()) + local.Path() + "\2up\1" + "0";
  config.Write("Quillmere初期設定/dataset", old);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ForkForWindows();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    firstProgram(end, ready[1], local.Path()); // the window is made here: Qt's painting threads do not survive a fork
  }
  ::close(ready[1]);
  std::int32_t bounds[4] = {};
  const bool announced = ::read(ready[0], bounds, sizeof bounds) == sizeof bounds;
  ::close(ready[0]);
  if (announced && signalOf(end) != 0)
    ::kill(child, signalOf(end));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(announced);
  if (endsAsQuit(end))
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
  else if (end == End::Killed)
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "wait status " << status;
  else
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "wait status " << status;

  StartUp();
  EXPECT_TRUE(ModalRecorder::Requests().empty()) << ModalRecorder::Requests().front().message;
  ASSERT_EQ(w->ListBox1.ListCount(), 1);
  EXPECT_EQ(w->ListBox1.Cell(0, 0), "新しいサイト");
  EXPECT_EQ(gPref[PrefConfirmSync], 0);
  EXPECT_EQ(gPref[PrefConnectOnSelect], 0) << "a box ticked and never saved";
  if (endsAsQuit(end)) {
    EXPECT_EQ(gPref[1], bounds[0]);
    EXPECT_EQ(gPref[2], bounds[1]);
    EXPECT_EQ(gPref[3], bounds[2]);
    EXPECT_EQ(gPref[4], bounds[3]);
  }
}

INSTANTIATE_TEST_SUITE_P(Ends, ProgramEnd,
                         ::testing::Values(EndCase{End::Terminated, "Terminated"}, EndCase{End::HungUp, "HungUp"},
                                           EndCase{End::Interrupted, "Interrupted"},
                                           EndCase{End::TerminatedInPreferences, "TerminatedInPreferences"},
                                           EndCase{End::SessionEnded, "SessionEnded"},
                                           EndCase{End::Killed, "Killed"},
                                           EndCase{End::DisplayGone, "DisplayGone"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A second start beside a running program on the same settings folder.
// The first program as the second start finds it: running, stopped
// (SIGSTOP), killed (SIGKILL), or running on another settings folder.
enum class First { Running, Stopped, Killed, OnAnotherFolder };

void PrintTo(First f, std::ostream* os)
{
  *os << (f == First::Running   ? "Running"
          : f == First::Stopped ? "Stopped"
          : f == First::Killed  ? "Killed"
                                : "OnAnotherFolder");
}

namespace {
// Every entry of the folder: name, mode, bytes, time of the last change.
std::string folderState(const std::string& folder)
{
  std::string all;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    std::ifstream in(e.path(), std::ios::binary);
    all += e.path().filename().string() + " " + std::to_string(st.st_mode) + " " +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
           std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) + "\n";
  }
  return all;
}

// The sockets in folder that a connection reaches.
int listening(const std::string& folder)
{
  int count = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    sockaddr_un address{};
    if (!e.is_socket() || e.path().string().size() >= sizeof address.sun_path)
      continue;
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, e.path().c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
      ++count;
    ::close(fd);
  }
  return count;
}

// Tells through fd when the watched window stops being minimised.
class RaisedWatch : public QObject {
public:
  RaisedWatch(QWidget* window, int fd) : window_(window), fd_(fd) { window->installEventFilter(this); }

protected:
  bool eventFilter(QObject*, QEvent* e) override
  {
    if (e->type() == QEvent::WindowStateChange && !window_->isMinimized() && !told_) {
      told_ = true;
      [[maybe_unused]] const ssize_t n = ::write(fd_, "R", 1);
    }
    return false;
  }

private:
  QWidget* window_;
  int fd_;
  bool told_ = false;
};
} // namespace

class SecondStart : public AppFixture, public ::testing::WithParamInterface<First> {
protected:
  // The first program: a profile saved (＋, the fields, 保存), its window
  // minimised; it says "S" when it runs and "R" when its window comes back.
  [[noreturn]] void firstProgram(int ready)
  {
    for (int s : {SIGTERM, SIGHUP, SIGINT})
      ::signal(s, SIG_DFL);
    StartUp();
    w->BevelButton1.Push();
    w->EditField7.SetText("running");
    w->EditField1.SetText("ftp.example.com");
    ModalRecorder::PushPath("/tmp");
    w->BevelButton4.Push();
    w->BevelButton5.Push();
    w->TopLevel()->showMinimized();
    RaisedWatch watch(w->TopLevel(), ready);
    ::alarm(60); // a program that does not end fails the test instead of holding it
    [[maybe_unused]] const ssize_t n = ::write(ready, "S", 1);
    const int rc = RunEventLoop();
    std::_Exit(rc == 0 && app->Quitting() ? 0 : 3);
  }
};

// The second start ends at once and touches nothing in the folder (not
// even a leftover of a save, which the running one may be writing); the
// running window comes to the front, or a box says the program runs but
// does not answer. Once the first has quit, or was killed, a start works.
TEST_P(SecondStart, EndsTouchingNothingAndTheRunningWindowComesToTheFront)
{
  const First first = GetParam();
  TempDir config, runtime;
  EnvGuard xdg("XDG_CONFIG_HOME", config.Path());
  EnvGuard run("XDG_RUNTIME_DIR", runtime.Path());
  const std::string folder = config / "Quillmere初期設定";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ForkForWindows();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    firstProgram(ready[1]);
  }
  ::close(ready[1]);
  // A failed assertion leaves no program behind, stopped or not.
  struct Reaper {
    pid_t pid;
    ~Reaper()
    {
      if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
  } reaper{child};
  char said = 0;
  ASSERT_TRUE(::read(ready[0], &said, 1) == 1 && said == 'S');
  config.Write("Quillmere初期設定/.dataset.tmp-Ab3dE9", "part of a save");
  ::chmod((folder + "/.dataset.tmp-Ab3dE9").c_str(), 0600);
  int status = 0;
  if (first == First::Stopped) {
    ::kill(child, SIGSTOP);
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
  } else if (first == First::Killed) {
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    reaper.pid = 0;
  }
  const std::string before = folderState(folder);

  ModalRecorder::Clear();
  TempDir otherConfig;
  std::optional<EnvGuard> other;
  if (first == First::OnAnotherFolder)
    other.emplace("XDG_CONFIG_HOME", otherConfig.Path());
  app->StartUp();
  if (first == First::Killed) {
    // The lock went with the process.
    EXPECT_FALSE(app->AlreadyRunning());
    w = &Window1::Instance();
    ASSERT_EQ(ModalRecorder::Requests().size(), 1u); // no quit wrote "pref"
    EXPECT_EQ(ModalRecorder::Requests()[0].message, "初期設定ファイルがありません。デフォルトの設定で起動します。");
    ASSERT_EQ(w->ListBox1.ListCount(), 1);
    EXPECT_EQ(w->ListBox1.Cell(0, 0), "running");
    EXPECT_FALSE(std::filesystem::exists(folder + "/.dataset.tmp-Ab3dE9"));
    EXPECT_EQ(listening(runtime.Path()), 1) << "the socket the killed one left is not replaced";
    ::close(ready[0]);
    return;
  }
  if (first == First::OnAnotherFolder) {
    // Runs side by side with the first, each with its own socket.
    EXPECT_FALSE(app->AlreadyRunning());
    w = &Window1::Instance();
    EXPECT_TRUE(ModalRecorder::Requests().empty()) << ModalRecorder::Requests().front().message;
    EXPECT_EQ(w->ListBox1.ListCount(), 0);
    EXPECT_EQ(listening(runtime.Path()), 2);
    Quit();
    other.reset();
    app = std::make_unique<App>();
  } else {
    EXPECT_TRUE(app->AlreadyRunning());
    EXPECT_TRUE(Window::OpenWindows().empty());
  }
  EXPECT_EQ(folderState(folder), before);
  if (first == First::Running) {
    EXPECT_TRUE(ModalRecorder::Requests().empty()) << ModalRecorder::Requests().front().message;
    EXPECT_EQ(::read(ready[0], &said, 1), 1);
    EXPECT_EQ(said, 'R') << "the running window did not come back";
  } else if (first == First::Stopped) {
    ASSERT_EQ(ModalRecorder::Requests().size(), 1u);
    const std::string box = ModalRecorder::Requests()[0].message;
    EXPECT_NE(box.find("already running with the settings folder \"" + folder + "\""), std::string::npos) << box;
    ::kill(child, SIGCONT);
  }
  app.reset();

  ::kill(child, SIGTERM); // as at logout
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  reaper.pid = 0;
  ::close(ready[0]); // open till here: the first may still say "R"
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
  ModalRecorder::Clear();
  gDataset.clear();
  gFileType.clear();
  app = std::make_unique<App>();
  StartUp();
  EXPECT_FALSE(app->AlreadyRunning());
  EXPECT_TRUE(ModalRecorder::Requests().empty()) << ModalRecorder::Requests().front().message;
  ASSERT_EQ(w->ListBox1.ListCount(), 1);
  EXPECT_EQ(w->ListBox1.Cell(0, 0), "running");
  EXPECT_FALSE(std::filesystem::exists(folder + "/.dataset.tmp-Ab3dE9"));
}

INSTANTIATE_TEST_SUITE_P(Firsts, SecondStart, ::testing::Values(First::Running, First::Stopped, First::Killed,
                                                              First::OnAnotherFolder),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });
