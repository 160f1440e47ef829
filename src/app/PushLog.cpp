#include "app/PushLog.h"

#include "app/DateTimeFormat.h"
#include "text/Codepage.h"
#include "text/Paths.h"

namespace corvanel::app {
namespace fs = std::filesystem;
namespace {

constexpr auto kSyncInterval = std::chrono::seconds(1);

// Another process may give the name to a new file while this one waits for
// the lock (the rewrite after midnight); the lock is then taken again on the
// file that has the name. A few rounds are plenty.
constexpr int kLockRounds = 16;

Expected<LogFile, FileError> OpenLocked(const fs::path& path) {
  for (int round = 0; round < kLockRounds; ++round) {
    Expected<LogFile, FileError> file = LogFile::OpenToAppend(path);
    if (!file) return file;
    if (std::optional<FileError> error = file->Lock()) return *error;
    const std::optional<FileState> named = StateOf(path);
    if (named && named->identity == file->State().identity) return file;
  }
  return FileError{FileError::Code::kCannotLock,
                   "cannot lock " + text::PathToUtf8(path) + ": the file keeps being replaced"};
}

}  // namespace

PushLog::PushLog(fs::path directory, const Clock& clock, PushLogSettings settings)
    : m_directory(std::move(directory)),
      m_clock(clock),
      m_settings(settings),
      m_lastSync(std::chrono::steady_clock::now()) {}

PushLog::~PushLog() { Flush(); }

std::unique_ptr<PushLog> PushLog::Beside(std::string_view nameSuffix) const {
  PushLogSettings settings = m_settings;
  settings.nameSuffix = nameSuffix;
  return std::make_unique<PushLog>(m_directory, m_clock, settings);
}

fs::path PushLog::FileName() const { return FileNameFor(m_clock.Now()); }

fs::path PushLog::FileNameFor(double automationDate) const {
  text::Text name = FormatDateTime(automationDate, "yyyy-MM-dd", "", 0, DateLocale::English());
  name.append(m_settings.nameSuffix);
  // The name is local text; the file system takes UTF-8.
  return m_directory / text::PathFromUtf8(text::AnsiToUtf8(name));
}

std::vector<FileError> PushLog::Load() {
  std::vector<FileError> problems;
  m_today = LedgerText();
  m_unwritten = LedgerText();
  m_history.clear();
  m_tracked = FileName();
  m_trackedIdentity.reset();
  m_readSize = 0;
  m_fileStart = 0;
  m_carry = false;

  RemoveStaleTemporaries(m_directory, text::AnsiToUtf8(m_settings.nameSuffix));

  Expected<LogFile, FileError> file = LogFile::OpenToRead(m_tracked);
  if (!file) {
    problems.push_back(file.Error());
  } else if (file->IsOpen()) {
    if (std::optional<FileError> error = TakeIn(*file)) problems.push_back(*error);
  }

  const double now = m_clock.Now();
  for (int day = 1; day <= m_settings.historyDays; ++day) {
    Expected<LogFile, FileError> past = LogFile::OpenToRead(FileNameFor(now - day));
    if (!past) {
      problems.push_back(past.Error());
      continue;
    }
    std::string bytes;
    if (std::optional<FileError> error = past->ReadFrom(0, bytes)) problems.push_back(*error);
    m_history.emplace_back().Append(bytes);
  }
  return problems;
}

void PushLog::FollowTheDate() {
  const fs::path today = FileName();
  if (today == m_tracked) return;
  // A new day (or the first use without a load): the text so far stays, and
  // the new day's file, which does not hold it, follows it.
  m_tracked = today;
  m_trackedIdentity.reset();
  m_readSize = 0;
  m_fileStart = m_today.Text().size();
  m_carry = m_fileStart > 0;
}

std::optional<FileError> PushLog::TakeIn(const LogFile& file) {
  const FileState state = file.State();
  std::string bytes;
  if (m_trackedIdentity == state.identity && state.size >= m_readSize) {
    if (state.size == m_readSize) return std::nullopt;
    std::optional<FileError> error = file.ReadFrom(m_readSize, bytes);
    m_today.Append(bytes);
    m_readSize += bytes.size();
    return error;
  }
  // Another file has the name (replaced or cut back by someone else), or this
  // is the first look. The text keeps what it had, so nothing already known is
  // sent again; what the file repeats of it is not added twice.
  std::optional<FileError> error = file.ReadFrom(0, bytes);
  const std::string_view known =
      std::string_view(m_today.Text()).substr(m_fileStart, static_cast<std::size_t>(m_readSize));
  if (std::string_view(bytes).starts_with(known)) {
    m_today.Append(std::string_view(bytes).substr(known.size()));
  } else {
    m_fileStart = m_today.Text().size();
    m_today.Append(bytes);
  }
  m_readSize = bytes.size();
  m_trackedIdentity = state.identity;
  return error;
}

bool PushLog::Refresh() {
  FollowTheDate();
  const std::optional<FileState> named = StateOf(m_tracked);
  if (!named) return false;
  if (m_trackedIdentity == named->identity && named->size == m_readSize) return false;
  Expected<LogFile, FileError> file = LogFile::OpenToRead(m_tracked);
  if (!file || !file->IsOpen()) return false;
  const std::size_t before = m_today.Text().size();
  TakeIn(*file);  // a read error leaves what was read; Load reports unreadable files
  return m_today.Text().size() != before;
}

bool PushLog::Holds(std::string_view url, Look look) {
  auto known = [&] {
    if (m_today.Holds(url) || m_unwritten.Holds(url)) return true;
    for (const LedgerText& day : m_history) {
      if (day.Holds(url)) return true;
    }
    return false;
  };
  // A "yes" cannot go stale, so only a "no" looks at the file again.
  if (known()) return true;
  return look == Look::kAgain && Refresh() && m_today.Holds(url);
}

std::optional<FileError> PushLog::Append(std::string_view entry) {
  text::Text bytes;
  bytes.reserve(2 + entry.size());
  bytes += "\r\n";
  bytes.append(entry);
  return AppendBytes(bytes);
}

std::optional<FileError> PushLog::AppendBytes(std::string_view bytes) {
  FollowTheDate();
  auto failed = [&](FileError error) {
    m_unwritten.Append(bytes);
    return error;
  };

  Expected<LogFile, FileError> file = OpenLocked(m_tracked);
  if (!file) return failed(file.Error());
  // What others appended goes before this entry, as in the file. A read
  // error here does not keep the entry out of the file.
  TakeIn(*file);

  // What no write has taken yet goes first; mostly there is none, and a
  // batch's bytes are not copied again.
  text::Text joined;
  std::string_view pending = bytes;
  if (!m_unwritten.Text().empty()) {
    joined = m_unwritten.Text();
    joined.append(bytes);
    pending = joined;
  }
  if (m_carry) {
    text::Text whole = m_today.Text();
    whole.append(pending);
    Expected<FileState, FileError> replaced = ReplaceFile(m_tracked, whole);
    if (!replaced) return failed(replaced.Error());
    m_today.Append(pending);
    m_unwritten = LedgerText();
    m_trackedIdentity = replaced->identity;
    m_readSize = whole.size();
    m_fileStart = 0;
    m_carry = false;
    return std::nullopt;
  }

  if (std::optional<FileError> error = file->Append(pending)) return failed(*error);
  m_today.Append(pending);
  m_unwritten = LedgerText();
  // Under the lock the entry lands where the reading stopped; if a writer that
  // takes no lock came between, the next look reads the difference again.
  if (file->State().size == m_readSize + pending.size()) m_readSize += pending.size();
  m_unsynced = true;
  const auto now = std::chrono::steady_clock::now();
  if (now - m_lastSync >= kSyncInterval) {
    m_lastSync = now;
    m_unsynced = false;
    if (std::optional<FileError> error = file->Sync()) return error;
  }
  return std::nullopt;
}

std::optional<FileError> PushLog::AppendEntriesFor(const std::vector<std::string_view>& urls) {
  if (urls.empty()) return std::nullopt;
  // "\r\n" + EntryFor(url) for each, in one text made once (without a
  // string per entry).
  std::size_t size = 0;
  for (const std::string_view url : urls) size += 4 + url.size();
  text::Text bytes;
  bytes.reserve(size);
  for (const std::string_view url : urls) {
    bytes += "\r\n>";
    bytes.append(url);
    bytes += '<';
  }
  return AppendBytes(bytes);
}

std::optional<FileError> PushLog::Flush() {
  if (!m_unsynced) return std::nullopt;
  m_unsynced = false;
  m_lastSync = std::chrono::steady_clock::now();
  Expected<LogFile, FileError> file = LogFile::OpenToRead(m_tracked);
  if (!file) return file.Error();
  if (!file->IsOpen()) {
    return FileError{FileError::Code::kCannotWrite,
                     "cannot write " + text::PathToUtf8(m_tracked) + ": the file has gone"};
  }
  return file->Sync();
}

void PushLog::Reserve(const text::TextList& urls) {
  std::size_t bytes = 0;
  for (const text::Text& url : urls) bytes += 4 + url.size();  // "\r\n>" url "<"
  m_today.Reserve(urls.size(), bytes);
}

text::Text PushLog::EntryFor(std::string_view url) {
  text::Text entry = ">";
  entry.append(url);
  entry.push_back('<');
  return entry;
}

}  // namespace corvanel::app
