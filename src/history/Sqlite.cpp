#include "history/Sqlite.h"

#include <sqlite3.h>

#include <string>
#include <utility>

#include "text/Paths.h"

namespace corvanel::history {

HistoryError ErrorFromCode(int code, std::string_view detail) {
  HistoryError error;
  switch (code & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      error.code = HistoryError::Code::kDamaged;
      break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      error.code = HistoryError::Code::kBusy;
      break;
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
      error.code = HistoryError::Code::kCannotOpen;
      break;
    default:
      error.code = HistoryError::Code::kFailed;
      break;
  }
  error.message = detail.empty() ? std::string(sqlite3_errstr(code)) : std::string(detail);
  return error;
}

Statement::Statement(sqlite3_stmt* statement, sqlite3* connection)
    : m_statement(statement), m_connection(connection) {}

Statement::Statement(Statement&& other) noexcept
    : m_statement(std::exchange(other.m_statement, nullptr)),
      m_connection(std::exchange(other.m_connection, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(m_statement);
    m_statement = std::exchange(other.m_statement, nullptr);
    m_connection = std::exchange(other.m_connection, nullptr);
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(m_statement); }

Statement& Statement::Bind(int index, std::int64_t value) {
  sqlite3_bind_int64(m_statement, index, value);
  return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
  // The text is copied: the caller's bytes need not outlive the call.
  sqlite3_bind_text64(m_statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  return *this;
}

Statement& Statement::Bind(int index, std::optional<std::int64_t> value) {
  return value.has_value() ? Bind(index, *value) : BindNull(index);
}

Statement& Statement::BindNull(int index) {
  sqlite3_bind_null(m_statement, index);
  return *this;
}

Result<bool> Statement::Step() {
  const int code = sqlite3_step(m_statement);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  HistoryError error = ErrorFromCode(code, sqlite3_errmsg(m_connection));
  sqlite3_reset(m_statement);
  return error;
}

Problem Statement::Run() {
  for (;;) {
    Result<bool> row = Step();
    if (!row) return row.Error();
    if (!*row) break;
  }
  Reset();
  return std::nullopt;
}

void Statement::Reset() { sqlite3_reset(m_statement); }

bool Statement::IsNull(int column) const {
  return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

std::int64_t Statement::Int(int column) const { return sqlite3_column_int64(m_statement, column); }

std::optional<std::int64_t> Statement::OptionalInt(int column) const {
  if (IsNull(column)) return std::nullopt;
  return Int(column);
}

std::string_view Statement::Text(int column) const {
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
  if (bytes == nullptr) return {};
  return {bytes, static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column))};
}

Result<Database> Database::Open(const std::filesystem::path& file) {
  sqlite3* connection = nullptr;
  // A connection belongs to one thread at a time; SQLite's own mutexes stay
  // on all the same (the library's default), so a mistake is no corruption.
  const int code = sqlite3_open_v2(text::PathToUtf8(file).c_str(), &connection,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (code != SQLITE_OK) {
    HistoryError error = ErrorFromCode(
        code, "cannot open " + text::PathToUtf8(file) + ": " +
                  (connection != nullptr ? sqlite3_errmsg(connection) : sqlite3_errstr(code)));
    sqlite3_close(connection);
    return error;
  }
  sqlite3_extended_result_codes(connection, 1);
  return Database(connection);
}

Database::Database(sqlite3* connection) : m_connection(connection) {}

Database::Database(Database&& other) noexcept
    : m_connection(std::exchange(other.m_connection, nullptr)) {}

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    sqlite3_close(m_connection);
    m_connection = std::exchange(other.m_connection, nullptr);
  }
  return *this;
}

Database::~Database() {
  // Every statement is finalized by its owner before; close_v2 would keep a
  // forgotten one's connection alive rather than fail.
  sqlite3_close_v2(m_connection);
}

void Database::SetBusyTimeout(int milliseconds) {
  sqlite3_busy_timeout(m_connection, milliseconds);
}

std::int64_t Database::Changes() const { return sqlite3_changes64(m_connection); }

Problem Database::Execute(std::string_view sql) {
  const std::string statements(sql);
  char* message = nullptr;
  const int code = sqlite3_exec(m_connection, statements.c_str(), nullptr, nullptr, &message);
  if (code == SQLITE_OK) return std::nullopt;
  HistoryError error = ErrorFromCode(code, message != nullptr ? message : "");
  sqlite3_free(message);
  return error;
}

Result<Statement> Database::Prepare(std::string_view sql) {
  sqlite3_stmt* statement = nullptr;
  const int code = sqlite3_prepare_v3(m_connection, sql.data(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
  if (code != SQLITE_OK) return LastError(code);
  return Statement(statement, m_connection);
}

Result<std::int64_t> Database::QueryInt(std::string_view sql) {
  Result<Statement> statement = Prepare(sql);
  if (!statement) return statement.Error();
  Result<bool> row = statement->Step();
  if (!row) return row.Error();
  return *row ? statement->Int(0) : 0;
}

HistoryError Database::LastError(int code) const {
  return ErrorFromCode(code, sqlite3_errmsg(m_connection));
}

Result<Transaction> Transaction::Begin(Database& database) {
  if (Problem problem = database.Execute("BEGIN IMMEDIATE")) return *problem;
  return Transaction(database);
}

Transaction::Transaction(Transaction&& other) noexcept
    : m_database(std::exchange(other.m_database, nullptr)) {}

Transaction::~Transaction() {
  if (m_database != nullptr) m_database->Execute("ROLLBACK");
}

Problem Transaction::Commit() {
  Problem problem = m_database->Execute("COMMIT");
  // A failed COMMIT leaves the transaction open: the destructor rolls it back.
  if (!problem) m_database = nullptr;
  return problem;
}

}  // namespace corvanel::history
