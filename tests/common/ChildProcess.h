#pragma once

// A program of the build run as a process of its own (POSIX only), for what
// an in-process run cannot show: signals, a closed standard output, faults
// injected into the C library.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace corvanel::testing_fixtures {

class ChildProcess {
 public:
  // Starts `program` with `args`, `environment` added to this process's;
  // standard output and standard error go to pipes this object reads.
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& environment = {}) {
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    m_pid = fork();
    if (m_pid == 0) {
      dup2(out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      const int none = open("/dev/null", O_RDONLY);
      dup2(none, STDIN_FILENO);
      // The test program's own signal mask and dispositions stay behind.
      sigset_t all;
      sigemptyset(&all);
      sigprocmask(SIG_SETMASK, &all, nullptr);
      signal(SIGPIPE, SIG_DFL);
      for (const std::string& variable : environment) putenv(const_cast<char*>(variable.c_str()));
      std::vector<char*> pointers;
      for (std::string& arg : argv) pointers.push_back(arg.data());
      pointers.push_back(nullptr);
      execv(program.c_str(), pointers.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    m_out = out[0];
    m_err = err[0];
  }
  ~ChildProcess() {
    if (m_pid > 0 && !m_waited) {
      kill(m_pid, SIGKILL);
      Wait();
    }
    CloseOut();
    if (m_err >= 0) close(m_err);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return m_pid; }

  // Reads standard output until it holds `lines` lines (or ends); what was
  // read so far.
  const std::string& ReadLines(std::size_t lines) {
    while (Count(m_outText, '\n') < lines && ReadSome(m_out, m_outText)) {
    }
    return m_outText;
  }
  // The reader goes away: the child's next write meets a closed pipe.
  void CloseOut() {
    if (m_out >= 0) close(m_out);
    m_out = -1;
  }
  void Signal(int signal) const { kill(m_pid, signal); }

  // Waits for the end, reading both streams meanwhile; the exit code, or
  // 128 + the signal that ended it.
  int Wait() {
    if (!m_waited) {
      for (;;) {
        pollfd fds[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
        if (poll(fds, 2, 100) > 0) {
          if (fds[0].revents != 0 && !ReadSome(m_out, m_outText)) CloseOut();
          if (fds[1].revents != 0 && !ReadSome(m_err, m_errText)) {
            close(m_err);
            m_err = -1;
          }
        }
        if (m_out < 0 && m_err < 0) break;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
          m_status = status;
          m_waited = true;
          // What is left in the pipes.
          while (m_out >= 0 && ReadSome(m_out, m_outText)) {
          }
          while (m_err >= 0 && ReadSome(m_err, m_errText)) {
          }
          break;
        }
      }
      if (!m_waited) {
        waitpid(m_pid, &m_status, 0);
        m_waited = true;
      }
    }
    return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : 128 + WTERMSIG(m_status);
  }

  const std::string& Out() const { return m_outText; }
  const std::string& Err() const { return m_errText; }

 private:
  static std::size_t Count(const std::string& text, char c) {
    std::size_t n = 0;
    for (const char x : text) n += x == c ? 1 : 0;
    return n;
  }
  static bool ReadSome(int fd, std::string& into) {
    if (fd < 0) return false;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  pid_t m_pid = -1;
  int m_out = -1;
  int m_err = -1;
  bool m_waited = false;
  int m_status = 0;
  std::string m_outText;
  std::string m_errText;
};

}  // namespace corvanel::testing_fixtures
