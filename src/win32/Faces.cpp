#include "win32/Faces.h"

#include <algorithm>
#include <vector>

namespace corvanel::win32 {
namespace {

const wchar_t* Wide(std::u16string_view text) {
  return reinterpret_cast<const wchar_t*>(text.data());
}

}  // namespace

GdiFaceMeasure::GdiFaceMeasure(const LOGFONTW& face)
    : m_face(face), m_dc(CreateCompatibleDC(nullptr)) {}

GdiFaceMeasure::~GdiFaceMeasure() {
  DeleteDC(m_dc);
  for (const auto& [size, font] : m_fonts) DeleteObject(font);
}

HFONT GdiFaceMeasure::Font(int pixelSize) const {
  const auto found = m_fonts.find(pixelSize);
  if (found != m_fonts.end()) return found->second;
  LOGFONTW sized = m_face;
  sized.lfHeight = -pixelSize;
  HFONT font = CreateFontIndirectW(&sized);
  m_fonts.emplace(pixelSize, font);
  return font;
}

HDC GdiFaceMeasure::At(int pixelSize) const {
  SelectObject(m_dc, Font(pixelSize));
  return m_dc;
}

window::FaceMeasure::LineMetrics GdiFaceMeasure::Lines(int pixelSize) const {
  TEXTMETRICW metrics{};
  GetTextMetricsW(At(pixelSize), &metrics);
  return {static_cast<double>(metrics.tmAscent), static_cast<double>(metrics.tmDescent),
          static_cast<double>(metrics.tmHeight + metrics.tmExternalLeading)};
}

double GdiFaceMeasure::Advance(std::u16string_view text, int pixelSize) const {
  SIZE size{};
  GetTextExtentPoint32W(At(pixelSize), Wide(text), static_cast<int>(text.size()), &size);
  return size.cx;
}

double GdiFaceMeasure::InkRight(std::u16string_view text, int pixelSize) const {
  if (text.empty()) return 0;
  const double advance = Advance(text, pixelSize);
  // The last glyph's blank to its right (a full-width colon's right half)
  // is not drawn; a glyph that reaches past its advance is.
  ABCFLOAT widths{};
  const auto last = static_cast<UINT>(text.back());
  if (!GetCharABCWidthsFloatW(At(pixelSize), last, last, &widths)) return advance;
  return std::max(0.0, advance - widths.abcfC);
}

LOGFONTW LogFontOf(window::Face face) {
  const window::FaceSpec spec = window::SpecOf(face);
  LOGFONTW font{};
  font.lfHeight = -spec.pixelSize;
  font.lfWeight = spec.bold ? FW_BOLD : FW_NORMAL;
  font.lfCharSet = GB2312_CHARSET;
  font.lfQuality = DEFAULT_QUALITY;
  font.lfPitchAndFamily =
      static_cast<BYTE>((spec.fixedPitch ? FIXED_PITCH | FF_MODERN : DEFAULT_PITCH) |
                        (spec.fixedPitch ? 0 : FF_DONTCARE));
  return font;
}

double AverageAdvance(const LOGFONTW& face, const std::wstring& line) {
  if (line.empty()) return 0;
  const GdiFaceMeasure measure(face);
  const std::u16string text(line.begin(), line.end());
  return measure.Advance(text, static_cast<int>(-face.lfHeight)) / static_cast<double>(line.size());
}

LOGFONTW AddressFace(const std::wstring& shownLine, int advance) {
  const LOGFONTW chosen = LogFontOf(window::Face::kAddress);
  if (window::ServesAdvance(AverageAdvance(chosen, shownLine), advance)) return chosen;

  // The installed fixed-pitch faces, in the order the system lists them;
  // "@" faces are the vertical forms of CJK faces.
  std::vector<LOGFONTW> faces;
  LOGFONTW any{};
  any.lfCharSet = DEFAULT_CHARSET;
  HDC screen = GetDC(nullptr);
  EnumFontFamiliesExW(
      screen, &any,
      [](const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM found) -> int {
        if ((type & TRUETYPE_FONTTYPE) != 0 && (font->lfPitchAndFamily & 0x3) == FIXED_PITCH &&
            font->lfFaceName[0] != L'@') {
          reinterpret_cast<std::vector<LOGFONTW>*>(found)->push_back(*font);
        }
        return 1;
      },
      reinterpret_cast<LPARAM>(&faces), 0);
  ReleaseDC(nullptr, screen);
  for (const LOGFONTW& face : faces) {
    LOGFONTW candidate = chosen;
    candidate.lfCharSet = face.lfCharSet;
    std::copy(std::begin(face.lfFaceName), std::end(face.lfFaceName), candidate.lfFaceName);
    if (window::ServesAdvance(AverageAdvance(candidate, shownLine), advance)) return candidate;
  }
  return chosen;
}

}  // namespace corvanel::win32
