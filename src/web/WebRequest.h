#pragma once

#include <chrono>
#include <optional>
#include <stop_token>
#include <string_view>

#include "text/Text.h"
#include "web/Types.h"

namespace corvanel::web {

class HttpObject;

// Everything after the address. The defaults are those of a plain browser-like
// GET: default header lines completed, names normalised, 15-second time-outs,
// redirects followed, no cookies, no proxy, a request object from the shared
// pool of idle ones.
struct WebRequestOptions {
  Method method = Method::kGet;
  // Request body as local text, sent in UTF-8; used when `bodyBytes` is empty.
  text::Text body{};
  // The cookie list to send. nullopt sends no "Cookie" header and merges
  // nothing; a given list, even an empty one, receives the merged list.
  std::optional<text::Text> cookies{};
  // Extra request header lines (name, ": ", value) joined by "\r\n".
  text::Text headers{};
  bool noRedirect = false;
  // Request body sent byte for byte instead of `body` when not empty. The
  // caller's bytes, not a copy: they must outlive the request.
  std::string_view bodyBytes{};
  // Proxy server ("host:port" or a proxy URL); empty: the request object's own setting.
  text::Text proxy{};
  // -1: time-outs are left as the request object has them (a fresh one has
  // none); 0 or below: 15 seconds; else this many seconds. The connection
  // must be made within the time-out, and sending or receiving gives up when
  // no byte moves for that long (also after data has flowed). The total time
  // and the body size are bounded by `transport.limits`.
  int timeoutSeconds = 0;
  // Used only when `proxy` is not empty.
  text::Text proxyUser{};
  text::Text proxyPassword{};
  CredentialTarget credentialTarget = CredentialTarget::kProxy;
  // A request object the caller keeps for connection reuse and settings that
  // carry over; nullptr: a fresh one from the shared pool.
  HttpObject* httpObject = nullptr;
  bool autoMergeCookies = true;
  bool completeHeaders = true;
  bool normaliseHeaderNames = true;
  // Asking it to stop ends the request at once with an empty response, or
  // after `stopGrace` when the answer has not come by then: an answer in
  // flight may be one worth having (a submission the interface accepted).
  std::stop_token stopToken{};
  std::chrono::milliseconds stopGrace{0};
  // Redirects are followed only within the address's own origin (scheme,
  // host, port): one that leads elsewhere fails the request
  // (RequestFailure::kOtherOrigin), so that nothing is sent to, and no
  // answer believed from, another server than the one addressed.
  bool sameOriginOnly = false;
  TransportSettings transport{};
};

struct WebResponse {
  // The response body; empty when there is none or no response came.
  Bytes body;
  // The HTTP status; 0 when no response came.
  int status = 0;
  // The final response's header lines as local text joined by "\r\n", without
  // the status line and without a final line break; empty when no response came.
  text::Text responseHeaders;
  // The cookies the response set joined by "; ", or the merged list when
  // cookies were given and merging is on.
  text::Text responseCookies;
  // The header block as completed and normalised for sending.
  text::Text headers;
  // The caller's cookie list as rewritten: without "Cookie:" and, with
  // merging, the merged list; nullopt when no list was given.
  std::optional<text::Text> cookies;
  // Why no response came (status 0); kNone when one did.
  RequestFailure failure = RequestFailure::kNone;
  // The body stopped at the size limit (BodyOverflow::kTruncate).
  bool bodyTruncated = false;
};

// One synchronous HTTP or HTTPS request. Raises nothing: a request that gets
// no response (unknown host, refused connection, time-out, failed
// certificate check, a scheme other than http and https, cancellation, a
// limit of `transport.limits` passed) gives an empty body, status 0 and empty
// response headers. An address holding a CR, LF or NUL byte is refused
// before anything is sent (status 0, kRefusedUrl): such a byte could end the
// request line or the Referer line early and start a header of its own. Error statuses come
// back like 200; redirects are followed unless `noRedirect` is set. Safe to
// call from several threads at once.
WebResponse WebRequest(std::string_view url, const WebRequestOptions& options = {});

}  // namespace corvanel::web
