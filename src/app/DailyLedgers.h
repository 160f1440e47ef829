#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "history/SiteHistory.h"

namespace corvanel::app {

// A target's daily file: what follows the date in its name (local text),
// and the target's name in the site history.
struct LedgerName {
  std::string_view suffix;
  std::string_view target;
};

// The daily files of a folder, as the site history takes them in: every
// "yyyy-MM-dd" + suffix file of the given targets, its entries' addresses
// in UTF-8. Only read.
class DailyLedgers final : public history::LedgerReader {
 public:
  DailyLedgers(std::filesystem::path folder, std::span<const LedgerName> ledgers);

  std::vector<history::LedgerFile> Files() override;
  std::optional<Entries> Read(const history::LedgerFile& file, std::int64_t from) override;

 private:
  std::filesystem::path m_folder;
  std::vector<LedgerName> m_ledgers;
};

// The addresses of the entries ("\r\n>" url "<") in `bytes`, the part of a
// daily file from byte `offset` on, in UTF-8; `end` is the offset after the
// last whole entry (a last entry still without its "<" is being written).
// What is not an entry (a hand's edit) is passed over.
history::LedgerReader::Entries LedgerEntries(std::string_view bytes, std::int64_t offset);

}  // namespace corvanel::app
