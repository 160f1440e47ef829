#pragma once

#include <windows.h>

#include <string>

namespace corvanel::win32 {

// Makes `label` (a static control) draw `shown`, every character `advance`
// pixels after the one before, in its font: the two boxes sit over the
// line's blanks whatever the face's own advance. Its window text stays the
// control's text.
void DrawAtFixedAdvance(HWND label, std::wstring shown, int advance);

// Draws `shown` so into `dc` at its origin, in the DC's font and text colour,
// clipped to `clip` when given.
void DrawAtAdvance(HDC dc, const std::wstring& shown, int advance, const RECT* clip = nullptr);

}  // namespace corvanel::win32
