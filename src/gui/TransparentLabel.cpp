#include "gui/TransparentLabel.h"

#include <QFontMetricsF>
#include <QPainter>

namespace corvanel::gui {

TransparentLabel::TransparentLabel(const QString& text, window::Wrap wrap, const QFont& face,
                                   const QRect& place, QWidget* parent)
    : QLabel(parent), m_wrap(wrap), m_measure(face), m_largest(face.pixelSize()) {
  setGeometry(place);
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setWordWrap(wrap != window::Wrap::kOneLine);
  setAutoFillBackground(false);
  SetText(text);
}

void TransparentLabel::SetText(const QString& text) {
  setText(text);
  m_text = text.toStdU16String();
  LayOutText();
}

void TransparentLabel::SetPixelSize(int pixelSize) {
  if (pixelSize == m_pixelSize) return;
  m_pixelSize = pixelSize;
  LayOutText();
}

void TransparentLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  LayOutText();
}

void TransparentLabel::LayOutText() {
  const window::Room room{static_cast<double>(width()), static_cast<double>(height())};
  m_layout = m_pixelSize > 0 ? window::LayOut(m_measure, m_text, m_wrap, room, m_pixelSize)
                             : window::LayOutFitting(m_measure, m_text, m_wrap, room, m_largest);
  if (m_shownSize != m_layout.pixelSize) {
    m_shownSize = m_layout.pixelSize;
    setFont(m_measure.At(m_shownSize));
  }
  update();
}

void TransparentLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Draw(painter);
}

void TransparentLabel::Draw(QPainter& painter) const {
  painter.setPen(
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  const QFont shown = m_measure.At(m_layout.pixelSize);
  painter.setFont(shown);
  const qreal ascent = QFontMetricsF(shown).ascent();
  const QString text = QString::fromStdU16String(m_text);
  for (const window::LaidOutLine& line : m_layout.lines) {
    painter.drawText(QPointF(0, line.top + ascent), text.mid(static_cast<qsizetype>(line.start),
                                                             static_cast<qsizetype>(line.length)));
  }
}

}  // namespace corvanel::gui
