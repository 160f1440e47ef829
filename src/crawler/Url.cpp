#include "crawler/Url.h"
#include "text/Text.h"

#include <array>
#include <charconv>
#include <cstdint>

namespace corvanel::crawler {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool IsUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Bytes that may not stand as they are in an address: percent-encoded, as a
// browser sends them.
bool MustBeEncoded(unsigned char c) {
  if (c <= 0x20 || c >= 0x7F) return true;
  switch (c) {
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
      return true;
    default:
      return false;
  }
}

// Percent escapes in one form: unreserved characters decoded, the others
// upper case; bytes that must not stand bare encoded. A "%" that starts no
// escape is encoded itself.
void AppendEscaped(std::string& out, std::string_view part) {
  for (std::size_t i = 0; i < part.size(); ++i) {
    const auto c = static_cast<unsigned char>(part[i]);
    if (c == '%' && i + 2 < part.size()) {
      const int high = HexValue(part[i + 1]);
      const int low = HexValue(part[i + 2]);
      if (high >= 0 && low >= 0) {
        const auto decoded = static_cast<unsigned char>(high * 16 + low);
        if (IsUnreserved(decoded)) {
          out.push_back(static_cast<char>(decoded));
        } else {
          out.push_back('%');
          out.push_back(kHexDigits[high]);
          out.push_back(kHexDigits[low]);
        }
        i += 2;
        continue;
      }
    }
    if (c == '%' || MustBeEncoded(c)) {
      out.push_back('%');
      out.push_back(kHexDigits[c >> 4]);
      out.push_back(kHexDigits[c & 0xF]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
}

// A path of a base with an authority and an empty path merges as "/" + reference.
std::string MergePaths(const UriParts& base, std::string_view referencePath) {
  if (base.authority.has_value() && base.path.empty()) return "/" + std::string(referencePath);
  const std::size_t slash = base.path.rfind('/');
  if (slash == std::string_view::npos) return std::string(referencePath);
  return std::string(base.path.substr(0, slash + 1)) + std::string(referencePath);
}

int DefaultPort(std::string_view scheme) { return scheme == "https" ? 443 : 80; }

struct Authority {
  std::string_view host;
  std::optional<std::string_view> port;  // the digits after ":", maybe empty
};

// Host and port of an authority; the user information is left out.
Authority SplitAuthority(std::string_view authority) {
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  Authority parts;
  std::size_t colon = std::string_view::npos;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close != std::string_view::npos && close + 1 < authority.size() &&
        authority[close + 1] == ':') {
      colon = close + 1;
    }
  } else {
    colon = authority.rfind(':');
  }
  if (colon == std::string_view::npos) {
    parts.host = authority;
  } else {
    parts.host = authority.substr(0, colon);
    parts.port = authority.substr(colon + 1);
  }
  return parts;
}

}  // namespace

UriParts SplitUri(std::string_view reference) {
  UriParts parts;
  // scheme: letters, digits, "+", "-", "." up to the first ":", before any of "/?#".
  const std::size_t stop = reference.find_first_of(":/?#");
  if (stop != std::string_view::npos && stop > 0 && reference[stop] == ':') {
    parts.scheme = reference.substr(0, stop);
    reference.remove_prefix(stop + 1);
  }
  if (reference.starts_with("//")) {
    const std::size_t end = reference.find_first_of("/?#", 2);
    parts.authority = reference.substr(2, end == std::string_view::npos ? end : end - 2);
    reference.remove_prefix(end == std::string_view::npos ? reference.size() : end);
  }
  if (const std::size_t hash = reference.find('#'); hash != std::string_view::npos) {
    parts.fragment = reference.substr(hash + 1);
    reference = reference.substr(0, hash);
  }
  if (const std::size_t question = reference.find('?'); question != std::string_view::npos) {
    parts.query = reference.substr(question + 1);
    reference = reference.substr(0, question);
  }
  parts.path = reference;
  return parts;
}

std::string RemoveDotSegments(std::string_view input) {
  std::string output;
  output.reserve(input.size());
  const auto dropLastSegment = [&output] {
    const std::size_t slash = output.rfind('/');
    output.erase(slash == std::string::npos ? 0 : slash);
  };
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.remove_prefix(3);
    } else if (input.starts_with("./")) {
      input.remove_prefix(2);
    } else if (input.starts_with("/./")) {
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../")) {
      input.remove_prefix(3);
      dropLastSegment();
    } else if (input == "/..") {
      input = "/";
      dropLastSegment();
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      // The first segment, with its leading "/", up to the next "/".
      const std::size_t next = input.find('/', 1);
      const std::size_t length = next == std::string_view::npos ? input.size() : next;
      output.append(input.substr(0, length));
      input.remove_prefix(length);
    }
  }
  return output;
}

std::string ResolveUri(std::string_view baseText, std::string_view referenceText) {
  const UriParts base = SplitUri(baseText);
  const UriParts reference = SplitUri(referenceText);
  std::optional<std::string_view> scheme;
  std::optional<std::string_view> authority;
  std::optional<std::string_view> query;
  std::string path;
  if (reference.scheme.has_value()) {
    scheme = reference.scheme;
    authority = reference.authority;
    path = RemoveDotSegments(reference.path);
    query = reference.query;
  } else {
    scheme = base.scheme;
    if (reference.authority.has_value()) {
      authority = reference.authority;
      path = RemoveDotSegments(reference.path);
      query = reference.query;
    } else {
      authority = base.authority;
      if (reference.path.empty()) {
        path = std::string(base.path);
        query = reference.query.has_value() ? reference.query : base.query;
      } else {
        path = reference.path.starts_with('/')
                   ? RemoveDotSegments(reference.path)
                   : RemoveDotSegments(MergePaths(base, reference.path));
        query = reference.query;
      }
    }
  }
  std::string result;
  result.reserve(baseText.size() + referenceText.size());
  if (scheme.has_value()) result.append(*scheme).append(":");
  if (authority.has_value()) result.append("//").append(*authority);
  result.append(path);
  if (query.has_value()) result.append("?").append(*query);
  if (reference.fragment.has_value()) result.append("#").append(*reference.fragment);
  return result;
}

std::string CleanHref(std::string_view value) {
  struct Named {
    std::string_view name;
    char c;
  };
  static constexpr std::array<Named, 5> kNamed = {
      {{"amp", '&'}, {"quot", '"'}, {"apos", '\''}, {"lt", '<'}, {"gt", '>'}}};
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (c == '&') {
      const std::size_t semicolon = value.find(';', i + 1);
      if (semicolon != std::string_view::npos && semicolon - i <= 10) {
        const std::string_view entity = value.substr(i + 1, semicolon - i - 1);
        std::uint32_t code = 0;
        bool decoded = false;
        if (entity.size() > 1 && entity[0] == '#') {
          const bool hex = entity[1] == 'x' || entity[1] == 'X';
          const std::string_view digits = entity.substr(hex ? 2 : 1);
          const auto [end, error] =
              std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
          decoded = error == std::errc() && end == digits.data() + digits.size() &&
                    !digits.empty() && code > 0 && code <= 0x10FFFF;
        } else {
          for (const Named& named : kNamed) {
            if (entity == named.name) {
              code = static_cast<unsigned char>(named.c);
              decoded = true;
            }
          }
        }
        if (decoded) {
          // As UTF-8.
          if (code < 0x80) {
            out.push_back(static_cast<char>(code));
          } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
          } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
          } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
          }
          i = semicolon;
          continue;
        }
      }
    }
    out.push_back(c);
  }
  const std::size_t first = out.find_first_not_of(" \f\v\x01\x02\x03\x04\x05\x06\x07\x08");
  if (first == std::string::npos) return {};
  const std::size_t last = out.find_last_not_of(" \f\v");
  return out.substr(first, last - first + 1);
}

std::optional<std::string> NormalizeWebAddress(std::string_view absolute) {
  const UriParts parts = SplitUri(absolute);
  if (!parts.scheme.has_value() || !parts.authority.has_value()) return std::nullopt;
  std::string scheme;
  if (text::EqualsIgnoringAsciiCase(*parts.scheme, "http")) {
    scheme = "http";
  } else if (text::EqualsIgnoringAsciiCase(*parts.scheme, "https")) {
    scheme = "https";
  } else {
    return std::nullopt;
  }
  const Authority authority = SplitAuthority(*parts.authority);
  if (authority.host.empty()) return std::nullopt;
  std::string out = scheme + "://";
  // The user information is kept as written: it is rare and never the crawl's to change.
  if (const std::size_t at = parts.authority->rfind('@'); at != std::string_view::npos) {
    AppendEscaped(out, parts.authority->substr(0, at + 1));
  }
  for (const char c : authority.host) out.push_back(text::LowerAscii(c));
  if (authority.port.has_value() && !authority.port->empty()) {
    int port = 0;
    const std::string_view digits = *authority.port;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (error != std::errc() || end != digits.data() + digits.size() || port < 1 || port > 65535) {
      return std::nullopt;
    }
    if (port != DefaultPort(scheme)) out.append(":").append(std::to_string(port));
  }
  if (parts.path.empty()) {
    out.push_back('/');
  } else {
    AppendEscaped(out, RemoveDotSegments(parts.path));
  }
  if (parts.query.has_value()) {
    out.push_back('?');
    AppendEscaped(out, *parts.query);
  }
  return out;
}

std::string NormalizeEscapes(std::string_view part) {
  std::string out;
  out.reserve(part.size());
  AppendEscaped(out, part);
  return out;
}

std::optional<WebAddressParts> SplitWebAddress(std::string_view normalized) {
  const UriParts parts = SplitUri(normalized);
  if (!parts.scheme.has_value() || !parts.authority.has_value()) return std::nullopt;
  if (*parts.scheme != "http" && *parts.scheme != "https") return std::nullopt;
  const Authority authority = SplitAuthority(*parts.authority);
  WebAddressParts web;
  web.scheme = *parts.scheme;
  web.host = authority.host;
  web.port = DefaultPort(web.scheme);
  if (authority.port.has_value() && !authority.port->empty()) {
    std::from_chars(authority.port->data(), authority.port->data() + authority.port->size(),
                    web.port);
  }
  web.path = parts.path.empty() ? std::string_view("/") : parts.path;
  web.query = parts.query;
  return web;
}

std::string_view OriginOf(std::string_view normalized) {
  const std::size_t scheme = normalized.find("://");
  if (scheme == std::string_view::npos) return {};
  const std::size_t end = normalized.find_first_of("/?#", scheme + 3);
  return normalized.substr(0, end);
}

}  // namespace corvanel::crawler
