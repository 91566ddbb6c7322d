#pragma once

#include <atomic>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <unistd.h>

// A name is looked up on a thread that nobody waits for: a lookup still
// running when the program quits (a slow or absent resolver) neither holds
// up its exit nor runs into what the exit has already torn down. The thread
// tells the loop through a pipe, which lives as long as either side holds it.
struct NameLookup {
  enum : int { Running, Found, NotFound };
  std::atomic<int> outcome{Running};
  in_addr address{};
  int pipe[2] = {-1, -1};

  ~NameLookup()
  {
    for (int fd : pipe)
      if (fd >= 0)
        ::close(fd);
  }
};

// Null when no thread or pipe could be had.
std::shared_ptr<NameLookup> StartNameLookup(const std::string& name);
