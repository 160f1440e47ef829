#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

// The few socket calls the loopback server and its tests make, one file per
// platform (Sockets_posix.cpp, Sockets_win32.cpp). The server's sockets are
// non-blocking and every wait goes through WaitFor, which a WakeChannel ends:
// stopping never relies on shutdown() waking a blocked call, which it does
// not do on every platform.
namespace corvanel::loopback::net {

// A socket handle (a file descriptor or a Winsock SOCKET).
using Socket = std::uintptr_t;
inline constexpr Socket kNoSocket = ~Socket{0};

// What Receive and Send return instead of a count of bytes (> 0).
inline constexpr long kEndOfStream = 0;  // the peer closed its side
inline constexpr long kFailed = -1;      // the connection is gone
inline constexpr long kWaitToRead = -2;  // nothing can move until the socket is readable
inline constexpr long kWaitToWrite = -3;  // nothing can move until the socket is writable

inline constexpr std::chrono::milliseconds kNoTimeLimit{-1};

// A non-blocking socket listening on 127.0.0.1 at a port the system picks,
// which `port` receives; kNoSocket on failure.
Socket ListenOnLoopback(std::uint16_t& port);
// A pending connection as a non-blocking socket without Nagle's delay;
// kNoSocket when none is pending.
Socket Accept(Socket listener);
// A blocking connection to 127.0.0.1 at `port`; kNoSocket when it fails.
Socket ConnectToLoopback(std::uint16_t port);
void Close(Socket socket);

// Bytes received, kEndOfStream, kWaitToRead (non-blocking sockets) or kFailed.
long Receive(Socket socket, char* buffer, std::size_t size);
// Bytes sent, kWaitToWrite (non-blocking sockets) or kFailed; never raises
// SIGPIPE.
long Send(Socket socket, const char* bytes, std::size_t size);

enum class Direction { kRead, kWrite };
enum class Waited { kReady, kWoken, kTimedOut, kFailed };

// Waits until `socket` can be read or written (or has failed, which the next
// Receive or Send reports), until `wake` (kNoSocket: none) is readable, or
// until `timeout` has passed.
Waited WaitFor(Socket socket, Direction direction, Socket wake,
               std::chrono::milliseconds timeout = kNoTimeLimit);

// Ends every WaitFor that is given its Waitable(), once signalled for good.
class WakeChannel {
 public:
  // Throws std::runtime_error when the system has no handle left for it.
  WakeChannel();
  ~WakeChannel();
  WakeChannel(const WakeChannel&) = delete;
  WakeChannel& operator=(const WakeChannel&) = delete;

  Socket Waitable() const { return m_waitable; }
  void Signal();

 private:
  Socket m_waitable = kNoSocket;
  Socket m_signal = kNoSocket;
};

}  // namespace corvanel::loopback::net
