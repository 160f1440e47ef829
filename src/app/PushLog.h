#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Clock.h"
#include "app/LedgerText.h"
#include "app/LogFile.h"
#include "text/Text.h"

namespace corvanel::app {

// What follows the date in the name of the interface's daily file.
// "推送成功日志.txt" in code page 936.
inline constexpr std::string_view kPushLogSuffix =
    "\xCD\xC6\xCB\xCD\xB3\xC9\xB9\xA6\xC8\xD5\xD6\xBE.txt";
// The IndexNow target's own ledger beside it: "IndexNow推送成功日志.txt".
inline constexpr std::string_view kIndexNowLogSuffix =
    "IndexNow\xCD\xC6\xCB\xCD\xB3\xC9\xB9\xA6\xC8\xD5\xD6\xBE.txt";
// The fast channel's: "快速收录推送成功日志.txt".
inline constexpr std::string_view kFastLogSuffix =
    "\xBF\xEC\xCB\xD9\xCA\xD5\xC2\xBC\xCD\xC6\xCB\xCD\xB3\xC9\xB9\xA6\xC8\xD5\xD6\xBE.txt";
// Bing's: "Bing推送成功日志.txt".
inline constexpr std::string_view kBingLogSuffix =
    "Bing\xCD\xC6\xCB\xCD\xB3\xC9\xB9\xA6\xC8\xD5\xD6\xBE.txt";

// Today's file and each history day's are read up to this many bytes: a
// day's log of 100,000 accepted URLs is some 10 MB, and a file far larger is
// no log but a mistake that would fill the memory.
inline constexpr std::uint64_t kMaxPushLogBytes = std::uint64_t{1} << 30;

// A claim older than this is void, whoever made it: a request and its
// retries end well within it.
inline constexpr std::chrono::seconds kClaimLifetime{300};

struct PushLogSettings {
  // Also skip the URLs accepted in the logs of this many days before today,
  // in the same folder. Those files are only read.
  int historyDays = 0;
  // What follows the date in the files' names (local text).
  std::string_view nameSuffix = kPushLogSuffix;
  // Bytes read of each file at most (tests lower it).
  std::uint64_t maxFileBytes = kMaxPushLogBytes;
};

// Today's push log: the URLs the interface accepted today, one file per local
// date, shared by every process of the program that uses the same folder (the
// window and scheduled command-line runs). Each accepted URL is appended to
// the file under an exclusive lock, after taking in what other processes
// appended since the last look (and only when they did not append it
// themselves), and the skip test takes in their new entries before it
// answers "not yet", so no process erases or re-sends what another accepted.
//
// What a process is sending right now is claimed, under the same lock, in a
// claims file beside the log ("yyyy-MM-dd推送成功日志.claims": one line per
// claim, "HOST PID LOG UNIX-TIME URL"), with room for the entries reserved on the
// disk; another process defers a URL claimed by a live process. Claims of
// processes that have ended, and claims older than kClaimLifetime, are void.
//
// The in-memory text only grows, and the skip test answers exactly whether it
// contains ">" + url + "<" where a character starts; an entry that an editor
// re-saved in UTF-8 counts as the same URL, and a byte-order mark at a file's
// start is passed over.
class PushLog {
 public:
  // `directory` holds the files (the program's own folder unless told
  // otherwise); `clock` gives the current local date.
  PushLog(std::filesystem::path directory, const Clock& clock, PushLogSettings settings = {});
  PushLog(const PushLog&) = delete;
  PushLog& operator=(const PushLog&) = delete;
  ~PushLog();  // flushes what was appended

  // Another target's daily files in the same folder, under the same clock and
  // history days, with `nameSuffix` (a static text) after the date. Not loaded.
  std::unique_ptr<PushLog> Beside(std::string_view nameSuffix) const;

  // The history days (PushLogSettings::historyDays) the next Load reads.
  void SetHistoryDays(int days) { m_settings.historyDays = days; }
  // The folder of the daily files.
  const std::filesystem::path& Directory() const { return m_directory; }

  // The file for the current local date: "yyyy-MM-dd推送成功日志.txt" (or
  // the settings' suffix after the date).
  std::filesystem::path FileName() const;

  // Replaces the text with today's whole file (a zero byte in it is a byte
  // like any other; at most kMaxPushLogBytes are read) and reads the history
  // days; a missing file is empty. Removes temporary files that killed
  // processes of the program left in the folder, and earlier days' claims.
  // Never fails: each file that could not be read is one problem, worded for
  // a person, and the text holds what could be read.
  std::vector<FileError> Load();

  // Appends "\r\n" + entry to today's file (taken now) with one write, and to
  // the text, unless what other processes appended meanwhile holds it
  // already. The first append after midnight gives the new day's file the
  // whole text instead, replacing it atomically, so the new day goes on
  // skipping what was accepted before midnight. On failure the entry is held
  // in memory (still skipped) and written with the next append or Flush that
  // succeeds.
  std::optional<FileError> Append(std::string_view entry);

  // Appends the entry of each of `urls` with one write, as Append does one
  // (nothing for none): a batch's accepted URLs.
  std::optional<FileError> AppendEntriesFor(const std::vector<std::string_view>& urls);

  // Makes room at once for the entries of `urls` in today's text and index:
  // a run about to send them.
  void Reserve(const text::TextList& urls);

  // Whether ">" + url + "<" is in the text, in an entry that failed to be
  // written, or in a history day. Before answering no, takes in what other
  // processes appended to today's file meanwhile, unless told to answer from
  // what is known: a batch looks once, with Refresh, before it is sent.
  enum class Look { kAgain, kKnown };
  bool Holds(std::string_view url, Look look = Look::kAgain);
  // Whether a URL it holds is held only by an earlier day's log, not today's.
  bool HeldOnlyEarlier(std::string_view url) const;

  // Takes in what other processes appended to today's file since the last
  // look; true when the text grew.
  bool Refresh();

  // What a claim found for a URL.
  enum class Claimed {
    kYes,       // claimed for this process: send it
    kDone,      // today's log (or a history day) holds it: send nothing
    kElsewhere  // another live process is sending it: ask again later
  };
  // Under the log's lock: takes in what others appended, then claims each of
  // `urls` that is neither done nor claimed by another live process, in place
  // of this process's earlier claims, and reserves room on the disk for their
  // entries. One answer per URL. An error (the claims file or the room could
  // not be written) claims nothing: nothing should be sent then, since what
  // is accepted might not be remembered.
  Expected<std::vector<Claimed>, FileError> Claim(const std::vector<std::string_view>& urls);

  // Gives up this process's claims (the end of a run; also on destruction).
  void ReleaseClaims();

  // Writes the entries that earlier appends could not, then flushes today's
  // file to disk. Appends flush at most once a second; call this at the end
  // of a run.
  std::optional<FileError> Flush();

  // Entries accepted but not written to the file yet.
  std::size_t UnwrittenCount() const { return m_unwrittenCount; }

  // The entry form of an accepted URL.
  static text::Text EntryFor(std::string_view url);

  // Today's text: the file's bytes as read and written by this process, after
  // the text carried over midnight.
  const text::Text& Text() const { return m_today.Text(); }

  // The claims file beside today's log.
  std::filesystem::path ClaimsFileName() const;

 private:
  class Locked;

  std::filesystem::path FileNameFor(double automationDate) const;
  void FollowTheDate();
  // Today's file, open and locked: its name's own file, whatever replaced it.
  Expected<LogFile*, FileError> LockToday();
  std::optional<FileError> TakeIn(const LogFile& file);
  // Adds file bytes to a ledger: a byte-order mark at the file's start
  // passed over, entries in UTF-8 also held as local text.
  void AddFileBytes(LedgerText& ledger, std::string_view bytes, bool fileStart);
  // Append's work for entries that begin with their own "\r\n".
  std::optional<FileError> AppendBytes(std::string_view bytes);
  void HoldUnwritten(std::string_view entries);

  std::filesystem::path m_directory;
  const Clock& m_clock;
  PushLogSettings m_settings;

  LedgerText m_today;
  LedgerText m_unwritten;  // entries no write has taken yet
  std::size_t m_unwrittenCount = 0;
  std::vector<LedgerText> m_history;
  // Entries of today's file and the history days written in UTF-8, as local text.
  LedgerText m_aliases;

  // Today's file, kept open from one lock to the next (the room reserved in
  // it lasts while it is open on Windows), and the claims file.
  std::optional<LogFile> m_file;
  std::filesystem::path m_filePath;
  std::optional<LogFile> m_claims;
  std::filesystem::path m_claimsPath;
  bool m_claiming = false;       // this log has claims in the file
  // The room reserved: in which file, and up to where.
  std::optional<FileIdentity> m_reservedIn;
  std::uint64_t m_reservedEnd = 0;
  const unsigned long m_number;  // tells this log's claims from others of its process

  // The file the text follows, and how much of it the text holds: its bytes
  // [0, m_readSize) are the text from m_fileStart on.
  std::filesystem::path m_tracked;
  std::optional<FileIdentity> m_trackedIdentity;
  std::uint64_t m_readSize = 0;
  std::size_t m_fileStart = 0;
  // The date changed: the new day's file must receive the text before it.
  bool m_carry = false;

  bool m_unsynced = false;
  std::chrono::steady_clock::time_point m_lastSync;
};

}  // namespace corvanel::app
