/*
 * Turns a moment, given as seconds in UTC or as W3C date-time text, into the local seconds the
 * site history counts in. The text parser walks one position through the string with two small
 * helpers, and each optional part is read only if its separator is there. A bare date becomes the
 * start of that day with no zone conversion, while a date with a time is first reduced to UTC and
 * then goes through the same conversion as a plain timestamp.
 */
#include "app/ModifiedTime.h"

#include "app/LocalTime.h"

namespace corvanel::app {
namespace {

// Reads `count` digits at `at`, moving past them.
std::optional<int> Digits(std::string_view text, std::size_t& at, std::size_t count) {
  // The position moves only after all the digits have passed, so a failed read leaves it where it
  // was.
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[at + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  at += count;
  return value;
}

bool Take(std::string_view text, std::size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

}  // namespace

std::optional<history::LocalSeconds> LocalTimeOf(std::time_t utc) {
  const std::optional<LocalCalendar> local = ToLocalCalendar(utc);
  if (!local) return std::nullopt;
  const std::tm& fields = local->fields;
  // tm_year counts from 1900 and tm_mon from 0, hence the two corrections.
  return history::DayStart(
             history::DayFromCivil(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday)) +
         fields.tm_hour * 3600 + fields.tm_min * 60 + fields.tm_sec;
}

std::optional<history::LocalSeconds> LocalTimeOfW3c(std::string_view text) {
  std::size_t at = 0;
  const std::optional<int> year = Digits(text, at, 4);
  if (!year) return std::nullopt;
  int month = 1;
  int day = 1;
  if (Take(text, at, '-')) {
    const std::optional<int> m = Digits(text, at, 2);
    if (!m || *m < 1 || *m > 12) return std::nullopt;
    month = *m;
    if (Take(text, at, '-')) {
      const std::optional<int> d = Digits(text, at, 2);
      if (!d || *d < 1) return std::nullopt;
      day = *d;
    }
  }
  const history::LocalDay date = history::DayFromCivil(*year, month, day);
  // This is also the only upper limit on the day: one the month lacks comes back from the day
  // number as a different day.
  if (history::CivilFromDay(date).day != day) return std::nullopt;  // 2024-02-30
  if (at == text.size()) return history::DayStart(date);
  if (!Take(text, at, 'T')) return std::nullopt;
  const std::optional<int> hour = Digits(text, at, 2);
  if (!hour || *hour > 23 || !Take(text, at, ':')) return std::nullopt;
  const std::optional<int> minute = Digits(text, at, 2);
  if (!minute || *minute > 59) return std::nullopt;
  int second = 0;
  if (Take(text, at, ':')) {
    const std::optional<int> s = Digits(text, at, 2);
    // 60 admits a leap second; the sum below carries it, so 23:59:60Z becomes the next day's
    // 00:00:00.
    if (!s || *s > 60) return std::nullopt;
    second = *s;
    // A fraction needs at least one digit, and its value is dropped.
    if (Take(text, at, '.')) {
      const std::size_t start = at;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
      if (at == start) return std::nullopt;
    }
  }
  // The zone is required with a time: the moment is then known anywhere.
  long offset = 0;
  if (!Take(text, at, 'Z')) {
    const bool east = at < text.size() && text[at] == '+';
    if (!east && !(at < text.size() && text[at] == '-')) return std::nullopt;
    ++at;
    const std::optional<int> hours = Digits(text, at, 2);
    if (!hours || *hours > 23 || !Take(text, at, ':')) return std::nullopt;
    const std::optional<int> minutes = Digits(text, at, 2);
    if (!minutes || *minutes > 59) return std::nullopt;
    offset = (east ? 1 : -1) * (*hours * 3600L + *minutes * 60L);
  }
  if (at != text.size()) return std::nullopt;
  // Zones east of UTC are ahead of it, so their offset is subtracted: 08:30+08:00 gives 30600 -
  // 28800 = 1800, which is 00:30 UTC.
  const std::int64_t utc = history::DayStart(date) + *hour * 3600 + *minute * 60 + second - offset;
  return LocalTimeOf(static_cast<std::time_t>(utc));
}

}  // namespace corvanel::app
