/*
 * Finds the run of h in the locale's short time format and takes the single character between it
 * and m.
 */
#include "zeittrenner.h"

#include <QString>

std::string zeitTrenner(const QLocale& locale) {
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    const qsizetype stunde = format.indexOf(QLatin1Char('h'), 0, Qt::CaseInsensitive);
    if (stunde < 0)
        return ":";
    qsizetype nachStunde = stunde;
    while (nachStunde < format.size() && format[nachStunde].toLower() == QLatin1Char('h'))
        ++nachStunde;
    const qsizetype minute = format.indexOf(QLatin1Char('m'), nachStunde);
    // In "HH:mm" nachStunde is 2 and minute 3; a missing m gives -1 and falls back too.
    if (minute != nachStunde + 1)
        return ":";
    const QChar trenner = format[nachStunde];
    if (trenner.isLetterOrNumber() || trenner.isSpace() || trenner == QLatin1Char('\''))
        return ":";
    return QString(trenner).toStdString();
}
