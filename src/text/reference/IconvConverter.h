#pragma once

#include <string>
#include <string_view>

// A conversion between two character sets through the system's iconv, for
// the conversions that run whole texts through it (code page 936 to UTF-8,
// and the reference conversion the table-driven one is checked against).
namespace corvanel::text {

// One descriptor; not to be shared between threads (keep one per thread:
// iconv_open is costly).
class IconvConverter {
 public:
  IconvConverter(const char* to, const char* from);
  ~IconvConverter();
  IconvConverter(const IconvConverter&) = delete;
  IconvConverter& operator=(const IconvConverter&) = delete;

  // Whether the system knows the two character sets.
  bool Valid() const;

  // Converts as much of `in` as possible, appending to `out`. Returns false at
  // an input sequence that cannot be converted, with `in` left at it.
  bool Convert(std::string_view& in, std::string& out);

 private:
  void* m_cd;  // iconv_t, kept out of this header
};

}  // namespace corvanel::text
