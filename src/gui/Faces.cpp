#include "gui/Faces.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <algorithm>

namespace corvanel::gui {
namespace {

QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QFont Settled(QFont font) {
  font.setResolveMask(QFont::AllPropertiesResolved);
  return font;
}

// How far apart the face at the address size puts the line's characters.
qreal LatinAdvance(QFont font, const QString& line) {
  const window::FaceSpec spec = window::SpecOf(window::Face::kAddress);
  font.setPixelSize(spec.pixelSize);
  font.setBold(spec.bold);
  return line.isEmpty() ? 0 : QFontMetricsF(font).horizontalAdvance(line) / line.size();
}

}  // namespace

QtFaceMeasure::QtFaceMeasure(QFont face) : m_face(std::move(face)) {}

QFont QtFaceMeasure::At(int pixelSize) const {
  QFont font = m_face;
  font.setPixelSize(pixelSize);
  return Settled(font);
}

window::FaceMeasure::LineMetrics QtFaceMeasure::Lines(int pixelSize) const {
  const QFontMetricsF metrics(At(pixelSize));
  return {metrics.ascent(), metrics.descent(), metrics.lineSpacing()};
}

double QtFaceMeasure::Advance(std::u16string_view text, int pixelSize) const {
  return QFontMetricsF(At(pixelSize)).horizontalAdvance(ToQString(text));
}

double QtFaceMeasure::InkRight(std::u16string_view text, int pixelSize) const {
  if (text.empty()) return 0;
  // What the glyphs cover: a full-width colon's right half is blank.
  return std::max<qreal>(0, QFontMetricsF(At(pixelSize)).boundingRect(ToQString(text)).right());
}

QFont FontOf(window::Face face) {
  const window::FaceSpec spec = window::SpecOf(face);
  QFont font = QApplication::font();
  font.setPixelSize(spec.pixelSize);
  font.setBold(spec.bold);
  return Settled(font);
}

QFont AddressFont(const QString& shownLine, int advance) {
  const window::FaceSpec spec = window::SpecOf(window::Face::kAddress);
  QFont chosen = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  if (!window::ServesAdvance(LatinAdvance(chosen, shownLine), advance)) {
    for (const QString& family : QFontDatabase::families()) {
      if (!QFontDatabase::isFixedPitch(family)) continue;
      if (window::ServesAdvance(LatinAdvance(QFont(family), shownLine), advance)) {
        chosen = QFont(family);
        break;
      }
    }
  }
  const qreal measured = LatinAdvance(chosen, shownLine);
  chosen.setPixelSize(spec.pixelSize);
  chosen.setBold(spec.bold);
  chosen.setLetterSpacing(QFont::AbsoluteSpacing, advance - measured);
  return Settled(chosen);
}

}  // namespace corvanel::gui
