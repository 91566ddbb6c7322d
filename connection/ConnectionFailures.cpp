// The words of the failures a user is told of: a connection that could not
// be made, a login the server refused, a data connection that failed. Each
// names the server, the file or the folder, and what happened.
#include "connection/ConnectionControl.h"

#include "framework/Modal.h"

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// What the system said of a connection it could not make.
std::string WhyNotConnected(int systemError, int port)
{
  switch (systemError) {
  case ECONNREFUSED:
    return "nothing answers on port " + std::to_string(port) + " there (connection refused)";
  case EHOSTUNREACH:
    return "there is no route to that host (host unreachable)";
  case ENETUNREACH:
    return "there is no route to that host (network unreachable)";
  case ETIMEDOUT:
    return "it did not answer (timed out)";
  case 0:
    return "the connection failed";
  default:
    return std::strerror(systemError);
  }
}

// A server is named by its name or address alone: "ftp://host" names none.
std::string NameHint(const std::string& host)
{
  const std::size_t scheme = host.find("://");
  if (scheme != std::string::npos)
    return " Type the server's name alone, without \"" + host.substr(0, scheme + 3) + "\".";
  if (host.find_first_of(" \t/") != std::string::npos)
    return " A server's name holds no blank and no \"/\".";
  return {};
}

} // namespace

std::string WithoutBlanksAround(const std::string& text)
{
  const char* const blanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos)
    return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Words for a control connection that was never made; empty when it was.
std::string ConnectionControl::NotConnectedWords(int code) const
{
  const std::string& host = commandSocket.Address;
  if (code == kSocketHostNotFound)
    return "The server name \"" + host + "\" could not be found, so no connection was made." + NameHint(host);
  if (code == kSocketConnectFailed)
    return "No connection could be made to the server " + host + ": " +
           WhyNotConnected(commandSocket.LastSystemError(), commandSocket.Port) + ".";
  if (code == kSocketInvalidAddress)
    return "No connection could be made to the server \"" + host + "\": that address cannot be used.";
  return {};
}

// Says in the log how the control connection ended, and during which step;
// returns the box's words.
std::string ConnectionControl::LogConnectionEnd()
{
  const int code = commandSocket.LastErrorCode();
  const std::string awaited = commandSocket.Awaited();
  const std::string during = awaited.empty() ? "" : " while waiting for " + awaited;
  if (code == kSocketServerSilent) {
    const std::string seconds =
        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(commandSocket.silenceLimit).count());
    const std::string text =
        commandSocket.ConnectUnanswered()
            ? "The server " + commandSocket.Address + " did not answer within " + seconds +
                  " seconds, so no connection was made."
            : "The server did not answer for " + seconds + " seconds" + during + ".";
    ConnLog(text);
    return text;
  }
  // A connection that never opened was not lost.
  const std::string words = NotConnectedWords(code);
  if (!words.empty()) {
    const std::string text = "Error: " + std::to_string(code) + ". " + words;
    ConnLog(text);
    return text;
  }
  ConnLog("The connection to the server was lost" + during + ".");
  return "Error: " + std::to_string(code);
}

void ConnectionControl::LoginRefused(const std::string& text)
{
  const bool wrong = text.compare(0, 3, "530") == 0; // not logged in: the name or the password
  const std::string words = "The server " + commandSocket.Address + " refused the login as " +
                            commandSocket.userID + " (" + text + ")." +
                            (wrong ? " Check the user name and the password, then connect again." : "");
  ConnLog(words);
  // Told here: the server's hang-up that may follow says nothing new, and
  // one that keeps the connection (pure-ftpd) must not keep the window
  // connected.
  Disconnect();
  commandSocket.Close(); // QUIT still goes out first
  dataConnected = false;
  getList = false;
  ConnProgressMaximum(1);
  MsgBox(words);
}

// What happened to a data connection, in words for a box that names its
// file or folder.
std::string ConnectionControl::DataFailureWhy(int code) const
{
  const std::string number = ", error " + std::to_string(code);
  switch (code) {
  case kSocketConnectFailed:
    return "the data connection could not be made: " +
           WhyNotConnected(dataSocket.LastSystemError(), dataSocket.Port) + number;
  case kSocketAddressInUse:
    return "no local port could be opened for the data connection" + number;
  case kSocketConnectionReset:
    return "the data connection was reset" + number;
  case kSocketRemoteClosed:
    return "the server closed the data connection before the end" + number;
  case kSocketListingTooLarge:
    return "the listing was too large to keep" + number;
  case kSocketServerSilent:
    return "the server stopped answering" + number;
  case kSocketUploadStopped:
    return "the transfer was stopped before its end" + number;
  case kSocketLocalFileError:
    return "the local file could not be read or written" + number;
  default:
    return "the data connection failed" + number;
  }
}

// The box of a data connection's failure outside the walk.
std::string ConnectionControl::DataFailureText(int code) const
{
  const std::string why = DataFailureWhy(code);
  if (transferAsked_ == Asked::Upload) {
    const bool step = SyncRunning() && pUpload == 1;
    const std::string file = step ? SyncStepPath() : dataSocket.remoteFileName;
    const std::string stopped = step ? " The run stopped there: nothing after it was uploaded or deleted." : "";
    if (!commandSocket.StoreWritten())
      return "The upload of " + file + " was not started: " + why + ". The server's file was left as it was." +
             stopped;
    if (code == kSocketLocalFileChanged)
      return "The local file of " + file + " changed while it was being uploaded, so the upload was " +
             "stopped: the next compare ticks it for upload again.";
    if (code == kSocketLocalFileError)
      return "The local file of " + file + " could not be read to its end while it was being uploaded, " +
             "so the upload was stopped: the next compare ticks it for upload again.";
    return "The upload of " + file + " failed: " + why + "." + stopped;
  }
  if (transferAsked_ == Asked::Download)
    return "The download of " + commandSocket.fileName + " failed: " + why + ".";
  return "The listing of the server's current folder failed: " + why + ".";
}
