#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "window/ControlTable.h"
#include "window/TextLayout.h"

namespace corvanel::win32 {

class GdiFaceMeasure;

// A label that draws its text straight over its container, with no
// background of its own (what lies under it is the container's own
// painting), laid out as the window's table says (window/TextLayout.h): its
// lines stand its face's own line spacing apart, and a text that would not
// fit is drawn in a smaller size. Its text is the window text
// (SetWindowTextW lays it out anew and repaints it); WM_GETFONT gives the
// face at the size it is drawn in. `face` must outlive the label.
HWND CreateTransparentLabel(HWND container, const std::wstring& text, const RECT& place,
                            COLORREF colour, const GdiFaceMeasure& face, window::Wrap wrap);

// The size a counter label is drawn in, the same for every counter; 0: the
// largest at which its own text fits.
void SetLabelPixelSize(HWND label, int pixelSize);

// How the label lays out its text now.
const window::TextLayout& LabelLayout(HWND label);

// Draws the label's text as it shows it into `dc`, its top-left corner at
// the DC's origin, without clipping it to the label.
void DrawLabelText(HWND label, HDC dc);

// The lines a counter label draws and the pixel height of the face it draws
// them in.
struct CounterLayout {
  std::vector<std::wstring> lines;
  int fontHeight = 0;
};
CounterLayout ShownCounterLayout(HWND label);

// A window's whole text.
std::wstring WindowText(HWND window);

// The colour a transparent label draws its text in.
COLORREF LabelColour(HWND label);

}  // namespace corvanel::win32
