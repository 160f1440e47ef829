#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

namespace corvanel::testing_fixtures {

// Whether the test runs under Wine rather than Windows: for the few tests
// that meet a limit of Wine's, skipped there by name.
inline bool RunningUnderWine() {
#ifdef _WIN32
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

}  // namespace corvanel::testing_fixtures
