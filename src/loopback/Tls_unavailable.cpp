#include "loopback/Tls.h"

#include <memory>
#include <stdexcept>

// This build has no TLS library: the loopback server serves HTTP only.
namespace corvanel::loopback {

struct TlsSession::State {};
struct TlsServer::Context {};

TlsSession::TlsSession(std::unique_ptr<State> state) : m_state(std::move(state)) {}
TlsSession::~TlsSession() = default;
long TlsSession::Handshake() { return net::kFailed; }
long TlsSession::Read(char*, std::size_t) { return net::kFailed; }
long TlsSession::Write(const char*, std::size_t) { return net::kFailed; }

bool TlsServer::Available() { return false; }

TlsServer::TlsServer(const TempDir&) {
  throw std::runtime_error(
      "HTTPS is not available: this build of the loopback server has no TLS library (OpenSSL) "
      "and serves HTTP only");
}

TlsServer::~TlsServer() = default;

std::unique_ptr<TlsSession> TlsServer::Open(net::Socket) const { return nullptr; }

}  // namespace corvanel::loopback
