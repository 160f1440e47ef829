#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>

#include "loopback/Sockets.h"
#include "loopback/TempDir.h"

// The server side of TLS for the loopback server: Tls_openssl.cpp where the
// build has OpenSSL, Tls_unavailable.cpp elsewhere (the Windows build), where
// a TlsServer cannot be made and says why.
namespace corvanel::loopback {

// TLS over one accepted non-blocking socket. Each call returns what
// net::Receive and net::Send do: bytes (Handshake: 1 when done), or
// kEndOfStream, kWaitToRead, kWaitToWrite (wait, then call again with the
// same arguments) or kFailed.
class TlsSession {
 public:
  struct State;
  explicit TlsSession(std::unique_ptr<State> state);
  ~TlsSession();
  TlsSession(const TlsSession&) = delete;
  TlsSession& operator=(const TlsSession&) = delete;

  long Handshake();
  long Read(char* buffer, std::size_t size);
  long Write(const char* bytes, std::size_t size);

 private:
  std::unique_ptr<State> m_state;
};

class TlsServer {
 public:
  // Whether this build can make a TlsServer.
  static bool Available();

  // A fresh certificate authority and a certificate for 127.0.0.1 and
  // localhost that it signed; the authority's PEM file is written into `dir`.
  // Throws std::runtime_error when it cannot be made (always, where the build
  // has no TLS library).
  explicit TlsServer(const TempDir& dir);
  ~TlsServer();
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  const std::filesystem::path& CaFile() const { return m_caFile; }

  // A session on `socket`, whose handshake is still to come; null when the
  // library fails.
  std::unique_ptr<TlsSession> Open(net::Socket socket) const;

 private:
  struct Context;
  std::unique_ptr<Context> m_context;
  std::filesystem::path m_caFile;
};

}  // namespace corvanel::loopback
