#include "loopback/Tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <stdexcept>

#include "loopback/Certificates.h"

namespace corvanel::loopback {
namespace {

struct SslCtxFree {
  void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};

int ClampedSize(std::size_t size) { return static_cast<int>(std::min<std::size_t>(size, INT_MAX)); }

}  // namespace

struct TlsSession::State {
  explicit State(SSL* ssl) : ssl(ssl) {}
  ~State() { SSL_free(ssl); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // What a call that returned `result` (<= 0) asks for next.
  long Next(int result) const {
    const int error = SSL_get_error(ssl, result);
    ERR_clear_error();
    switch (error) {
      case SSL_ERROR_WANT_READ:
        return net::kWaitToRead;
      case SSL_ERROR_WANT_WRITE:
        return net::kWaitToWrite;
      case SSL_ERROR_ZERO_RETURN:
        return net::kEndOfStream;
      default:
        return net::kFailed;
    }
  }

  SSL* ssl;
};

TlsSession::TlsSession(std::unique_ptr<State> state) : m_state(std::move(state)) {}
TlsSession::~TlsSession() = default;

long TlsSession::Handshake() {
  const int result = SSL_accept(m_state->ssl);
  return result == 1 ? 1 : m_state->Next(result);
}

long TlsSession::Read(char* buffer, std::size_t size) {
  const int got = SSL_read(m_state->ssl, buffer, ClampedSize(size));
  return got > 0 ? got : m_state->Next(got);
}

long TlsSession::Write(const char* bytes, std::size_t size) {
  const int sent = SSL_write(m_state->ssl, bytes, ClampedSize(size));
  return sent > 0 ? sent : m_state->Next(sent);
}

struct TlsServer::Context {
  std::unique_ptr<SSL_CTX, SslCtxFree> context;
};

bool TlsServer::Available() { return true; }

TlsServer::TlsServer(const TempDir& dir) : m_context(std::make_unique<Context>()) {
  const LoopbackCertificates certificates = MakeLoopbackCertificates();
  m_caFile = dir.Write("ca.pem", certificates.caCertificate);
  m_context->context.reset(SSL_CTX_new(TLS_server_method()));
  SSL_CTX* context = m_context->context.get();
  if (context == nullptr) throw std::runtime_error("SSL_CTX_new failed");
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  const std::filesystem::path certificateFile =
      dir.Write("server.pem", certificates.serverCertificate);
  const std::filesystem::path keyFile = dir.Write("server.key", certificates.serverKey);
  if (SSL_CTX_use_certificate_file(context, certificateFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    throw std::runtime_error("cannot load the test server certificate");
  }
}

TlsServer::~TlsServer() = default;

std::unique_ptr<TlsSession> TlsServer::Open(net::Socket socket) const {
  SSL* ssl = SSL_new(m_context->context.get());
  if (ssl == nullptr) return nullptr;
  auto state = std::make_unique<TlsSession::State>(ssl);
  if (SSL_set_fd(ssl, static_cast<int>(socket)) != 1) {
    ERR_clear_error();
    return nullptr;
  }
  return std::make_unique<TlsSession>(std::move(state));
}

}  // namespace corvanel::loopback
