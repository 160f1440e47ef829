#include "web/CurlExchange.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <exception>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "text/Paths.h"
#include "text/Text.h"
#include "web/RequestForm.h"

namespace corvanel::web {
namespace {

// The narrow form of a file name that libcurl opens itself. On Windows the
// library (built without Unicode) reads it in the ANSI code page, which is
// what path::string() gives there (c_str() would hand it a wide string); on
// Linux it is the name's own bytes. A name with no ANSI form goes as UTF-8,
// which then fails to open as a missing file would.
std::string CurlFileName(const std::filesystem::path& path) {
  try {
    return path.string();
  } catch (const std::exception&) {
    return text::PathToUtf8(path);
  }
}

constexpr char kAllowedSchemes[] = "http,https";
constexpr int kMaxRedirects = 10;
// A header block larger than this is no honest answer.
constexpr std::size_t kMaxHeaderBytes = std::size_t{1} << 20;

struct HeaderList {
  curl_slist* head = nullptr;
  HeaderList() = default;
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  ~HeaderList() { curl_slist_free_all(head); }
  bool Append(const std::string& line) {
    curl_slist* grown = curl_slist_append(head, line.c_str());
    if (grown == nullptr) return false;
    head = grown;
    return true;
  }
};

bool HasHeader(const std::vector<WireHeader>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const WireHeader& header) {
    return text::EqualsIgnoreAsciiCase(header.name, name);
  });
}

}  // namespace

// What one transfer (one hop) gathers, what its callbacks noticed, and the
// header lists libcurl reads until the hop ends.
struct CurlExchange::Transfer {
  WireResponse response;
  std::uint64_t maxBody = 0;  // 0: no limit
  BodyOverflow overflow = BodyOverflow::kFail;
  std::size_t headerBytes = 0;
  bool tooLarge = false;
  bool outOfMemory = false;
  Clock::time_point lastActivity = Clock::now();
  curl_off_t uploaded = 0;
  HeaderList headers;
  HeaderList proxyHeaders;
};

namespace {

using Transfer = CurlExchange::Transfer;
using Clock = CurlExchange::Clock;

// The callbacks run inside libcurl's C code: nothing may be thrown through it.
size_t CollectHeaderLine(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t total = size * count;
  transfer->lastActivity = Clock::now();
  transfer->headerBytes += total;
  if (transfer->headerBytes > kMaxHeaderBytes) {
    transfer->tooLarge = true;
    return 0;
  }
  std::string_view line(data, total);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  try {
    if (line.substr(0, 5) == "HTTP/") {
      // A new response begins (an interim 1xx, an authentication round):
      // only the final response's header lines are reported.
      transfer->response.headerLines.clear();
      transfer->headerBytes = total;
    } else if (!line.empty()) {
      transfer->response.headerLines.emplace_back(line);
    }
  } catch (const std::bad_alloc&) {
    transfer->outOfMemory = true;
    return 0;
  }
  return total;
}

size_t CollectBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t total = size * count;
  transfer->lastActivity = Clock::now();
  Bytes& body = transfer->response.body;
  size_t taken = total;
  if (transfer->maxBody > 0 && body.size() + total > transfer->maxBody) {
    taken = static_cast<size_t>(transfer->maxBody -
                                std::min<std::uint64_t>(body.size(), transfer->maxBody));
    if (transfer->overflow == BodyOverflow::kFail) {
      transfer->tooLarge = true;
      return 0;
    }
    transfer->response.truncated = true;
  }
  try {
    body.append(data, taken);
  } catch (const std::bad_alloc&) {
    transfer->outOfMemory = true;
    return 0;
  }
  // Returning less than offered ends the transfer: the limit was reached.
  return transfer->response.truncated ? 0 : total;
}

// Sending counts as activity too, so a slow upload is not taken for silence.
int WatchProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
  auto* transfer = static_cast<Transfer*>(user);
  if (uploaded != transfer->uploaded) {
    transfer->uploaded = uploaded;
    transfer->lastActivity = Clock::now();
  }
  return 0;
}

TransportErrorCode Classify(CURLcode code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
      return TransportErrorCode::kRefusedScheme;
    case CURLE_URL_MALFORMAT:
      return TransportErrorCode::kBadUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return TransportErrorCode::kResolve;
    case CURLE_COULDNT_CONNECT:
      return TransportErrorCode::kConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return TransportErrorCode::kTimeout;
    case CURLE_FILESIZE_EXCEEDED:
      return TransportErrorCode::kTooLarge;
    case CURLE_OUT_OF_MEMORY:
      return TransportErrorCode::kOutOfMemory;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return TransportErrorCode::kTls;
    case CURLE_TOO_MANY_REDIRECTS:
      return TransportErrorCode::kTooManyRedirects;
    case CURLE_ABORTED_BY_CALLBACK:
      return TransportErrorCode::kCancelled;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_PROXY:
      return TransportErrorCode::kProtocol;
    default:
      return TransportErrorCode::kOther;
  }
}

TransportError ErrorFrom(CURLcode code) {
  // curl_easy_strerror gives a fixed text per code: no address, header or secret.
  return TransportError{Classify(code), curl_easy_strerror(code)};
}

}  // namespace

// One request on the wire: the caller's, or a redirect's next step.
struct CurlExchange::Hop {
  std::string url;
  std::string method;
  std::string_view body;  // the request's bytes, or none
  std::vector<WireHeader> headers;
  bool serverCredentials = true;  // false on another origin than the first address's
};

namespace {

using Hop = CurlExchange::Hop;

// Applies every option of one transfer to a freshly reset handle. Returns the
// first failure; the option values stay alive in `request`, `hop`,
// `settings` and the lists until the transfer ends.
CURLcode Configure(CURL* easy, const SessionSettings& settings, const WireRequest& request,
                   const Hop& hop, Transfer& transfer) {
  HeaderList& headers = transfer.headers;
  HeaderList& proxyHeaders = transfer.proxyHeaders;
  CURLcode code = CURLE_OK;
  const auto set = [&](CURLoption option, auto value) {
    // A Windows path's c_str() is a wide string, which libcurl would read as bytes.
    static_assert(!std::is_same_v<decltype(value), const wchar_t*>, "libcurl takes narrow text");
    if (code == CURLE_OK) code = curl_easy_setopt(easy, option, value);
  };

  set(CURLOPT_NOSIGNAL, 1L);  // several threads run transfers; no alarm signals
  set(CURLOPT_URL, hop.url.c_str());
  set(CURLOPT_PROTOCOLS_STR, kAllowedSchemes);
  set(CURLOPT_REDIR_PROTOCOLS_STR, kAllowedSchemes);
  // HTTP/2 would send header names in lower case and report response header
  // names in lower case, which the cookie rules read case-sensitively.
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  set(CURLOPT_FOLLOWLOCATION, 0L);  // followed by Perform, hop by hop
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  set(CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
  set(CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
  if (!request.extraCaFile.empty()) {
    // The built-in certificate folder stays in use, so this file adds to the
    // system's store rather than replacing it.
    const std::string caFile = CurlFileName(request.extraCaFile);
    set(CURLOPT_CAINFO, caFile.c_str());
    set(CURLOPT_PROXY_CAINFO, caFile.c_str());
  }

  // An empty proxy text means "no proxy" to libcurl, which otherwise reads
  // the proxy variables of the environment; an empty exclusion list likewise.
  // A proxy the request object names goes for every host; without one, the
  // transport's for the hop's scheme, except for the hosts it leaves out.
  if (!settings.proxy.empty()) {
    set(CURLOPT_PROXY, settings.proxy.c_str());
    set(CURLOPT_NOPROXY, "");
  } else {
    const ProxySettings& proxy = request.proxy;
    std::string scheme = hop.url.substr(0, 6);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool https = scheme == "https:";
    const std::string& chosen = https ? proxy.forHttps : proxy.forHttp;
    set(CURLOPT_PROXY, chosen.c_str());
    set(CURLOPT_NOPROXY, chosen.empty() ? "" : proxy.noProxy.c_str());
    if (!chosen.empty() && !proxy.user.empty()) {
      set(CURLOPT_PROXYUSERNAME, proxy.user.c_str());
      set(CURLOPT_PROXYPASSWORD, proxy.password.c_str());
      set(CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
    }
  }
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (settings.credentials) {
    const Credentials& credentials = *settings.credentials;
    if (credentials.target == CredentialTarget::kServer) {
      // Another origin's server never gets them; the hop still needs every
      // other option below.
      if (hop.serverCredentials) {
        set(CURLOPT_USERNAME, credentials.user.c_str());
        set(CURLOPT_PASSWORD, credentials.password.c_str());
        set(CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_ANY));
      }
    } else {
      set(CURLOPT_PROXYUSERNAME, credentials.user.c_str());
      set(CURLOPT_PROXYPASSWORD, credentials.password.c_str());
      set(CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
    }
  }

  if (settings.timeouts) {
    const PhaseTimeouts& timeouts = *settings.timeouts;
    // Name resolution counts towards libcurl's connect time-out.
    if (timeouts.connectMs > 0)
      set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connectMs));
    // Sending and receiving: Perform watches the time since the last byte.
  }
  if (request.limits.maxBodyBytes > 0 && request.limits.overflow == BodyOverflow::kFail) {
    // A declared length over the limit fails before any of the body is read.
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.limits.maxBodyBytes));
  }

  const bool post = hop.method == "POST";
  if (hop.method == "GET" && hop.body.empty()) {
    set(CURLOPT_HTTPGET, 1L);
  } else if (hop.method == "HEAD") {
    set(CURLOPT_NOBODY, 1L);
  } else {
    if (post) {
      set(CURLOPT_POST, 1L);
    } else {
      set(CURLOPT_CUSTOMREQUEST, hop.method.c_str());
    }
    if (post || !hop.body.empty()) {
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body.size()));
      // Never a null pointer: libcurl would read the body from standard input.
      set(CURLOPT_POSTFIELDS, hop.body.empty() ? "" : hop.body.data());
    }
  }

  bool listed = true;
  for (const WireHeader& header : hop.headers) {
    listed = listed && headers.Append(header.name + ": " + header.value);
  }
  // Lines libcurl would add on its own but the caller did not ask for: an
  // empty value removes them.
  listed = listed && headers.Append("Expect:");
  if (!HasHeader(hop.headers, "Accept")) listed = listed && headers.Append("Accept:");
  if (!HasHeader(hop.headers, "Content-Type")) listed = listed && headers.Append("Content-Type:");
  // The proxy list goes to the proxy alone (in a CONNECT, or with the server
  // list in a plain request through it): with a tunnel the origin server never
  // sees the proxy's credentials.
  listed = listed && proxyHeaders.Append("Proxy-Connection:");
  if (!request.proxyAuthorization.empty()) {
    listed = listed && proxyHeaders.Append("Proxy-Authorization: " + request.proxyAuthorization);
  }
  if (!listed) return CURLE_OUT_OF_MEMORY;
  set(CURLOPT_HTTPHEADER, headers.head);
  set(CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
  set(CURLOPT_PROXYHEADER, proxyHeaders.head);

  set(CURLOPT_HEADERFUNCTION, &CollectHeaderLine);
  set(CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
  set(CURLOPT_WRITEFUNCTION, &CollectBody);
  set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
  set(CURLOPT_XFERINFOFUNCTION, &WatchProgress);
  set(CURLOPT_XFERINFODATA, static_cast<void*>(&transfer));
  set(CURLOPT_NOPROGRESS, 0L);
  return code;
}

// "scheme://host:port" in lower case with the default port filled in; empty
// when the address cannot be read.
std::string OriginOf(const std::string& url) {
  CURLU* parsed = curl_url();
  if (parsed == nullptr) return {};
  std::string origin;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
      origin = std::string(scheme) + "://" + host + ":" + port;
      std::transform(origin.begin(), origin.end(), origin.begin(),
                     [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(parsed);
  return origin;
}

bool IsFollowedRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The caller's header lines for a hop to `url`: on another origin than the
// first address, without its cookies and authorization, and with a Referer
// cut before its query and fragment.
std::vector<WireHeader> HeadersForHop(const std::vector<WireHeader>& headers, bool sameOrigin) {
  if (sameOrigin) return headers;
  std::vector<WireHeader> kept;
  for (const WireHeader& header : headers) {
    if (text::EqualsIgnoreAsciiCase(header.name, "Cookie") ||
        text::EqualsIgnoreAsciiCase(header.name, "Authorization")) {
      continue;
    }
    kept.push_back(header);
    if (text::EqualsIgnoreAsciiCase(header.name, "Referer")) {
      std::string& value = kept.back().value;
      value = value.substr(0, value.find_first_of("?#"));
    }
  }
  return kept;
}

}  // namespace

void InitialiseCurl() {
  static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
  static_cast<void>(initialised);
}

TransportError CancelledError() {
  return TransportError{TransportErrorCode::kCancelled, "the request was cancelled"};
}

namespace {

// Without a byte moving for this long, sending or receiving gives up; the
// connect time-out is libcurl's own.
std::chrono::milliseconds IdleTimeout(const SessionSettings& settings) {
  if (!settings.timeouts) return std::chrono::milliseconds{0};
  return std::chrono::milliseconds(
      std::max(settings.timeouts->sendMs, settings.timeouts->receiveMs));
}

Clock::time_point Deadline(const WireRequest& request) {
  const int totalSeconds = request.limits.totalSeconds;
  return totalSeconds > 0 ? Clock::now() + std::chrono::seconds(totalSeconds)
                          : Clock::time_point::max();
}

}  // namespace

CurlExchange::CurlExchange(CURL* easy, CURLM* multi, const SessionSettings& settings,
                           const WireRequest& request)
    : m_easy(easy),
      m_multi(multi),
      m_settings(settings),
      m_request(request),
      m_started(Clock::now()),
      m_deadline(Deadline(request)),
      m_idle(IdleTimeout(settings)),
      m_watched(m_idle.count() > 0 || m_deadline != Clock::time_point::max()) {}

CurlExchange::~CurlExchange() { Detach(); }

bool CurlExchange::Start() {
  if (m_request.stopToken.stop_requested()) {
    End(CancelledError());
    return false;
  }
  m_hop = std::make_unique<Hop>(
      Hop{m_request.url, m_request.method, m_request.body, m_request.headers, true});
  return BeginHop();
}

bool CurlExchange::BeginHop() {
  // Clears every option but keeps the handle's caches; the multi handle keeps
  // the open connections.
  curl_easy_reset(m_easy);
  m_transfer = std::make_unique<Transfer>();
  m_transfer->maxBody = m_request.limits.maxBodyBytes;
  m_transfer->overflow = m_request.limits.overflow;
  if (const CURLcode code = Configure(m_easy, m_settings, m_request, *m_hop, *m_transfer);
      code != CURLE_OK) {
    End(TransportError{TransportErrorCode::kSetup, curl_easy_strerror(code)});
    return false;
  }
  if (curl_multi_add_handle(m_multi, m_easy) != CURLM_OK) {
    End(TransportError{TransportErrorCode::kSetup, "the transfer could not be started"});
    return false;
  }
  m_added = true;
  return true;
}

bool CurlExchange::HopDone(CURLcode code) {
  Detach();
  Transfer& transfer = *m_transfer;
  if (transfer.outOfMemory) {
    End(TransportError{TransportErrorCode::kOutOfMemory, "out of memory for the response"});
    return true;
  }
  if (transfer.tooLarge) {
    End(TransportError{TransportErrorCode::kTooLarge, "the response is larger than its limit"});
    return true;
  }
  // A body cut at its limit ends the transfer on purpose.
  if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && transfer.response.truncated)) {
    // A proxy that wants a user and password (or refuses the ones it got)
    // says so with 407 and may then drop the connection, before a POST's
    // body (tinyproxy does), or refuse the tunnel of an https request: its
    // answer is the response, not a broken connection.
    long proxyStatus = 0;
    curl_easy_getinfo(m_easy, CURLINFO_HTTP_CONNECTCODE, &proxyStatus);
    if (proxyStatus != kProxyAuthenticationRequired) {
      curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &proxyStatus);
    }
    if (proxyStatus == kProxyAuthenticationRequired) {
      transfer.response.status = kProxyAuthenticationRequired;
      End(std::move(transfer.response));
      return true;
    }
    End(ErrorFrom(code));
    return true;
  }

  long status = 0;
  curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
  transfer.response.status = static_cast<int>(status);
  std::string next;
  char* location = nullptr;
  if (curl_easy_getinfo(m_easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK &&
      location != nullptr) {
    next = location;
  }
  if (next.empty() || !m_settings.followRedirects || !IsFollowedRedirect(status)) {
    End(std::move(transfer.response));
    return true;
  }
  if (m_redirects == kMaxRedirects) {
    End(TransportError{TransportErrorCode::kTooManyRedirects, "too many redirects"});
    return true;
  }
  ++m_redirects;
  Hop& hop = *m_hop;
  // As browsers do: 303 turns anything but HEAD into a GET, 301 and 302
  // turn a POST into a GET; 307 and 308 repeat the request as it was.
  if ((status == 303 && hop.method != "HEAD") ||
      ((status == 301 || status == 302) && hop.method == "POST")) {
    hop.method = "GET";
    hop.body = {};
  }
  // The first address's origin is only needed once a redirect leads away.
  if (m_redirects == 1) m_firstOrigin = OriginOf(m_request.url);
  const bool sameOrigin = !m_firstOrigin.empty() && OriginOf(next) == m_firstOrigin;
  if (!sameOrigin && m_request.sameOriginOnly) {
    End(TransportError{TransportErrorCode::kOtherOrigin, "redirected to another origin"});
    return true;
  }
  hop.url = std::move(next);
  hop.headers = HeadersForHop(m_request.headers, sameOrigin);
  hop.serverCredentials = sameOrigin;
  return !BeginHop();
}

bool CurlExchange::ClocksRanOut(Clock::time_point now) {
  if (Ended()) return true;
  if (now >= m_deadline) {
    End(TransportError{TransportErrorCode::kTimeLimit,
                       "the request took longer than its time limit"});
    return true;
  }
  if (m_idle.count() > 0 && now - m_transfer->lastActivity >= m_idle) {
    End(TransportError{TransportErrorCode::kTimeout, "no data moved within the time-out"});
    return true;
  }
  return false;
}

void CurlExchange::Abort(TransportError error) {
  if (!Ended()) End(std::move(error));
}

Result<WireResponse> CurlExchange::Take() {
  Result<WireResponse> result = std::move(*m_result);
  m_result.reset();
  return result;
}

void CurlExchange::End(Result<WireResponse> result) {
  Detach();
  if (m_request.watcher) {
    m_request.watcher(RequestSeen{
        .method = m_request.method,
        .url = m_request.url,
        .status = result ? result.Value().status : 0,
        .failure = result ? RequestFailure::kNone : FailureOf(result.Error().code),
        .time = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_started)});
  }
  m_result.emplace(std::move(result));
}

void CurlExchange::Detach() {
  if (!m_added) return;
  curl_multi_remove_handle(m_multi, m_easy);
  m_added = false;
}

}  // namespace corvanel::web
