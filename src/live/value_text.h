#pragma once
// Text helpers of the variables: number parsing with either decimal separator,
// transliteration of received text, the value text templates and date-time texts.
#include <QLocale>
#include <QString>

struct TVariableValue;

// The two format settings the variables use: the user's regional settings
// (number placeholders, number texts, "am %s geändert") and the program's own
// (date and time texts). Both are explicit de-DE or en-US locales, never the
// machine's; German until told otherwise.
class TVariableFormatSettings
{
public:
    static QLocale Default();
    static QLocale Program();
    static void SetDefault(const QLocale& aLocale);
    static void SetProgram(const QLocale& aLocale);
    // Short date pattern in Qt form ("dd.MM.yyyy" for German, "M/d/yyyy" for US English).
    static QString ShortDateFormat(const QLocale& aLocale);
    static QChar DecimalSeparator(const QLocale& aLocale);
};

// Parses a number written with ',' or '.' as decimal separator (comma first),
// with optional sign and exponent; thousands separators are refused. NaN and
// False when neither reading works.
bool VariableTryTextToFloat(const QString& aText, double& aValue);

// Accented Latin letters to plain ones; everything else up to U+00FF stays,
// everything above is dropped.
QString VariableTransliterate(const QString& aText);

// The text template engine.
QString VariableFormatValueText(const TVariableValue& aValue, const QString& aFormat);

// The template engine for one variable: it keeps the last text with what it
// was made from, so a value that did not change is not formatted again.
class TVariableTextMemo
{
public:
    QString FormatValueText(const TVariableValue& aValue, const QString& aFormat);

private:
    QString fFormat;
    QString fParsed;
    QString fText;
    double fFloatValue = 0;
    double fScaleValue = 0;
    int fState = -1;
    unsigned fSettings = 0; // no text kept while 0
};

// "%f"-style fixed text with the given decimals and the locale's decimal separator.
QString VariableFormatFixed(double aValue, int aDecimals, const QLocale& aLocale);
// General floating-point text, up to 15 significant digits, no thousands separators.
QString VariableFormatGeneral(double aValue, const QLocale& aLocale);

// Days since 1899-12-30 (fraction = time of day) to and from date-times; the
// conversion fails for values outside years 1 to 9999 and for NaN.
bool VariableDateTimeToParts(double aValue, class QDateTime& aResult);
double VariableDateTimeFromQt(const class QDateTime& aValue);
// ISO 8601 text to a UTC date-time number; texts without zone are read as UTC.
bool VariableTryISO8601ToDateTime(const QString& aText, double& aValue);
