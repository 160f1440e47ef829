#pragma once

#include <optional>
#include <string>

#include "crawler/LibXml.h"

namespace corvanel::crawler {

// The shared library TheLibXml loads: the soname of the libxml2 whose
// headers the build compiles against (Debian 12 ships 2.9).
inline constexpr const char* kLibXmlFile = "libxml2.so.2";

// Loads libxml2 from `file` (once more, if it is loaded already: the loader
// counts) and initialises it; nothing when it cannot, and `problem` says why.
std::optional<LibXml> LoadLibXml(const char* file, std::string& problem);

}  // namespace corvanel::crawler
