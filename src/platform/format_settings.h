#pragma once
#include <QLocale>
#include <QString>
#include <QStringList>

// Number and date format settings for one fixed locale (de-DE or en-US),
// independent of the machine's own locale. Date and time patterns use the
// QLocale/QDateTime pattern letters.
namespace vesk::platform {

struct TFormatSettings
{
    QString localeName;         // "de-DE", "en-US"
    QLocale locale;             // formats and parses numbers and dates
    QChar decimalSeparator;
    QChar thousandSeparator;
    QChar dateSeparator;
    QChar timeSeparator;
    QString shortDateFormat;
    QString longDateFormat;
    QString shortTimeFormat;
    QString longTimeFormat;
    QStringList shortMonthNames; // 12 entries, January first
    QStringList longMonthNames;
    QStringList shortDayNames;   // 7 entries, Sunday first
    QStringList longDayNames;

    // Settings of "de-DE" or "en-US"; any other name gives "de-DE".
    static TFormatSettings Create(const QString& aLocaleName);
};

} // namespace vesk::platform
