#pragma once

#include <QLabel>

class QPainter;

#include "gui/Faces.h"
#include "window/ControlTable.h"
#include "window/TextLayout.h"

namespace corvanel::gui {

// A label that draws its plain text straight over its container, with no
// background of its own, laid out as the window's table says (window/
// TextLayout.h): its lines stand its face's own line spacing apart, and a
// text that would not fit is drawn in a smaller size. Its font() is the face
// at the size it is drawn in.
class TransparentLabel final : public QLabel {
 public:
  // `face` at the table's size, the largest the label draws in.
  TransparentLabel(const QString& text, window::Wrap wrap, const QFont& face, const QRect& place,
                   QWidget* parent);

  // A new text, laid out at once.
  void SetText(const QString& text);
  // The size of a counter label, which all counters share; 0: the largest
  // size at which its own text fits.
  void SetPixelSize(int pixelSize);

  const window::TextLayout& Layout() const { return m_layout; }
  const QtFaceMeasure& Measure() const { return m_measure; }
  // The distance from one line's top to the next line's top.
  qreal LinePitch() const { return m_layout.pitch; }

  // Draws the text as the label shows it, its top-left corner at the
  // painter's origin, without clipping it to the label.
  void Draw(QPainter& painter) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void LayOutText();

  window::Wrap m_wrap;
  QtFaceMeasure m_measure;
  int m_largest;
  int m_pixelSize = 0;
  int m_shownSize = 0;  // the size of font()
  std::u16string m_text;
  window::TextLayout m_layout;
};

}  // namespace corvanel::gui
