#include "connection/ConnectionControl.h"
#include "app/Texts.h"

#include "connection/ConnectionTexts.h"

#include "framework/FolderItem.h"
#include "framework/Modal.h"
#include "settings/Globals.h"

std::string WithoutCrLf(const std::string& text)
{
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

namespace {
bool ListingCommand(const std::string& command)
{
  return command == "LIST" || command.rfind("LIST ", 0) == 0 || command == "NLST";
}

bool TransferCommand(const std::string& command)
{
  return ListingCommand(command) || command.rfind("STOR ", 0) == 0 || command.rfind("RETR ", 0) == 0;
}
} // namespace

ConnectionControl::ConnectionControl() = default;

ConnectionControl::~ConnectionControl()
{
  // No event of either socket may reach a half-destroyed window.
  commandSocket.gotResponse = nullptr;
  commandSocket.gotServerError = nullptr;
  commandSocket.loggedIn = nullptr;
  commandSocket.remoteDirChanged = nullptr;
  commandSocket.userCancelledUpload = nullptr;
  commandSocket.Error = nullptr;
  dataSocket.Connected = nullptr;
  dataSocket.bytesTransfered = nullptr;
  dataSocket.FileTransferComplete = nullptr;
  dataSocket.gotList = nullptr;
  dataSocket.Error = nullptr;
}

void ConnectionControl::BindConnectionEvents()
{
  commandSocket.gotResponse = [this](const std::string& line) { commandSocket_gotResponse(line); };
  commandSocket.gotServerError = [this](const std::string& reply) { commandSocket_gotServerError(reply); };
  commandSocket.loggedIn = [this](const std::string& reply) { commandSocket_loggedIn(reply); };
  commandSocket.remoteDirChanged = [this](const std::string& reply) { commandSocket_remoteDirChanged(reply); };
  commandSocket.userCancelledUpload = [this]() { commandSocket_userCancelledUpload(); };
  commandSocket.Error = [this]() { commandSocket_Error(); };
  dataSocket.Connected = [this]() { dataSocket_Connected(); };
  dataSocket.bytesTransfered = [this](std::int32_t count) { dataSocket_bytesTransfered(count); };
  dataSocket.FileTransferComplete = [this]() { dataSocket_FileTransferComplete(); };
  dataSocket.gotList = [this](const std::string& listing) { dataSocket_gotList(listing); };
  dataSocket.Error = [this]() { dataSocket_Error(); };
}

// ---------------------------------------------------------- connecting

bool ConnectionControl::TransferDue() const
{
  return dataConnected || commandSocket.TransferReplyAwaited();
}

bool ConnectionControl::RefusedForTransfer()
{
  if (!TransferDue())
    return false;
  MsgBox(ConnectionText::DataConnectedNoDisconnect);
  return true;
}

std::optional<FolderItem> ConnectionControl::ConnLocalFolder() const
{
  const FolderItem* local = TreesLocalFolder();
  return local ? std::optional<FolderItem>(*local) : std::nullopt;
}

void ConnectionControl::MakeConnection()
{
  // A new connection would cut the transfer off, as 切断 would.
  if (RefusedForTransfer())
    return;
  const std::optional<FolderItem> local = ConnLocalFolder();
  if (!local || !local->Exists() || !local->Directory()) {
    gCautionDlg1(Text::LocalFolderMissing, "", SyncParentWindow());
    return;
  }
  std::string password;
  if (ConnPassword().empty()) {
    if (!ConnAskPassword(password) || password.empty())
      return;
    // The run goes on behind the prompt.
    if (RefusedForTransfer())
      return;
  }
  if (!EnableConnect())
    return;
  ConnUseLocalFolder(*local);
  ConnShowConnected();
  pMode = 1;
  makeConnection2(password);
  GetCompareList();
}

bool ConnectionControl::EnableConnect()
{
  if (pMode == 0)
    return true;
  const std::int32_t answer = gCautionDlg(2, ConnectionText::Execute, Text::Cancel, "",
                                          ConnectionText::EarlierResults, Text::CannotUndo,
                                          SyncParentWindow());
  if (answer == CautionCancel)
    return false;
  // The run went on behind the question: an upload may have begun since.
  if (RefusedForTransfer())
    return false;
  if (answer == CautionAction) {
    // A run still going ends first, while its state still tells which
    // upload the new connection will cut short.
    SyncFailed();
    ConnClearResults();
    pMode = 0;
  }
  return true;
}

void ConnectionControl::makeConnection2(const std::string& password)
{
  // A connection still open is ended first, quietly: nothing of it may be
  // taken for the new one.
  closing = true;
  SyncConnectionStarted();
  // Stopped before the box: while it is open nothing may still flow.
  dataSocket.Abort();
  commandSocket.Close();
  SyncForgetCutShort();
  dataConnected = false;
  getList = false;
  transferFailureTold_ = Told::Nothing;
  // Errors of the new connection are reported again.
  closing = false;

  path = TreesRemoteFolderText();
  const std::string user = ConnUser();
  commandSocket.userID = user.empty() ? std::string("ftp") : user;
  commandSocket.password = password.empty() ? ConnPassword() : password;
  // A blank typed around the address is no part of a server's name.
  commandSocket.Address = WithoutBlanksAround(ConnHost());
  commandSocket.Port = 21;
  commandSocket.dataPort = &dataSocket;
  usePassive = ConnPassive();
  commandSocket.usePASV = usePassive;
  untrusted_.emplace(commandSocket.Address, commandSocket.userID);
  strikeOffFailureLogged_ = false;
  commandSocket.Connect();
}

void ConnectionControl::CloseConnection()
{
  if (TransferDue()) {
    MsgBox(ConnectionText::DataConnectedNoDisconnect);
    return;
  }
  Disconnect();
}

void ConnectionControl::Disconnect()
{
  ConnShowDisconnected();
  pMode = 2;
  closing = true;
  // The run ends before QUIT, so its answer cannot move a step, and a
  // data connection still being made writes no transfer command after it.
  SyncFailed();
  commandSocket.StopSequence();
  SyncForgetCutShort();
  commandSocket.sendQUIT();
}

bool ConnectionControl::ConnectionCancelClose()
{
  if (!TransferDue()) {
    if (!closing) {
      closing = true;
      SyncFailed();
      SyncForgetCutShort();
      commandSocket.Close();
    }
    return false;
  }
  // With nobody to answer (the system ends the program) it goes as "切断",
  // also when the system asked while the question was open: the quit goes
  // ahead whatever the dismissed question returned.
  std::int32_t answer =
      NobodyToAnswer() ? CautionAction
                       : gCautionDlg(2, Text::Disconnect, Text::Cancel, "", ConnectionText::QuitDuringTransfer,
                                     ConnectionText::QuitDestroysData, SyncParentWindow());
  if (NobodyToAnswer())
    answer = CautionAction;
  if (answer == CautionCancel)
    return true;
  if (answer == CautionAction) {
    closing = true;
    SyncFailed();
    // A reset, not an orderly close: a cut-off upload must not be stored
    // as if it were whole. Done before the box names it, so the box never
    // names an upload that goes on and ends whole behind it.
    dataSocket.Abort();
    commandSocket.Close();
    SyncForgetCutShort();
  }
  return false;
}

void ConnectionControl::ConnectionClose()
{
  dataConnected = false;
  ConnProgressMaximum(1);
}

// -------------------------------------------------- control connection

void ConnectionControl::commandSocket_Error()
{
  SyncFailed();
  const std::string ended = closing ? std::string() : LogConnectionEnd();
  // No DELE can reach the server now: the user must know which file.
  const std::string left = SyncCutShortLeft();
  if (!closing)
    MsgBox(ended + (left.empty() ? "" : "\n\n" + left));
  // The connection is gone: no transfer can go on, and the window shows
  // what it shows after a disconnect.
  dataConnected = false;
  getList = false;
  transferFailureTold_ = Told::Nothing;
  ConnProgressMaximum(1);
  if (pMode == 1) {
    ConnShowDisconnected();
    pMode = 2;
  }
}

void ConnectionControl::commandSocket_gotResponse(const std::string& line)
{
  std::size_t begin = 0;
  while (begin <= line.size()) {
    std::size_t end = line.find_first_of("\r\n", begin);
    const std::string piece = line.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    if (!line.empty())
      ConnLog(piece);
    if (getList && (piece.compare(0, 3, "226") == 0 || piece.compare(0, 3, "250") == 0)) {
      getList = false;
      TransferAsked(Asked::Listing);
      commandSocket.getList();
      ConnProgressMaximum(0);
    }
    if (end == std::string::npos)
      break;
    if (line[end] == '\r' && end + 1 < line.size() && line[end + 1] == '\n')
      ++end;
    begin = end + 1;
  }
  // The final reply of a transfer whose failure was told: a later one's is
  // not taken for it.
  if (IsReplyCode(line) && line[0] >= '2' && TransferCommand(commandSocket.Answering()))
    transferFailureTold_ = Told::Nothing;
  SyncReplyLine(line);
}

bool ConnectionControl::FirstCwdPending() const
{
  // The walk has not yet got into its root, and a CWD is what was refused.
  return pSyncRFlg && pGroupR == -1 && pSyncR.empty() && commandSocket.Answering().rfind("CWD ", 0) == 0;
}

bool ConnectionControl::OfferDownload()
{
  for (const FileTypeEntry& row : gFileType) {
    // A row without an extension would take any folder for a file.
    if (row.ext.empty() || !EndsWithExtension(path, row.ext))
      continue;
    if (row.bin != "A" && row.bin != "I")
      return false;
    getList = true; // its end asks for a listing
    TransferAsked(Asked::Download);
    commandSocket.getFile(path, "", row.bin, "", "");
    return true;
  }
  return false;
}

void ConnectionControl::RemoteFolderRefused(const std::string& text)
{
  // As after a refused login: the connection ends, since nothing can be
  // compared or sent over it.
  const std::string words = "The server refused the remote folder " + path + " (" + text +
                            "), so nothing was compared and the connection was closed.";
  ConnLog(words);
  Disconnect();
  MsgBox(words);
}

void ConnectionControl::commandSocket_gotServerError(const std::string& reply)
{
  const std::string text = WithoutCrLf(reply);
  // The client has dropped the data connection of a refused command, so no
  // transfer runs now, whoever handles the reply below, and no listing is
  // awaited any more.
  auto transferEnded = [this] {
    dataConnected = false;
    ConnProgressMaximum(1);
  };
  // A refused USER or PASS: the login is over.
  if (commandSocket.LoginRefused()) {
    LoginRefused(text);
    return;
  }
  // The refusal that follows a transfer's failed data connection (proftpd's
  // and vsftpd's 426 after a reset) tells nothing new: one failure, one box.
  // Told here, the data connection's failure that may follow says nothing
  // new either.
  const bool transfer = TransferCommand(commandSocket.Answering());
  const bool told = transfer && transferFailureTold_ == Told::ByDataConnection;
  transferFailureTold_ = transfer ? Told::ByRefusal : Told::Nothing;
  if (told) {
    transferEnded();
    ConnLog(text);
    return;
  }
  // Only a refused first change into the remote folder may name a file to
  // fetch; it must be told before the walk reacts to the refusal.
  const bool firstCwd = FirstCwdPending();
  if (RemoteWalkRefused(reply)) {
    transferEnded();
    return; // a folder of the walk: logged, and named once the trees are filled
  }
  if (firstCwd) {
    transferEnded();
    if (reply.compare(0, 3, "550") == 0 && OfferDownload()) {
      ConnLog(text);
      return;
    }
    RemoteFolderRefused(text);
    return;
  }
  // A folder the server will not remove: logged with the reply there, and
  // the run goes on.
  if (SyncRemovalRefused(text, commandSocket.Answering()))
    return;
  // A server's refusal seldom names what it refused.
  const std::string step = SyncStepRefused();
  SyncFailed();
  // A refused STOR, or the DELE of what one left: nothing more is deleted,
  // and the box says what the server may still hold.
  const std::string left = SyncCutShortRefused();
  const std::string named = !left.empty() ? left : step;
  MsgBox("An error occurred: " + text + (named.empty() ? "" : "\n\n" + named));
  transferEnded();
  getList = false; // a refused download asks for no listing
  ConnLog(text);
  if (left.empty() && !step.empty())
    ConnLog(step);
}

void ConnectionControl::commandSocket_userCancelledUpload()
{
  ConnProgressMaximum(1);
  getList = false;
  // An upload that could not start ends the run (the client has said why).
  if (pUpload == 1)
    SyncFailed();
}

void ConnectionControl::commandSocket_loggedIn(const std::string& reply)
{
  RemoteWalkLoggedIn(path, reply);
}

void ConnectionControl::commandSocket_remoteDirChanged(const std::string& reply)
{
  if (RemoteWalkDirChanged(reply))
    TreesGetList();
}

// ----------------------------------------------------- data connection

void ConnectionControl::dataSocket_gotList(const std::string& listing)
{
  dataConnected = false;
  TakeListing(listing);
  ConnProgressMaximum(1);
  if (pSyncRFlg)
    GetCompareList2r();
}

void ConnectionControl::dataSocket_Connected()
{
  totalBytes = 0;
  dataConnected = true;
  clock = std::chrono::steady_clock::now();
}

void ConnectionControl::dataSocket_bytesTransfered(std::int32_t count)
{
  totalBytes += count;
  if (progressInBytes_ && dataSocket.status == "stor")
    ConnProgressValue(static_cast<int>(totalBytes));
  else
    ConnProgressValue(static_cast<int>(static_cast<double>(totalBytes) / 1024.0));
}

void ConnectionControl::dataSocket_FileTransferComplete()
{
  if (dataSocket.status == "stor" && dataSocket.UploadWhole())
    SyncStoredWhole(dataSocket.remoteFileName, dataSocket.UploadOutdated());
  dataConnected = false;
  ConnProgressMaximum(1);
  ConnProgressValue(0);
  ConnSizeText("0");
  ConnRateText("0");
  SyncTransferComplete();
}

void ConnectionControl::dataSocket_Error()
{
  const int code = dataSocket.LastErrorCode();
  // The server's refusal of this transfer was told: its data connection's
  // end is only logged.
  const bool told = transferFailureTold_ == Told::ByRefusal;
  // Told below, whoever tells it; the transfer's final reply may still come.
  if (!told)
    transferFailureTold_ = commandSocket.TransferReplyAwaited() ? Told::ByDataConnection : Told::Nothing;
  if (!told && RemoteWalkDataError(DataFailureWhy(code))) {
    dataConnected = false;
    ConnProgressMaximum(1);
    return; // a listing of the walk: that folder is skipped
  }
  const std::string text = DataFailureText(code);
  SyncFailed();
  // Reset before the server had every byte: nothing is deleted, whatever
  // the STOR's reply (pyftpdlib answers 226 and keeps the part).
  const std::string left = code == kSocketConnectionReset ? SyncCutShortLeft() : std::string();
  if (!closing && !told) {
    MsgBox(text + (left.empty() ? "" : "\n\n" + left));
  } else if (!closing) {
    ConnLog(text);
    if (!left.empty())
      MsgBox(left); // not yet told: what the server may still hold
  }
  dataConnected = false;
  ConnProgressMaximum(1);
  SyncDeleteCutShort();
}

void ConnectionControl::statusTimer_Action()
{
  if (!dataConnected || dataSocket.status == "list" || !clock)
    return;
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - *clock).count();
  bps = RateOf(totalBytes, elapsed);
  ConnRateText(std::to_string(bps));
}
