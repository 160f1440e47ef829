#include "app/PushLog.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <ctime>
#include <unordered_set>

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

// A claims file holds a few requests' URLs of a few processes; anything
// larger is not read.
constexpr std::uint64_t kMaxClaimsBytes = std::uint64_t{64} << 20;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// "\r\n>" url "<"
constexpr std::size_t kEntryFrame = 4;

// Room reserved at a time at least: some hundreds of entries.
constexpr std::uint64_t kReserveAhead = std::uint64_t{64} << 10;

std::int64_t UnixNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Calls `each` with the URL of every entry ">url<" of `bytes`, which are
// entries each after its own "\r\n"; a piece of another form is passed whole
// with `isEntry` false, an empty one not at all.
template <typename Each>
void ForEachEntry(std::string_view bytes, Each each) {
  if (bytes.starts_with("\r\n")) bytes.remove_prefix(2);
  while (!bytes.empty()) {
    const std::size_t end = bytes.find("\r\n");
    const std::string_view piece = bytes.substr(0, end);
    const bool isEntry = piece.size() >= 2 && piece.front() == '>' && piece.back() == '<';
    if (isEntry) {
      each(piece.substr(1, piece.size() - 2), true);
    } else if (!piece.empty()) {
      each(piece, false);
    }
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 2);
  }
}

// Removes the claims files of days before today's (`today`): the claims of
// a day that is over are void.
void RemoveEarlierClaims(const fs::path& today) {
  const std::string todayName = text::PathToUtf8(today.filename());
  // "yyyy-MM-dd" and the rest of the name, which must be the same.
  constexpr std::size_t kDate = 10;
  if (todayName.size() <= kDate) return;
  const std::string_view rest = std::string_view(todayName).substr(kDate);
  std::error_code error;
  for (fs::directory_iterator it(today.parent_path(), error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = text::PathToUtf8(it->path().filename());
    if (name.size() != todayName.size() ||
        !std::string_view(name).substr(kDate).starts_with(rest) || name >= todayName) {
      continue;
    }
    std::error_code ignored;
    if (it->is_regular_file(ignored)) fs::remove(it->path(), ignored);
  }
}

// One claim line: "HOST PID LOG UNIX-TIME URL", LOG telling apart the logs
// of one process.
struct ClaimLine {
  std::string_view host;
  long pid = 0;
  unsigned long log = 0;
  std::int64_t time = 0;
  std::string_view url;
};

std::optional<ClaimLine> ParseClaim(std::string_view line) {
  std::string_view fields[4];
  for (std::string_view& field : fields) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    field = line.substr(0, blank);
    line.remove_prefix(blank + 1);
  }
  ClaimLine claim;
  claim.host = fields[0];
  const auto number = [](std::string_view text, auto& value) {
    return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc{};
  };
  if (!number(fields[1], claim.pid) || !number(fields[2], claim.log) ||
      !number(fields[3], claim.time)) {
    return std::nullopt;
  }
  claim.url = line;
  return claim;
}

unsigned long NextLogNumber() {
  static std::atomic<unsigned long> counter{0};
  return ++counter;
}

// Whether a URL can be written on a claim line of its own.
bool Claimable(std::string_view url) { return url.find_first_of("\r\n") == std::string_view::npos; }

}  // namespace

// Today's file locked for one operation, unlocked when it ends.
class PushLog::Locked {
 public:
  explicit Locked(LogFile* file) : m_file(file) {}
  ~Locked() {
    if (m_file != nullptr) m_file->Unlock();
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  LogFile* m_file;
};

PushLog::PushLog(fs::path directory, const Clock& clock, PushLogSettings settings)
    : m_directory(std::move(directory)),
      m_clock(clock),
      m_settings(settings),
      m_number(NextLogNumber()),
      m_lastSync(std::chrono::steady_clock::now()) {}

PushLog::~PushLog() {
  Flush();
  ReleaseClaims();
}

std::unique_ptr<PushLog> PushLog::Beside(std::string_view nameSuffix) const {
  PushLogSettings settings = m_settings;
  settings.nameSuffix = nameSuffix;
  return std::make_unique<PushLog>(m_directory, m_clock, settings);
}

fs::path PushLog::FileName() const { return FileNameFor(m_clock.Now()); }

fs::path PushLog::ClaimsFileName() const {
  fs::path name = m_tracked.empty() ? FileName() : m_tracked;
  name.replace_extension(".claims");
  return name;
}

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
  m_unwrittenCount = 0;
  m_aliases = LedgerText();
  m_history.clear();
  m_tracked = FileName();
  m_trackedIdentity.reset();
  m_readSize = 0;
  m_fileStart = 0;
  m_carry = false;
  m_file.reset();

  RemoveStaleTemporaries(m_directory, text::AnsiToUtf8(m_settings.nameSuffix));
  RemoveEarlierClaims(ClaimsFileName());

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
    if (std::optional<FileError> error = past->ReadFrom(0, bytes, m_settings.maxFileBytes)) {
      problems.push_back(*error);
    }
    AddFileBytes(m_history.emplace_back(), bytes, true);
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
  m_file.reset();
}

void PushLog::AddFileBytes(LedgerText& ledger, std::string_view bytes, bool fileStart) {
  if (fileStart && bytes.starts_with(kUtf8Bom)) {
    // An editor's mark, not a character that could swallow the '>' after it.
    ledger.AppendWhole(kUtf8Bom);
    bytes.remove_prefix(kUtf8Bom.size());
  }
  ledger.Append(bytes);
  if (text::IsAscii(bytes)) return;
  // A log re-saved by an editor in UTF-8 names its URLs in UTF-8: each such
  // entry also counts as the local text it stands for, when that says the
  // same (every character of it has a place in code page 936).
  std::string aliases;
  ForEachEntry(bytes, [&](std::string_view url, bool isEntry) {
    if (!isEntry || text::IsAscii(url)) return;
    for (std::size_t i = 0; i < url.size();) {
      const int length = text::Utf8SequenceAt(url, i);
      if (length <= 0) return;
      i += static_cast<std::size_t>(length);
    }
    const text::Text local = text::Utf8ToAnsi(url);
    if (text::AnsiToUtf8(local) != url) return;
    aliases.append("\r\n>").append(local).append("<");
  });
  if (!aliases.empty()) m_aliases.Append(aliases);
}

std::optional<FileError> PushLog::TakeIn(const LogFile& file) {
  const FileState state = file.State();
  std::string bytes;
  if (m_trackedIdentity == state.identity && state.size >= m_readSize) {
    if (state.size == m_readSize) return std::nullopt;
    std::optional<FileError> error = file.ReadFrom(m_readSize, bytes, m_settings.maxFileBytes);
    AddFileBytes(m_today, bytes, m_readSize == 0);
    m_readSize += bytes.size();
    return error;
  }
  // Another file has the name (replaced or cut back by someone else), or this
  // is the first look. The text keeps what it had, so nothing already known is
  // sent again; what the file repeats of it is not added twice.
  std::optional<FileError> error = file.ReadFrom(0, bytes, m_settings.maxFileBytes);
  const std::string_view known =
      std::string_view(m_today.Text()).substr(m_fileStart, static_cast<std::size_t>(m_readSize));
  if (std::string_view(bytes).starts_with(known)) {
    AddFileBytes(m_today, std::string_view(bytes).substr(known.size()), known.empty());
  } else {
    m_fileStart = m_today.Text().size();
    AddFileBytes(m_today, bytes, true);
  }
  m_readSize = bytes.size();
  m_trackedIdentity = state.identity;
  return error;
}

Expected<LogFile*, FileError> PushLog::LockToday() {
  FollowTheDate();
  for (int round = 0; round < kLockRounds; ++round) {
    if (!m_file.has_value() || m_filePath != m_tracked) {
      m_file.reset();
      Expected<LogFile, FileError> opened = LogFile::OpenToAppend(m_tracked);
      if (!opened) return opened.Error();
      m_file.emplace(std::move(*opened));
      m_filePath = m_tracked;
    }
    if (std::optional<FileError> error = m_file->Lock()) {
      m_file.reset();
      return *error;
    }
    const std::optional<FileState> named = StateOf(m_tracked);
    if (named && named->identity == m_file->State().identity) return &*m_file;
    m_file->Unlock();
    m_file.reset();
  }
  return FileError{FileError::Code::kCannotLock, "cannot lock " + text::PathToUtf8(m_tracked) +
                                                     ": the file keeps being replaced"};
}

bool PushLog::Refresh() {
  FollowTheDate();
  const std::optional<FileState> named = StateOf(m_tracked);
  if (!named) return false;
  if (m_trackedIdentity == named->identity && named->size == m_readSize) return false;
  const std::size_t before = m_today.Text().size();
  if (m_file.has_value() && m_file->State().identity == named->identity) {
    TakeIn(*m_file);
  } else {
    Expected<LogFile, FileError> file = LogFile::OpenToRead(m_tracked);
    if (!file || !file->IsOpen()) return false;
    TakeIn(*file);  // a read error leaves what was read; Load reports unreadable files
  }
  return m_today.Text().size() != before;
}

bool PushLog::HeldOnlyEarlier(std::string_view url) const {
  return !m_history.empty() && !m_today.Holds(url) && !m_unwritten.Holds(url);
}

bool PushLog::Holds(std::string_view url, Look look) {
  auto known = [&] {
    if (m_today.Holds(url) || m_unwritten.Holds(url) || m_aliases.Holds(url)) return true;
    for (const LedgerText& day : m_history) {
      if (day.Holds(url)) return true;
    }
    return false;
  };
  // A "yes" cannot go stale, so only a "no" looks at the file again.
  if (known()) return true;
  return look == Look::kAgain && Refresh() && (m_today.Holds(url) || m_aliases.Holds(url));
}

std::optional<FileError> PushLog::Append(std::string_view entry) {
  text::Text bytes;
  bytes.reserve(2 + entry.size());
  bytes += "\r\n";
  bytes.append(entry);
  return AppendBytes(bytes);
}

void PushLog::HoldUnwritten(std::string_view entries) {
  ForEachEntry(entries, [&](std::string_view, bool) { ++m_unwrittenCount; });
  m_unwritten.Append(entries);
}

std::optional<FileError> PushLog::AppendBytes(std::string_view bytes) {
  Expected<LogFile*, FileError> locked = LockToday();
  if (!locked) {
    HoldUnwritten(bytes);
    return locked.Error();
  }
  LogFile& file = **locked;
  const Locked unlock(&file);
  // What others appended goes before these entries, as in the file. A read
  // error here does not keep the entries out of the file.
  TakeIn(file);

  // What no write has taken yet goes first, then the new entries; of both,
  // only what the others did not just write themselves.
  text::Text pending;
  pending.reserve(m_unwritten.Text().size() + bytes.size());
  std::size_t count = 0;
  for (const std::string_view part : {std::string_view(m_unwritten.Text()), bytes}) {
    ForEachEntry(part, [&](std::string_view piece, bool isEntry) {
      if (isEntry && (m_today.Holds(piece) || m_aliases.Holds(piece))) return;
      pending.append("\r\n");
      if (isEntry) pending.push_back('>');
      pending.append(piece);
      if (isEntry) pending.push_back('<');
      ++count;
    });
  }
  const auto failed = [&](FileError error) {
    m_unwritten = LedgerText();
    m_unwrittenCount = 0;
    HoldUnwritten(pending);
    return error;
  };
  if (m_carry) {
    text::Text whole = m_today.Text();
    whole.append(pending);
    Expected<FileState, FileError> replaced = ReplaceFile(m_tracked, whole);
    if (!replaced) return failed(replaced.Error());
    m_today.Append(pending);
    m_unwritten = LedgerText();
    m_unwrittenCount = 0;
    m_trackedIdentity = replaced->identity;
    m_readSize = whole.size();
    m_fileStart = 0;
    m_carry = false;
    // The file under the name is the new one now; the next lock opens it.
    return std::nullopt;
  }
  if (count == 0) {
    m_unwritten = LedgerText();
    m_unwrittenCount = 0;
    return std::nullopt;
  }

  if (std::optional<FileError> error = file.Append(pending)) return failed(*error);
  m_today.Append(pending);
  m_unwritten = LedgerText();
  m_unwrittenCount = 0;
  // Under the lock the entries land where the reading stopped; if a writer
  // that takes no lock came between, the next look reads the difference again.
  if (file.State().size == m_readSize + pending.size()) m_readSize += pending.size();
  m_unsynced = true;
  const auto now = std::chrono::steady_clock::now();
  if (now - m_lastSync >= kSyncInterval) {
    m_lastSync = now;
    m_unsynced = false;
    if (std::optional<FileError> error = file.Sync()) return error;
  }
  return std::nullopt;
}

std::optional<FileError> PushLog::AppendEntriesFor(const std::vector<std::string_view>& urls) {
  if (urls.empty()) return std::nullopt;
  // "\r\n" + EntryFor(url) for each, in one text made once (without a
  // string per entry).
  std::size_t size = 0;
  for (const std::string_view url : urls) size += kEntryFrame + url.size();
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
  if (m_unwrittenCount > 0) {
    if (std::optional<FileError> error = AppendBytes({})) return error;
  }
  if (!m_unsynced) return std::nullopt;
  m_unsynced = false;
  m_lastSync = std::chrono::steady_clock::now();
  if (m_file.has_value() && m_filePath == m_tracked) return m_file->Sync();
  Expected<LogFile, FileError> file = LogFile::OpenToRead(m_tracked);
  if (!file) return file.Error();
  if (!file->IsOpen()) {
    return FileError{FileError::Code::kCannotWrite,
                     "cannot write " + text::PathToUtf8(m_tracked) + ": the file has gone"};
  }
  return file->Sync();
}

Expected<std::vector<PushLog::Claimed>, FileError> PushLog::Claim(
    const std::vector<std::string_view>& urls) {
  Expected<LogFile*, FileError> locked = LockToday();
  if (!locked) return locked.Error();
  LogFile& file = **locked;
  const Locked unlock(&file);
  TakeIn(file);

  const fs::path claimsName = ClaimsFileName();
  if (!m_claims.has_value() || m_claimsPath != claimsName) {
    m_claims.reset();
    Expected<LogFile, FileError> opened = LogFile::OpenToRewrite(claimsName);
    if (!opened) return opened.Error();
    m_claims.emplace(std::move(*opened));
    m_claimsPath = claimsName;
  }
  std::string lines;
  if (std::optional<FileError> error = m_claims->ReadFrom(0, lines, kMaxClaimsBytes);
      error.has_value() && error->code != FileError::Code::kTooLarge) {
    return *error;
  }

  // The others' live claims stay; this process's earlier ones give way.
  // Asked of the system once per process: a run claims once per request.
  static const std::string host = detail::HostName();
  const long self = detail::CurrentProcessId();
  const std::int64_t now = UnixNow();
  const auto lifetime = static_cast<std::int64_t>(kClaimLifetime.count());
  std::string kept;
  std::unordered_set<std::string_view> claimedElsewhere;
  for (std::size_t at = 0; at < lines.size();) {
    std::size_t end = lines.find('\n', at);
    if (end == std::string::npos) end = lines.size();
    const std::string_view line = std::string_view(lines).substr(at, end - at);
    at = end + 1;
    const std::optional<ClaimLine> claim = ParseClaim(line);
    if (!claim || claim->time + lifetime < now || claim->time > now + lifetime) continue;
    if (claim->host == host && claim->pid == self && claim->log == m_number) continue;
    if (claim->host == host && claim->pid != self && !detail::ProcessAlive(claim->pid)) continue;
    if (Holds(claim->url, Look::kKnown)) continue;  // accepted meanwhile: no claim needed
    kept.append(line).push_back('\n');
    claimedElsewhere.insert(claim->url);
  }

  std::vector<Claimed> answers;
  answers.reserve(urls.size());
  std::uint64_t room = 0;
  const std::string stamp = host + " " + std::to_string(self) + " " + std::to_string(m_number) +
                            " " + std::to_string(now) + " ";
  for (const std::string_view url : urls) {
    if (Holds(url, Look::kKnown)) {
      answers.push_back(Claimed::kDone);
    } else if (claimedElsewhere.contains(url)) {
      answers.push_back(Claimed::kElsewhere);
    } else {
      answers.push_back(Claimed::kYes);
      room += kEntryFrame + url.size();
      if (Claimable(url)) kept.append(stamp).append(url).push_back('\n');
    }
  }
  if (std::optional<FileError> error = m_claims->Rewrite(kept)) return *error;
  m_claiming = true;
  // Room is taken some way ahead, so that a run sending one URL at a time
  // asks the disk once in a while, not for every URL.
  const FileState state = file.State();
  if (room > 0 && (m_reservedIn != state.identity || state.size + room > m_reservedEnd)) {
    const std::uint64_t ahead = std::max<std::uint64_t>(room, kReserveAhead);
    if (std::optional<FileError> error = file.Reserve(ahead)) return *error;
    m_reservedIn = state.identity;
    m_reservedEnd = state.size + ahead;
  }
  return answers;
}

void PushLog::ReleaseClaims() {
  if (!m_claiming) return;
  m_claiming = false;
  // Claiming nothing gives up what this process claimed.
  Claim({});
}

void PushLog::Reserve(const text::TextList& urls) {
  std::size_t bytes = 0;
  for (const text::Text& url : urls) bytes += kEntryFrame + url.size();
  m_today.Reserve(urls.size(), bytes);
}

text::Text PushLog::EntryFor(std::string_view url) {
  text::Text entry = ">";
  entry.append(url);
  entry.push_back('<');
  return entry;
}

}  // namespace corvanel::app
