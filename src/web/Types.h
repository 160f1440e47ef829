#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace corvanel::web {

// Raw bytes as they travel on the wire, in no particular encoding.
using Bytes = std::string;

// Request methods by their index; any other value counts as kGet.
enum class Method : int {
  kGet = 0,
  kPost = 1,
  kHead = 2,
  kPut = 3,
  kOptions = 4,
  kDelete = 5,
  kTrace = 6,
  kConnect = 7
};

// Whom the user name and password answer: the server's or the proxy's
// authentication challenges. Any other value passes no credentials.
enum class CredentialTarget : int { kServer = 0, kProxy = 1 };

// What happens to a response body that reaches ResponseLimits::maxBodyBytes.
enum class BodyOverflow {
  kFail,     // the request fails (status 0, empty body)
  kTruncate  // reading stops at the limit and the request succeeds with what came
};

// Bounds on what one request may cost, whatever the peer sends. Zero in a
// field means no bound.
struct ResponseLimits {
  // Largest response body kept, in bytes (after any transfer decoding).
  std::uint64_t maxBodyBytes = 0;
  BodyOverflow overflow = BodyOverflow::kFail;
  // The whole request, redirects included, from the first byte sent to the
  // last received: a peer trickling a few bytes a second cannot hold it
  // longer than this, which the phase time-outs alone do not prevent.
  int totalSeconds = 0;
};

// Where requests go when not straight to their server (web/Proxy.h makes
// these from the environment as curl reads it, or from one --proxy).
struct ProxySettings {
  // The proxy for http:// and for https:// addresses: a URL of the schemes
  // http, https, socks4, socks4a, socks5 or socks5h, or "host:port" (http),
  // its user and password in it when it has them. Empty: straight to the server.
  std::string forHttp{};
  std::string forHttps{};
  // Hosts reached without a proxy: curl's no_proxy list ("localhost,.example.com",
  // "*" for every host).
  std::string noProxy{};
  // The proxy's user name and password, when the URL does not hold them.
  // The password is a secret: nothing prints it.
  std::string user{};
  std::string password{};
  bool operator==(const ProxySettings&) const = default;
};

struct RequestSeen;
// Told of every request as it ends, on the thread that made it.
using RequestWatcher = std::function<void(const RequestSeen&)>;

// How the transport reaches peers and what it takes from them; passed in by
// the caller, never read from the environment.
struct TransportSettings {
  // A PEM file of certificate authorities trusted in addition to the
  // system's store (tests, benchmarks, a site behind a private authority).
  // Empty: the system's store alone.
  std::filesystem::path extraCaFile{};
  ResponseLimits limits{};
  ProxySettings proxy{};
  // Whoever wants to know each request made (the command line's -v).
  RequestWatcher watcher{};
};

// The status a proxy answers with when it wants a user and password, or
// does not take the ones it was given. A request the proxy refused so has
// this status, however the proxy ended the connection after it.
inline constexpr int kProxyAuthenticationRequired = 407;
// Why a request that answered `status` (400 or above) gave nothing, as a
// clause of a line: "it answered HTTP 404"; for the proxy's refusal "the
// proxy refused it (HTTP 407): the proxy wants a user and password, or does
// not take the ones it was given".
std::string StatusProblem(int status);

// Why a request brought back no (whole) response.
enum class RequestFailure {
  kNone,          // a response came (see WebResponse::bodyTruncated)
  kRefusedUrl,    // the address holds a CR, LF or NUL byte: nothing was sent
  kNoConnection,  // name unknown, connection refused, certificate refused, bad address
  kTimedOut,      // a phase time-out expired: no byte moved for that long
  kTimeLimit,     // the request's total time (ResponseLimits::totalSeconds) ran out
  kTooLarge,      // the body passed ResponseLimits::maxBodyBytes (BodyOverflow::kFail)
  kOutOfMemory,   // memory for the response could not be had
  kCancelled,     // the caller's stop token
  kProtocol,      // the peer broke the protocol, the connection broke or redirected too often
  kOtherOrigin,   // redirected to another origin, which the request was told not to follow
  kOther
};

// One request as it ended: what was asked, what came back, how long it took.
struct RequestSeen {
  std::string_view method;  // "GET", "POST"...
  // The address as sent, before any redirect: its query may hold a secret
  // (a token, a key), which whoever shows it must mask.
  std::string_view url;
  int status = 0;  // the final answer's; 0 when none came
  RequestFailure failure = RequestFailure::kNone;
  std::chrono::milliseconds time{0};  // from the start to the end, redirects included
};

// A short English phrase for a failure ("timed out: no data for the time-out"),
// without any address or secret.
std::string_view DescribeFailure(RequestFailure failure);

}  // namespace corvanel::web
