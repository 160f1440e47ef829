#include "window/TextLayout.h"

#include <algorithm>
#include <cmath>

namespace corvanel::window {
namespace {

// Measures are fractions of pixels; this much over the room is rounding.
constexpr double kSlack = 0.01;
// Spread lines stand at most this much further apart than the face's spacing.
constexpr double kMostSpread = 1.25;
// What ends a counter label's tag.
constexpr char16_t kFullWidthColon = u'\uFF1A';

// Marks that Chinese text never starts a line with: the character before
// one goes down with it.
bool ClosesText(char16_t c) {
  constexpr std::u16string_view kClosing =
      u"\uFF0C\u3002\u3001\uFF1B\uFF1A\uFF01\uFF1F\uFF09\u300D\u300F\u3011\u300B\u201D\u2019,.;:!?"
      u")";
  return kClosing.find(c) != std::u16string_view::npos;
}

struct Piece {
  std::size_t start = 0;
  std::size_t length = 0;  // 0: an empty line between paragraphs
};

// The paragraph's lines, each as long as fits `width`: after its last blank
// that fits, else after its last character that fits, at least one character.
void BreakParagraph(const FaceMeasure& face, std::u16string_view text, std::size_t start,
                    std::size_t end, double width, int pixelSize, std::vector<Piece>& pieces) {
  while (start < end) {
    std::size_t length = 1;
    while (start + length < end &&
           face.InkRight(text.substr(start, length + 1), pixelSize) <= width + kSlack) {
      ++length;
    }
    if (start + length < end) {
      const std::size_t blank = text.substr(start, length).rfind(u' ');
      if (blank != std::u16string_view::npos && blank > 0) {
        length = blank + 1;
      } else {
        while (length > 1 && ClosesText(text[start + length])) --length;
      }
    }
    pieces.push_back({start, length});
    start += length;
  }
}

std::vector<Piece> BreakLines(const FaceMeasure& face, std::u16string_view text, Wrap wrap,
                              double width, int pixelSize) {
  std::vector<Piece> pieces;
  switch (wrap) {
    case Wrap::kOneLine:
      if (!text.empty()) pieces.push_back({0, text.size()});
      break;
    case Wrap::kCounter: {
      const std::size_t colon = text.rfind(kFullWidthColon);
      if (face.InkRight(text, pixelSize) <= width + kSlack || colon == std::u16string_view::npos ||
          colon + 1 == text.size()) {
        pieces.push_back({0, text.size()});
      } else {
        pieces.push_back({0, colon + 1});
        pieces.push_back({colon + 1, text.size() - colon - 1});
      }
      break;
    }
    case Wrap::kLines: {
      std::size_t start = 0;
      for (;;) {
        std::size_t end = text.find(u'\n', start);
        const bool last = end == std::u16string_view::npos;
        if (last) end = text.size();
        const std::size_t contentEnd = end > start && text[end - 1] == u'\r' ? end - 1 : end;
        if (contentEnd == start) {
          pieces.push_back({start, 0});
        } else {
          BreakParagraph(face, text, start, contentEnd, width, pixelSize, pieces);
        }
        if (last) break;
        start = end + 1;
      }
      break;
    }
  }
  return pieces;
}

}  // namespace

TextLayout LayOut(const FaceMeasure& face, std::u16string_view text, Wrap wrap, Room room,
                  int pixelSize) {
  TextLayout layout;
  layout.pixelSize = pixelSize;
  const std::vector<Piece> pieces = BreakLines(face, text, wrap, room.width, pixelSize);
  const FaceMeasure::LineMetrics metrics = face.Lines(pixelSize);
  const double lineHeight = metrics.ascent + metrics.descent;

  double lines = 0;
  double empties = 0;
  for (const Piece& piece : pieces) {
    if (piece.length == 0) {
      ++empties;
    } else {
      ++lines;
      layout.widest =
          std::max(layout.widest, face.InkRight(text.substr(piece.start, piece.length), pixelSize));
    }
  }
  // Pitches from the first line's top to the last line's top.
  const auto pitches = [&](double emptyWeight) {
    return std::max(0.0, lines - 1) + empties * emptyWeight;
  };
  const auto fitsHeight = [&](double emptyWeight, double pitch) {
    return lines == 0 || pitches(emptyWeight) * pitch + lineHeight <= room.height + kSlack;
  };
  double emptyWeight = 1;
  double pitch = metrics.lineSpacing;
  if (wrap == Wrap::kLines) {
    if (!fitsHeight(emptyWeight, pitch)) emptyWeight = 0.5;
    const double units = pitches(emptyWeight);
    if (units > 0 && fitsHeight(emptyWeight, pitch)) {
      pitch = std::clamp((room.height - lineHeight) / units, metrics.lineSpacing,
                         metrics.lineSpacing * kMostSpread);
    }
  }
  layout.pitch = pitch;

  double top = 0;
  for (const Piece& piece : pieces) {
    if (piece.length == 0) {
      top += emptyWeight * pitch;
      continue;
    }
    layout.lines.push_back({piece.start, piece.length, top});
    layout.bottom = top + lineHeight;
    top += pitch;
  }
  layout.fits = layout.bottom <= room.height + kSlack && layout.widest <= room.width + kSlack;
  return layout;
}

TextLayout LayOutFitting(const FaceMeasure& face, std::u16string_view text, Wrap wrap, Room room,
                         int largest) {
  for (int size = largest; size > kLeastPixelSize; --size) {
    TextLayout layout = LayOut(face, text, wrap, room, size);
    if (layout.fits) return layout;
  }
  return LayOut(face, text, wrap, room, std::min(largest, kLeastPixelSize));
}

int FittingSize(const FaceMeasure& face, std::span<const std::u16string> texts, Wrap wrap,
                Room room, int largest) {
  for (int size = largest; size > kLeastPixelSize; --size) {
    const bool all = std::all_of(texts.begin(), texts.end(), [&](const std::u16string& text) {
      return LayOut(face, text, wrap, room, size).fits;
    });
    if (all) return size;
  }
  return std::min(largest, kLeastPixelSize);
}

bool ServesAdvance(double latinAdvance, int wanted) {
  return std::abs(latinAdvance - wanted) <= 1.0 + kSlack;
}

}  // namespace corvanel::window
