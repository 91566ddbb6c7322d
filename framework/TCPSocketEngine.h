#pragma once
// The socket engine behind TCPSocket: one connection's system socket, its
// notifiers and timers, and the state of an orderly end. Only TCPSocket's
// own sources include this.

#include "TCPSocket.h"

#include "Events.h"
#include "NameLookup.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <linux/sockios.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

// How often the system's queue for the peer is looked at while it holds
// bytes: often enough to count a slow peer's progress, rarely enough to cost
// nothing.
inline constexpr int kQueueLookMs = 200;

inline bool ParseIPv4(const std::string& text, in_addr& out)
{
  return ::inet_pton(AF_INET, text.c_str(), &out) == 1;
}

// Plain non-blocking POSIX sockets watched by the event loop: the system's
// own answers tell an orderly close (read returns 0) from a reset, which the
// loop's stock socket classes report alike.
class TCPSocketEngine {
public:
  // Finishing: CloseWhenDelivered; our end is shut once the outbox is sent,
  // and the connection is kept until the peer has taken everything.
  enum class State { Closed, Resolving, Connecting, Listening, Connected, Draining, Finishing };

  explicit TCPSocketEngine(TCPSocket& owner) : owner_(owner) {}
  ~TCPSocketEngine() { Shut(false); }

  TCPSocket& owner_;
  QObject context_; // dies with the engine, and with it every queued event
  State state_ = State::Closed;
  int fd_ = -1;
  int generation_ = 0; // bumped whenever the connection is dropped
  int lastError_ = kSocketNoError;
  int systemError_ = 0; // the system's errno behind lastError_, when it gave one
  std::string inbox_;
  std::string outbox_;
  bool closeWhenSent_ = false;
  bool finishWhenUp_ = false;  // CloseWhenDelivered before the connection was up
  bool sendingShut_ = false;   // Finishing: our end is shut
  bool peerEnded_ = false;     // Finishing: the peer's end has been read
  bool peerEndNeeded_ = true;  // Finishing: the peer's end is awaited too
  bool delivered_ = false;     // the last connection ended in order, Finishing
  bool dataEventPending_ = false;
  bool wroteSinceDrained_ = false;
  std::int64_t handedOver_ = 0; // bytes this connection gave the system
  std::int64_t taken_ = 0;      // of those, acknowledged by the peer at the last look
  std::chrono::steady_clock::time_point lastMovement_ = std::chrono::steady_clock::now();
  QSocketNotifier* readNotifier_ = nullptr;
  QSocketNotifier* writeNotifier_ = nullptr;
  QTimer* queueWatch_ = nullptr;
  std::shared_ptr<NameLookup> lookup_;
  QSocketNotifier* lookupNotifier_ = nullptr;

  void Post(void (TCPSocket::*event)())
  {
    const int gen = generation_;
    QMetaObject::invokeMethod(
        &context_,
        [this, gen, event]() {
          if (gen != generation_)
            return;
          DeliverEvent([this, event]() { (owner_.*event)(); });
        },
        Qt::QueuedConnection);
  }

  // Not once the owner has closed: a close is followed only by its own end.
  void PostSendComplete()
  {
    const int gen = generation_;
    QMetaObject::invokeMethod(
        &context_,
        [this, gen]() {
          if (gen != generation_ || state_ == State::Finishing)
            return;
          DeliverEvent([this]() { owner_.Event_SendComplete(); });
        },
        Qt::QueuedConnection);
  }
  void PostDataAvailable()
  {
    if (dataEventPending_ || inbox_.empty())
      return;
    dataEventPending_ = true;
    const int gen = generation_;
    QMetaObject::invokeMethod(
        &context_,
        [this, gen]() {
          if (gen != generation_)
            return;
          dataEventPending_ = false;
          if (inbox_.empty())
            return;
          DeliverEvent([this]() { owner_.Event_DataAvailable(); });
        },
        Qt::QueuedConnection);
  }

  // An error ends the connection; data already received is delivered first
  // because the events are queued in order.
  void Fail(int code, int systemError = 0)
  {
    if (state_ == State::Draining || closeWhenSent_) {
      Shut(false); // closing on our own: nothing more to tell
      return;
    }
    PostDataAvailable();
    DropNotifiers();
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = -1;
    state_ = State::Closed;
    outbox_.clear();
    lastError_ = code;
    systemError_ = systemError;
    Post(&TCPSocket::Event_Error);
  }

  // A notifier may be dropped from inside its own signal: it is silenced
  // now and deleted by the loop later.
  static void Retire(QSocketNotifier*& notifier)
  {
    if (!notifier)
      return;
    notifier->setEnabled(false);
    QObject::disconnect(notifier, nullptr, nullptr, nullptr);
    notifier->deleteLater();
    notifier = nullptr;
  }

  void DropNotifiers()
  {
    Retire(readNotifier_);
    Retire(writeNotifier_);
    Retire(lookupNotifier_);
    lookup_.reset();
    if (queueWatch_)
      queueWatch_->stop();
  }

  // Bytes the system still holds for the peer: unsent, or sent and not yet
  // acknowledged (our FIN counts as one).
  std::size_t SystemQueue() const
  {
    int n = 0;
    if (fd_ < 0 || ::ioctl(fd_, SIOCOUTQ, &n) != 0 || n < 0)
      return 0;
    return static_cast<std::size_t>(n);
  }

  // What was handed to the system may take the peer minutes to take (a
  // server that reads slowly): while it does, the connection is moving.
  void WatchQueue()
  {
    if (!queueWatch_) {
      queueWatch_ = new QTimer(&context_);
      queueWatch_->setInterval(kQueueLookMs);
      QObject::connect(queueWatch_, &QTimer::timeout, &context_, [this]() { LookAtQueue(); });
    }
    if (!queueWatch_->isActive())
      queueWatch_->start();
  }

  void LookAtQueue()
  {
    const std::size_t queued = SystemQueue();
    const std::int64_t taken = handedOver_ - static_cast<std::int64_t>(queued);
    if (taken > taken_)
      lastMovement_ = std::chrono::steady_clock::now();
    taken_ = taken;
    if (state_ == State::Finishing)
      FinishIfDelivered();
    else if (queued == 0 && queueWatch_)
      queueWatch_->stop();
  }

  // Finishing ends in order once the peer has acknowledged every byte, our
  // FIN included, and ended its own side; a reset or error first fails it.
  void FinishIfDelivered()
  {
    if (state_ != State::Finishing || !sendingShut_)
      return;
    const auto reset = [this] {
      int err = 0;
      socklen_t len = sizeof err;
      return ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0;
    };
    if (reset()) {
      Fail(kSocketConnectionReset);
      return;
    }
    // Once the peer has said it took everything, its system may still hold
    // back the acknowledgement of our end (a delayed ACK): every byte of
    // data acknowledged is enough then, and our end is the last one left.
    const std::size_t mayRemain = peerEndNeeded_ ? 0 : 1;
    if ((peerEndNeeded_ && !peerEnded_) || SystemQueue() > mayRemain)
      return;
    // A reset that came in between may have emptied the queue as well.
    if (reset()) {
      Fail(kSocketConnectionReset);
      return;
    }
    Shut(false);
    delivered_ = true;
    Post(&TCPSocket::Event_Delivered);
  }

  void StartResolving(const std::string& name, const sockaddr_in& addr)
  {
    state_ = State::Resolving;
    lookup_ = StartNameLookup(name);
    if (!lookup_) {
      Fail(kSocketHostNotFound);
      return;
    }
    lookupNotifier_ = new QSocketNotifier(lookup_->pipe[0], QSocketNotifier::Read, &context_);
    QObject::connect(lookupNotifier_, &QSocketNotifier::activated, &context_, [this, target = addr]() {
      const int outcome = lookup_->outcome.load(std::memory_order_acquire);
      if (outcome == NameLookup::Running)
        return;
      sockaddr_in addr = target;
      addr.sin_addr = lookup_->address;
      Retire(lookupNotifier_);
      lookup_.reset();
      if (outcome == NameLookup::Found)
        StartConnect(addr);
      else
        Fail(kSocketHostNotFound);
    });
  }

  // Drops the connection at once; with reset the peer sees a reset.
  void Shut(bool reset)
  {
    ++generation_;
    DropNotifiers();
    if (fd_ >= 0) {
      if (reset) {
        linger lg{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
      } else {
        // Unread input would turn the close into a reset.
        char buf[4096];
        while (::recv(fd_, buf, sizeof buf, MSG_DONTWAIT) > 0) {
        }
      }
      ::close(fd_);
    }
    fd_ = -1;
    state_ = State::Closed;
    inbox_.clear();
    outbox_.clear();
    closeWhenSent_ = false;
    finishWhenUp_ = false;
    sendingShut_ = false;
    peerEnded_ = false;
    peerEndNeeded_ = true;
    dataEventPending_ = false;
    wroteSinceDrained_ = false;
  }

  void Watch()
  {
    readNotifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, &context_);
    QObject::connect(readNotifier_, &QSocketNotifier::activated, &context_, [this]() { OnReadable(); });
    writeNotifier_ = new QSocketNotifier(fd_, QSocketNotifier::Write, &context_);
    writeNotifier_->setEnabled(false);
    QObject::connect(writeNotifier_, &QSocketNotifier::activated, &context_, [this]() { OnWritable(); });
  }

  static void TuneConnected(int fd)
  {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }

  static int NewSocket()
  {
    return ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  }

  void StartConnect(const sockaddr_in& addr)
  {
    fd_ = NewSocket();
    if (fd_ < 0) {
      Fail(kSocketConnectFailed);
      return;
    }
    TuneConnected(fd_);
    const int rc = ::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    if (rc == 0) {
      BecomeConnected();
      return;
    }
    if (errno != EINPROGRESS) {
      Fail(kSocketConnectFailed, errno);
      return;
    }
    state_ = State::Connecting;
    writeNotifier_ = new QSocketNotifier(fd_, QSocketNotifier::Write, &context_);
    QObject::connect(writeNotifier_, &QSocketNotifier::activated, &context_, [this]() {
      int err = 0;
      socklen_t len = sizeof err;
      ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len);
      Retire(writeNotifier_);
      if (err != 0)
        Fail(kSocketConnectFailed, err);
      else
        BecomeConnected();
    });
  }

  void BecomeConnected()
  {
    state_ = finishWhenUp_ ? State::Finishing : State::Connected;
    finishWhenUp_ = false;
    sendingShut_ = false;
    peerEnded_ = false;
    peerEndNeeded_ = true;
    handedOver_ = 0;
    taken_ = 0;
    lastMovement_ = std::chrono::steady_clock::now();
    Watch();
    Post(&TCPSocket::Event_Connected);
    Flush();
  }

  void OnAccept()
  {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    const int conn = ::accept4(fd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (conn < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED)
        return;
      Fail(kSocketConnectFailed);
      return;
    }
    in_addr allowed{};
    if (!owner_.AcceptFrom.empty() &&
        (!ParseIPv4(owner_.AcceptFrom, allowed) || peer.sin_addr.s_addr != allowed.s_addr)) {
      // Not the one we wait for: turned away, and the wait goes on.
      ::close(conn);
      return;
    }
    // Exactly one connection: the listener goes, the accepted one stays.
    DropNotifiers();
    ::close(fd_);
    fd_ = conn;
    TuneConnected(fd_);
    BecomeConnected();
  }

  void OnReadable()
  {
    // A peer that sends faster than we read must not keep us here, growing
    // the inbox: the rest waits for the loop's next pass.
    constexpr std::size_t kReadPerPass = 1 << 20;
    char buf[65536];
    for (std::size_t got = 0; got < kReadPerPass;) {
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n > 0) {
        if (state_ != State::Finishing) // nothing is read any more
          inbox_.append(buf, static_cast<std::size_t>(n));
        got += static_cast<std::size_t>(n);
        lastMovement_ = std::chrono::steady_clock::now();
        continue;
      }
      if (n == 0 && state_ == State::Finishing) {
        // The end stays readable: from now on only the queue is watched.
        peerEnded_ = true;
        Retire(readNotifier_);
        FinishIfDelivered();
        return;
      }
      if (n == 0) {
        Fail(kSocketRemoteClosed);
        return;
      }
      if (errno == EINTR)
        continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK)
        break;
      Fail(kSocketConnectionReset, errno);
      return;
    }
    PostDataAvailable();
  }

  void OnWritable() { Flush(); }

  void Flush()
  {
    if (state_ != State::Connected && state_ != State::Draining && state_ != State::Finishing)
      return;
    while (!outbox_.empty()) {
      const ssize_t n = ::send(fd_, outbox_.data(), outbox_.size(), MSG_NOSIGNAL);
      if (n > 0) {
        outbox_.erase(0, static_cast<std::size_t>(n));
        handedOver_ += n;
        lastMovement_ = std::chrono::steady_clock::now();
        WatchQueue();
        continue;
      }
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (writeNotifier_)
          writeNotifier_->setEnabled(true);
        return;
      }
      Fail(kSocketConnectionReset, errno);
      return;
    }
    if (writeNotifier_)
      writeNotifier_->setEnabled(false);
    if (state_ == State::Draining || closeWhenSent_) {
      // Everything has gone to the system, which sends it before the FIN.
      Shut(false);
      return;
    }
    if (state_ == State::Finishing) {
      // Not close(): the system would send the rest on its own, and a reset
      // before the peer had it all could not be told from the end.
      if (!sendingShut_) {
        ::shutdown(fd_, SHUT_WR);
        sendingShut_ = true;
        WatchQueue();
      }
      FinishIfDelivered();
      return;
    }
    if (wroteSinceDrained_) {
      wroteSinceDrained_ = false;
      PostSendComplete();
    }
  }
};
