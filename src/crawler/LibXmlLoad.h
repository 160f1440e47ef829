#pragma once

#include "crawler/LibXml.h"

namespace corvanel::crawler {

// The shared library TheLibXml loads: the soname the build was linked for.
inline constexpr const char* kLibXmlFile = "libxml2.so.2";

// Loads libxml2 from `file` and initialises it; nullptr when it cannot, and
// `problem` says why. Each success loads it anew: TheLibXml keeps one.
const LibXml* LoadLibXml(const char* file, std::string& problem);

}  // namespace corvanel::crawler
