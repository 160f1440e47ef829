#pragma once

#include <cstddef>
#include <stop_token>
#include <string_view>

#include "text/Text.h"
#include "web/Types.h"
#include "web/WebRequest.h"

namespace corvanel::crawler {

// What one page gives the crawl.
struct PageLinks {
  int status = 0;             // HTTP status; 0 when no response came
  std::size_t harvested = 0;  // every "href=\"" value, accepted or not
  text::TextList accepted;    // accepted links in page order, in written-out form
  // Why no page came (status 0): a time-out, the time limit, no memory...
  web::RequestFailure failure = web::RequestFailure::kNone;
  // The page passed the size limit: its links come from the part read.
  bool truncated = false;
};

// The accepted links of a page whose local text is `pageText`, fetched from
// `pageUrl`, joined to `base` (the site address as typed). Every occurrence
// is kept, in page order. The result depends on these three texts alone.
// A harvested value holding a control byte (below 0x20: a line break, a tab,
// NUL) is not a page address and is dropped before any other test; a real
// site's links hold none, and such a byte would otherwise reach the request
// line or the push log.
text::TextList AcceptedLinks(std::string_view pageUrl, std::string_view base,
                             std::string_view pageText);

// The request the crawler makes for every page (GET, a browser's user-agent
// line, the default header lines completed), with the limits of `transport`.
web::WebRequestOptions PageRequest(const web::TransportSettings& transport,
                                   std::stop_token stopToken = {});

// What a page's response gives the crawl: AcceptedLinks over the body read as
// UTF-8. A page that memory cannot hold gives no links (nothing is raised).
PageLinks ReadPageLinks(web::WebResponse response, std::string_view pageUrl, std::string_view base);

// Fetches `pageUrl` the way the crawler does (GET, a browser's user-agent
// line, the default header lines completed) and runs AcceptedLinks over the
// body read as UTF-8. A page that cannot be fetched gives no links; neither
// does one that memory cannot hold (nothing is raised). The size and time
// limits are those of `transport.limits`.
PageLinks FetchPageLinks(std::string_view pageUrl, std::string_view base,
                         const web::TransportSettings& transport, std::stop_token stopToken);

}  // namespace corvanel::crawler
