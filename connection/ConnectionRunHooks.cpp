// The synchronisation run's and the trees' hooks into the connection: the
// commands of each step, the record of untrusted uploads, and the state a
// run asks about before it starts.
#include "connection/ConnectionControl.h"

#include "framework/Modal.h"

void ConnectionControl::SyncMakeDirectory(const std::string& remotePath)
{
  commandSocket.makeDirectory(remotePath);
}

std::string ConnectionControl::SyncStoreFile(const std::string& localPath, const std::string& remotePath,
                                             const std::string& type)
{
  TransferAsked(Asked::Upload);
  // Told at the run's end, with the rest: a box now would stop the run.
  std::string unreadable;
  commandSocket.storFile(localPath, remotePath, type, &unreadable);
  return unreadable;
}

// Written down before the STOR can go out: if the program ends at any
// moment of an upload, the next compare still knows the server's copy may
// be a part of it.
bool ConnectionControl::SyncUntrusted(const std::vector<std::string>& remotePaths)
{
  plannedAnew_.clear();
  UntrustedUploads* record = Untrusted();
  return !record || record->Add(remotePaths, &plannedAnew_);
}

void ConnectionControl::SyncSettled(const std::string& remotePath)
{
  UntrustedUploads* record = Untrusted();
  if (!record)
    return;
  // Within a run they are written together, at most once a second; outside
  // one (a cut-short file's DELE answered late) at once.
  if (SyncRunning())
    StrikeOffWritten(record->Remove(remotePath));
  else
    StrikeOffWritten(record->Remove(remotePath) && record->Flush());
}

UntrustedUploads* ConnectionControl::Untrusted()
{
  if (!untrusted_)
    return nullptr;
  if (commandSocket.IsConnected())
    untrusted_->Reached(commandSocket.RemoteAddress());
  return &*untrusted_;
}

void ConnectionControl::WriteStruckOff()
{
  if (untrusted_)
    StrikeOffWritten(untrusted_->Flush());
}

void ConnectionControl::StrikeOffWritten(bool written)
{
  // Once a connection, not for every file of a run.
  if (written || strikeOffFailureLogged_)
    return;
  strikeOffFailureLogged_ = true;
  ConnLog(untrusted_->Error() + " Files stored whole or deleted are still written down there, so the next " +
          "compare ticks them for upload again.");
}

void ConnectionControl::SyncNotSent(const std::string& remotePath)
{
  if (plannedAnew_.erase(remotePath) > 0)
    SyncSettled(remotePath);
}

void ConnectionControl::TreesCompared()
{
  UntrustedUploads* record = Untrusted();
  if (!record)
    return;
  const std::set<std::string> paths = record->Paths();
  if (paths.empty())
    return;
  for (std::size_t i = 0; i < pSyncL.size(); ++i) {
    SyncRecord& r = pSyncL[i];
    if (r.kind != "f" || r.check || r.reserved || r.unread)
      continue;
    const std::string remote = SyncUpload2Path(static_cast<std::int32_t>(i), "full");
    if (paths.count(remote) == 0)
      continue;
    r.check = true;
    ConnLog("Ticked " + r.path + " for upload: its last upload to " + remote +
            " did not end whole, so the server's copy is not trusted.");
  }
}

void ConnectionControl::TreesListingsFailed(const std::string& message)
{
  MsgBox(message);
}

void ConnectionControl::SyncEnded()
{
  WriteStruckOff();
  // A run's end never passes over in silence what it could not see.
  for (const FailedListing& failed : FailedListings())
    ConnLog("Nothing in " + failed.path + " was uploaded or deleted: its listing failed (" + failed.why + ").");
}

void ConnectionControl::SyncDeleteFile(const std::string& remotePath)
{
  commandSocket.deleteFile(remotePath);
}

void ConnectionControl::SyncDeleteDirectory(const std::string& remotePath)
{
  commandSocket.deleteDirectory(remotePath);
}

bool ConnectionControl::SyncConnectionIdle() const
{
  return commandSocket.IsConnected() && !commandSocket.AnswerDue() && !getList && !dataConnected &&
         !commandSocket.TransferReplyAwaited() && SyncCutShortPath().empty();
}

std::string ConnectionControl::SyncBusyWith() const
{
  if (commandSocket.IsOpen() && !commandSocket.LoggedIn())
    return "The program is still connecting to " + commandSocket.Address + ".";
  if (!commandSocket.IsConnected())
    return "There is no connection to the server.";
  if (pSyncRFlg)
    return SyncRun::SyncBusyWith();
  if (dataConnected || getList || commandSocket.TransferReplyAwaited())
    return "A listing or a transfer is still under way.";
  const std::string awaited = commandSocket.Awaited();
  if (!awaited.empty())
    return "The server has not answered yet: the program waits for " + awaited + ".";
  return SyncRun::SyncBusyWith();
}

void ConnectionControl::SyncProgressStart(std::int64_t length)
{
  progressInBytes_ = length <= 1024;
  ConnProgressValue(0);
  ConnSizeText(std::to_string(length));
  ConnProgressMaximum(ProgressMaximumFor(length));
}

void ConnectionControl::TreesGetList()
{
  TransferAsked(Asked::Listing);
  commandSocket.getList();
  ConnProgressMaximum(0);
}
