#pragma once

#include <string>
#include <string_view>

#include "text/Text.h"

// The window's texts are UTF-16; the core's are local text (code page 936) or
// UTF-8. Conversions go through UTF-8 and the core's own tables, so that a
// character the code page lacks becomes "?" as it does on every platform.
namespace corvanel::win32 {

std::wstring WideFromUtf8(std::string_view utf8);
text::Utf8Text Utf8FromWide(std::wstring_view wide);

std::wstring WideFromLocal(std::string_view local);
text::Text LocalFromWide(std::wstring_view wide);

}  // namespace corvanel::win32
