#pragma once
#include "platform/format_settings.h"
#include <QDateTime>
#include <QString>

// Date and time texts by the program's pattern letters, case-insensitive:
// d dd (day), ddd dddd (short and long day name), ddddd dddddd (short and long
// date), m mm (month; the minute right after an hour), mmm mmmm (short and
// long month name), yy yyyy, h hh (12-hour when an am/pm follows), n nn, s ss,
// z zzz, t tt (short and long time), c (short date and long time), am/pm,
// a/p, ampm, "/" and ":" (the date and time separators) and text in single
// or double quotes, written as it stands. Any other character is copied.
namespace vesk::platform {

QString FormatDateTime(const QString& aFormat, const QDateTime& aTime, const TFormatSettings& aSettings);
// The fixed settings of "de-DE" or "en-US", made once.
const TFormatSettings& FormatSettingsOf(bool aEnglish);

} // namespace vesk::platform
