#include "loopback/Sockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace corvanel::loopback::net {
namespace {

SOCKET Handle(Socket socket) { return static_cast<SOCKET>(socket); }

bool Started() {
  // Never cleaned up: sockets may be in use until the process ends.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

sockaddr_in LoopbackAddress(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

SOCKET NewSocket() {
  if (!Started()) return INVALID_SOCKET;
  return WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
}

bool MakeNonBlocking(SOCKET handle) {
  u_long on = 1;
  return ioctlsocket(handle, FIONBIO, &on) == 0;
}

int ClampedSize(std::size_t size) { return static_cast<int>(std::min<std::size_t>(size, INT_MAX)); }

}  // namespace

Socket ListenOnLoopback(std::uint16_t& port) {
  const SOCKET handle = NewSocket();
  if (handle == INVALID_SOCKET) return kNoSocket;
  sockaddr_in address = LoopbackAddress(0);
  int length = sizeof address;
  if (bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(handle, SOMAXCONN) != 0 ||
      getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      !MakeNonBlocking(handle)) {
    closesocket(handle);
    return kNoSocket;
  }
  port = ntohs(address.sin_port);
  return static_cast<Socket>(handle);
}

Socket Accept(Socket listener) {
  const SOCKET handle = accept(Handle(listener), nullptr, nullptr);
  if (handle == INVALID_SOCKET) return kNoSocket;
  SetHandleInformation(reinterpret_cast<HANDLE>(handle), HANDLE_FLAG_INHERIT, 0);
  if (!MakeNonBlocking(handle)) {
    closesocket(handle);
    return kNoSocket;
  }
  const BOOL on = TRUE;
  setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  return static_cast<Socket>(handle);
}

Socket ConnectToLoopback(std::uint16_t port) {
  const SOCKET handle = NewSocket();
  if (handle == INVALID_SOCKET) return kNoSocket;
  const sockaddr_in address = LoopbackAddress(port);
  if (connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    closesocket(handle);
    return kNoSocket;
  }
  return static_cast<Socket>(handle);
}

void Close(Socket socket) {
  if (socket != kNoSocket) closesocket(Handle(socket));
}

long Receive(Socket socket, char* buffer, std::size_t size) {
  const int got = recv(Handle(socket), buffer, ClampedSize(size), 0);
  if (got >= 0) return got;
  return WSAGetLastError() == WSAEWOULDBLOCK ? kWaitToRead : kFailed;
}

long Send(Socket socket, const char* bytes, std::size_t size) {
  const int sent = send(Handle(socket), bytes, ClampedSize(size), 0);
  if (sent > 0) return sent;
  return sent < 0 && WSAGetLastError() == WSAEWOULDBLOCK ? kWaitToWrite : kFailed;
}

Waited WaitFor(Socket socket, Direction direction, Socket wake,
               std::chrono::milliseconds timeout) {
  fd_set readable;
  fd_set writable;
  fd_set failed;  // a connection that failed is reported here, not as readable
  FD_ZERO(&readable);
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(Handle(socket), direction == Direction::kRead ? &readable : &writable);
  FD_SET(Handle(socket), &failed);
  if (wake != kNoSocket) FD_SET(Handle(wake), &readable);
  timeval limit{};
  if (timeout.count() >= 0) {
    limit.tv_sec = static_cast<long>(timeout.count() / 1000);
    limit.tv_usec = static_cast<long>(timeout.count() % 1000 * 1000);
  }
  const int ready =
      select(0, &readable, &writable, &failed, timeout.count() < 0 ? nullptr : &limit);
  if (ready == SOCKET_ERROR) return Waited::kFailed;
  if (ready == 0) return Waited::kTimedOut;
  if (wake != kNoSocket && FD_ISSET(Handle(wake), &readable)) return Waited::kWoken;
  return Waited::kReady;
}

// Windows has no pipe a select() can wait on: the channel is a connected
// pair of loopback sockets instead.
WakeChannel::WakeChannel() {
  std::uint16_t port = 0;
  const Socket listener = ListenOnLoopback(port);
  if (listener == kNoSocket) throw std::runtime_error("cannot make a wake-up channel");
  m_signal = ConnectToLoopback(port);
  if (m_signal != kNoSocket &&
      WaitFor(listener, Direction::kRead, kNoSocket, std::chrono::seconds(10)) == Waited::kReady) {
    m_waitable = Accept(listener);
  }
  Close(listener);
  if (m_waitable == kNoSocket) {
    Close(m_signal);
    throw std::runtime_error("cannot make a wake-up channel");
  }
}

WakeChannel::~WakeChannel() {
  Close(m_waitable);
  Close(m_signal);
}

void WakeChannel::Signal() {
  // The byte is never read: the socket stays readable, so every later wait ends too.
  const char wake = 'x';
  send(Handle(m_signal), &wake, 1, 0);
}

}  // namespace corvanel::loopback::net
