#pragma once

#include <QLocale>

class QTranslator;

namespace corvanel::gui {

// Loads Qt's own texts (the standard buttons of message boxes, among others)
// for `locale` from the folder Qt was installed with, and installs them in
// the application. False when no translation exists for the locale; Qt then
// keeps its English texts. `translator` must outlive its use.
bool InstallQtTranslation(QTranslator& translator, const QLocale& locale);

}  // namespace corvanel::gui
