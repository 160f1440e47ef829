#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "window/ControlTable.h"

// How a label's text is laid out, written once for both toolkits: where its
// lines break, how far apart they stand and at which size it fits. The lines
// stand the face's own line spacing apart, so that no face's lines overlap or
// run out of the label, and a text that does not fit at its size is laid out
// at a smaller one.
namespace corvanel::window {

// A toolkit's measure of one of its faces, at any pixel size. Texts are UTF-16.
class FaceMeasure {
 public:
  struct LineMetrics {
    double ascent = 0;       // from a line's top to its baseline
    double descent = 0;      // from the baseline to the line's bottom
    double lineSpacing = 0;  // from a line's top to the next line's top
  };

  virtual ~FaceMeasure() = default;
  virtual LineMetrics Lines(int pixelSize) const = 0;
  // Where a character after `text` would start.
  virtual double Advance(std::u16string_view text, int pixelSize) const = 0;
  // The right edge of what `text` draws, from where it starts.
  virtual double InkRight(std::u16string_view text, int pixelSize) const = 0;
};

struct Room {
  double width = 0;
  double height = 0;
};

struct LaidOutLine {
  std::size_t start = 0;  // in the text, in UTF-16 units
  std::size_t length = 0;
  double top = 0;  // from the label's top
  bool operator==(const LaidOutLine&) const = default;
};

struct TextLayout {
  int pixelSize = 0;
  std::vector<LaidOutLine> lines;  // empty lines between paragraphs are left out
  double pitch = 0;                // from one line's top to the next line's top
  double bottom = 0;               // the last line's top, plus the face's ascent and descent
  double widest = 0;               // the right edge of the widest line's ink
  bool fits = false;               // every line lies inside the room
};

// Below this a label's text is hard to read; a text that does not fit at it
// is laid out at it all the same.
inline constexpr int kLeastPixelSize = 8;

// Lays out `text` at `pixelSize`:
// - kOneLine: the text as one line;
// - kLines: paragraphs end at line breaks, a line breaks after its last blank
//   that fits, else after the last character that fits; an empty line between
//   paragraphs takes a line, or half a line when the text does not fit so, and
//   lines that leave room below are spread up to a quarter further apart;
// - kCounter: "tag：number" on one line, else the tag and the number on a line each.
TextLayout LayOut(const FaceMeasure& face, std::u16string_view text, Wrap wrap, Room room,
                  int pixelSize);

// The same at the largest size from `largest` down to kLeastPixelSize at which
// the text fits.
TextLayout LayOutFitting(const FaceMeasure& face, std::u16string_view text, Wrap wrap, Room room,
                         int largest);

// The largest size, from `largest` down to kLeastPixelSize, at which every
// one of `texts` fits.
int FittingSize(const FaceMeasure& face, std::span<const std::u16string> texts, Wrap wrap,
                Room room, int largest);

// Whether a fixed-pitch face whose Latin letters advance `latinAdvance` pixels
// serves a line whose characters must stand `wanted` apart: within a pixel, so
// that spacing them evenly neither crowds nor scatters the letters.
bool ServesAdvance(double latinAdvance, int wanted);

}  // namespace corvanel::window
