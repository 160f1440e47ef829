#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/Clock.h"
#include "text/Text.h"

namespace corvanel::app {

struct FileError {
  enum class Code { kCannotWrite, kCannotReplace };
  Code code;
  text::Utf8Text message;  // names the file, for a person
};

// Today's push log: the URLs the interface accepted today, one file per local
// date beside the program. The in-memory text is the single source for both
// the skip test and the file, which is always rewritten whole from it.
class PushLog {
 public:
  // `directory` holds the files (the program's own folder unless told
  // otherwise); `clock` gives the current local date.
  PushLog(std::filesystem::path directory, const Clock& clock);

  // The file for the current local date: "yyyy-MM-dd推送成功日志.txt".
  std::filesystem::path FileName() const;

  // Replaces the text with today's file, up to its first zero byte; a missing
  // or unreadable file gives the empty text.
  void Load();

  // Adds "\r\n" + entry to the text and rewrites today's file (taken now, so a
  // run past midnight writes the new day's file). The file is replaced
  // atomically; on failure the text still holds the entry.
  std::optional<FileError> Append(std::string_view entry);

  // Whether the text holds ">" + url + "<".
  bool Holds(std::string_view url) const;

  // The entry form of an accepted URL.
  static text::Text EntryFor(std::string_view url);

  const text::Text& Text() const { return m_text; }

 private:
  std::filesystem::path m_directory;
  const Clock& m_clock;
  text::Text m_text;
};

}  // namespace corvanel::app
