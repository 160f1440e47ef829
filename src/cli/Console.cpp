#include "cli/Console.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ostream>

#include "text/Codepage.h"
#include "text/Words.h"

namespace corvanel::cli {
namespace {

constexpr std::string_view kClearLine = "\r\x1b[K";

bool Plain(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 0x20 || c == '\t') && byte != 0x7F;
}

bool AllPlain(std::string_view text) {
  // Eight bytes at a time while none is below 0x20 or DEL; a word that may
  // hold one (a tab, say) is looked at byte by byte.
  const auto wordPlain = [](const char* bytes) {
    const std::uint64_t word = text::words::Load(bytes);
    if (!text::words::HasByteBelow(word, 0x20) && !text::words::HasByte(word, 0x7F)) return true;
    return std::all_of(bytes, bytes + 8, Plain);
  };
  const std::size_t size = text.size();
  if (size < 8) return std::all_of(text.begin(), text.end(), Plain);
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    if (!wordPlain(text.data() + i)) return false;
  }
  // The last bytes as the end of a word that overlaps the one before.
  return i == size || wordPlain(text.data() + size - 8);
}

std::string Escaped(std::string_view utf8) {
  std::string printable;
  printable.reserve(utf8.size());
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (!Plain(c)) {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", byte);
      printable.append(escape);
    } else {
      printable.push_back(c);
    }
  }
  return printable;
}

}  // namespace

text::Utf8Text Printable(std::string_view localText) {
  std::string utf8 = text::AnsiToUtf8(localText);
  // Most lines need no escape at all: the converted text is the line.
  if (AllPlain(utf8)) return utf8;
  return Escaped(utf8);
}

namespace {

// Appends Printable(local) to `out`, converted in place.
void AppendPrintable(std::string_view local, std::string& out) {
  const std::size_t start = out.size();
  text::AppendAnsiToUtf8(local, out);
  if (AllPlain(std::string_view(out).substr(start))) return;
  const std::string escaped = Escaped(std::string_view(out).substr(start));
  out.replace(start, std::string::npos, escaped);
}

// Appends Printable(first) + "\t" + Printable(second) to `out`. Each field
// is checked apart: the tab between them would send the eight-byte check to
// its slow path on every line.
void AppendPrintableFields(std::string_view first, std::string_view second, std::string& out) {
  AppendPrintable(first, out);
  out.push_back('\t');
  AppendPrintable(second, out);
}

}  // namespace

text::Utf8Text PrintableFields(std::string_view first, std::string_view second) {
  std::string utf8;
  utf8.reserve((first.size() + second.size()) * 3 / 2 + 1);
  AppendPrintableFields(first, second, utf8);
  return utf8;
}

text::Utf8Text PrintableUtf8(std::string_view utf8) {
  if (AllPlain(utf8)) return text::Utf8Text(utf8);
  return Escaped(utf8);
}

Console::Console(std::ostream& out, std::ostream& err, bool live, OutPace pace)
    : m_out(out), m_err(err), m_live(live), m_gathered(!live && pace == OutPace::kGathered) {}

Console::~Console() {
  {
    const std::lock_guard lock(m_mutex);
    m_closing = true;
    FlushOut();
  }
  m_wake.notify_one();
  if (m_flusher.joinable()) m_flusher.join();
}

void Console::Out(std::string_view line) {
  const std::lock_guard lock(m_mutex);
  WriteLine(line);
}

void Console::OutFields(std::string_view first, std::string_view second) {
  const std::lock_guard lock(m_mutex);
  // The first field (a time) is most often the last line's again.
  if (first != m_firstLocal) {
    m_firstLocal.assign(first);
    m_firstPrintable.clear();
    AppendPrintable(first, m_firstPrintable);
  }
  // A gathered line is made in place, among the lines gathered.
  std::string& line = m_gathered ? m_gatheredOut : m_line;
  if (!m_gathered) line.clear();
  if (m_gathered && m_style.stamp) line.append(m_style.stamp());
  line.append(m_firstPrintable).push_back('\t');
  AppendPrintable(second, line);
  if (!m_gathered) return WriteLine(line);
  line.push_back('\n');
  Gathered();
}

void Console::WriteLine(std::string_view line) {
  std::string stamped;
  if (m_style.stamp) {
    stamped = m_style.stamp();
    stamped.append(line);
    line = stamped;
  }
  if (m_gathered) {
    m_gatheredOut.append(line).push_back('\n');
    Gathered();
    return;
  }
  HideStatus();
  m_out.write(line.data(), static_cast<std::streamsize>(line.size())).put('\n') << std::flush;
  CheckOut();
  ShowStatus();
}

void Console::OnOutputLost(std::function<void()> hook) {
  const std::lock_guard lock(m_mutex);
  m_onOutLost = std::move(hook);
}

void Console::CheckOut() {
  if (m_outLost || m_out.good()) return;
  m_outLost = true;
  if (m_onOutLost) m_onOutLost();
}

void Console::Gathered() {
  if (m_gatheredOut.size() >= kGatherBytes) {
    WriteGathered();
  } else if (m_gatheredOut.capacity() < kGatherBytes) {
    // Room for the whole block and the line that fills it, made once.
    m_gatheredOut.reserve(kGatherBytes + kGatherBytes / 16);
  }
  if (m_outPending) return;
  m_outPending = true;
  m_outDue = std::chrono::steady_clock::now() + kOutDelay;
  if (!m_flusher.joinable()) m_flusher = std::thread([this] { FlushWhenDue(); });
  m_wake.notify_one();
}

void Console::WriteGathered() {
  m_out.write(m_gatheredOut.data(), static_cast<std::streamsize>(m_gatheredOut.size()));
  m_gatheredOut.clear();
  CheckOut();
}

void Console::Err(std::string_view line) {
  const std::lock_guard lock(m_mutex);
  FlushOut();
  HideStatus();
  if (m_style.stamp) m_err << m_style.stamp();
  // The program's own problems and its warnings stand out on a terminal.
  const char* colour = nullptr;
  if (m_style.colour) {
    if (line.find(": warning: ") != std::string_view::npos) {
      colour = "\x1b[33m";
    } else if (line.starts_with("corvanel-cli") || line.starts_with("sending stopped") ||
               line.starts_with("last failure")) {
      colour = "\x1b[31m";
    }
  }
  if (colour != nullptr) {
    m_err << colour << line << "\x1b[0m\n" << std::flush;
  } else {
    m_err << line << '\n' << std::flush;
  }
  ShowStatus();
}

void Console::FlushOut() {
  if (!m_outPending) return;
  WriteGathered();
  m_out << std::flush;
  CheckOut();
  m_outPending = false;
}

void Console::FlushWhenDue() {
  std::unique_lock lock(m_mutex);
  while (!m_closing) {
    if (!m_outPending) {
      m_wake.wait(lock);
    } else if (m_wake.wait_until(lock, m_outDue) == std::cv_status::timeout) {
      FlushOut();
    }
  }
}

void Console::Status(std::string_view text) {
  if (!Live()) return;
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
  if (Live() && !m_status.empty()) m_err << kClearLine << std::flush;
}

void Console::ShowStatus() {
  if (Live() && !m_status.empty()) m_err << m_status << std::flush;
}

}  // namespace corvanel::cli
