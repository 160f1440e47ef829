#pragma once

#include <windows.h>

#include <map>
#include <string>

#include "window/ControlTable.h"
#include "window/TextLayout.h"

namespace corvanel::win32 {

// A face as GDI measures it, for the window's text layout, with its fonts at
// each size it was asked for (made once, deleted with it). The window's
// thread only.
class GdiFaceMeasure final : public window::FaceMeasure {
 public:
  explicit GdiFaceMeasure(const LOGFONTW& face);
  ~GdiFaceMeasure() override;
  GdiFaceMeasure(const GdiFaceMeasure&) = delete;
  GdiFaceMeasure& operator=(const GdiFaceMeasure&) = delete;

  LineMetrics Lines(int pixelSize) const override;
  double Advance(std::u16string_view text, int pixelSize) const override;
  double InkRight(std::u16string_view text, int pixelSize) const override;

  // The face at a size.
  HFONT Font(int pixelSize) const;
  const LOGFONTW& Face() const { return m_face; }

 private:
  // The DC with the face at `pixelSize` selected.
  HDC At(int pixelSize) const;

  LOGFONTW m_face;
  HDC m_dc;
  mutable std::map<int, HFONT> m_fonts;
};

// The window's faces by what they are: the default face for the GB2312
// character set at the table's size, bold where the table says.
LOGFONTW LogFontOf(window::Face face);

// The address line's face: fixed pitch, bold, 16 pixels. The default
// fixed-pitch face for GB2312 when its letters advance about `advance` pixels
// (the line is drawn with every character exactly that far from the last),
// else the first installed fixed-pitch face whose letters do: a face whose
// Latin letters are as wide as its ideographs would crowd them.
LOGFONTW AddressFace(const std::wstring& shownLine, int advance);

// How far apart a face puts the characters of `line`, on average.
double AverageAdvance(const LOGFONTW& face, const std::wstring& line);

}  // namespace corvanel::win32
