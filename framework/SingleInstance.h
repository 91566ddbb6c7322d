#pragma once
// One running copy of the program per folder. The first start holds an
// flock on a lock file in the folder, which the system drops however the
// process ends (a kill -9 included), and listens on a local socket named
// from the folder's real path. A later start finds the lock held and asks
// the running copy, through that socket, to bring its windows to the front.

#include <memory>
#include <string>

class SingleInstance {
public:
  enum class State {
    First,     // the lock is ours for as long as this object lives
    Elsewhere, // another process holds it
    NoLock,    // no lock could be taken (Error() says why)
  };

  // Takes the lock on the file lockName in folder (made mode 0600 when
  // missing, never through a link). When it is ours, a later start's
  // request raises this process's visible windows from the event loop.
  SingleInstance(const std::string& folder, const std::string& lockName);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  State GetState() const { return state_; }
  const std::string& Error() const { return error_; }

  // Elsewhere: asks the running copy to bring its windows to the front.
  // False when it did not answer within a few seconds (stopped, say).
  bool AskRunningToShow();

private:
  class Listener;

  State state_ = State::NoLock;
  std::string error_;
  std::string socketName_;
  int fd_ = -1;
  std::unique_ptr<Listener> listener_;
};
