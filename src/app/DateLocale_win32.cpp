// The locale's names of dates and times from Windows' own locale data.
#include <windows.h>

#include <string>

#include "app/DateLocale.h"
#include "text/Codepage.h"

namespace corvanel::app {
namespace {

std::wstring Widen(std::string_view ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// "zh_CN.UTF-8" and "zh-CN" both name the locale "zh-CN"; nothing for the C
// locale.
std::optional<std::wstring> WindowsLocaleName(std::string_view name) {
  std::string language(name.substr(0, name.find_first_of(".@")));
  if (language == "C" || language == "POSIX") return std::nullopt;
  for (char& c : language) {
    if (c == '_') c = '-';
  }
  return Widen(language);
}

class LocaleNames {
 public:
  explicit LocaleNames(const wchar_t* locale) : m_locale(locale) {}

  text::Text Get(LCTYPE item) const {
    wchar_t buffer[128];
    const int length = GetLocaleInfoEx(m_locale, item, buffer, 128);
    if (length <= 1) return {};
    std::string utf8(static_cast<std::size_t>(length) * 3, '\0');
    const int size = WideCharToMultiByte(CP_UTF8, 0, buffer, length - 1, utf8.data(),
                                         static_cast<int>(utf8.size()), nullptr, nullptr);
    utf8.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    return text::Utf8ToAnsi(utf8);
  }

 private:
  const wchar_t* m_locale;
};

}  // namespace

std::optional<DateLocale> DateLocale::FromSystem(std::string_view localeName) {
  std::wstring name;
  const wchar_t* locale = LOCALE_NAME_USER_DEFAULT;
  std::string language;
  if (!localeName.empty()) {
    const std::optional<std::wstring> windowsName = WindowsLocaleName(localeName);
    if (!windowsName) return English();
    if (!IsValidLocaleName(windowsName->c_str())) return std::nullopt;
    name = *windowsName;
    locale = name.c_str();
    language = std::string(localeName.substr(0, localeName.find_first_of("_-.@")));
  } else {
    wchar_t user[LOCALE_NAME_MAX_LENGTH] = {};
    GetUserDefaultLocaleName(user, LOCALE_NAME_MAX_LENGTH);
    for (const wchar_t* c = user; *c != L'\0' && *c != L'-'; ++c) {
      language.push_back(static_cast<char>(*c));
    }
  }

  const LocaleNames names(locale);
  DateLocale result = English();
  const text::Text am = names.Get(LOCALE_S1159);
  const text::Text pm = names.Get(LOCALE_S2359);
  if (!am.empty() && !pm.empty()) {
    result.am = am;
    result.pm = pm;
  }
  // Chinese says 公元 (A.D.) for the Gregorian era, as on the other systems.
  if (language == "zh") result.era = text::Utf8ToAnsi("公元");
  for (int i = 0; i < 12; ++i) {
    const text::Text month = names.Get(LOCALE_SMONTHNAME1 + static_cast<LCTYPE>(i));
    const text::Text shortMonth = names.Get(LOCALE_SABBREVMONTHNAME1 + static_cast<LCTYPE>(i));
    if (!month.empty()) result.monthNames[i] = month;
    if (!shortMonth.empty()) result.abbreviatedMonthNames[i] = shortMonth;
  }
  // Windows counts the days from Monday; these names from Sunday.
  for (int i = 0; i < 7; ++i) {
    const int windowsDay = (i + 6) % 7;
    const text::Text day = names.Get(LOCALE_SDAYNAME1 + static_cast<LCTYPE>(windowsDay));
    const text::Text shortDay = names.Get(LOCALE_SABBREVDAYNAME1 + static_cast<LCTYPE>(windowsDay));
    if (!day.empty()) result.dayNames[i] = day;
    if (!shortDay.empty()) result.abbreviatedDayNames[i] = shortDay;
  }
  return result;
}

}  // namespace corvanel::app
