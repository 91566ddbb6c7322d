/*
 * TCPSocket's methods drive a TCPSocketEngine that holds all connection state. Connect and Listen
 * first shut any earlier connection, which also voids its queued events, and clear the last error
 * and the delivery flag. Close and CloseWhenDelivered act at once on a live connection; before one
 * is up they set a flag that BecomeConnected and Flush honour once it is. Each Event_ virtual runs
 * a copy of its handler.
 */
#include "TCPSocketEngine.h"

TCPSocket::TCPSocket() : engine_(std::make_unique<TCPSocketEngine>(*this)) {}

TCPSocket::~TCPSocket() = default;

void TCPSocket::Connect()
{
  TCPSocketEngine& e = *engine_;
  e.Shut(false);
  e.lastError_ = kSocketNoError;
  e.delivered_ = false;
  // Port 0 is refused here but accepted by Listen, whose check starts below 0.
  if (Port <= 0 || Port > 65535) {
    e.Fail(kSocketInvalidAddress);
    return;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(Port));
  if (ParseIPv4(Address, addr.sin_addr)) {
    e.StartConnect(addr);
    return;
  }
  // addr carries the family and port; the found address is filled in when the lookup ends.
  e.StartResolving(Address, addr);
}

bool TCPSocket::Listen()
{
  TCPSocketEngine& e = *engine_;
  e.Shut(false);
  e.lastError_ = kSocketNoError;
  e.delivered_ = false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(Port));
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  if ((Port < 0 || Port > 65535) || (!Address.empty() && !ParseIPv4(Address, addr.sin_addr))) {
    e.lastError_ = kSocketInvalidAddress;
    return false;
  }
  const int fd = TCPSocketEngine::NewSocket();
  if (fd < 0) {
    // A socket that cannot be made is reported as the port not being had.
    e.lastError_ = kSocketAddressInUse;
    return false;
  }
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // A backlog of one suits the single connection that is accepted.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0) {
    ::close(fd);
    e.lastError_ = kSocketAddressInUse;
    return false;
  }
  e.fd_ = fd;
  e.state_ = TCPSocketEngine::State::Listening;
  e.readNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, &e.context_);
  QObject::connect(e.readNotifier_, &QSocketNotifier::activated, &e.context_, [&e]() { e.OnAccept(); });
  return true;
}

void TCPSocket::Write(const std::string& bytes)
{
  TCPSocketEngine& e = *engine_;
  // Empty writes and writes after a close was asked for are dropped without a word.
  if (bytes.empty() || e.closeWhenSent_ || e.finishWhenUp_ || e.state_ == TCPSocketEngine::State::Draining ||
      e.state_ == TCPSocketEngine::State::Finishing || e.state_ == TCPSocketEngine::State::Closed)
    return;
  e.outbox_ += bytes;
  // Makes Flush post SendComplete once this data is all handed to the system; before Connected it
  // waits in the outbox for BecomeConnected's Flush.
  e.wroteSinceDrained_ = true;
  if (e.state_ == TCPSocketEngine::State::Connected)
    e.Flush();
}

std::string TCPSocket::ReadAll()
{
  std::string out;
  out.swap(engine_->inbox_);
  return out;
}

void TCPSocket::Close()
{
  TCPSocketEngine& e = *engine_;
  switch (e.state_) {
  case TCPSocketEngine::State::Connected:
    ++e.generation_; // no more events from this connection
    e.state_ = TCPSocketEngine::State::Draining;
    // Flush shuts the socket as soon as the outbox is empty, or at once when it already is.
    e.inbox_.clear();
    if (e.readNotifier_)
      e.readNotifier_->setEnabled(false);
    e.Flush();
    break;
  case TCPSocketEngine::State::Resolving:
  case TCPSocketEngine::State::Connecting:
  case TCPSocketEngine::State::Listening:
    // The peer still gets the held data and an orderly close once it is
    // there (an empty upload in active mode is exactly this).
    e.closeWhenSent_ = true;
    break;
  default:
    break;
  }
}

void TCPSocket::CloseWhenDelivered()
{
  TCPSocketEngine& e = *engine_;
  switch (e.state_) {
  case TCPSocketEngine::State::Connected:
    // No generation bump: queued events still run, but SendComplete is skipped while Finishing and
    // DataAvailable finds the cleared inbox empty.
    e.state_ = TCPSocketEngine::State::Finishing;
    e.inbox_.clear();
    e.Flush();
    break;
  case TCPSocketEngine::State::Resolving:
  case TCPSocketEngine::State::Connecting:
  case TCPSocketEngine::State::Listening:
    e.finishWhenUp_ = true; // the held data goes first, as with Close
    break;
  default:
    break;
  }
}

void TCPSocket::DeliveredWhenAcknowledged()
{
  TCPSocketEngine& e = *engine_;
  if (e.state_ != TCPSocketEngine::State::Finishing)
    return;
  // FinishIfDelivered then lets one byte, our FIN, stay in the system's queue.
  e.peerEndNeeded_ = false;
  e.FinishIfDelivered();
}

void TCPSocket::Abort()
{
  engine_->Shut(true);
}

int TCPSocket::LastErrorCode() const
{
  return engine_->lastError_;
}

int TCPSocket::LastSystemError() const
{
  // systemError_ is shown only while an error code stands; SetLastErrorCode clears it.
  return engine_->lastError_ == kSocketNoError ? 0 : engine_->systemError_;
}

void TCPSocket::SetLastErrorCode(int code)
{
  engine_->lastError_ = code;
  engine_->systemError_ = 0;
}

void TCPSocket::PostSocketEvent(std::function<void()> handler)
{
  // Queued on context_, so it dies with the engine; unlike the engine's own events it carries no
  // generation check.
  QMetaObject::invokeMethod(
      &engine_->context_, [h = std::move(handler)]() { DeliverEvent(h); }, Qt::QueuedConnection);
}

namespace {
// Dotted address of one end of fd, by getsockname or getpeername.
std::string EndAddress(int fd, int (*get)(int, sockaddr*, socklen_t*))
{
  if (fd < 0)
    return {};
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (get(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return {};
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
  return text;
}
} // namespace

std::string TCPSocket::LocalAddress() const
{
  return EndAddress(engine_->fd_, ::getsockname);
}

std::string TCPSocket::RemoteAddress() const
{
  return EndAddress(engine_->fd_, ::getpeername);
}

bool TCPSocket::IsOpen() const
{
  const auto s = engine_->state_;
  // A close asked for before the connection was up already counts as closed.
  return s != TCPSocketEngine::State::Closed && s != TCPSocketEngine::State::Draining && !engine_->closeWhenSent_;
}

bool TCPSocket::IsConnected() const
{
  const auto s = engine_->state_;
  return s == TCPSocketEngine::State::Connected || s == TCPSocketEngine::State::Finishing;
}

std::size_t TCPSocket::BytesToWrite() const
{
  return engine_->outbox_.size();
}

std::size_t TCPSocket::BytesUnacknowledged() const
{
  // The system's share comes from SIOCOUTQ and includes our FIN once it is sent.
  return engine_->outbox_.size() + engine_->SystemQueue();
}

bool TCPSocket::WasDelivered() const
{
  return engine_->delivered_;
}

std::chrono::steady_clock::time_point TCPSocket::LastMovement() const
{
  return engine_->lastMovement_;
}

namespace {
// Runs a copy: the handler may delete the socket that holds it.
void RaiseCopy(const std::function<void()>& handler)
{
  if (handler) {
    const auto copy = handler;
    copy();
  }
}
} // namespace

void TCPSocket::Event_Connected()
{
  RaiseCopy(Connected);
}

void TCPSocket::Event_DataAvailable()
{
  RaiseCopy(DataAvailable);
}

void TCPSocket::Event_SendComplete()
{
  RaiseCopy(SendComplete);
}

void TCPSocket::Event_Delivered()
{
  RaiseCopy(Delivered);
}

void TCPSocket::Event_Error()
{
  RaiseCopy(Error);
}
