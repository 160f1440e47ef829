#pragma once

#include <cstddef>
#include <optional>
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

// One set of options prepared once for many addresses. For most addresses
// (plain printable ASCII, no blank at either end, none of the default lines'
// check texts inside) the address changes nothing of the preparation but the
// wire address and the text it stands in: the Referer line of the completed
// block. Those are made from the prepared form; any other address is
// prepared in full. Either way the result is PrepareRequest's, with fresh
// settings. Holds `options` by reference; not to be moved once made.
class RequestTemplate {
 public:
  explicit RequestTemplate(const WebRequestOptions& options);

  RequestTemplate(const RequestTemplate&) = delete;
  RequestTemplate& operator=(const RequestTemplate&) = delete;

  void Prepare(std::string_view url, SessionSettings& settings, PreparedRequest& prepared,
               WebResponse& response) const;

 private:
  bool Fits(std::string_view url) const;

  const WebRequestOptions& m_options;
  bool m_usable = false;
  SessionSettings m_settings;
  PreparedRequest m_prepared;  // for the stand-in address; its body serves every request
  text::Text m_blockBefore;    // the completed block around the address; all of it
  text::Text m_blockAfter;     // when the address is not in it
  bool m_addressInBlock = false;
  std::optional<std::size_t> m_refererHeader;  // the wire header that holds the address
  std::optional<text::Text> m_cookies;
};

// The failure a transport error stands for.
RequestFailure FailureOf(TransportErrorCode code);

// The transfer's outcome as the request function reports it; with
// `autoMergeCookies` the response's cookies are merged into `response.cookies`.
void FinishResponse(Result<WireResponse> result, bool autoMergeCookies, WebResponse& response);

}  // namespace corvanel::web
