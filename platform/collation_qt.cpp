// The order of sorted lists on Qt: the toolkit's collator, in the user's language.
#include <QCollator>
#include <QLocale>
#include <QString>

#include "platform/collation.h"

namespace platform {

namespace {

// The collator of the user's language. The C and POSIX locales name no language, and their
// collation is the code points' order: English stands in, so that accented letters still sort
// beside their base letter.
const QCollator& Collator() {
  static const QCollator collator = [] {
    QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C) locale = QLocale(QLocale::English);
    QCollator made(locale);
    made.setCaseSensitivity(Qt::CaseInsensitive);
    return made;
  }();
  return collator;
}

}  // namespace

int CollateNoCase(std::string_view a, std::string_view b) {
  return Collator().compare(QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size())),
                            QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())));
}

}  // namespace platform
