#include "web/WebRequest.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "text/Codepage.h"
#include "text/Extract.h"
#include "web/Base64.h"
#include "web/Cookies.h"
#include "web/HeaderBlock.h"
#include "web/HttpObject.h"
#include "web/HttpSession.h"
#include "web/RequestForm.h"
#include "web/WireText.h"

namespace corvanel::web {

// Exclusive use of one session for one request: the caller's kept object
// (locked for the request) or a session borrowed from the shared pool.
class SessionLease {
 public:
  explicit SessionLease(HttpObject* kept) {
    if (kept != nullptr) {
      m_lock = std::unique_lock(kept->m_mutex);
      m_session = kept->m_session.get();
    } else {
      m_pooled = SessionPool::Shared().Take();
      m_session = m_pooled.get();
    }
  }
  ~SessionLease() { SessionPool::Shared().Return(std::move(m_pooled)); }

  SessionLease(const SessionLease&) = delete;
  SessionLease& operator=(const SessionLease&) = delete;

  HttpSession* Session() const { return m_session; }

 private:
  std::unique_lock<std::mutex> m_lock;
  std::unique_ptr<HttpSession> m_pooled;
  HttpSession* m_session = nullptr;
};

namespace {

constexpr const char* kMethodNames[] = {"GET",     "POST",   "HEAD",  "PUT",
                                        "OPTIONS", "DELETE", "TRACE", "CONNECT"};

const char* MethodName(Method method) {
  const int index = static_cast<int>(method);
  return (index < 0 || index > 7) ? kMethodNames[0] : kMethodNames[index];
}

// The default header lines, each added when the block, as grown so far, lacks
// its check text anywhere (ASCII case ignored). The Referer line ends in the address.
struct DefaultLine {
  std::string_view check;
  std::string_view line;
  bool postOnly = false;
};
constexpr DefaultLine kDefaultLines[] = {
    {"Accept:", "\r\nAccept: */*"},
    {"Referer:", "\r\nReferer: "},
    {"Accept-Language:", "\r\nAccept-Language: zh-cn"},
    {"User-Agent:", "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"},
    {"Content-Type:", "\r\nContent-Type: application/x-www-form-urlencoded", true}};

text::Text CompleteHeaders(text::Text headers, std::string_view url, Method method) {
  for (const DefaultLine& line : kDefaultLines) {
    if (line.postOnly && method != Method::kPost) continue;
    if (text::Contains(headers, line.check, text::Case::kIgnoreAscii)) continue;
    headers += line.line;
    if (line.check == "Referer:") headers += url;
  }
  return headers;
}

bool IsTokenChar(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// The request object's header table: a later value for a name replaces the
// earlier one in place, an empty value removes the header, and a name or
// value that cannot stand on the wire is refused (the call has no effect).
class RequestHeaders {
 public:
  void Set(std::string_view localName, std::string_view localValue) {
    const std::string name = text::AnsiToUtf8(localName);
    const std::string value = text::AnsiToUtf8(localValue);
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) {
          return IsTokenChar(static_cast<unsigned char>(c));
        })) {
      return;
    }
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) return;
    auto same = std::find_if(m_headers.begin(), m_headers.end(), [&](const WireHeader& header) {
      return text::EqualsIgnoreAsciiCase(header.name, name);
    });
    if (value.empty()) {
      if (same != m_headers.end()) m_headers.erase(same);
    } else if (same != m_headers.end()) {
      same->value = value;
    } else {
      m_headers.push_back(WireHeader{name, value});
    }
  }

  std::vector<WireHeader> Take() { return std::move(m_headers); }

 private:
  std::vector<WireHeader> m_headers;
};

void AddHeaderLines(const text::Text& headers, RequestHeaders& out) {
  if (!text::Contains(headers, "\r\n")) {
    // A single line goes through as it is, without the keep-alive rule.
    if (!headers.empty()) out.Set(text::HeaderName(headers), text::HeaderValue(headers));
    return;
  }
  for (const text::Text& line : text::Split(headers, "\r\n")) {
    if (line.empty()) continue;
    const text::Text name = text::HeaderName(line);
    const text::Text value = text::HeaderValue(line);
    // The transport manages the connection itself.
    if (name == "Connection" && value == "keep-alive") continue;
    if (!text::Contains(line, ":")) continue;
    out.Set(name, value);
  }
}

}  // namespace

RequestFailure FailureOf(TransportErrorCode code) {
  switch (code) {
    case TransportErrorCode::kRefusedScheme:
    case TransportErrorCode::kBadUrl:
    case TransportErrorCode::kResolve:
    case TransportErrorCode::kConnect:
    case TransportErrorCode::kTls:
      return RequestFailure::kNoConnection;
    case TransportErrorCode::kTimeout:
      return RequestFailure::kTimedOut;
    case TransportErrorCode::kTimeLimit:
      return RequestFailure::kTimeLimit;
    case TransportErrorCode::kTooLarge:
      return RequestFailure::kTooLarge;
    case TransportErrorCode::kOutOfMemory:
      return RequestFailure::kOutOfMemory;
    case TransportErrorCode::kCancelled:
      return RequestFailure::kCancelled;
    case TransportErrorCode::kTooManyRedirects:
    case TransportErrorCode::kProtocol:
      return RequestFailure::kProtocol;
    case TransportErrorCode::kOtherOrigin:
      return RequestFailure::kOtherOrigin;
    case TransportErrorCode::kSetup:
    case TransportErrorCode::kOther:
      break;
  }
  return RequestFailure::kOther;
}

std::string StatusProblem(int status) {
  if (status == kProxyAuthenticationRequired) {
    return "the proxy refused it with HTTP 407: the proxy wants a user and password, or does not "
           "take the ones it was given";
  }
  return "it answered HTTP " + std::to_string(status);
}

std::string_view DescribeFailure(RequestFailure failure) {
  switch (failure) {
    case RequestFailure::kNone:
      return "answered";
    case RequestFailure::kRefusedUrl:
      return "refused: the address holds a line break or NUL byte";
    case RequestFailure::kNoConnection:
      return "no connection";
    case RequestFailure::kTimedOut:
      return "timed out: no data within the time-out";
    case RequestFailure::kTimeLimit:
      return "took longer than the time limit";
    case RequestFailure::kTooLarge:
      return "larger than the size limit";
    case RequestFailure::kOutOfMemory:
      return "out of memory";
    case RequestFailure::kCancelled:
      return "cancelled";
    case RequestFailure::kProtocol:
      return "broken answer or connection";
    case RequestFailure::kOtherOrigin:
      return "redirected to another site";
    case RequestFailure::kOther:
      break;
  }
  return "failed";
}

bool AcceptsUrl(std::string_view url, WebResponse& response) {
  if (url.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
    response.failure = RequestFailure::kRefusedUrl;
    return false;
  }
  return true;
}

void PrepareRequest(std::string_view url, const WebRequestOptions& options,
                    SessionSettings& settings, PreparedRequest& prepared, WebResponse& response) {
  if (options.timeoutSeconds != -1) settings.timeouts = TimeoutsForSeconds(options.timeoutSeconds);
  if (!options.proxy.empty()) settings.proxy = text::AnsiToUtf8(options.proxy);

  WireRequest& request = prepared.wire;
  request.method = MethodName(options.method);
  request.url = UrlForWire(url);
  request.stopToken = options.stopToken;
  request.stopGrace = options.stopGrace;
  request.sameOriginOnly = options.sameOriginOnly;
  request.extraCaFile = options.transport.extraCaFile;
  request.limits = options.transport.limits;
  request.proxy = options.transport.proxy;
  request.watcher = options.transport.watcher;
  if (options.noRedirect) settings.followRedirects = false;

  text::Text headers = options.headers;
  if (options.completeHeaders) headers = CompleteHeaders(std::move(headers), url, options.method);
  if (options.normaliseHeaderNames) headers = NormaliseHeaderBlock(headers);
  response.headers = headers;

  RequestHeaders requestHeaders;
  if (!options.proxy.empty() && !options.proxyUser.empty()) {
    const CredentialTarget target = options.credentialTarget;
    if (target == CredentialTarget::kServer || target == CredentialTarget::kProxy) {
      settings.credentials = Credentials{text::AnsiToUtf8(options.proxyUser),
                                         text::AnsiToUtf8(options.proxyPassword), target};
    }
    if (target == CredentialTarget::kProxy) {
      request.proxyAuthorization =
          "Basic " + Base64Encode(options.proxyUser + ":" + options.proxyPassword);
    }
  }

  if (response.cookies) {
    text::Text& cookies = *response.cookies;
    if (!cookies.empty() && text::Contains(cookies, "Cookie:", text::Case::kIgnoreAscii)) {
      cookies = text::Replace(cookies, "Cookie:", "",
                              text::ReplaceOptions{.match = text::Case::kIgnoreAscii});
    }
    requestHeaders.Set("Cookie", cookies);
  }
  AddHeaderLines(headers, requestHeaders);
  request.headers = requestHeaders.Take();
  // The body goes as the caller's bytes, or as its text converted here; it is
  // not copied again on its way to the wire. ASCII text (a batch of
  // addresses, most often) is its own UTF-8 and is not copied at all.
  if (options.bodyBytes.empty()) {
    if (text::IsAscii(options.body)) {
      request.body = options.body;
    } else {
      prepared.convertedBody = text::AnsiToUtf8(options.body);
      request.body = prepared.convertedBody;
    }
  } else {
    request.body = options.bodyBytes;
  }
}

namespace {

// Two stand-in addresses the template is made with: plain ASCII, no blanks, no check text.
constexpr std::string_view kStandIn = "http://template.invalid/a1";
constexpr std::string_view kOtherStandIn = "http://other.invalid/b22";

}  // namespace

RequestTemplate::RequestTemplate(const WebRequestOptions& options) : m_options(options) {
  // Prepared for two stand-ins, the two may differ only where the address
  // stands; otherwise every address is prepared in full.
  SessionSettings otherSettings;
  PreparedRequest other;
  WebResponse first;
  WebResponse second;
  first.cookies = options.cookies;
  second.cookies = options.cookies;
  if (!AcceptsUrl(kStandIn, first)) return;
  PrepareRequest(kStandIn, options, m_settings, m_prepared, first);
  PrepareRequest(kOtherStandIn, options, otherSettings, other, second);

  const WireRequest& a = m_prepared.wire;
  const WireRequest& b = other.wire;
  if (m_settings != otherSettings || a.method != b.method || a.body != b.body ||
      a.proxyAuthorization != b.proxyAuthorization || a.headers.size() != b.headers.size() ||
      first.cookies != second.cookies) {
    return;
  }
  for (std::size_t i = 0; i < a.headers.size(); ++i) {
    if (a.headers[i].name != b.headers[i].name) return;
    if (a.headers[i].value == b.headers[i].value) continue;
    if (m_refererHeader || a.headers[i].value != kStandIn || b.headers[i].value != kOtherStandIn) {
      return;
    }
    m_refererHeader = i;
  }
  const std::size_t at = first.headers.find(kStandIn);
  if (at != text::Text::npos) {
    if (first.headers.find(kStandIn, at + 1) != text::Text::npos) return;
    m_addressInBlock = true;
    m_blockBefore = first.headers.substr(0, at);
    m_blockAfter = first.headers.substr(at + kStandIn.size());
    if (m_blockBefore + std::string(kOtherStandIn) + m_blockAfter != second.headers) return;
  } else {
    if (first.headers != second.headers) return;
    m_blockBefore = first.headers;
  }
  m_cookies = std::move(first.cookies);
  m_usable = true;
}

bool RequestTemplate::Fits(std::string_view url) const {
  if (url.empty() || url.front() == ' ' || url.back() == ' ') return false;
  for (const char c : url) {
    if (c < 0x20 || c >= 0x7F) return false;
  }
  for (const DefaultLine& line : kDefaultLines) {
    if (text::Contains(url, line.check, text::Case::kIgnoreAscii)) return false;
  }
  return true;
}

void RequestTemplate::Prepare(std::string_view url, SessionSettings& settings,
                              PreparedRequest& prepared, WebResponse& response) const {
  if (!m_usable || !Fits(url)) {
    PrepareRequest(url, m_options, settings, prepared, response);
    return;
  }
  settings = m_settings;
  WireRequest& wire = prepared.wire;
  wire = m_prepared.wire;  // the body views the template's bytes, which outlive the request
  wire.url = UrlForWire(url);
  if (m_refererHeader) wire.headers[*m_refererHeader].value = url;
  if (m_addressInBlock) {
    response.headers.reserve(m_blockBefore.size() + url.size() + m_blockAfter.size());
    response.headers.assign(m_blockBefore).append(url).append(m_blockAfter);
  } else {
    response.headers = m_blockBefore;
  }
  response.cookies = m_cookies;
}

void FinishResponse(Result<WireResponse> result, bool autoMergeCookies, WebResponse& response) {
  if (!result) {
    response.failure = FailureOf(result.Error().code);
  } else {
    WireResponse& wire = result.Value();
    response.body = std::move(wire.body);
    response.status = wire.status;
    response.bodyTruncated = wire.truncated;
    std::string joined;
    for (std::size_t i = 0; i < wire.headerLines.size(); ++i) {
      if (i != 0) joined += "\r\n";
      joined += wire.headerLines[i];
    }
    response.responseHeaders = text::Utf8ToAnsi(joined);
  }

  response.responseCookies = CookiesFromResponseHeaders(response.responseHeaders);
  if (autoMergeCookies && response.cookies) {
    response.responseCookies = MergeCookies(*response.cookies, response.responseCookies);
  }
}

namespace {

WebResponse Request(std::string_view url, const WebRequestOptions& options) {
  WebResponse response;
  response.headers = options.headers;
  response.cookies = options.cookies;
  if (!AcceptsUrl(url, response)) return response;

  SessionLease lease(options.httpObject);
  HttpSession* session = lease.Session();
  if (session == nullptr) {  // no request object: nothing else is written
    response.failure = RequestFailure::kOther;
    return response;
  }
  PreparedRequest prepared;
  PrepareRequest(url, options, session->Settings(), prepared, response);
  FinishResponse(session->Perform(prepared.wire), options.autoMergeCookies, response);
  return response;
}

}  // namespace

WebResponse WebRequest(std::string_view url, const WebRequestOptions& options) {
  try {
    return Request(url, options);
  } catch (const std::bad_alloc&) {
    // A response, or its conversion, that memory cannot hold fails alone.
    WebResponse response;
    response.failure = RequestFailure::kOutOfMemory;
    return response;
  }
}

}  // namespace corvanel::web
