#include "app/DailyLedgers.h"

#include <system_error>

#include "app/LogFile.h"
#include "text/Codepage.h"
#include "text/Paths.h"

namespace corvanel::app {
namespace fs = std::filesystem;

DailyLedgers::DailyLedgers(fs::path folder, std::span<const LedgerName> ledgers)
    : m_folder(std::move(folder)), m_ledgers(ledgers.begin(), ledgers.end()) {}

std::vector<history::LedgerFile> DailyLedgers::Files() {
  std::vector<history::LedgerFile> files;
  std::vector<std::string> suffixes;
  for (const LedgerName& ledger : m_ledgers) suffixes.push_back(text::AnsiToUtf8(ledger.suffix));
  std::error_code error;
  for (fs::directory_iterator entry(m_folder, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = text::PathToUtf8(entry->path().filename());
    constexpr std::size_t kDateLength = 10;  // yyyy-MM-dd
    if (name.size() <= kDateLength) continue;
    const std::optional<history::LocalDay> day =
        history::DayFromText(std::string_view(name).substr(0, kDateLength));
    if (!day.has_value()) continue;
    const std::string_view suffix = std::string_view(name).substr(kDateLength);
    for (std::size_t i = 0; i < suffixes.size(); ++i) {
      if (suffix != suffixes[i]) continue;
      std::error_code sizeError;
      if (!entry->is_regular_file(sizeError)) break;
      const std::uintmax_t size = entry->file_size(sizeError);
      if (sizeError) break;
      files.push_back({.name = name,
                       .targetName = std::string(m_ledgers[i].target),
                       .day = *day,
                       .size = static_cast<std::int64_t>(size)});
      break;
    }
  }
  return files;
}

std::optional<history::LedgerReader::Entries> DailyLedgers::Read(const history::LedgerFile& file,
                                                                 std::int64_t from) {
  Expected<LogFile, FileError> opened =
      LogFile::OpenToRead(m_folder / text::PathFromUtf8(file.name));
  if (!opened) return std::nullopt;
  std::string bytes;
  if (opened->IsOpen() && opened->ReadFrom(static_cast<std::uint64_t>(from), bytes)) {
    return std::nullopt;
  }
  return LedgerEntries(bytes, from);
}

history::LedgerReader::Entries LedgerEntries(std::string_view bytes, std::int64_t offset) {
  history::LedgerReader::Entries entries;
  entries.end = offset;
  constexpr std::string_view kBreak = "\r\n";
  // A file the program wrote begins with a break, and so does every part of
  // it read from the end of a whole entry; one edited by hand may not.
  std::size_t begin = bytes.starts_with(kBreak) ? kBreak.size() : 0;
  for (;;) {
    const std::size_t next = bytes.find(kBreak, begin);
    const std::size_t stop = next == std::string_view::npos ? bytes.size() : next;
    const std::string_view piece = bytes.substr(begin, stop - begin);
    if (next == std::string_view::npos && !piece.ends_with('<')) break;  // still being written
    if (piece.size() > 2 && piece.front() == '>' && piece.back() == '<') {
      entries.urls.push_back(text::AnsiToUtf8(piece.substr(1, piece.size() - 2)));
    }
    entries.end = offset + static_cast<std::int64_t>(stop);
    if (next == std::string_view::npos) break;
    begin = next + kBreak.size();
  }
  return entries;
}

}  // namespace corvanel::app
