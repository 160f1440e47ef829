#include "json/QuoteJsonString.h"

#include <cstddef>
#include <cstdint>

#include "text/Codepage.h"
#include "text/Words.h"

namespace corvanel::json {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the run at the start of `bytes` that is written as it is:
// printable ASCII other than '"' and '\\', looked at eight bytes at a time.
std::size_t PlainRun(std::string_view bytes) {
  namespace words = text::words;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    const std::uint64_t word = words::Load(bytes.data() + i);
    // Bytes of 0x80 and above, below 0x20, DEL, '"' or '\\' end the run.
    if (!words::AllAscii(word) || words::HasByteBelow(word, 0x20) || words::HasByte(word, 0x7F) ||
        words::HasByte(word, '"') || words::HasByte(word, '\\')) {
      break;
    }
  }
  for (; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x20 || byte >= 0x7F || byte == '"' || byte == '\\') break;
  }
  return i;
}

}  // namespace

std::string QuoteJsonString(std::string_view utf8) {
  std::string quoted;
  quoted.reserve(utf8.size() + 2);
  AppendQuotedJsonString(utf8, quoted);
  return quoted;
}

void AppendQuotedJsonString(std::string_view utf8, std::string& quoted) {
  static constexpr char kHex[] = "0123456789abcdef";
  quoted.push_back('"');
  std::size_t i = 0;
  while (i < utf8.size()) {
    if (const std::size_t run = PlainRun(utf8.substr(i)); run > 0) {
      quoted.append(utf8.substr(i, run));
      i += run;
      continue;
    }
    const char c = utf8[i];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      const int length = text::Utf8SequenceAt(utf8, i);
      if (length > 0) {
        quoted.append(utf8.substr(i, static_cast<std::size_t>(length)));
        i += static_cast<std::size_t>(length);
      } else {
        quoted.append(kReplacement);
        i += static_cast<std::size_t>(-length);
      }
      continue;
    }
    switch (c) {
      case '"':
        quoted.append("\\\"");
        break;
      case '\\':
        quoted.append("\\\\");
        break;
      case '\b':
        quoted.append("\\b");
        break;
      case '\t':
        quoted.append("\\t");
        break;
      case '\n':
        quoted.append("\\n");
        break;
      case '\f':
        quoted.append("\\f");
        break;
      case '\r':
        quoted.append("\\r");
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          quoted.append("\\u00");
          quoted.push_back(kHex[byte >> 4]);
          quoted.push_back(kHex[byte & 0xF]);
        } else {
          quoted.push_back(c);
        }
    }
    ++i;
  }
  quoted.push_back('"');
}

}  // namespace corvanel::json
