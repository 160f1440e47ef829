#include "loopback/Sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <climits>
#include <stdexcept>

namespace corvanel::loopback::net {
namespace {

int Fd(Socket socket) { return static_cast<int>(socket); }

sockaddr_in LoopbackAddress(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }

}  // namespace

Socket ListenOnLoopback(std::uint16_t& port) {
  // A client that hangs up while TLS writes an answer must not end the
  // program (plain sends pass MSG_NOSIGNAL).
  std::signal(SIGPIPE, SIG_IGN);
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return kNoSocket;
  sockaddr_in address = LoopbackAddress(0);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, SOMAXCONN) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    return kNoSocket;
  }
  port = ntohs(address.sin_port);
  return static_cast<Socket>(fd);
}

Socket Accept(Socket listener) {
  const int fd = accept4(Fd(listener), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return kNoSocket;
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return static_cast<Socket>(fd);
}

Socket ConnectToLoopback(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return kNoSocket;
  const sockaddr_in address = LoopbackAddress(port);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return kNoSocket;
  }
  return static_cast<Socket>(fd);
}

void Close(Socket socket) {
  if (socket != kNoSocket) close(Fd(socket));
}

long Receive(Socket socket, char* buffer, std::size_t size) {
  long got;
  do {
    got = recv(Fd(socket), buffer, size, 0);
  } while (got < 0 && errno == EINTR);
  if (got >= 0) return got;
  return WouldBlock() ? kWaitToRead : kFailed;
}

long Send(Socket socket, const char* bytes, std::size_t size) {
  long sent;
  do {
    sent = send(Fd(socket), bytes, size, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent > 0) return sent;
  return sent < 0 && WouldBlock() ? kWaitToWrite : kFailed;
}

Waited WaitFor(Socket socket, Direction direction, Socket wake,
               std::chrono::milliseconds timeout) {
  pollfd entries[2] = {
      {Fd(socket), static_cast<short>(direction == Direction::kRead ? POLLIN : POLLOUT), 0},
      {wake == kNoSocket ? -1 : Fd(wake), POLLIN, 0}};
  const int limit = timeout.count() < 0 ? -1 : static_cast<int>(std::min<long long>(timeout.count(), INT_MAX));
  int ready;
  do {
    ready = poll(entries, 2, limit);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return Waited::kFailed;
  if (ready == 0) return Waited::kTimedOut;
  if (entries[1].revents != 0) return Waited::kWoken;
  return Waited::kReady;
}

WakeChannel::WakeChannel() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a wake-up pipe");
  m_waitable = static_cast<Socket>(fds[0]);
  m_signal = static_cast<Socket>(fds[1]);
}

WakeChannel::~WakeChannel() {
  close(Fd(m_waitable));
  close(Fd(m_signal));
}

void WakeChannel::Signal() {
  // The byte is never read: the pipe stays readable, so every later wait ends too.
  const char wake = 'x';
  [[maybe_unused]] const auto written = write(Fd(m_signal), &wake, 1);
}

}  // namespace corvanel::loopback::net
