#include "crawler/Sitemap.h"

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <new>
#include <set>

#include "crawler/LibXml.h"
#include "text/Codepage.h"
#include "text/Files.h"
#include "text/Paths.h"
#include "web/WebRequest.h"

namespace corvanel::crawler {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsWebAddress(std::string_view s) {
  return s.starts_with("http://") || s.starts_with("https://");
}

// The same in any letter case, as an address of a page may be written.
bool IsPageAddress(std::string_view s) {
  return text::EqualsIgnoringAsciiCase(s.substr(0, 7), "http://") ||
         text::EqualsIgnoringAsciiCase(s.substr(0, 8), "https://");
}

// The first error of a parse, which names the place where the document went
// wrong; later ones only follow from it.
struct FirstError {
  std::string message;
  int line = 0;
};

// What the streaming parse keeps: the entries' first <loc> texts and nothing
// else of the document, so memory grows with the addresses, not the markup.
struct SaxState {
  const LibXml* xml = nullptr;
  xmlParserCtxtPtr context = nullptr;
  ParseOutcome* outcome = nullptr;
  FirstError first;
  int depth = 0;  // of the element being read; the root is 1
  const char* entryName = nullptr;
  bool inEntry = false;
  bool entryHasLoc = false;
  int locDepth = 0;  // depth of the <loc> being read; 0: none
  bool inLastmod = false;
  bool entryKept = false;  // the entry's address is the last of `locations`
  std::string text;
  std::string entryLastmod;  // the entry's <lastmod>, whether it came before <loc> or after

  // Ends the parse with `message` unless an earlier error stands.
  void Fail(std::string message) {
    if (first.message.empty()) {
      first.message = std::move(message);
      first.line = xml->lineNumber(context);
    }
    xml->stopParser(context);
  }
};

SaxState& StateOf(void* userData) { return *static_cast<SaxState*>(userData); }

// libxml2 calls these from C: nothing may be thrown through it.
void OnStartElement(void* userData, const xmlChar* localName, const xmlChar*, const xmlChar*, int,
                    const xmlChar**, int, int, const xmlChar**) {
  SaxState& state = StateOf(userData);
  const std::string_view name(reinterpret_cast<const char*>(localName));
  ++state.depth;
  if (state.depth == 1) {
    if (name == "urlset") {
      state.outcome->sitemap.kind = ParsedSitemap::Kind::kUrlSet;
      state.entryName = "url";
    } else if (name == "sitemapindex") {
      state.outcome->sitemap.kind = ParsedSitemap::Kind::kIndex;
      state.entryName = "sitemap";
    } else {
      try {
        state.Fail("<" + std::string(name) + "> is neither <urlset> nor <sitemapindex>");
      } catch (const std::bad_alloc&) {
        state.xml->stopParser(state.context);
      }
    }
  } else if (state.depth == 2) {
    state.inEntry = name == state.entryName;
    state.entryHasLoc = false;
    state.entryKept = false;
    state.entryLastmod.clear();
  } else if (state.depth == 3 && state.inEntry && !state.entryHasLoc && name == "loc") {
    state.locDepth = 3;
    state.text.clear();
  } else if (state.depth == 3 && state.inEntry && name == "lastmod" &&
             state.outcome->sitemap.kind == ParsedSitemap::Kind::kUrlSet) {
    state.inLastmod = true;
    state.text.clear();
  }
}

// The entry's <lastmod> beside its address, the column made at the first one.
void KeepLastmod(SaxState& state) {
  ParsedSitemap& sitemap = state.outcome->sitemap;
  if (state.entryLastmod.empty() || !state.entryKept) return;
  if (sitemap.lastModified.size() < sitemap.locations.size()) {
    sitemap.lastModified.resize(sitemap.locations.size());
  }
  sitemap.lastModified.back() = state.entryLastmod;
}

void OnEndElement(void* userData, const xmlChar*, const xmlChar*, const xmlChar*) {
  SaxState& state = StateOf(userData);
  if (state.locDepth != 0 && state.depth == state.locDepth) {
    state.locDepth = 0;
    state.entryHasLoc = true;  // only an entry's first <loc> counts, even an empty one
    const std::string_view location = TrimBlanks(state.text);
    try {
      if (!location.empty()) {
        state.outcome->sitemap.locations.emplace_back(location);
        state.entryKept = true;
        KeepLastmod(state);
      }
    } catch (const std::bad_alloc&) {
      state.Fail("out of memory");
    }
  } else if (state.inLastmod && state.depth == 3) {
    state.inLastmod = false;
    try {
      state.entryLastmod = TrimBlanks(state.text);
      KeepLastmod(state);
    } catch (const std::bad_alloc&) {
      state.Fail("out of memory");
    }
  }
  --state.depth;
}

void OnText(void* userData, const xmlChar* bytes, int length) {
  SaxState& state = StateOf(userData);
  if ((state.locDepth == 0 && !state.inLastmod) || length <= 0) return;
  try {
    state.text.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
    state.Fail("out of memory");
  }
}

// Called as soon as "<!DOCTYPE name" has been read, before any declaration
// inside it: whatever the document's encoding, no entity can be defined, let
// alone expanded or fetched.
void OnDoctype(void* userData, const xmlChar*, const xmlChar*, const xmlChar*) {
  StateOf(userData).Fail("a DOCTYPE is not allowed in a sitemap");
}

void OnEntityDeclaration(void* userData, const xmlChar*, int, const xmlChar*, const xmlChar*,
                         xmlChar*) {
  StateOf(userData).Fail("an entity declaration is not allowed in a sitemap");
}

void CaptureFirstError(void* userData, xmlErrorPtr error) {
  SaxState& state = StateOf(userData);
  if (error == nullptr || error->level < XML_ERR_ERROR || !state.first.message.empty()) return;
  try {
    state.first.message =
        error->message != nullptr ? std::string(TrimBlanks(error->message)) : "error";
  } catch (const std::bad_alloc&) {
    return;
  }
  state.first.line = error->line;
}

xmlSAXHandler SitemapHandler() {
  xmlSAXHandler handler{};
  handler.initialized = XML_SAX2_MAGIC;
  handler.startElementNs = &OnStartElement;
  handler.endElementNs = &OnEndElement;
  handler.characters = &OnText;
  handler.cdataBlock = &OnText;
  handler.internalSubset = &OnDoctype;
  handler.externalSubset = &OnDoctype;
  handler.entityDecl = &OnEntityDeclaration;
  handler.serror = &CaptureFirstError;
  return handler;
}

// Streams the document through libxml2's push parser in pieces, so the
// parser never holds a second copy of a large document.
ParseOutcome ParseXml(std::string_view bytes) {
  constexpr std::size_t kPiece = std::size_t{1} << 20;

  ParseOutcome outcome;
  std::string problem;
  const LibXml* const xml = TheLibXml(problem);
  if (xml == nullptr) {
    outcome.error = "the XML parser cannot be loaded: " + problem;
    return outcome;
  }
  SaxState state;
  state.xml = xml;
  state.outcome = &outcome;
  xmlSAXHandler handler = SitemapHandler();
  // The first bytes tell the parser the encoding (UTF-16 with or without a mark too).
  const std::size_t head = std::min<std::size_t>(bytes.size(), 4);
  xmlParserCtxtPtr context =
      xml->createPushParserCtxt(&handler, &state, bytes.data(), static_cast<int>(head), nullptr);
  if (context == nullptr) {
    outcome.error = "out of memory";
    return outcome;
  }
  state.context = context;
  // No network, no DTD loading, no entity substitution: a sitemap needs none.
  xml->ctxtUseOptions(context, XML_PARSE_NONET);
  std::size_t at = head;
  do {
    const std::size_t size = std::min(kPiece, bytes.size() - at);
    const bool last = at + size == bytes.size();
    xml->parseChunk(context, bytes.data() + at, static_cast<int>(size), last ? 1 : 0);
    at += size;
    if (context->disableSAX != 0 || !state.first.message.empty()) break;
  } while (at < bytes.size());
  const bool wellFormed = context->wellFormed != 0;
  xml->freeParserCtxt(context);

  if (!state.first.message.empty() || !wellFormed || state.entryName == nullptr) {
    const std::string message =
        state.first.message.empty() ? "not well-formed XML" : state.first.message;
    outcome.error =
        (state.first.line > 0 ? "line " + std::to_string(state.first.line) + ": " : "") + message;
    outcome.sitemap.locations.clear();
    outcome.sitemap.lastModified.clear();
  }
  // Entries after the last dated one are undated.
  if (!outcome.sitemap.lastModified.empty()) {
    outcome.sitemap.lastModified.resize(outcome.sitemap.locations.size());
  }
  return outcome;
}

ParseOutcome ParseText(std::string_view bytes) {
  ParseOutcome outcome;
  outcome.sitemap.kind = ParsedSitemap::Kind::kText;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::string_view line = TrimBlanks(bytes.substr(0, end));
    if (!line.empty()) outcome.sitemap.locations.emplace_back(line);
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  return outcome;
}

bool HoldsControlByte(std::string_view location) {
  return std::any_of(location.begin(), location.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

std::string LimitText(std::uint64_t limit) { return std::to_string(limit) + " bytes"; }

// Reads one document's raw bytes, at most `limit` of them, from an address
// or a file. A fetched document over the limit fails while it arrives.
bool Load(std::string_view source, const SitemapOptions& options, std::uint64_t limit,
          std::string& bytes, SitemapProblem& problem) {
  const std::string name(source);
  if (IsWebAddress(source)) {
    web::WebRequestOptions request;
    request.transport = options.transport;
    request.transport.limits = {.maxBodyBytes = limit,
                                .overflow = web::BodyOverflow::kFail,
                                .totalSeconds = options.timeLimitSeconds};
    request.stopToken = options.stopToken;
    web::WebResponse response = web::WebRequest(source, request);
    if (response.failure == web::RequestFailure::kTooLarge) {
      problem = {SitemapProblem::Code::kTooLarge, name + ": larger than " + LimitText(limit)};
      return false;
    }
    if (response.status != 200) {
      std::string what = "HTTP status " + std::to_string(response.status);
      if (response.status == web::kProxyAuthenticationRequired) {
        what = web::StatusProblem(response.status);
      } else if (response.status == 0) {
        // A bound that ended the fetch is named; a plain failure to connect is "no answer".
        const bool bounded = response.failure == web::RequestFailure::kTimedOut ||
                             response.failure == web::RequestFailure::kTimeLimit ||
                             response.failure == web::RequestFailure::kOutOfMemory;
        what = bounded ? "no answer (" + std::string(web::DescribeFailure(response.failure)) + ")"
                       : "no answer";
      }
      problem = {SitemapProblem::Code::kFetchFailed, name + ": " + what};
      return false;
    }
    bytes = std::move(response.body);
    return true;
  }
  // A regular file only: a device or a pipe could feed the reader without
  // end, or leave it waiting.
  Expected<std::string, text::FileProblem> read =
      text::ReadInputFile(text::PathFromUtf8(name), limit);
  if (read) {
    bytes = std::move(*read);
    return true;
  }
  switch (read.Error().code) {
    case text::FileProblem::Code::kTooLarge:
      problem = {SitemapProblem::Code::kTooLarge, name + ": larger than " + LimitText(limit)};
      break;
    case text::FileProblem::Code::kNotRegular:
      problem = {SitemapProblem::Code::kUnreadable,
                 name + ": not a regular file (a folder, a device or a pipe)"};
      break;
    default:
      problem = {SitemapProblem::Code::kUnreadable, name + ": cannot be read"};
      break;
  }
  return false;
}

class SitemapReader {
 public:
  explicit SitemapReader(const SitemapOptions& options) : m_options(options) {}

  // Reads `source` and, for an index, what it names; false when `source`
  // itself could not be read. Memory that runs out fails this document alone.
  bool Read(const std::string& source, SitemapResult& result) {
    if (m_options.stopToken.stop_requested()) return false;
    ++m_read;
    m_seen.insert(source);
    try {
      return ReadOne(source, result);
    } catch (const std::bad_alloc&) {
      result.problems.push_back({SitemapProblem::Code::kTooLarge, source + ": out of memory"});
      return false;
    }
  }

 private:
  bool ReadOne(const std::string& source, SitemapResult& result) {
    // Each document gets at most what is left of the total for all of them.
    const std::uint64_t left =
        m_options.maxTotalBytes > m_total ? m_options.maxTotalBytes - m_total : 0;
    const std::uint64_t limit = std::min<std::uint64_t>(m_options.maxBytes, left);
    if (limit == 0) {
      result.problems.push_back({SitemapProblem::Code::kTooLarge,
                                 source + ": the sitemaps read reach the total limit of " +
                                     LimitText(m_options.maxTotalBytes)});
      return false;
    }
    std::string bytes;
    SitemapProblem problem;
    if (!Load(source, m_options, limit, bytes, problem)) {
      result.problems.push_back(std::move(problem));
      return false;
    }
    std::string error;
    std::string content = InflateIfGzip(bytes, static_cast<std::size_t>(limit), error);
    bytes = {};
    if (!error.empty()) {
      const bool tooLarge = error.find("larger") != std::string::npos;
      result.problems.push_back(
          {tooLarge ? SitemapProblem::Code::kTooLarge : SitemapProblem::Code::kMalformed,
           source + ": " + error});
      return false;
    }
    m_total += content.size();
    ParseOutcome parsed = ParseSitemap(content);
    content = {};
    if (!parsed.error.empty()) {
      result.problems.push_back({SitemapProblem::Code::kMalformed, source + ": " + parsed.error});
      return false;
    }
    if (parsed.sitemap.kind != ParsedSitemap::Kind::kIndex) {
      std::vector<std::string>& dates = parsed.sitemap.lastModified;
      // The column of dates is made at the first document that has one.
      if (!dates.empty() && !m_dated) {
        m_dated = true;
        result.lastModified.resize(result.urls.size());
      }
      // Addresses that are no web page's (mailto:, ftp:, a bare path) are
      // left out, counted in one problem: the interface takes pages only.
      std::size_t notWeb = 0;
      for (std::size_t i = 0; i < parsed.sitemap.locations.size(); ++i) {
        std::string& location = parsed.sitemap.locations[i];
        if (HoldsControlByte(location)) {
          result.problems.push_back(
              {SitemapProblem::Code::kSkipped, source + ": an address holding a control byte"});
          continue;
        }
        if (!IsPageAddress(location)) {
          ++notWeb;
          continue;
        }
        // A character the code page lacks stays the same address, percent-encoded.
        result.urls.push_back(text::Utf8UrlToAnsi(location));
        location = {};
        if (m_dated) {
          result.lastModified.push_back(i < dates.size() ? std::move(dates[i]) : std::string());
        }
      }
      if (notWeb > 0) {
        result.problems.push_back(
            {SitemapProblem::Code::kSkipped,
             source + ": " + std::to_string(notWeb) +
                 (notWeb == 1 ? " address that is not an http or https address was"
                              : " addresses that are not http or https addresses were") +
                 " left out"});
      }
      return true;
    }
    for (const std::string& location : parsed.sitemap.locations) {
      if (!IsWebAddress(location) || HoldsControlByte(location)) {
        result.problems.push_back(
            {SitemapProblem::Code::kSkipped, location + ": not an http or https address"});
      } else if (m_seen.contains(location)) {
        result.problems.push_back(
            {SitemapProblem::Code::kSkipped, location + ": already read (the index loops)"});
      } else if (m_read >= m_options.maxSitemaps) {
        result.problems.push_back(
            {SitemapProblem::Code::kSkipped,
             location + ": more than " + std::to_string(m_options.maxSitemaps) + " sitemaps"});
      } else {
        Read(location, result);
      }
    }
    return true;
  }

  const SitemapOptions& m_options;
  std::set<std::string> m_seen;
  int m_read = 0;
  bool m_dated = false;       // a document read so far had a <lastmod>
  std::uint64_t m_total = 0;  // bytes of all documents read, after decompression
};

}  // namespace

std::string InflateIfGzip(std::string_view bytes, std::size_t limit, std::string& error) {
  error.clear();
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0x1F ||
      static_cast<unsigned char>(bytes[1]) != 0x8B) {
    if (bytes.size() > limit) {
      error = "larger than " + std::to_string(limit) + " bytes";
      return {};
    }
    return std::string(bytes);
  }
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
    error = "cannot start decompression";
    return {};
  }
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  char buffer[64 * 1024];
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) {
      error = "not a valid gzip stream";
      break;
    }
    out.append(buffer, sizeof buffer - stream.avail_out);
    if (out.size() > limit) {
      error = "larger than " + std::to_string(limit) + " bytes after decompression";
      break;
    }
    if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
      error = "gzip stream ends early";
      break;
    }
  }
  inflateEnd(&stream);
  if (!error.empty()) return {};
  return out;
}

std::string_view SkipUtf8Bom(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Bom)) bytes.remove_prefix(kUtf8Bom.size());
  return bytes;
}

ParseOutcome ParseSitemap(std::string_view bytes) {
  // UTF-16, with a byte-order mark or without ("\0<" big-endian), is XML too.
  if (bytes.starts_with("\xFE\xFF") || bytes.starts_with("\xFF\xFE") ||
      bytes.starts_with(std::string_view("\0<", 2))) {
    return ParseXml(bytes);
  }
  bytes = SkipUtf8Bom(bytes);
  const std::string_view start = TrimBlanks(bytes);
  if (start.starts_with("<")) return ParseXml(bytes);
  return ParseText(bytes);
}

SitemapResult ReadSitemap(std::string_view source, const SitemapOptions& options) {
  SitemapResult result;
  SitemapReader reader(options);
  result.sourceRead = reader.Read(std::string(source), result);
  return result;
}

}  // namespace corvanel::crawler
