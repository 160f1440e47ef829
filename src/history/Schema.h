#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "history/Sqlite.h"

namespace corvanel::history {

// The schema's steps, the first from an empty file: step N takes a file of
// version N to version N + 1 (PRAGMA user_version). A step is never changed
// once released; a change of the schema is a new step at the end.
std::span<const std::string_view> SchemaSteps();

// The version this program writes: the number of steps.
int SchemaVersion();

// Brings `database` to SchemaVersion(), each step in a transaction of its
// own (another process may be doing the same: the version is read again
// under the write lock). A file of a newer version is left alone (kNewerSchema).
// `upTo` stops at an earlier version (for tests of the steps). `created`, when
// given, runs inside the transaction of the first step, the one that makes
// the schema in an empty file: what it writes is seen by others only with
// the schema, whole.
Problem Migrate(Database& database, int upTo = SchemaVersion(),
                const std::function<Problem()>& created = {});

}  // namespace corvanel::history
