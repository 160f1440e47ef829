// libxml2 linked statically: its functions are the program's own.
#include "crawler/LibXml.h"

namespace corvanel::crawler {

const LibXml* TheLibXml(std::string&) {
  static const LibXml xml = [] {
    xmlInitParser();
    return LibXml{.createPushParserCtxt = &xmlCreatePushParserCtxt,
                  .ctxtUseOptions = &xmlCtxtUseOptions,
                  .parseChunk = &xmlParseChunk,
                  .stopParser = &xmlStopParser,
                  .freeParserCtxt = &xmlFreeParserCtxt,
                  .lineNumber = &xmlSAX2GetLineNumber};
  }();
  return &xml;
}

}  // namespace corvanel::crawler
