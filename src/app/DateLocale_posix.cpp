// The locale's names of dates and times from glibc.
#include "app/DateLocale.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <string>

#include "text/Codepage.h"

namespace corvanel::app {
namespace {

// The user's locale name for dates, as the C library resolves it.
std::string UserLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

// glibc gives its names in the locale's own encoding; ask for the UTF-8
// variant of the language so one conversion serves every locale.
std::string Utf8Variant(std::string_view name) {
  std::string language(name.substr(0, name.find_first_of(".@")));
  if (language.empty() || language == "C" || language == "POSIX") return "C";
  return language + ".UTF-8";
}

class LocaleHandle {
 public:
  explicit LocaleHandle(const std::string& name)
      : m_locale(newlocale(LC_TIME_MASK | LC_CTYPE_MASK, name.c_str(), nullptr)) {}
  ~LocaleHandle() {
    if (m_locale != nullptr) freelocale(m_locale);
  }
  LocaleHandle(const LocaleHandle&) = delete;
  LocaleHandle& operator=(const LocaleHandle&) = delete;

  bool Valid() const { return m_locale != nullptr; }
  bool IsUtf8() const { return std::string_view(nl_langinfo_l(CODESET, m_locale)) == "UTF-8"; }
  text::Text Get(nl_item item) const { return text::Utf8ToAnsi(nl_langinfo_l(item, m_locale)); }

 private:
  locale_t m_locale;
};

}  // namespace

std::optional<DateLocale> DateLocale::FromSystem(std::string_view localeName) {
  const std::string name = localeName.empty() ? UserLocaleName() : std::string(localeName);
  LocaleHandle locale(Utf8Variant(name));
  if (!locale.Valid()) return std::nullopt;
  if (!locale.IsUtf8()) return English();  // "C", POSIX and other single-byte locales

  DateLocale names = English();
  const text::Text am = locale.Get(AM_STR);
  const text::Text pm = locale.Get(PM_STR);
  if (!am.empty() && !pm.empty()) {
    names.am = am;
    names.pm = pm;
  }
  // Chinese locales say 公元 (A.D.) for the Gregorian era; glibc has no era
  // text for it, so take it from the language.
  if (text::StartsWith(name, "zh")) names.era = text::Utf8ToAnsi("公元");
  for (int i = 0; i < 12; ++i) {
    names.monthNames[i] = locale.Get(static_cast<nl_item>(MON_1 + i));
    names.abbreviatedMonthNames[i] = locale.Get(static_cast<nl_item>(ABMON_1 + i));
  }
  for (int i = 0; i < 7; ++i) {
    names.dayNames[i] = locale.Get(static_cast<nl_item>(DAY_1 + i));
    names.abbreviatedDayNames[i] = locale.Get(static_cast<nl_item>(ABDAY_1 + i));
  }
  return names;
}

}  // namespace corvanel::app
