#pragma once

#include <QLabel>

namespace corvanel::gui {

// A label that draws its plain text straight over its container, with no
// background of its own. A text with line breaks also wraps long lines; any
// other text stays on one line and is clipped at the label's edge, unless the
// label is set to wrap or to fit.
//
// Lines follow each other at the font's pixel height, as in the layout the
// window's sizes were made for. A label with spread lines instead spaces them
// as far apart as its height allows (never closer than the font's height, so
// they do not touch, and at most a quarter more); an empty line between
// paragraphs then takes half a line.
class TransparentLabel final : public QLabel {
 public:
  TransparentLabel(const QString& text, QWidget* parent);

  void SetSpreadLines(bool spread);

  // Wraps the text at the font's line height and, while it still does not fit
  // the label, makes the font smaller, down to a readable least size. The
  // label's font at call time is the largest one used. Call after each text.
  void FitText();

  // The distance from one line's top to the next line's top.
  qreal LinePitch() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool m_spread = false;
  bool m_fit = false;
  int m_fullPixelSize = 0;
};

}  // namespace corvanel::gui
