// libxml2 as a shared library, loaded at first use.
#include <dlfcn.h>

#include <optional>

#include "crawler/LibXml.h"
#include "crawler/LibXmlLoad.h"

namespace corvanel::crawler {
namespace {

template <typename Function>
bool Bind(void* library, const char* name, Function& function, std::string& problem) {
  void* address = dlsym(library, name);
  if (address == nullptr) {
    problem = std::string(name) + " not found";
    return false;
  }
  function = reinterpret_cast<Function>(address);
  return true;
}

}  // namespace

std::optional<LibXml> LoadLibXml(const char* file, std::string& problem) {
  void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* error = dlerror();
    problem = error != nullptr ? error : std::string(file) + " cannot be loaded";
    return std::nullopt;
  }
  LibXml xml;
  decltype(&xmlInitParser) initParser = nullptr;
  if (!Bind(library, "xmlInitParser", initParser, problem) ||
      !Bind(library, "xmlCreatePushParserCtxt", xml.createPushParserCtxt, problem) ||
      !Bind(library, "xmlCtxtUseOptions", xml.ctxtUseOptions, problem) ||
      !Bind(library, "xmlParseChunk", xml.parseChunk, problem) ||
      !Bind(library, "xmlStopParser", xml.stopParser, problem) ||
      !Bind(library, "xmlFreeParserCtxt", xml.freeParserCtxt, problem) ||
      !Bind(library, "xmlSAX2GetLineNumber", xml.lineNumber, problem)) {
    dlclose(library);
    return std::nullopt;
  }
  initParser();
  // The library stays loaded, its functions with it, until the program ends.
  return xml;
}

const LibXml* TheLibXml(std::string& problem) {
  static std::string loadProblem;
  static const std::optional<LibXml> xml = LoadLibXml(kLibXmlFile, loadProblem);
  if (!xml) {
    problem = loadProblem;
    return nullptr;
  }
  return &*xml;
}

}  // namespace corvanel::crawler
