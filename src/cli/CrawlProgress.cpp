#include "cli/CrawlProgress.h"

#include <string>

namespace corvanel::cli {

CrawlProgress::CrawlProgress(Console& console, Lines lines) : m_console(console), m_lines(lines) {}

void CrawlProgress::OnPageFetched(std::string_view pageUrl, int status,
                                  std::size_t linksHarvested) {
  const std::lock_guard lock(m_mutex);
  ++m_pages;
  if (m_console.Style().quiet) return;
  if (m_console.Live()) ShowStatus();
  if ((!m_console.Live() && m_lines == Lines::kLiveOrPlain) || m_console.Style().verbose) {
    const std::string outcome = status == 0 ? "no answer"
                                            : "HTTP " + std::to_string(status) + ", " +
                                                  std::to_string(linksHarvested) + " links";
    m_console.Err("page " + std::to_string(m_pages) + ": " + Printable(pageUrl) + " (" + outcome +
                  ")");
  }
}

void CrawlProgress::OnListGrown(std::size_t listSize) {
  const std::lock_guard lock(m_mutex);
  m_addresses = listSize;
  if (m_console.Live()) ShowStatus();
}

std::size_t CrawlProgress::PagesFetched() const {
  const std::lock_guard lock(m_mutex);
  return m_pages;
}

void CrawlProgress::ShowStatus() {
  m_console.Status("crawling: " + std::to_string(m_pages) + " pages fetched, " +
                   std::to_string(m_addresses) + " addresses found");
}

}  // namespace corvanel::cli
