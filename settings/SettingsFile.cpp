/*
 * Finds or makes the settings folder at start, locks it, opens settings files for reading, writes
 * them through temporary files, and gathers what the start found into one box.
 * SettingsFolderAtStart checks or makes the folder and caches the result in folderAtStart.
 * TakeSettingsFolder freezes that result so that every loader of the start gets the same state,
 * then takes the lock. Loaders report through FoundAtStart and NoticeAtStart, and
 * TellUnreadableSettings shows the box and ends the frozen period. Saves pass
 * MayReplaceSettingsFile, which refuses files found unreadable at start, and TellNotSaved joins
 * the sentences of what was lost.
 */
#include "SettingsFile.h"

#include "Globals.h"

#include "framework/AtomicFile.h"
#include "framework/BinaryStream.h"
#include "framework/Modal.h"
#include "framework/SingleInstance.h"
#include "framework/TextStream.h"
#include "settings/UntrustedUploads.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

const char* const PrefFileName = "pref";
const char* const DatasetFileName = "dataset";
const char* const DatasetBadFileName = "dataset.bad";
const char* const FileTypeFileName = "filetype.txt";

namespace {
// Held with flock by the copy of the program that uses the folder.
const char* const LockFileName = ".lock";
} // namespace

FolderItem SettingsFolder()
{
  return FolderItem::PreferencesFolder().Child("Quillmere初期設定");
}

namespace {
// What the start found of the settings folder: its path, and why it cannot
// be used (empty when it can).
struct FolderFound {
  // Path the record was made for; a record for another path is ignored.
  std::string path;
  std::string why;
  // Set once the box has named the folder, so its sentence is shown only once.
  bool told = false;
  // Looked at by TakeSettingsFolder: the loaders of this start get state.
  bool taken = false;
  SettingsFolderState state = SettingsFolderState::Usable;
};

FolderFound& folderAtStart()
{
  static FolderFound found;
  return found;
}

// Makes the folder when nothing stands there; why it cannot be used else.
SettingsFolderState makeOrCheck(const FolderItem& folder, std::string& why)
{
  why.clear();
  // Cleared so that a failing Directory check with no errno can be told apart from one with a real
  // error.
  errno = 0;
  if (folder.Directory()) {
    if (!folder.Writable())
      why = std::strerror(errno);
    return why.empty() ? SettingsFolderState::Usable : SettingsFolderState::Unusable;
  }
  // Directory failed without setting errno, so something other than a folder stands there.
  const int error = errno != 0 ? errno : ENOTDIR; // a file in its place
  if (error == ENOENT) {
    // Missing, or a link to what is not there: made only in the first case.
    if (folder.CreateAsFolderPath(0700, why))
      return SettingsFolderState::Made;
    return SettingsFolderState::Unusable;
  }
  why = std::strerror(error);
  return SettingsFolderState::Unusable;
}
} // namespace

SettingsFolderState SettingsFolderAtStart()
{
  const FolderItem folder = SettingsFolder();
  // While taken, the cached state is returned without looking again. After Made, a fresh look
  // would say Usable, and a later loader would then try to read files that were never there.
  if (folderAtStart().taken && folderAtStart().path == folder.NativePath())
    return folderAtStart().state;
  std::string why;
  const SettingsFolderState state = makeOrCheck(folder, why);
  FolderFound& found = folderAtStart();
  // This assignment also resets taken to false and state to Usable, and clears told, so a new
  // finding can be told.
  found = {folder.NativePath(), why, false};
  return state;
}

std::unique_ptr<SingleInstance> TakeSettingsFolder()
{
  FolderFound& found = folderAtStart();
  // Cleared first so that the call below looks at the disk instead of returning a cached state.
  found.taken = false;
  const SettingsFolderState state = SettingsFolderAtStart();
  found.taken = true;
  found.state = state;
  if (state == SettingsFolderState::Unusable)
    return nullptr;
  const FolderItem folder = SettingsFolder();
  auto lock = std::make_unique<SingleInstance>(folder.NativePath(), LockFileName);
  // Only now can no other copy be writing them.
  if (lock->GetState() == SingleInstance::State::First && state == SettingsFolderState::Usable)
    AtomicFile::RemoveLeftovers({folder.Child(PrefFileName), folder.Child(DatasetFileName),
                                 folder.Child(FileTypeFileName), folder.Child(UntrustedFileName)},
                                0600);
  return lock;
}

std::string AlreadyRunningUnanswered()
{
  return "Quillmere is already running with the settings folder \"" + SettingsFolder().NativePath() +
         "\", but it does not answer, so its window could not be brought to the front. This start ends without "
         "changing anything.";
}

void CreateSettingsFolderIfMissing()
{
  const FolderItem folder = SettingsFolder();
  const FolderFound& found = folderAtStart();
  // A folder unusable at start stays untouched for the whole run, even if it has since become
  // usable or gone.
  if (found.path == folder.NativePath() && !found.why.empty())
    return; // unusable at start: nothing is made in this run
  std::string why;
  makeOrCheck(folder, why);
}

std::string WhySettingsFolderUnusable()
{
  const FolderItem folder = SettingsFolder();
  const FolderFound& found = folderAtStart();
  // A record made at start for this path is used; otherwise the folder is checked now.
  std::string why = found.path == folder.NativePath() ? found.why : std::string();
  errno = 0;
  if (why.empty() && !folder.Directory())
    why = std::strerror(errno != 0 ? errno : ENOTDIR);
  // For example, a why of "Permission denied" becomes "the settings folder cannot be used:
  // Permission denied".
  return why.empty() ? why : "the settings folder cannot be used: " + why;
}

namespace {
// Writes through a temporary file so that a failure keeps the previous one.
template <typename Stream>
bool writeAtomically(const FolderItem& file, Stream* (AtomicFile::*open)(),
                     const std::function<void(Stream&)>& write, std::string& error)
{
  AtomicFile out(file, 0600);
  // When the stream cannot be opened, write is skipped and Commit decides the result.
  if (Stream* stream = (out.*open)())
    write(*stream);
  if (out.Commit())
    return true;
  error = out.Error();
  return false;
}

// The words of the box for a file that could not be written.
std::string couldNotSave(const FolderItem& file, const std::string& error)
{
  // The last sentence is added only when a file stands at that path at the time of the message.
  return "Could not save the settings file \"" + file.NativePath() + "\" (" + error + ")." +
         (file.Exists() ? " The previous file was kept." : "");
}
} // namespace

bool WriteSettingsTextFileQuietly(const FolderItem& file, const std::function<void(TextOutputStream&)>& write,
                                  std::string& why)
{
  std::string error;
  if (writeAtomically(file, &AtomicFile::Text, write, error))
    return true;
  why = couldNotSave(file, error);
  return false;
}

bool WriteSettingsFileQuietly(const FolderItem& file, const std::function<void(BinaryStream&)>& write,
                              std::string& error)
{
  // Returns the bare error; callers build their own sentence, such as ChangesNotSaved.
  return writeAtomically(file, &AtomicFile::Binary, write, error);
}

std::string ChangesNotSaved(const FolderItem& file, const std::string& why, const std::string& what)
{
  return "Could not save the settings file \"" + file.NativePath() + "\" (" + why + "). " +
         (file.Exists() ? "The file was left as it was; the changes to " : "The changes to ") + what +
         " were not saved.";
}

std::string CouldNotReadSettingsFile(const FolderItem& file, const std::string& why)
{
  return "Could not read the settings file \"" + file.NativePath() + "\" (" + why + ").";
}

namespace {
template <typename Open>
auto OpenToRead(const FolderItem& file, std::string& why, Open open) -> decltype(open())
{
  why.clear();
  errno = 0;
  if (!file.Exists()) {
    // A folder the user may not search hides its files: none is missing.
    const int error = errno;
    if (file.IsLink())
      why = CouldNotReadSettingsFile(file, "it is a link to nothing");
    else if (error == EACCES)
      why = CouldNotReadSettingsFile(file, std::strerror(error));
    return nullptr;
  }
  errno = 0;
  auto in = open();
  if (!in)
    why = CouldNotReadSettingsFile(file, errno != 0 ? std::strerror(errno) : "it is not a file");
  return in;
}

// Why file cannot be read through now; empty when it can or nothing is there.
std::string WhyUnreadableNow(const FolderItem& file)
{
  std::string why;
  if (auto in = OpenSettingsTextFile(file, why)) {
    // Reads the whole file so that an error partway through is found, not just a failure to open.
    in->ReadAll();
    if (in->ReadError())
      why = CouldNotReadSettingsFile(file);
  }
  return why;
}

struct Unreadable {
  std::string path;
  std::string why;
  std::string instead;
  // Set once the box has shown the entry.
  bool told = false;
};

// In the order the start found them.
std::vector<Unreadable>& unreadableAtStart()
{
  static std::vector<Unreadable> found;
  return found;
}

struct Notice {
  std::string path;
  std::string sentence;
  bool told = false;
};

// In the order the start noted them.
std::vector<Notice>& noticesAtStart()
{
  static std::vector<Notice> noted;
  return noted;
}

std::vector<Unreadable>::iterator foundAt(const FolderItem& file)
{
  auto& found = unreadableAtStart();
  return std::find_if(found.begin(), found.end(), [&](const Unreadable& u) { return u.path == file.NativePath(); });
}
} // namespace

std::unique_ptr<BinaryStream> OpenSettingsFile(const FolderItem& file, std::string& why)
{
  return OpenToRead(file, why, [&] { return file.OpenAsBinaryFile(false); });
}

std::unique_ptr<TextInputStream> OpenSettingsTextFile(const FolderItem& file, std::string& why)
{
  return OpenToRead(file, why, [&] { return file.OpenAsTextFile(); });
}

void FoundAtStart(const FolderItem& file, const std::string& unreadable, const std::string& instead)
{
  auto& found = unreadableAtStart();
  const auto it = foundAt(file);
  // One entry per path: a later report for the same file replaces the earlier one, and an empty
  // one just removes it.
  if (it != found.end())
    found.erase(it);
  if (!unreadable.empty())
    found.push_back({file.NativePath(), unreadable, instead});
}

void NoticeAtStart(const FolderItem& file, const std::string& sentence)
{
  auto& noted = noticesAtStart();
  // Same rule as FoundAtStart: one notice per path, and an empty sentence removes it.
  std::erase_if(noted, [&](const Notice& n) { return n.path == file.NativePath(); });
  if (!sentence.empty())
    noted.push_back({file.NativePath(), sentence});
}

void TellUnreadableSettings()
{
  std::string text;
  FolderFound& folder = folderAtStart();
  // Ends the frozen period of TakeSettingsFolder, so later calls check the folder afresh.
  folder.taken = false; // the start is over: later looks look again
  if (!folder.why.empty() && !folder.told) {
    folder.told = true;
    text = "The settings folder \"" + folder.path + "\" cannot be used (" + folder.why +
           "). Profiles and preferences changed now cannot be saved.\n";
  }
  for (Notice& n : noticesAtStart()) {
    if (n.told)
      continue;
    n.told = true;
    text += n.sentence + "\n";
  }
  int files = 0;
  for (Unreadable& u : unreadableAtStart()) {
    if (u.told)
      continue;
    u.told = true;
    text += u.why + " " + u.instead + "\n";
    ++files;
  }
  // The closing sentence takes the last line's place; with no unreadable files, the trailing
  // newline is dropped instead.
  if (files == 1)
    text += "The file is left as it is; nothing is saved over it.";
  else if (files > 1)
    text += "The files are left as they are; nothing is saved over them.";
  else if (!text.empty())
    text.pop_back();
  if (!text.empty())
    MsgBox(text);
}

bool MayReplaceSettingsFile(const FolderItem& file, bool changed, const std::string& what, std::string& lost)
{
  lost.clear();
  if (const std::string why = WhySettingsFolderUnusable(); !why.empty()) {
    // Lost changes are reported only when something changed; an unchanged file is silently left
    // alone.
    if (changed)
      lost = ChangesNotSaved(file, why, what);
    return false;
  }
  const auto it = foundAt(file);
  // A file found unreadable at start is never replaced in this run, even if it can be read now;
  // any other file is read through now.
  const std::string why = it != unreadableAtStart().end() ? it->why : WhyUnreadableNow(file);
  if (why.empty())
    return true;
  if (changed)
    lost = why + " The changes to " + what + " made in this session could not be saved; the file was left as it is.";
  return false;
}

bool ReplaceSettingsFile(const FolderItem& file, bool changed, const std::string& what,
                         const std::function<void(BinaryStream&)>& write, std::string& lost)
{
  if (!MayReplaceSettingsFile(file, changed, what, lost))
    return false;
  std::string error;
  if (WriteSettingsFileQuietly(file, write, error))
    return true;
  if (changed)
    lost = ChangesNotSaved(file, error, what);
  return false;
}

void TellNotSaved(const std::vector<std::string>& lost)
{
  std::string text;
  for (const std::string& sentence : lost)
    if (!sentence.empty())
      text += (text.empty() ? "" : "\n") + sentence;
  if (!text.empty())
    MsgBox(text);
}
