#include "Globals.h"
#include "SettingsFile.h"

#include "framework/BinaryStream.h"
#include "framework/Modal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <optional>

namespace {
// Smallest size of one stored profile: eight length bytes and the Int32
// length of Path.
constexpr std::int64_t MinProfileBytes = 8 + 4;

// What reading a "dataset" found of its damage.
struct Damage {
  bool any = false;
  bool countRead = false;     // the count field could be read
  std::int64_t listed = 0;    // the profiles the count field gives
  std::string firstLostName;  // of the first profile not read, when its name could be
};

// Appends the complete profiles of the file to out; damage says whether
// the file is damaged (ends early, impossible count or length, bytes after
// the end) and how.
Damage readDataset(BinaryStream& in, std::vector<Dataset>& out)
{
  Damage damage;
  damage.any = true;
  const std::int32_t n = in.ReadInt32();
  if (in.ShortRead())
    return damage;
  damage.countRead = true;
  damage.listed = static_cast<std::int64_t>(n) + 1;
  if (n < -1)
    return damage;
  bool clean = static_cast<std::int64_t>(n) + 1 <= (in.Length() - in.Position()) / MinProfileBytes;
  for (std::int64_t i = 0; i <= n; ++i) {
    Dataset d;
    d.Eflg = true;
    d.Name = in.ReadPString();
    const bool named = !in.ShortRead();
    d.Adrs = in.ReadPString();
    d.User = in.ReadPString();
    d.Pass = in.ReadPString();
    d.rDir = in.ReadPString();
    d.Pasv = in.ReadPString();
    d.Path = in.ReadLongString();
    d.Mode = in.ReadPString();
    d.Zone = in.ReadPString();
    if (in.ShortRead()) { // the damaged profile is dropped
      if (named)
        damage.firstLostName = d.Name;
      return damage;
    }
    out.push_back(std::move(d));
  }
  damage.any = !(clean && in.EOF());
  return damage;
}

// The sentence of the start's box for a damaged "dataset" of which read
// profiles could be read.
std::string damageText(const FolderItem& file, const Damage& damage, std::size_t read)
{
  std::string text = "The settings file \"" + file.NativePath() + "\" is damaged: ";
  if (!damage.countRead || damage.listed < 0) {
    text += "it does not say how many profiles it holds, so no profile could be read.";
  } else if (static_cast<std::int64_t>(read) == damage.listed) {
    text += read == 0   ? std::string("it lists no profile, but bytes follow.")
            : read == 1 ? std::string("it holds bytes after its profile, which was read.")
                        : "it holds bytes after its last profile. All its " + std::to_string(read) +
                              " profiles were read.";
  } else {
    const std::string first = std::to_string(read + 1);
    const std::string last = std::to_string(damage.listed);
    text += "it lists " + last + (damage.listed == 1 ? " profile" : " profiles") + ", but " +
            (read == 0 ? std::string("none") : read == 1 ? "only the first" : "only the first " + std::to_string(read)) +
            " could be read; " +
            (first == last ? "profile " + first : "profiles " + first + " to " + last) +
            (damage.firstLostName.empty() ? std::string()
                                          : " (" + std::string(first == last ? "" : "the first of them ") + "\"" +
                                                damage.firstLostName + "\")") +
            " could not be read and " + (first == last ? "is" : "are") + " not shown.";
  }
  return text;
}

// True when a "dataset" that reads through is damaged, so that it would
// lose something if replaced.
bool damaged(const FolderItem& file)
{
  auto in = file.OpenAsBinaryFile(false);
  std::vector<Dataset> ignored;
  return in && readDataset(*in, ignored).any;
}

bool sameBytes(const FolderItem& a, const FolderItem& b)
{
  if (a.Length() != b.Length())
    return false;
  auto inA = a.OpenAsBinaryFile(false);
  auto inB = b.OpenAsBinaryFile(false);
  const auto length = static_cast<std::size_t>(a.Length());
  return inA && inB && inA->Read(length) == inB->Read(length) && !inA->ReadError() && !inB->ReadError();
}

// A copy of a damaged "dataset" kept beside it.
struct KeptCopy {
  FolderItem file;
  bool madeNow = false; // false: an earlier copy holds the same bytes
};

// Copies a damaged "dataset" to "dataset.bad", or the first of
// "dataset.bad.1", "dataset.bad.2"… that is free: a copy kept earlier may be
// the only one left of some profiles. One that holds the same bytes already
// is the copy. The damaged file keeps its name until a whole new one
// replaces it. The copy, or nullopt with why set.
std::optional<KeptCopy> keepAside(const FolderItem& file, std::string& why)
{
  constexpr int MaxKeptCopies = 1000;
  for (int i = 0; i < MaxKeptCopies; ++i) {
    const FolderItem bad =
        file.Parent().Child(std::string(DatasetBadFileName) + (i == 0 ? "" : "." + std::to_string(i)));
    if (file.CopyToNew(bad, 0600))
      return KeptCopy{bad, true};
    if (errno != EEXIST) {
      why = std::strerror(errno);
      return std::nullopt;
    }
    if (!bad.IsLink() && sameBytes(file, bad))
      return KeptCopy{bad, false};
  }
  why = "no free name";
  return std::nullopt;
}

// The profiles in use, in order.
std::vector<Dataset> liveProfiles()
{
  std::vector<Dataset> live;
  std::copy_if(gDataset.begin(), gDataset.end(), std::back_inserter(live), [](const Dataset& d) { return d.Eflg; });
  return live;
}

// The profiles as the file holds them (loaded at start or written since),
// and that file, to tell whether the run changed any.
std::vector<Dataset> onDisk;
std::string onDiskPath;

bool changedSinceSaved(const FolderItem& file)
{
  return file.NativePath() != onDiskPath || liveProfiles() != onDisk;
}

void writeProfiles(BinaryStream& out, const std::vector<Dataset>& profiles)
{
  out.WriteInt32(static_cast<std::int32_t>(profiles.size()) - 1);
  for (const Dataset& d : profiles) {
    out.WritePString(d.Name);
    out.WritePString(d.Adrs);
    out.WritePString(d.User);
    out.WritePString(d.Pass);
    out.WritePString(d.rDir);
    out.WritePString(d.Pasv);
    out.WriteLongString(d.Path);
    out.WritePString(d.Mode);
    out.WritePString(d.Zone);
  }
}
} // namespace

void LoadSet()
{
  const FolderItem file = SettingsFolder().Child(DatasetFileName);
  std::string why;
  std::string told;
  if (SettingsFolderAtStart() != SettingsFolderState::Made) {
    if (auto in = OpenSettingsFile(file, why)) {
      std::vector<Dataset> read;
      const Damage damage = readDataset(*in, read);
      if (in->ReadError()) {
        why = CouldNotReadSettingsFile(file);
      } else {
        gDataset.insert(gDataset.end(), read.begin(), read.end());
        if (damage.any) {
          // Kept aside now, so that the box can say where.
          std::string whyNot;
          const auto copy = keepAside(file, whyNot);
          told = damageText(file, damage, read.size()) + " " +
                 (copy ? "A copy of the damaged file was kept as \"" + copy->file.NativePath() + "\"."
                       : "No copy of it could be kept (" + whyNot + "), so it is left as it is until one can be.");
        }
      }
    }
  }
  FoundAtStart(file, why, "No profiles are shown.");
  NoticeAtStart(file, told);
  onDisk = liveProfiles();
  onDiskPath = file.NativePath();
}

std::string WriteDatasetFile()
{
  constexpr const char* What = "the profiles";
  const FolderItem file = SettingsFolder().Child(DatasetFileName);
  const bool changed = changedSinceSaved(file);
  std::string lost;
  if (!MayReplaceSettingsFile(file, changed, What, lost))
    return lost;
  std::optional<KeptCopy> copy;
  if (damaged(file)) {
    std::string why;
    copy = keepAside(file, why);
    if (!copy)
      return changed ? "Could not keep a copy of the damaged settings file \"" + file.NativePath() + "\" as \"" +
                           file.Parent().Child(DatasetBadFileName).NativePath() + "\" or a free name after it (" +
                           why + "), so it was left as it was. The changes to the profiles were not saved."
                     : std::string();
  }
  const std::vector<Dataset> live = liveProfiles();
  std::string error;
  if (!WriteSettingsFileQuietly(file, [&](BinaryStream& out) { writeProfiles(out, live); }, error)) {
    if (copy && copy->madeNow)
      copy->file.Delete(); // the damaged file is still there under its own name
    if (!changed)
      return {};
    if (copy)
      return "Could not save the settings file \"" + file.NativePath() + "\" (" + error +
             "). The damaged file was left as it was; the changes to the profiles were not saved.";
    return ChangesNotSaved(file, error, What);
  }
  onDisk = live;
  onDiskPath = file.NativePath();
  return {};
}

void SaveSet()
{
  TellNotSaved({WriteDatasetFile()});
}
