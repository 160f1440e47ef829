#include "cli/Console.h"

#include <cstdio>
#include <ostream>

#include "text/Codepage.h"

namespace corvanel::cli {
namespace {

constexpr std::string_view kClearLine = "\r\x1b[K";

}  // namespace

text::Utf8Text Printable(std::string_view localText) {
  return PrintableUtf8(text::AnsiToUtf8(localText));
}

text::Utf8Text PrintableUtf8(std::string_view utf8) {
  std::string printable;
  printable.reserve(utf8.size());
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", byte);
      printable.append(escape);
    } else {
      printable.push_back(c);
    }
  }
  return printable;
}

Console::Console(std::ostream& out, std::ostream& err, bool live)
    : m_out(out), m_err(err), m_live(live) {}

void Console::Out(std::string_view line) {
  const std::lock_guard lock(m_mutex);
  HideStatus();
  m_out << line << '\n' << std::flush;
  ShowStatus();
}

void Console::Err(std::string_view line) {
  const std::lock_guard lock(m_mutex);
  HideStatus();
  m_err << line << '\n' << std::flush;
  ShowStatus();
}

void Console::Status(std::string_view text) {
  if (!m_live) return;
  const std::lock_guard lock(m_mutex);
  if (text == m_status) return;
  m_status = text;
  m_err << kClearLine << m_status << std::flush;
}

void Console::EndStatus() {
  const std::lock_guard lock(m_mutex);
  HideStatus();
  m_status.clear();
}

void Console::HideStatus() {
  if (m_live && !m_status.empty()) m_err << kClearLine << std::flush;
}

void Console::ShowStatus() {
  if (m_live && !m_status.empty()) m_err << m_status << std::flush;
}

}  // namespace corvanel::cli
