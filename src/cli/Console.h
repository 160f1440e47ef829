#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "text/Text.h"

namespace corvanel::cli {

// Local text as UTF-8 for a terminal or a file: line breaks, other control
// characters and DEL written as %XX, so a hostile page or answer can neither
// break the one-entry-per-line output nor send escape sequences.
text::Utf8Text Printable(std::string_view localText);
// The same for a text that is UTF-8 already (arguments, file names).
text::Utf8Text PrintableUtf8(std::string_view utf8);
// Printable(first) + "\t" + Printable(second), made as one text.
text::Utf8Text PrintableFields(std::string_view first, std::string_view second);

// How much the console says, and how: -q, -v, --color, --timestamps.
struct ConsoleStyle {
  bool quiet = false;    // no activity lines, no progress: problems and the summary only
  bool verbose = false;  // each page fetched too, also on a terminal
  bool colour = false;   // problems in red, warnings in yellow (a terminal's standard error)
  // The text put before every line (the date and time), or none.
  std::function<std::string()> stamp;
};

// The two output streams of a command, safe to use from several threads. On
// a terminal, progress is one status line at the bottom of standard error,
// redrawn in place and kept below every other line written.
class Console {
 public:
  // How soon a line on standard output must be flushed.
  enum class OutPace {
    kEveryLine,  // at once: someone watches a terminal
    // Within kOutDelay, together with the lines written meanwhile: a run
    // that reports thousands of URLs at once then costs a few writes, not
    // one each, and a `tail -f` of the file still follows closely.
    kGathered,
  };
  static constexpr std::chrono::milliseconds kOutDelay{50};

  // Live (a status line) implies every line flushed at once: the status line
  // on standard error must stay below them.
  Console(std::ostream& out, std::ostream& err, bool live, OutPace pace = OutPace::kEveryLine);
  // Flushes what is gathered.
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  bool Live() const { return m_live && !m_style.quiet; }
  // Set before the first line.
  void SetStyle(ConsoleStyle style) { m_style = std::move(style); }
  const ConsoleStyle& Style() const { return m_style; }

  // `hook` runs once, on the thread that wrote, when standard output stops
  // taking lines (a closed pipe, a full disk); later lines go nowhere.
  void OnOutputLost(std::function<void()> hook);

  // One line (UTF-8, without its line break) to standard output, flushed as
  // the pace says.
  void Out(std::string_view line);
  // Out(PrintableFields(first, second)), made in a buffer the console keeps:
  // a line per URL costs no allocation of its own.
  void OutFields(std::string_view first, std::string_view second);
  // One line to standard error, flushed, after the gathered lines of
  // standard output (the two often go to one file).
  void Err(std::string_view line);
  // Replaces the status line; does nothing unless live.
  void Status(std::string_view text);
  // Removes the status line.
  void EndStatus();

 private:
  void WriteLine(std::string_view line);  // and its line break; with m_mutex held
  void Gathered();                        // after a gathered line; with m_mutex held
  void WriteGathered();  // hands the gathered lines to the stream; with m_mutex held
  void HideStatus();
  void ShowStatus();
  void FlushOut();  // with m_mutex held
  void FlushWhenDue();
  void CheckOut();  // after a write to standard output; with m_mutex held

  std::mutex m_mutex;
  ConsoleStyle m_style;
  std::ostream& m_out;
  std::ostream& m_err;
  const bool m_live;
  const bool m_gathered;
  std::string m_status;
  std::function<void()> m_onOutLost;
  bool m_outLost = false;
  std::string m_line;            // OutFields' line, its room kept from line to line
  std::string m_firstLocal;      // OutFields' last first field,
  std::string m_firstPrintable;  // and that field as written

  // Gathered output: the flusher thread starts with the first line. The lines
  // wait here, not in the stream: a stream's write per line costs more than
  // making the line, and standard output's own buffer is one disk block.
  static constexpr std::size_t kGatherBytes = std::size_t{1} << 16;
  std::string m_gatheredOut;
  bool m_outPending = false;
  bool m_closing = false;
  std::chrono::steady_clock::time_point m_outDue{};
  std::condition_variable m_wake;
  std::thread m_flusher;
};

}  // namespace corvanel::cli
