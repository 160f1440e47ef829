#include "text/Codepage.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "text/Cp936System.h"
#include "text/Words.h"

namespace corvanel::text {

int Utf8SequenceAt(std::string_view utf8, std::size_t index) {
  const auto inRange = [](unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
  };
  const auto lead = static_cast<unsigned char>(utf8[index]);
  if (lead < 0x80) return 1;
  int length = 0;
  unsigned char secondLow = 0x80, secondHigh = 0xBF;
  if (inRange(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (inRange(lead, 0xE0, 0xEF)) {
    length = 3;
    if (lead == 0xE0) secondLow = 0xA0;   // no overlong forms
    if (lead == 0xED) secondHigh = 0x9F;  // no surrogates
  } else if (inRange(lead, 0xF0, 0xF4)) {
    length = 4;
    if (lead == 0xF0) secondLow = 0x90;   // no overlong forms
    if (lead == 0xF4) secondHigh = 0x8F;  // nothing above U+10FFFF
  } else {
    return -1;  // a continuation byte or a byte that never starts a sequence
  }
  for (int i = 1; i < length; ++i) {
    if (index + i >= utf8.size()) return -i;
    const auto byte = static_cast<unsigned char>(utf8[index + i]);
    const bool fits = i == 1 ? inRange(byte, secondLow, secondHigh) : inRange(byte, 0x80, 0xBF);
    if (!fits) return -i;
  }
  return length;
}

namespace {

// Utf8ToAnsi's mapping, one entry per code point of the Basic Multilingual
// Plane, read from the system's own conversion. Each block of 64 code points
// is read at the first use of one of its characters: a run that meets only
// ASCII and a few dozen Chinese characters (the program's own messages) does
// not pay for the whole plane, nor for whole pages of 256, at start-up. A form
// of one byte b is stored as b, one of two bytes as (first << 8) | second; 0
// means no form. Forms that fit neither way (characters the system drops, say)
// and the code points above the plane are asked of the system each time.
class Cp936Table {
 public:
  Cp936Table() : m_available(cp936::SystemAvailable()) {}

  bool Available() const { return m_available; }
  std::uint16_t Form(char32_t c) const {
    const std::size_t block = c >> kBlockBits;
    if (!m_ready[block].load(std::memory_order_acquire)) Fill(block);
    return m_forms[c];
  }
  // For a code point whose Form is 0: its form after all, or nullopt.
  std::optional<std::string> Other(char32_t c) const {
    if (c >= 0x10000) return cp936::SystemEncode(c);
    const std::lock_guard lock(m_fillMutex);
    const auto found = m_irregular.find(c);
    if (found == m_irregular.end()) return std::nullopt;
    return found->second;
  }

 private:
  static constexpr int kBlockBits = 6;
  static constexpr char32_t kBlockSize = char32_t{1} << kBlockBits;

  void Fill(std::size_t block) const {
    const std::lock_guard lock(m_fillMutex);
    if (m_ready[block].load(std::memory_order_relaxed)) return;
    const auto first = static_cast<char32_t>(block << kBlockBits);
    std::vector<char32_t> characters;
    characters.reserve(kBlockSize);
    for (char32_t c = std::max(first, char32_t{1}); c < first + kBlockSize; ++c) {
      if (c < 0xD800 || c > 0xDFFF) characters.push_back(c);  // surrogates are no characters
    }
    const std::vector<std::optional<std::string>> forms = cp936::SystemEncodeAll(characters);
    for (std::size_t k = 0; k < characters.size(); ++k) {
      const char32_t c = characters[k];
      const std::optional<std::string>& form = forms[k];
      if (!form) continue;
      const auto lead = static_cast<unsigned char>(form->empty() ? 0 : (*form)[0]);
      if (form->size() == 1 && lead != 0) {
        m_forms[c] = lead;
      } else if (form->size() == 2 && lead != 0) {
        m_forms[c] = static_cast<std::uint16_t>(lead << 8 | static_cast<unsigned char>((*form)[1]));
      } else {
        m_irregular.emplace(c, *form);
      }
    }
    m_ready[block].store(true, std::memory_order_release);
  }

  const bool m_available;
  mutable std::mutex m_fillMutex;
  mutable std::array<std::atomic<bool>, (0x10000 >> kBlockBits)> m_ready{};
  // Static storage that starts as zeros: only the blocks filled are ever
  // touched, where a member would be cleared whole at construction.
  static inline std::array<std::uint16_t, 0x10000> m_forms{};
  mutable std::unordered_map<char32_t, std::string> m_irregular;  // guarded by m_fillMutex
};

const Cp936Table& Table() {
  static const Cp936Table table;
  return table;
}

// What becomes of a character that code page 936 lacks.
enum class Lacking {
  kQuestionMark,  // "?", as the system's conversion writes it
  kPercentEncoded  // its UTF-8 bytes as %XX: an address stays the same address
};

template <Lacking kLacking>
Text Convert(std::string_view utf8) {
  // Addresses are mostly ASCII: a text that is all ASCII, without a zero
  // byte, reads as itself.
  std::size_t plain = 0;
  while (plain + 8 <= utf8.size()) {
    const std::uint64_t word = words::Load(utf8.data() + plain);
    if (!words::AllAscii(word) || words::HasZero(word)) break;
    plain += 8;
  }
  while (plain < utf8.size() && utf8[plain] != '\0' &&
         static_cast<unsigned char>(utf8[plain]) < 0x80)
    ++plain;
  if (plain == utf8.size()) return Text(utf8);
  utf8 = utf8.substr(0, utf8.find('\0', plain));
  const Cp936Table& table = Table();
  Text out;
  if (!table.Available()) {
    out.reserve(utf8.size());
    for (char c : utf8) out.push_back(IsLeadByte(c) ? '?' : c);
    return out;
  }
  // Every character takes at most as many bytes as it had in UTF-8, and each
  // malformed byte becomes one "?"; only a form asked of the system may grow.
  out.resize(utf8.size());
  char* o = out.data();
  std::memcpy(o, utf8.data(), plain);
  std::size_t written = plain;
  const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t size = utf8.size();
  std::size_t i = plain;
  while (i < size) {
    // Runs of ASCII, eight bytes at a time.
    while (i + 8 <= size && words::AllAscii(words::Load(utf8.data() + i))) {
      std::memcpy(o + written, in + i, 8);
      i += 8;
      written += 8;
    }
    if (i == size) break;
    const unsigned char lead = in[i];
    if (lead < 0x80) {
      o[written++] = static_cast<char>(lead);
      ++i;
      continue;
    }
    char32_t c = 0;
    // The common well-formed shapes first (Chinese text is three-byte
    // sequences); everything else goes through the full check.
    if (lead >= 0xE1 && lead <= 0xEF && lead != 0xED && i + 2 < size &&
        (in[i + 1] & 0xC0) == 0x80 && (in[i + 2] & 0xC0) == 0x80) {
      c = (lead & 0x0Fu) << 12 | (in[i + 1] & 0x3Fu) << 6 | (in[i + 2] & 0x3Fu);
      i += 3;
    } else if (lead >= 0xC2 && lead <= 0xDF && i + 1 < size && (in[i + 1] & 0xC0) == 0x80) {
      c = (lead & 0x1Fu) << 6 | (in[i + 1] & 0x3Fu);
      i += 2;
    } else {
      const int length = Utf8SequenceAt(utf8, i);
      if (length < 0) {
        // Malformed: one "?" for the byte, and the next byte is read afresh.
        o[written++] = '?';
        ++i;
        continue;
      }
      c = lead & (0x7F >> length);
      for (int k = 1; k < length; ++k) c = c << 6 | (in[i + k] & 0x3F);
      i += static_cast<std::size_t>(length);
    }
    const std::uint16_t form = c < 0x10000 ? table.Form(c) : 0;
    if (form >= 0x100) {
      o[written] = static_cast<char>(form >> 8);
      o[written + 1] = static_cast<char>(form & 0xFF);
      written += 2;
    } else if (form != 0) {
      o[written++] = static_cast<char>(form);
    } else {
      const std::optional<std::string> other = table.Other(c);
      if (!other && kLacking == Lacking::kPercentEncoded) {
        // The character's own bytes, each as %XX: three for each of at most four.
        static constexpr char kHex[] = "0123456789ABCDEF";
        const std::size_t length = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        const std::size_t needed = written + 3 * length + (size - i);
        if (needed > out.size()) {
          out.resize(needed);
          o = out.data();
        }
        for (std::size_t k = i - length; k < i; ++k) {
          o[written++] = '%';
          o[written++] = kHex[in[k] >> 4];
          o[written++] = kHex[in[k] & 0x0F];
        }
      } else if (!other) {
        o[written++] = '?';  // no form in code page 936
      } else {
        const std::size_t needed = written + other->size() + (size - i);
        if (needed > out.size()) {
          out.resize(needed);
          o = out.data();
        }
        std::memcpy(o + written, other->data(), other->size());
        written += other->size();
      }
    }
  }
  out.resize(written);
  return out;
}

}  // namespace

Text Utf8ToAnsi(std::string_view utf8) { return Convert<Lacking::kQuestionMark>(utf8); }

Text Utf8UrlToAnsi(std::string_view utf8) { return Convert<Lacking::kPercentEncoded>(utf8); }

namespace {

// AnsiToUtf8's mapping, read from the system's own conversion once, at first
// use: what each single byte and each pair of a lead byte and any second byte
// stands for. Code page 936 reads only characters of the Basic Multilingual
// Plane, so a 16-bit entry holds each; kNone marks no character.
class Cp936DecodeTable {
 public:
  static constexpr char16_t kNone = 0xFFFF;

  Cp936DecodeTable() {
    m_single.fill(kNone);
    m_available = cp936::SystemAvailable();
    if (!m_available) return;
    for (int b = 0; b < 0x100; ++b) {
      const char byte = static_cast<char>(b);
      m_single[b] = Entry(cp936::SystemDecode(std::string_view(&byte, 1)));
    }
  }

  bool Available() const { return m_available; }
  char16_t Single(unsigned char b) const { return m_single[b]; }
  // The pairs of a lead byte are read at the first use of that lead byte.
  char16_t Pair(unsigned char lead, unsigned char second) const {
    if (lead < kFirstLead || lead > kLastLead) return kNone;
    if (!m_ready[lead - kFirstLead].load(std::memory_order_acquire)) Fill(lead);
    return m_pair[Index(lead, second)];
  }

 private:
  static constexpr int kFirstLead = 0x81;
  static constexpr int kLastLead = 0xFE;
  static std::size_t Index(int lead, int second) {
    return static_cast<std::size_t>(lead - kFirstLead) * 0x100 + static_cast<std::size_t>(second);
  }
  static char16_t Entry(std::optional<char32_t> c) {
    return c && *c < kNone ? static_cast<char16_t>(*c) : kNone;
  }

  void Fill(int lead) const {
    const std::lock_guard lock(m_fillMutex);
    if (m_ready[lead - kFirstLead].load(std::memory_order_relaxed)) return;
    const std::vector<std::optional<char32_t>> row =
        cp936::SystemDecodeRow(static_cast<unsigned char>(lead));
    for (int second = 0; second < 0x100; ++second) {
      m_pair[Index(lead, second)] = Entry(row[static_cast<std::size_t>(second)]);
    }
    m_ready[lead - kFirstLead].store(true, std::memory_order_release);
  }

  bool m_available = false;
  std::array<char16_t, 0x100> m_single{};
  mutable std::mutex m_fillMutex;
  mutable std::array<std::atomic<bool>, kLastLead - kFirstLead + 1> m_ready{};
  // Static storage, as Cp936Table's forms: only the rows read are touched.
  static inline std::array<char16_t, (kLastLead - kFirstLead + 1) * 0x100> m_pair{};
};

const Cp936DecodeTable& DecodeTable() {
  static const Cp936DecodeTable table;
  return table;
}

// Writes `c` as UTF-8 at `o`; returns the byte count (at most three).
std::size_t WriteUtf8(char16_t c, char* o) {
  if (c < 0x80) {
    o[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    o[0] = static_cast<char>(0xC0 | (c >> 6));
    o[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  o[0] = static_cast<char>(0xE0 | (c >> 12));
  o[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  o[2] = static_cast<char>(0x80 | (c & 0x3F));
  return 3;
}

}  // namespace

bool IsAscii(std::string_view bytes) {
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    if (!words::AllAscii(words::Load(bytes.data() + i))) return false;
  }
  for (; i < bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
  }
  return true;
}

std::string AnsiToUtf8(std::string_view local) {
  std::string out;
  AppendAnsiToUtf8(local, out);
  return out;
}

void AppendAnsiToUtf8(std::string_view local, std::string& out) {
  const Cp936DecodeTable& table = DecodeTable();
  if (!table.Available()) {
    for (char c : local) out.push_back(IsLeadByte(c) ? '?' : c);
    return;
  }
  const auto* in = reinterpret_cast<const unsigned char*>(local.data());
  const std::size_t size = local.size();
  // Written in place, a block at a time: room for the longest result of a
  // block (a single byte may stand for three), then cut to what was written.
  // An append per run or character costs more than the conversion itself.
  constexpr std::size_t kBlock = 4096;
  // Room made once for Chinese text (two bytes become three) and for the
  // last block's longest result, growing as appends do.
  if (const std::size_t needed = out.size() + size + size / 2 + 2 * std::min(size, kBlock) + 3;
      needed > out.capacity()) {
    out.reserve(std::max(needed, 2 * out.capacity()));
  }
  std::size_t i = 0;
  while (i < size) {
    const std::size_t blockEnd = std::min(size, i + kBlock);
    const std::size_t at = out.size();
    // A pair may end one byte past the block.
    out.resize(at + 3 * (blockEnd - i + 1));
    char* const begin = out.data() + at;
    char* o = begin;
    while (i < blockEnd) {
      // ASCII reads as itself in code page 936: copied a run at a time, its
      // length found eight bytes at a time.
      std::size_t end = i;
      for (;;) {
        if (end + 8 > blockEnd) {
          while (end < blockEnd && in[end] < 0x80) ++end;
          break;
        }
        const std::size_t ascii = words::AsciiPrefix(local.data() + end);
        end += ascii;
        if (ascii < 8) break;
      }
      if (end > i) {
        std::memcpy(o, in + i, end - i);
        o += end - i;
        i = end;
        continue;
      }
      const unsigned char b = in[i];
      const char16_t single = table.Single(b);
      if (single != Cp936DecodeTable::kNone) {
        o += WriteUtf8(single, o);
        ++i;
        continue;
      }
      const char16_t pair = i + 1 < size ? table.Pair(b, in[i + 1]) : Cp936DecodeTable::kNone;
      if (pair != Cp936DecodeTable::kNone) {
        o += WriteUtf8(pair, o);
        i += 2;
      } else {
        *o++ = '?';  // the byte after it is read again as a start
        ++i;
      }
    }
    out.resize(at + static_cast<std::size_t>(o - begin));
  }
}

}  // namespace corvanel::text
