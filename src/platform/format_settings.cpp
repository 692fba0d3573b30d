/*
 * Builds the complete set of formatting rules for one of two languages, American English or
 * German. Separators and patterns are fixed in the code, while month and day names are read from
 * QLocale.
 */
#include "platform/format_settings.h"

namespace vesk::platform {

TFormatSettings TFormatSettings::Create(const QString& aLocaleName)
{
    // Case is ignored, and any name other than en-US gives the German settings, so "fr-FR" yields
    // localeName "de-DE".
    const bool english = aLocaleName.compare(QLatin1String("en-US"), Qt::CaseInsensitive) == 0;
    TFormatSettings f;
    f.localeName = english ? QStringLiteral("en-US") : QStringLiteral("de-DE");
    f.locale = english ? QLocale(QLocale::English, QLocale::UnitedStates) : QLocale(QLocale::German, QLocale::Germany);
    // Separators fixed here: the numbers written to files must not follow
    // whatever locale data the machine happens to carry.
    f.decimalSeparator = english ? QLatin1Char('.') : QLatin1Char(',');
    f.thousandSeparator = english ? QLatin1Char(',') : QLatin1Char('.');
    f.dateSeparator = english ? QLatin1Char('/') : QLatin1Char('.');
    f.timeSeparator = QLatin1Char(':');
    // Date and time formats use Qt's letters: "M" is the month, "m" the minute and "AP" the am/pm
    // text.
    f.shortDateFormat = english ? QStringLiteral("M/d/yyyy") : QStringLiteral("dd.MM.yyyy");
    f.longDateFormat = english ? QStringLiteral("dddd, MMMM d, yyyy") : QStringLiteral("dddd, d. MMMM yyyy");
    f.shortTimeFormat = english ? QStringLiteral("h:mm AP") : QStringLiteral("HH:mm");
    f.longTimeFormat = english ? QStringLiteral("h:mm:ss AP") : QStringLiteral("HH:mm:ss");
    for (int m = 1; m <= 12; ++m) {
        // January lands at index 0, so readers use month - 1.
        f.shortMonthNames << f.locale.monthName(m, QLocale::ShortFormat);
        f.longMonthNames << f.locale.monthName(m, QLocale::LongFormat);
    }
    // The day lists start with Sunday at index 0, followed by Monday at 1.
    for (int d = 0; d < 7; ++d) {
        const int qtDay = d == 0 ? 7 : d; // Qt counts Monday = 1 .. Sunday = 7
        f.shortDayNames << f.locale.dayName(qtDay, QLocale::ShortFormat);
        f.longDayNames << f.locale.dayName(qtDay, QLocale::LongFormat);
    }
    return f;
}

} // namespace vesk::platform
