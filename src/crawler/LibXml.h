#pragma once

#include <libxml/SAX2.h>
#include <libxml/parser.h>

#include <string>

namespace corvanel::crawler {

// The few libxml2 functions the sitemap reader calls. Where the library is a
// shared one it is loaded at the first sitemap read rather than at start-up:
// it brings ICU and lzma along, and a command that reads no XML (a push of a
// list, say) need not load and relocate them.
struct LibXml {
  decltype(&xmlCreatePushParserCtxt) createPushParserCtxt = nullptr;
  decltype(&xmlCtxtUseOptions) ctxtUseOptions = nullptr;
  decltype(&xmlParseChunk) parseChunk = nullptr;
  decltype(&xmlStopParser) stopParser = nullptr;
  decltype(&xmlFreeParserCtxt) freeParserCtxt = nullptr;
  decltype(&xmlSAX2GetLineNumber) lineNumber = nullptr;
};

// The functions, the library initialised, for the rest of the program's
// life; nullptr when the library cannot be loaded, and `problem` says why.
const LibXml* TheLibXml(std::string& problem);

}  // namespace corvanel::crawler
