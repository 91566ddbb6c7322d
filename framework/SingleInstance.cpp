#include "SingleInstance.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// How long a later start waits for the running copy to answer: one that
// is stopped or hangs must not hold the new start up for good.
constexpr int AnswerMilliseconds = 5000;
const QByteArray ShowRequest = "show\n";
const QByteArray ShownAnswer = "shown\n";

// In the user's runtime folder, else the temporary one; named from the
// folder's real path, which is too long for a socket's own name.
QString socketNameFor(const std::string& folder)
{
  std::string path = folder;
  if (char* real = ::realpath(folder.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }
  const QByteArray hash =
      QCryptographicHash::hash(QByteArray::fromStdString(path), QCryptographicHash::Sha256).toHex().left(24);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const QString dir = runtime && runtime[0] == '/' ? QString::fromUtf8(runtime) : QDir::tempPath();
  return dir + "/quillmere-" + QString::number(::geteuid()) + "-" + QString::fromLatin1(hash);
}

// Every visible window, minimised ones put back, the modal one on top and
// active.
void raiseWindows()
{
  QWidget* front = QApplication::activeModalWidget();
  QWidget* last = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || w == front || (w->windowType() != Qt::Window && w->windowType() != Qt::Dialog))
      continue;
    if (w->isMinimized())
      w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->raise();
    last = w;
  }
  if (front) {
    front->raise();
    last = front;
  }
  if (last)
    last->activateWindow();
}
} // namespace

class SingleInstance::Listener {
public:
  explicit Listener(const QString& name)
  {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a copy that was killed: the lock says none runs now.
    QLocalServer::removeServer(name);
    QObject::connect(&server_, &QLocalServer::newConnection, [this] {
      while (QLocalSocket* s = server_.nextPendingConnection()) {
        QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        QObject::connect(s, &QLocalSocket::readyRead, s, [s] {
          if (!s->canReadLine() && s->bytesAvailable() < ShowRequest.size())
            return;
          if (s->readLine(ShowRequest.size() + 1) == ShowRequest) {
            raiseWindows();
            s->write(ShownAnswer);
          }
          s->disconnectFromServer();
        });
      }
    });
    server_.listen(name);
  }

private:
  QLocalServer server_;
};

SingleInstance::SingleInstance(const std::string& folder, const std::string& lockName)
{
  const std::string path = folder + "/" + lockName;
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd_ < 0 && errno == EACCES) // a lock file left by another account: it still locks
    fd_ = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    error_ = fd_ < 0 ? std::strerror(errno) : "it is not a file";
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = -1;
    return;
  }
  socketName_ = socketNameFor(folder).toStdString();
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK)
      state_ = State::Elsewhere;
    else
      error_ = std::strerror(errno);
    ::close(fd_);
    fd_ = -1;
    return;
  }
  state_ = State::First;
  listener_ = std::make_unique<Listener>(QString::fromStdString(socketName_));
}

SingleInstance::~SingleInstance()
{
  listener_.reset();
  if (fd_ >= 0)
    ::close(fd_); // drops the lock
}

bool SingleInstance::AskRunningToShow()
{
  if (state_ != State::Elsewhere)
    return false;
  const QDeadlineTimer deadline(AnswerMilliseconds);
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(socketName_));
  if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
    return false;
  socket.write(ShowRequest);
  socket.flush();
  QByteArray answer;
  while (!answer.contains('\n') && answer.size() < ShownAnswer.size()) {
    if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
      return false;
    answer += socket.readAll();
  }
  return answer == ShownAnswer;
}
