#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "app/Result.h"
#include "text/Text.h"

namespace corvanel::loopback {
class LoopbackServer;
}

namespace corvanel::demo {

// A small sample web site, a few dozen interlinked UTF-8 pages with Chinese
// text, served over plain HTTP on 127.0.0.1 at a port the system picks: what
// the demo crawls and pushes on a machine without internet. Besides its pages
// it carries the links a real site has and a crawl must leave out (a style
// sheet, an icon, "#top", "tel:", "javascript:", a link to another site).
class DemoSite {
 public:
  // Starts serving; an error when no loopback port can be opened.
  static app::Result<std::unique_ptr<DemoSite>> Start();
  ~DemoSite();

  DemoSite(const DemoSite&) = delete;
  DemoSite& operator=(const DemoSite&) = delete;

  // The address to type as the site: "http://127.0.0.1:PORT/".
  text::Utf8Text Address() const;

  // Every page's address in the form a crawl writes it, the home page (the
  // site address) first: the list that a crawl of depth 5 walks, in some order.
  text::TextList PageAddresses() const;

  // Requests that reached the site so far.
  std::size_t RequestCount() const;

  // Stops serving; also done on destruction. Safe to call twice.
  void Stop();

 private:
  DemoSite();

  std::map<std::string, std::string> m_pages;  // path -> UTF-8 HTML
  std::unique_ptr<loopback::LoopbackServer> m_server;
};

}  // namespace corvanel::demo
