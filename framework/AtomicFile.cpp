/*
 * Writes a target file through a temporary sibling made by mkostemp, and renames that file over
 * the target in Commit. open runs lazily on the first call to Binary, Text or Commit. The
 * resulting FILE goes to whichever stream is asked for first, and the other accessor then returns
 * nullptr. fail keeps only the first error. The destructor removes the temporary file unless
 * Commit cleared its path, and RemoveLeftovers deletes such files left behind by a process that
 * reached neither.
 */
#include "AtomicFile.h"

#include "BinaryStream.h"
#include "TextStream.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

AtomicFile::AtomicFile(const FolderItem& target, unsigned mode) : target_(target), mode_(mode) {}

AtomicFile::~AtomicFile()
{
  // Once made, a stream owns the FILE, so the streams are released first; file_ is non-null only
  // when no stream took it.
  binary_.reset();
  text_.reset();
  if (file_)
    std::fclose(file_);
  if (!tempPath_.empty())
    ::unlink(tempPath_.c_str());
}

// Reads errno, so it must run straight after the failing call, before anything such as close can
// change errno; later failures keep the first message.
void AtomicFile::fail(const std::string& what)
{
  if (error_.empty())
    error_ = what + ": " + std::strerror(errno);
}

namespace {
// The temporary file's name: a dot, the target's, and mkostemp's six
// letters or digits in place of the X.
const char* const TempInfix = ".tmp-";
const char* const TempLetters = "XXXXXX";

std::string tempPrefix(const FolderItem& target)
{
  return "." + target.Name() + TempInfix;
}

// True only for the prefix followed by exactly six ASCII letters or digits: with prefix
// ".a.txt.tmp-", ".a.txt.tmp-Q3z9Ab" matches, while ".a.txt.tmp-Q3z9A" and ".a.txt.tmp-Q3z9A_" do
// not.
bool isTempName(const std::string& name, const std::string& prefix)
{
  const std::size_t letters = std::strlen(TempLetters);
  if (name.size() != prefix.size() + letters || name.compare(0, prefix.size(), prefix) != 0)
    return false;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
      return false;
  }
  return true;
}
} // namespace

void AtomicFile::RemoveLeftovers(const std::vector<FolderItem>& targets, unsigned mode)
{
  if (targets.empty())
    return;
  std::vector<std::string> prefixes;
  for (const FolderItem& target : targets)
    prefixes.push_back(tempPrefix(target));
  // One look at the folder for all of them.
  DIR* dir = ::opendir(targets.front().Parent().NativePath().c_str());
  if (!dir)
    return;
  const int dfd = ::dirfd(dir);
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    const bool ours = std::any_of(prefixes.begin(), prefixes.end(),
                                  [&](const std::string& prefix) { return isTempName(name, prefix); });
    struct stat st {};
    if (!ours || ::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    // fstatat does not follow links, so a symlink never passes S_ISREG; the owner must be the
    // effective user and the permission bits must equal mode exactly.
    if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == mode)
      ::unlinkat(dfd, name.c_str(), 0);
  }
  ::closedir(dir);
}

void AtomicFile::open()
{
  if (opened_)
    return;
  // Set before any step can fail, so a failed open is not retried; later calls just see file_ null
  // and error_ set.
  opened_ = true;
  const std::string base = target_.Parent().NativePath();
  // For the target /home/u/a.txt this gives /home/u/.a.txt.tmp-XXXXXX; a root parent drops its
  // slash so the path gets no double slash.
  std::string templ = (base == "/" ? "" : base) + "/" + tempPrefix(target_) + TempLetters;
  std::vector<char> name(templ.begin(), templ.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    fail("cannot create a temporary file");
    return;
  }
  // Recorded before fchmod, so the destructor unlinks the file even when a later step fails.
  tempPath_ = name.data();
  if (::fchmod(fd, static_cast<mode_t>(mode_)) != 0) {
    fail("cannot set the file mode");
    ::close(fd);
    return;
  }
  file_ = fdopen(fd, "wb");
  if (!file_) {
    fail("cannot open the temporary file");
    ::close(fd);
  }
}

BinaryStream* AtomicFile::Binary()
{
  open();
  if (!binary_ && file_ && !text_) {
    binary_ = std::make_unique<BinaryStream>(file_);
    file_ = nullptr;
  }
  return binary_.get();
}

TextOutputStream* AtomicFile::Text()
{
  open();
  if (!text_ && file_ && !binary_) {
    text_ = std::make_unique<TextOutputStream>(file_);
    file_ = nullptr;
  }
  return text_.get();
}

bool AtomicFile::Commit()
{
  open();
  if (!binary_ && !text_ && file_) // nothing was written: an empty file
    Binary();
  bool ok = error_.empty();
  if (ok) {
    // Preset so that a stream failure that leaves errno alone still reports an I/O error.
    errno = EIO;
    const bool flushed = binary_ ? binary_->Flush() : text_ ? text_->Flush() : false;
    const bool closed = binary_ ? binary_->Close() : text_ ? text_->Close() : false;
    if (!flushed || !closed) {
      fail("cannot write the file");
      ok = false;
    }
  }
  if (ok && ::rename(tempPath_.c_str(), target_.NativePath().c_str()) != 0) {
    fail("cannot replace the file");
    ok = false;
  }
  if (!tempPath_.empty() && !ok)
    ::unlink(tempPath_.c_str());
  // Cleared on success too, because after the rename this path names the target, which the
  // destructor must not unlink.
  tempPath_.clear();
  if (!ok)
    return false;
  // Make the rename itself durable.
  const std::string folder = target_.Parent().NativePath();
  const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}
