#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "history/HistoryError.h"

struct sqlite3;
struct sqlite3_stmt;

// The little of SQLite the history needs: one connection, statements whose
// values are always bound (never written into the SQL), and transactions that
// take the write lock at once.
namespace corvanel::history {

class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Parameters count from 1, as in the SQL's ?1, ?2...
  Statement& Bind(int index, std::int64_t value);
  Statement& Bind(int index, std::string_view text);
  Statement& Bind(int index, std::optional<std::int64_t> value);  // nullopt binds NULL
  Statement& BindNull(int index);

  // The next row: true when there is one, false at the end; an error ends
  // the statement (Reset starts it again).
  Result<bool> Step();
  // Steps to the end and resets: a statement that returns no rows.
  Problem Run();
  // Ready to step again from the start, the bindings kept.
  void Reset();

  // Columns count from 0.
  bool IsNull(int column) const;
  std::int64_t Int(int column) const;
  std::optional<std::int64_t> OptionalInt(int column) const;
  // Valid until the next Step or Reset.
  std::string_view Text(int column) const;

 private:
  friend class Database;
  Statement(sqlite3_stmt* statement, sqlite3* connection);

  sqlite3_stmt* m_statement = nullptr;
  sqlite3* m_connection = nullptr;
};

class Database {
 public:
  // Opens `file`, creating it when it is missing. Nothing is read yet: a file
  // that is not a database shows as kDamaged at the first statement.
  static Result<Database> Open(const std::filesystem::path& file);

  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // Waits up to `milliseconds` for a lock that another process holds.
  void SetBusyTimeout(int milliseconds);

  // SQL without parameters (the schema, pragmas), any number of statements.
  Problem Execute(std::string_view sql);
  Result<Statement> Prepare(std::string_view sql);

  // Rows the last statement that wrote changed.
  std::int64_t Changes() const;

  // The first column of the first row of `sql` as an integer (0 when NULL).
  Result<std::int64_t> QueryInt(std::string_view sql);

  // The error of the connection's last failed call, worded for a person.
  HistoryError LastError(int code) const;

 private:
  explicit Database(sqlite3* connection);

  sqlite3* m_connection = nullptr;
};

// BEGIN IMMEDIATE on construction: the write lock is taken before anything
// is read, so two writers never meet half-way and deadlock. Rolled back on
// destruction unless committed.
class Transaction {
 public:
  static Result<Transaction> Begin(Database& database);
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  Problem Commit();

 private:
  explicit Transaction(Database& database) : m_database(&database) {}

  Database* m_database;
};

// An error of SQLite's (its result code) in the history's own terms.
HistoryError ErrorFromCode(int code, std::string_view detail);

}  // namespace corvanel::history
