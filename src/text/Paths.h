#pragma once

#include <filesystem>
#include <string_view>

#include "text/Text.h"

// File names cross into and out of std::filesystem as UTF-8 here, never as
// the system's narrow text: on Windows a path made from a std::string goes
// through the ANSI code page and mangles "推送成功日志".
namespace corvanel::text {

std::filesystem::path PathFromUtf8(std::string_view utf8);

Utf8Text PathToUtf8(const std::filesystem::path& path);

}  // namespace corvanel::text
