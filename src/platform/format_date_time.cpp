/*
 * Turns a date and time into text by walking a pattern from left to right. Each step takes a
 * quoted text, an am/pm marker or a run of one repeated character, whose length selects the form
 * written. Names, separators and the nested date and time formats come from the TFormatSettings
 * passed in, for which FormatSettingsOf offers two ready-made sets. The only context carried along
 * is whether the last pattern letter was an hour; a twelve-hour clock is found by looking ahead.
 */
#include "platform/format_date_time.h"

namespace vesk::platform {

namespace {

// The width is a minimum: 7 in width 2 gives "07", while 12 in width 1 stays "12".
QString Number(int aValue, int aWidth)
{
    return QString::number(aValue).rightJustified(aWidth, QLatin1Char('0'));
}

// Near the end of the text mid returns fewer characters, which then compare unequal, so callers
// need no length check.
bool StartsWithText(const QString& aText, qsizetype aPos, QLatin1String aWord)
{
    return aText.mid(aPos, aWord.size()).compare(aWord, Qt::CaseInsensitive) == 0;
}

// An am/pm marker at aPos: its length, 0 when there is none.
qsizetype AmPmLength(const QString& aFormat, qsizetype aPos)
{
    if (StartsWithText(aFormat, aPos, QLatin1String("am/pm")))
        return 5;
    if (StartsWithText(aFormat, aPos, QLatin1String("ampm")))
        return 4;
    if (StartsWithText(aFormat, aPos, QLatin1String("a/p")))
        return 3;
    return 0;
}

// Whether an am/pm marker follows aPos outside quoted text.
bool TwelveHourClock(const QString& aFormat, qsizetype aPos)
{
    // The search runs to the end of the pattern, so in "h:nn:ss am/pm" the marker still reaches
    // the hour at the start.
    for (qsizetype i = aPos; i < aFormat.size();) {
        const QChar c = aFormat[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype end = aFormat.indexOf(c, i + 1);
            // An unclosed quote makes the rest literal text, which cannot hold a marker.
            if (end < 0)
                return false;
            i = end + 1;
            continue;
        }
        if (AmPmLength(aFormat, i) > 0)
            return true;
        ++i;
    }
    return false;
}

// aLength is the result of AmPmLength and tells the markers apart: 4 is "ampm", which takes the
// locale's text, 5 is "am/pm" and 3 is "a/p".
QString AmPmText(const QString& aFormat, qsizetype aPos, qsizetype aLength, int aHour, const TFormatSettings& aSettings)
{
    const bool pm = aHour >= 12;
    if (aLength == 4)
        return pm ? aSettings.locale.pmText() : aSettings.locale.amText();
    // The marker's own letters are written: "AM/PM" gives "PM", "am/pm" gives "pm".
    if (aLength == 5)
        return aFormat.mid(pm ? aPos + 3 : aPos, 2);
    return aFormat.mid(pm ? aPos + 2 : aPos, 1);
}

} // namespace

QString FormatDateTime(const QString& aFormat, const QDateTime& aTime, const TFormatSettings& aSettings)
{
    const QDate d = aTime.date();
    const QTime t = aTime.time();
    QString out;
    const qsizetype n = aFormat.size();
    bool afterHour = false; // "m" right after an hour means minutes
    // Counts the run of c from i, ignoring case; c must be lower case already. At the current
    // position the result is at least 1, so the main loop always moves on.
    auto count = [&](qsizetype i, QChar c) {
        qsizetype k = 0;
        while (i + k < n && aFormat[i + k].toLower() == c)
            ++k;
        return k;
    };
    for (qsizetype i = 0; i < n;) {
        const QChar c = aFormat[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype end = aFormat.indexOf(c, i + 1);
            // An unclosed quote takes everything up to the end of the pattern.
            out += aFormat.mid(i + 1, (end < 0 ? n : end) - i - 1);
            i = end < 0 ? n : end + 1;
            continue;
        }
        // Must come before the letter runs, or the "m" in "am/pm" would be written as a month or
        // minute.
        if (const qsizetype amPm = AmPmLength(aFormat, i)) {
            out += AmPmText(aFormat, i, amPm, t.hour(), aSettings);
            i += amPm;
            continue;
        }
        const QChar lc = c.toLower();
        const qsizetype k = count(i, lc);
        bool hour = false;
        switch (lc.unicode()) {
        case 'y':
            // One or two letters give two digits, 2024 becoming "24"; three or more give "2024".
            out += k <= 2 ? Number(d.year() % 100, 2) : Number(d.year(), 4);
            break;
        case 'm':
            // In "hh:mm" the colon keeps afterHour set, so 09:05 gives "09:05". In "hh:nn:mm" the
            // "nn" has cleared it and "mm" is the month. Three or more letters are a month name
            // even after an hour.
            if (afterHour && k <= 2)
                out += Number(t.minute(), int(k));
            else if (k <= 2)
                out += Number(d.month(), int(k));
            else if (k == 3)
                out += aSettings.shortMonthNames.value(d.month() - 1);
            else
                out += aSettings.longMonthNames.value(d.month() - 1);
            break;
        case 'd':
            if (k <= 2)
                out += Number(d.day(), int(k));
            else if (k == 3)
                out += aSettings.shortDayNames.value(d.dayOfWeek() % 7);
            else if (k == 4)
                out += aSettings.longDayNames.value(d.dayOfWeek() % 7);
            else
                out += aSettings.locale.toString(d, k == 5 ? aSettings.shortDateFormat : aSettings.longDateFormat);
            break;
        case 'h': {
            int h = t.hour();
            // Hours 0 and 12 both become 12, and 13 becomes 1.
            if (TwelveHourClock(aFormat, i + k)) {
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += Number(h, k >= 2 ? 2 : 1);
            hour = true;
            break;
        }
        case 'n':
            out += Number(t.minute(), k >= 2 ? 2 : 1);
            break;
        case 's':
            out += Number(t.second(), k >= 2 ? 2 : 1);
            break;
        case 'z':
            // Two letters pad no more than one does: 7 ms is "7" for "z" and "zz", and "007" from
            // "zzz" on.
            out += Number(t.msec(), k >= 3 ? 3 : 1);
            break;
        case 't':
            out += aSettings.locale.toString(t, k >= 2 ? aSettings.longTimeFormat : aSettings.shortTimeFormat);
            break;
        case 'c':
            out += aSettings.locale.toString(d, aSettings.shortDateFormat);
            // Exactly at midnight the time is left out and only the date is written.
            if (t != QTime(0, 0))
                out += QLatin1Char(' ') + aSettings.locale.toString(t, aSettings.longTimeFormat);
            break;
        case '/':
            out += QString(k, aSettings.dateSeparator);
            i += k;
            continue;
        case ':':
            out += QString(k, aSettings.timeSeparator);
            i += k;
            continue;
        default:
            out += aFormat.mid(i, k);
            i += k;
            continue; // literal characters leave the hour context alone
        }
        // Reached only by pattern letters; quotes, markers, separators and literals continue
        // earlier and keep the hour context.
        afterHour = hour;
        i += k;
    }
    return out;
}

const TFormatSettings& FormatSettingsOf(bool aEnglish)
{
    // Both sets are built on the first call, whichever is asked for, and live until the program
    // ends, so the reference may be kept.
    static const TFormatSettings german = TFormatSettings::Create(QStringLiteral("de-DE"));
    static const TFormatSettings english = TFormatSettings::Create(QStringLiteral("en-US"));
    return aEnglish ? english : german;
}

} // namespace vesk::platform
