#pragma once

#include <iosfwd>
#include <mutex>
#include <string>
#include <string_view>

#include "text/Text.h"

namespace corvanel::cli {

// Local text as UTF-8 for a terminal or a file: line breaks, other control
// characters and DEL written as %XX, so a hostile page or answer can neither
// break the one-entry-per-line output nor send escape sequences.
text::Utf8Text Printable(std::string_view localText);
// The same for a text that is UTF-8 already (arguments, file names).
text::Utf8Text PrintableUtf8(std::string_view utf8);

// The two output streams of a command, safe to use from several threads. On
// a terminal, progress is one status line at the bottom of standard error,
// redrawn in place and kept below every other line written.
class Console {
 public:
  Console(std::ostream& out, std::ostream& err, bool live);

  bool Live() const { return m_live; }

  // One line (UTF-8, without its line break) to standard output, flushed.
  void Out(std::string_view line);
  // One line to standard error.
  void Err(std::string_view line);
  // Replaces the status line; does nothing unless live.
  void Status(std::string_view text);
  // Removes the status line.
  void EndStatus();

 private:
  void HideStatus();
  void ShowStatus();

  std::mutex m_mutex;
  std::ostream& m_out;
  std::ostream& m_err;
  const bool m_live;
  std::string m_status;
};

}  // namespace corvanel::cli
