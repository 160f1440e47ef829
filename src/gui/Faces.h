#pragma once

#include <QFont>
#include <QString>
#include <string_view>

#include "window/ControlTable.h"
#include "window/TextLayout.h"

namespace corvanel::gui {

// A face as Qt measures it, for the window's text layout.
class QtFaceMeasure final : public window::FaceMeasure {
 public:
  explicit QtFaceMeasure(QFont face = {});

  LineMetrics Lines(int pixelSize) const override;
  double Advance(std::u16string_view text, int pixelSize) const override;
  double InkRight(std::u16string_view text, int pixelSize) const override;

  // The face at a size.
  QFont At(int pixelSize) const;

 private:
  QFont m_face;
};

// The window's faces by what they are: the application's face for the plain
// and bold texts. Every property is marked as set, so that a control inside a
// group box does not take its container's bold caption face.
QFont FontOf(window::Face face);

// The address line's face: fixed pitch, bold, 16 pixels, every character
// `advance` pixels after the one before. The system's fixed-pitch face when
// its letters advance about that much (the spacing between them evens out the
// rest), else the first installed fixed-pitch face whose letters do: a face
// whose Latin letters are as wide as its ideographs would crowd them.
QFont AddressFont(const QString& shownLine, int advance);

}  // namespace corvanel::gui
