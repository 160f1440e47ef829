#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "web/Result.h"
#include "web/Types.h"

// The transport under WebRequest: one libcurl transfer handle with its own
// connection cache, driven so that a stop request ends a transfer at once.
namespace corvanel::web {

struct PhaseTimeouts {
  int resolveMs = 0;
  int connectMs = 0;
  int sendMs = 0;
  int receiveMs = 0;
  bool operator==(const PhaseTimeouts&) const = default;
};

// The four phase time-outs for a request's time-out in seconds: 15 seconds
// for 0 and below, else the seconds in milliseconds, kept within 32 bits.
PhaseTimeouts TimeoutsForSeconds(int seconds);

struct Credentials {
  std::string user;
  std::string password;
  CredentialTarget target = CredentialTarget::kProxy;
  bool operator==(const Credentials&) const = default;
};

// What a request object keeps from one request to the next.
struct SessionSettings {
  std::optional<PhaseTimeouts> timeouts;  // nullopt: none set
  std::string proxy;                      // empty: direct, whatever the environment says
  bool followRedirects = true;
  std::optional<Credentials> credentials;
  bool operator==(const SessionSettings&) const = default;
};

struct WireHeader {
  std::string name;
  std::string value;
};

// One request, every text already in its wire encoding.
struct WireRequest {
  std::string method;               // "GET", "POST", ...
  std::string url;                  // no bytes above 0x7F outside the host
  std::vector<WireHeader> headers;  // sent in this order after the transport's own Host line
  // Sent for POST always, for other methods when not empty. The bytes are the
  // caller's and must outlive Perform: a large body is not copied.
  std::string_view body;
  std::string proxyAuthorization;  // a "Proxy-Authorization" value for the proxy alone; empty: none
  // The transport's proxies, used when the session names none of its own.
  ProxySettings proxy;
  std::filesystem::path extraCaFile;
  std::stop_token stopToken;
  std::chrono::milliseconds stopGrace{0};  // how long an answer may still come after a stop
  bool sameOriginOnly = false;             // a redirect to another origin fails the request
  ResponseLimits limits;
  RequestWatcher watcher;  // told when the request ends; empty: nobody watches
};

struct WireResponse {
  int status = 0;
  // The header lines of the final response (after redirects), as received,
  // without the status line and without line breaks.
  std::vector<std::string> headerLines;
  Bytes body;
  // The body stopped at ResponseLimits::maxBodyBytes (BodyOverflow::kTruncate).
  bool truncated = false;
};

class HttpSession {
 public:
  // nullptr when libcurl cannot make the handles.
  static std::unique_ptr<HttpSession> Create();
  ~HttpSession();

  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

  SessionSettings& Settings() { return m_settings; }

  // Sends the request with the current settings and waits for the whole
  // response. Only http and https are fetched, redirects included;
  // certificates and host names are always checked. Redirects are followed
  // here, not by libcurl, so that a hop to another origin carries no Cookie
  // or Authorization line, no server credentials, and a Referer without the
  // query of the address (which may hold a token). The phase time-outs count
  // from the last byte that moved, and the request's limits hold across all
  // hops.
  Result<WireResponse> Perform(const WireRequest& request);

 private:
  struct Handles;
  explicit HttpSession(std::unique_ptr<Handles> handles);

  std::unique_ptr<Handles> m_handles;
  SessionSettings m_settings;
};

// Idle sessions shared by all requests made without a kept request object, so
// that consecutive requests to one server reuse its connection. Thread-safe.
class SessionPool {
 public:
  static SessionPool& Shared();

  // An idle session with its settings cleared, or a new one; nullptr when
  // none can be made.
  std::unique_ptr<HttpSession> Take();
  void Return(std::unique_ptr<HttpSession> session);

 private:
  static constexpr std::size_t kMaxIdle = 16;

  std::mutex m_mutex;
  std::vector<std::unique_ptr<HttpSession>> m_idle;
};

}  // namespace corvanel::web
