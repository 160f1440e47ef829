#include "gui/TransparentLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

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

}  // namespace

TransparentLabel::TransparentLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setWordWrap(text.contains(u'\n'));
  setAutoFillBackground(false);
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
  return shown.pixelSize() > 0 ? shown.pixelSize() : fontHeight;
}

void TransparentLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  const QFont shown = font();
  const qreal pitch = LinePitch();
  QTextOption option;
  // A fitted text breaks where its fit was measured.
  option.setWrapMode(m_fit        ? QTextOption::WordWrap
                     : wordWrap() ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                  : QTextOption::NoWrap);

  qreal top = 0;
  for (const QString& paragraph : Paragraphs(text())) {
    if (paragraph.isEmpty()) {
      top += pitch;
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
