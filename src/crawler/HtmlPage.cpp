#include "crawler/HtmlPage.h"

#include <algorithm>
#include <cstring>

#include "crawler/Url.h"
#include "text/Codepage.h"
#include "text/Text.h"

namespace corvanel::crawler {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == ':';
}

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Whether a space- or comma-separated list holds `word`, ignoring case.
bool HasWord(std::string_view list, std::string_view word) {
  std::size_t at = 0;
  while (at < list.size()) {
    while (at < list.size() && (IsSpace(list[at]) || list[at] == ',')) ++at;
    std::size_t end = at;
    while (end < list.size() && !IsSpace(list[end]) && list[end] != ',') ++end;
    if (end > at && text::EqualsIgnoringAsciiCase(list.substr(at, end - at), word)) return true;
    at = end;
  }
  return false;
}

bool SaysNoindex(std::string_view directives) {
  return HasWord(directives, "noindex") || HasWord(directives, "none");
}

// The tags whose attributes the crawl reads.
enum class Tag { kOther, kAnchor, kFrame, kBase, kLink, kMeta, kScript, kStyle };

Tag TagOf(std::string_view name) {
  if (text::EqualsIgnoringAsciiCase(name, "a") || text::EqualsIgnoringAsciiCase(name, "area"))
    return Tag::kAnchor;
  if (text::EqualsIgnoringAsciiCase(name, "frame") || text::EqualsIgnoringAsciiCase(name, "iframe"))
    return Tag::kFrame;
  if (text::EqualsIgnoringAsciiCase(name, "base")) return Tag::kBase;
  if (text::EqualsIgnoringAsciiCase(name, "link")) return Tag::kLink;
  if (text::EqualsIgnoringAsciiCase(name, "meta")) return Tag::kMeta;
  if (text::EqualsIgnoringAsciiCase(name, "script")) return Tag::kScript;
  if (text::EqualsIgnoringAsciiCase(name, "style")) return Tag::kStyle;
  return Tag::kOther;
}

struct Attribute {
  std::string_view name;
  std::string_view value;
};

// Reads the attributes from `at` (just after the tag's name) to the tag's
// end; returns the index after its ">", or npos when the text ends first
// (inside a quoted value, say): a browser drops such a tag.
std::size_t ReadAttributes(std::string_view html, std::size_t at,
                           std::vector<Attribute>& attributes) {
  attributes.clear();
  const std::size_t size = html.size();
  while (at < size) {
    while (at < size && (IsSpace(html[at]) || html[at] == '/')) ++at;
    if (at >= size) break;
    if (html[at] == '>') return at + 1;
    const std::size_t nameStart = at;
    while (at < size && !IsSpace(html[at]) && html[at] != '/' && html[at] != '>' &&
           html[at] != '=') {
      ++at;
    }
    Attribute attribute{html.substr(nameStart, at - nameStart), {}};
    while (at < size && IsSpace(html[at])) ++at;
    if (at < size && html[at] == '=') {
      ++at;
      while (at < size && IsSpace(html[at])) ++at;
      if (at < size && (html[at] == '"' || html[at] == '\'')) {
        const char quote = html[at];
        const std::size_t close = html.find(quote, at + 1);
        if (close == std::string_view::npos) return std::string_view::npos;
        attribute.value = html.substr(at + 1, close - at - 1);
        at = close + 1;
      } else {
        const std::size_t valueStart = at;
        while (at < size && !IsSpace(html[at]) && html[at] != '>') ++at;
        attribute.value = html.substr(valueStart, at - valueStart);
      }
    }
    if (attribute.name.empty()) {
      ++at;  // a stray "=" or quote: step over it
      continue;
    }
    attributes.push_back(attribute);
  }
  return std::string_view::npos;
}

std::optional<std::string_view> Find(const std::vector<Attribute>& attributes,
                                     std::string_view name) {
  for (const Attribute& attribute : attributes) {
    if (text::EqualsIgnoringAsciiCase(attribute.name, name)) return attribute.value;
  }
  return std::nullopt;
}

// Where the raw text of a <script> or <style> ends: at its closing tag.
std::size_t SkipRawText(std::string_view html, std::size_t at, std::string_view name) {
  for (;;) {
    const std::size_t close = html.find("</", at);
    if (close == std::string_view::npos) return html.size();
    if (close + 2 + name.size() <= html.size() &&
        text::EqualsIgnoringAsciiCase(html.substr(close + 2, name.size()), name)) {
      return close;
    }
    at = close + 2;
  }
}

}  // namespace

HtmlFacts ReadHtml(std::string_view html, std::string_view agent) {
  HtmlFacts facts;
  std::vector<Attribute> attributes;
  std::size_t at = 0;
  const std::size_t size = html.size();
  while (at < size) {
    const void* open = std::memchr(html.data() + at, '<', size - at);
    if (open == nullptr) break;
    at = static_cast<std::size_t>(static_cast<const char*>(open) - html.data()) + 1;
    if (html.substr(at).starts_with("!--")) {
      const std::size_t end = html.find("-->", at + 3);
      at = end == std::string_view::npos ? size : end + 3;
      continue;
    }
    const std::size_t nameStart = at;
    while (at < size && IsNameChar(html[at])) ++at;
    if (at == nameStart) continue;  // "</x>", "<!DOCTYPE", a lone "<"
    const std::string_view name = html.substr(nameStart, at - nameStart);
    const Tag tag = TagOf(name);
    at = ReadAttributes(html, at, attributes);
    if (at == std::string_view::npos) break;  // the page ends inside the tag
    if (tag == Tag::kOther) continue;
    switch (tag) {
      case Tag::kAnchor:
        if (const auto href = Find(attributes, "href")) facts.links.push_back(CleanHref(*href));
        break;
      case Tag::kFrame:
        if (const auto src = Find(attributes, "src")) facts.links.push_back(CleanHref(*src));
        break;
      case Tag::kBase:
        if (const auto href = Find(attributes, "href"); href && !facts.baseHref) {
          facts.baseHref = CleanHref(*href);
        }
        break;
      case Tag::kLink: {
        const auto rel = Find(attributes, "rel");
        const auto href = Find(attributes, "href");
        if (rel && href && HasWord(*rel, "canonical") && !facts.canonical) {
          facts.canonical = CleanHref(*href);
        }
        break;
      }
      case Tag::kMeta: {
        const auto metaName = Find(attributes, "name");
        const auto content = Find(attributes, "content");
        if (facts.charset.empty()) {
          if (const auto charset = Find(attributes, "charset")) {
            facts.charset = MediaType(*charset);
          } else if (const auto equiv = Find(attributes, "http-equiv");
                     equiv && content &&
                     text::EqualsIgnoringAsciiCase(Trim(*equiv), "content-type")) {
            facts.charset = CharsetOf(*content);
          }
        }
        if (metaName && content &&
            (text::EqualsIgnoringAsciiCase(Trim(*metaName), "robots") ||
             text::EqualsIgnoringAsciiCase(Trim(*metaName), agent)) &&
            SaysNoindex(*content)) {
          facts.noindex = true;
        }
        break;
      }
      case Tag::kScript:
      case Tag::kStyle:
        at = SkipRawText(html, at, name);
        break;
      case Tag::kOther:
        break;
    }
  }
  return facts;
}

bool RobotsTagSaysNoindex(const std::vector<std::string_view>& values, std::string_view agent) {
  for (const std::string_view value : values) {
    // "noindex", "none", or "agent: noindex, nofollow": a name before a
    // colon that is no directive of its own names the spider the rest is for.
    bool forUs = true;
    std::size_t at = 0;
    while (at <= value.size()) {
      std::size_t end = value.find(',', at);
      if (end == std::string_view::npos) end = value.size();
      std::string_view item = Trim(value.substr(at, end - at));
      if (const std::size_t colon = item.find(':'); colon != std::string_view::npos) {
        const std::string_view head = Trim(item.substr(0, colon));
        const bool directive = text::EqualsIgnoringAsciiCase(head, "unavailable_after") ||
                               text::EqualsIgnoringAsciiCase(head, "max-snippet") ||
                               text::EqualsIgnoringAsciiCase(head, "max-image-preview") ||
                               text::EqualsIgnoringAsciiCase(head, "max-video-preview");
        if (!directive) {
          forUs = text::EqualsIgnoringAsciiCase(head, agent);
          item = Trim(item.substr(colon + 1));
        }
      }
      if (forUs && (text::EqualsIgnoringAsciiCase(item, "noindex") ||
                    text::EqualsIgnoringAsciiCase(item, "none"))) {
        return true;
      }
      at = end + 1;
    }
  }
  return false;
}

std::vector<std::string_view> HeaderValues(std::string_view headers, std::string_view name) {
  std::vector<std::string_view> values;
  std::size_t at = 0;
  while (at < headers.size()) {
    std::size_t end = headers.find("\r\n", at);
    if (end == std::string_view::npos) end = headers.size();
    const std::string_view line = headers.substr(at, end - at);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos &&
        text::EqualsIgnoringAsciiCase(Trim(line.substr(0, colon)), name)) {
      values.push_back(Trim(line.substr(colon + 1)));
    }
    at = end + 2;
  }
  return values;
}

std::optional<std::string> CanonicalFromLinkHeaders(const std::vector<std::string_view>& values) {
  for (const std::string_view value : values) {
    std::size_t at = 0;
    while (at < value.size()) {
      const std::size_t open = value.find('<', at);
      if (open == std::string_view::npos) break;
      const std::size_t close = value.find('>', open);
      if (close == std::string_view::npos) break;
      std::size_t next = value.find('<', close);
      if (next == std::string_view::npos) next = value.size();
      const std::string_view params = value.substr(close + 1, next - close - 1);
      const std::size_t rel = params.find("rel=");
      if (rel != std::string_view::npos) {
        std::string_view relValue = params.substr(rel + 4);
        relValue = relValue.substr(0, relValue.find(';'));
        if (relValue.starts_with('"')) relValue = relValue.substr(1, relValue.find('"', 1) - 1);
        if (HasWord(relValue, "canonical")) {
          return std::string(value.substr(open + 1, close - open - 1));
        }
      }
      at = next;
    }
  }
  return std::nullopt;
}

std::string MediaType(std::string_view contentType) {
  std::string type(Trim(contentType.substr(0, contentType.find(';'))));
  std::transform(type.begin(), type.end(), type.begin(), text::LowerAscii);
  return type;
}

std::string CharsetOf(std::string_view contentType) {
  std::size_t at = contentType.find(';');
  while (at != std::string_view::npos) {
    const std::size_t end = contentType.find(';', at + 1);
    const std::string_view parameter = Trim(contentType.substr(at + 1, end - at - 1));
    const std::size_t equals = parameter.find('=');
    if (equals != std::string_view::npos &&
        text::EqualsIgnoringAsciiCase(Trim(parameter.substr(0, equals)), "charset")) {
      std::string_view value = Trim(parameter.substr(equals + 1));
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
      }
      return MediaType(value);
    }
    at = end;
  }
  return {};
}

bool IsGbkLabel(std::string_view label) {
  static constexpr std::string_view kLabels[] = {
      "gbk",      "gb2312",    "gb_2312", "gb_2312-80",      "chinese",
      "csgb2312", "iso-ir-58", "x-gbk",   "csiso58gb231280", "gb18030"};
  return std::find(std::begin(kLabels), std::end(kLabels), label) != std::end(kLabels);
}

std::string GbkReferenceToUtf8(std::string_view reference) {
  const std::size_t end = std::min(reference.find_first_of("?#"), reference.size());
  const std::string_view head = reference.substr(0, end);
  if (text::IsAscii(head)) return std::string(reference);
  std::string utf8 = text::AnsiToUtf8(head);
  // A byte that starts no GBK character became "?": the bytes stay as they were.
  if (utf8.find('?') != std::string::npos) return std::string(reference);
  utf8.append(reference.substr(end));
  return utf8;
}

bool IsHtmlType(std::string_view contentType) {
  const std::string type = MediaType(contentType);
  return type == "text/html" || type == "application/xhtml+xml";
}

}  // namespace corvanel::crawler
