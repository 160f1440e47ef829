#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace corvanel::win32 {

// How a transparent label lays out its text.
enum class LabelFit {
  kWrap,    // a text with line breaks also breaks where the label's width ends;
            // a text without stays on one line, cut off at the label's edge
  kCounter  // "tag：number": one line when it fits, else the number on a line
            // of its own, in a smaller font while that still does not fit;
            // a number is never cut
};

// A label that draws its text straight over its container, with no
// background of its own: what lies under it is the container's own painting.
// Its text is the window text (SetWindowTextW repaints it).
HWND CreateTransparentLabel(HWND container, const std::wstring& text, const RECT& place,
                            COLORREF colour, HFONT font, LabelFit fit);

// The lines a counter label draws and the height (in pixels, the font's em)
// of the font it draws them with; also a line's distance to the next.
struct CounterLayout {
  std::vector<std::wstring> lines;
  int fontHeight = 0;
};

CounterLayout LayOutCounter(HDC dc, const LOGFONTW& font, const std::wstring& text, SIZE room);

// The layout a counter label shows now.
CounterLayout ShownCounterLayout(HWND label);

// A window's whole text.
std::wstring WindowText(HWND window);

// The colour a transparent label draws its text in.
COLORREF LabelColour(HWND label);

}  // namespace corvanel::win32
