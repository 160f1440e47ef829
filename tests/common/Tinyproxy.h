#pragma once

// A real HTTP proxy for the tests: Debian's tinyproxy, started on 127.0.0.1
// with a configuration and a log of its own in a temporary folder, ended
// with the object. POSIX only.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "loopback/TempDir.h"

extern char** environ;

namespace corvanel::testing_fixtures {

class Tinyproxy {
 public:
  static constexpr std::string_view kRequestLine = "Request (file descriptor";

  struct Options {
    // When both are set, the proxy asks for them (407 without).
    std::string user;
    std::string password;
  };

  // nullptr when the program cannot be started or does not listen.
  static std::unique_ptr<Tinyproxy> Start(Options options = {}) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      auto proxy = std::unique_ptr<Tinyproxy>(new Tinyproxy());
      if (proxy->Launch(options)) return proxy;
    }
    return nullptr;
  }

  ~Tinyproxy() { End(); }
  Tinyproxy(const Tinyproxy&) = delete;
  Tinyproxy& operator=(const Tinyproxy&) = delete;

  int Port() const { return m_port; }
  // "http://127.0.0.1:PORT".
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
  // The proxy's log as it stands: a "Request" line for each request it took,
  // and others (a connection closed) that may come later.
  std::string Log() const { return loopback::ReadFileBytes(m_log); }
  // The requests it took so far.
  std::size_t RequestCount() const {
    const std::string log = Log();
    std::size_t count = 0;
    for (std::size_t at = log.find(kRequestLine); at != std::string::npos;
         at = log.find(kRequestLine, at + 1)) {
      ++count;
    }
    return count;
  }

 private:
  Tinyproxy() = default;

  static int FreePort() {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      port = ntohs(address.sin_port);
    }
    ::close(socket);
    return port;
  }

  bool Listens() const {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(m_port));
    const bool connected =
        ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    return connected;
  }

  bool Launch(const Options& options) {
    m_port = FreePort();
    if (m_port == 0) return false;
    m_log = m_dir.Path() / "tinyproxy.log";
    const std::filesystem::path config = m_dir.Path() / "tinyproxy.conf";
    {
      std::ofstream out(config);
      out << "Port " << m_port << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 32\n"
          << "LogFile \"" << m_log.string() << "\"\nLogLevel Info\nAllow 127.0.0.1\n"
          << "DisableViaHeader Yes\n";
      if (!options.user.empty())
        out << "BasicAuth " << options.user << " " << options.password << "\n";
    }
    const std::string program = "tinyproxy";
    const std::string configText = config.string();
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("-d"),
                    const_cast<char*>("-c"), const_cast<char*>(configText.c_str()), nullptr};
    if (::posix_spawnp(&m_pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
      m_pid = 0;
      return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Listens()) return true;
      int status = 0;
      if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {  // it gave up (the port was taken)
        m_pid = 0;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    End();
    return false;
  }

  void End() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = 0;
  }

  loopback::TempDir m_dir;
  std::filesystem::path m_log;
  int m_port = 0;
  pid_t m_pid = 0;
};

}  // namespace corvanel::testing_fixtures
