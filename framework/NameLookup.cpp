/*
 * Resolves a host name to its first IPv4 address on a detached thread, then stores the outcome
 * with release order and writes one byte to the pipe, so a reader woken by that byte and loading
 * with acquire sees the address.
 */
#include "NameLookup.h"

#include <fcntl.h>
#include <netdb.h>
#include <system_error>
#include <thread>
#include <unistd.h>

std::shared_ptr<NameLookup> StartNameLookup(const std::string& name)
{
  auto lookup = std::make_shared<NameLookup>();
  if (::pipe2(lookup->pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    return nullptr;
  try {
    // The thread holds its own reference, keeping the pipe open after the caller lets go.
    std::thread([lookup, name]() {
      addrinfo hints{};
      hints.ai_family = AF_INET;
      hints.ai_socktype = SOCK_STREAM;
      addrinfo* found = nullptr;
      const bool ok = ::getaddrinfo(name.c_str(), nullptr, &hints, &found) == 0 && found;
      if (ok)
        lookup->address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
      if (found)
        ::freeaddrinfo(found);
      lookup->outcome.store(ok ? NameLookup::Found : NameLookup::NotFound, std::memory_order_release);
      const char done = 1;
      [[maybe_unused]] const ssize_t n = ::write(lookup->pipe[1], &done, 1);
    }).detach();
  } catch (const std::system_error&) {
    return nullptr;
  }
  return lookup;
}
