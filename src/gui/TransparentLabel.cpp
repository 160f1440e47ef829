#include "gui/TransparentLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace corvanel::gui {
namespace {

// Below this a counter's digits are hard to read; the window's layout never
// needs it for counts up to 100000.
constexpr int kLeastFitPixelSize = 8;

QStringList Paragraphs(const QString& text) {
  QStringList paragraphs = text.split(u'\n');
  for (QString& paragraph : paragraphs) {
    if (paragraph.endsWith(u'\r')) paragraph.chop(1);
  }
  return paragraphs;
}

// How many lines each paragraph takes at `width`.
int LineCount(const QString& paragraph, const QFont& font, qreal width, bool wrap) {
  if (paragraph.isEmpty()) return 0;
  QTextLayout layout(paragraph, font);
  QTextOption option;
  option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  int lines = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    ++lines;
  }
  layout.endLayout();
  return lines;
}

}  // namespace

TransparentLabel::TransparentLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setWordWrap(text.contains(u'\n'));
  setAutoFillBackground(false);
}

void TransparentLabel::SetSpreadLines(bool spread) {
  m_spread = spread;
  update();
}

void TransparentLabel::FitText() {
  m_fit = true;
  setWordWrap(true);
  QFont fitted = font();
  if (m_fullPixelSize == 0) m_fullPixelSize = fitted.pixelSize() > 0 ? fitted.pixelSize() : 12;
  const QRectF room(QPointF(0, 0), QSizeF(width(), height()));
  for (int size = m_fullPixelSize; size >= kLeastFitPixelSize; --size) {
    fitted.setPixelSize(size);
    const QRectF needed = QFontMetricsF(fitted).boundingRect(
        room, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text());
    if (needed.width() <= room.width() && needed.height() <= room.height()) break;
  }
  setFont(fitted);
  update();
}

qreal TransparentLabel::LinePitch() const {
  const QFont shown = font();
  const qreal fontHeight = QFontMetricsF(shown).height();
  if (m_fit) return fontHeight;
  const qreal plain = shown.pixelSize() > 0 ? shown.pixelSize() : fontHeight;
  if (!m_spread) return plain;

  // Lines counted in pitches from the first line's top to the last line's
  // top; an empty line counts half.
  qreal pitches = -1;
  for (const QString& paragraph : Paragraphs(text())) {
    pitches += paragraph.isEmpty() ? 0.5 : LineCount(paragraph, shown, width(), wordWrap());
  }
  if (pitches <= 0) return fontHeight;
  const qreal room = (height() - fontHeight) / pitches;
  return std::clamp(room, fontHeight, fontHeight * 1.25);
}

void TransparentLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  const QFont shown = font();
  const qreal pitch = LinePitch();
  const qreal emptyPitch = m_spread ? pitch / 2 : pitch;
  QTextOption option;
  // A fitted text breaks where its fit was measured.
  option.setWrapMode(m_fit        ? QTextOption::WordWrap
                     : wordWrap() ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                  : QTextOption::NoWrap);

  qreal top = 0;
  for (const QString& paragraph : Paragraphs(text())) {
    if (paragraph.isEmpty()) {
      top += emptyPitch;
      continue;
    }
    QTextLayout layout(paragraph, shown);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width());
      line.setPosition(QPointF(0, top));
      top += pitch;
    }
    layout.endLayout();
    layout.draw(&painter, QPointF(0, 0));
    if (top >= height()) break;
  }
}

}  // namespace corvanel::gui
