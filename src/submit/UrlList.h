#pragma once

#include <string>
#include <string_view>
#include <vector>

// Inside the submit folder only: a JSON body's list of URLs.
namespace corvanel::submit {

// Appends `"urlList":["…",…]}` to `body`: the URLs (local text) as UTF-8
// JSON strings, and the closing brace of the body's object.
void AppendUrlList(const std::vector<std::string_view>& urls, std::string& body);

}  // namespace corvanel::submit
