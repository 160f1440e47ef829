#pragma once

#include <string_view>

#include "web/HttpSession.h"
#include "web/Result.h"
#include "web/WebRequest.h"

// Inside the web folder only: the two halves of the request function around
// its transfer, shared with ConcurrentRequests so that both send the same
// bytes for the same options and read an answer the same way.
namespace corvanel::web {

// A request in its wire form. Not to be moved once prepared: `wire.body` may
// view `convertedBody`.
struct PreparedRequest {
  PreparedRequest() = default;
  PreparedRequest(const PreparedRequest&) = delete;
  PreparedRequest& operator=(const PreparedRequest&) = delete;

  WireRequest wire;
  Bytes convertedBody;
};

// False, with the failure in `response`, when the address holds a CR, LF or
// NUL byte: nothing may be sent for it.
bool AcceptsUrl(std::string_view url, WebResponse& response);

// Applies the options to the session's `settings` (time-outs, proxy,
// credentials, redirects) and writes the wire request, the completed header
// block into `response.headers` and the rewritten cookie list into
// `response.cookies` (which must hold the caller's list).
void PrepareRequest(std::string_view url, const WebRequestOptions& options,
                    SessionSettings& settings, PreparedRequest& prepared, WebResponse& response);

// The transfer's outcome as the request function reports it; with
// `autoMergeCookies` the response's cookies are merged into `response.cookies`.
void FinishResponse(Result<WireResponse> result, bool autoMergeCookies, WebResponse& response);

}  // namespace corvanel::web
