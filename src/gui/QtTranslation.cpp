#include "gui/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace corvanel::gui {

bool InstallQtTranslation(QTranslator& translator, const QLocale& locale) {
  // Debian's Qt 6 translations package puts qtbase_<locale>.qm here.
  if (!translator.load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return false;
  }
  return QCoreApplication::installTranslator(&translator);
}

}  // namespace corvanel::gui
