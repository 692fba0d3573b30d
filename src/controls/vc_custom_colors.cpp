/*
 * Keeps a list of "name=value" colour entries and moves it to and from a settings store. Lists
 * that arrive from outside pass through Normalized, which either returns a complete new list or
 * throws, so a bad entry never leaves a half-replaced list. Single entries are found by name
 * prefix, and Load and Save need the store to be set first.
 */
#include "controls/vc_custom_colors.h"

#include "controls/vc_reg_ini_file.h"
#include "platform/vesk_error.h"

namespace Vc
{

namespace {

// Index 0 gives "ColorA" and 15 gives "ColorP"; the range is not checked here.
QString EntryName(int aIndex)
{
    return QStringLiteral("Color") + QChar(u'A' + aIndex);
}

QString ColorText(TColor aColor)
{
    return QStringLiteral("%1").arg(aColor & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

// One to eight hexadecimal digits, nothing else.
bool ParseHex(const QString& aText, uint& aValue)
{
    if (aText.isEmpty() || aText.size() > 8)
        return false;
    aValue = 0;
    for (const QChar c : aText) {
        // The ASCII test comes first because narrowing another character to char could turn it
        // into a valid digit.
        const int d = c.unicode() < 0x80 ? QByteArray("0123456789abcdef").indexOf(char(c.toLower().unicode())) : -1;
        if (d < 0)
            return false;
        // Eight digits fill 32 bits exactly, so the length limit rules out overflow.
        aValue = aValue * 16 + uint(d);
    }
    return true;
}

} // namespace

TVcCustomColors::TVcCustomColors(QObject* aOwner) : QObject(aOwner)
{
    for (int i = 0; i < 16; ++i)
        fColors.append(EntryName(i) + QStringLiteral("=FFFFFF"));
}

QStringList TVcCustomColors::Normalized(const QStringList& aColors)
{
    QStringList out;
    out.reserve(aColors.size());
    for (const QString& entry : aColors) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? entry : entry.left(eq);
        // An entry without "=" gets an empty value, which ParseHex rejects. "ColorA=12ABCDEF"
        // becomes "ColorA=abcdef".
        const QString value = eq < 0 ? QString() : entry.mid(eq + 1);
        uint color = 0;
        if (!ParseHex(value, color))
            throw EVeskError(QStringLiteral("TVcCustomColors: '%1' is not a valid colour value of %2").arg(value, name));
        out.append(name + QLatin1Char('=') + ColorText(color));
    }
    return out;
}

void TVcCustomColors::SetColors(const QStringList& aValue)
{
    fColors = Normalized(aValue);
}

void TVcCustomColors::Load(const QString& aSection)
{
    if (!fRegIniFile)
        throw ENoRegIniFile(QStringLiteral("Cannot load Custom Colors--No TVcRegIniFile component specified"));
    QStringList values;
    // Read into a local list so that a throw leaves fColors as it was.
    fRegIniFile->ReadSectionValues(aSection, values);
    fColors = Normalized(values);
}

void TVcCustomColors::Save(const QString& aSection)
{
    if (!fRegIniFile)
        throw ENoRegIniFile(QStringLiteral("Cannot save Custom Colors--No TVcRegIniFile component specified"));
    for (const QString& entry : fColors) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        fRegIniFile->WriteString(aSection, eq < 0 ? entry : entry.left(eq), eq < 0 ? QString() : entry.mid(eq + 1));
    }
}

// The first matching entry decides; aColor is untouched when the result is false.
bool TVcCustomColors::ColorOf(int aIndex, TColor& aColor) const
{
    const QString prefix = EntryName(aIndex) + QLatin1Char('=');
    for (const QString& entry : fColors)
        if (entry.startsWith(prefix, Qt::CaseInsensitive)) {
            uint value = 0;
            if (!ParseHex(entry.mid(prefix.size()), value))
                return false;
            aColor = value & 0xFFFFFF;
            return true;
        }
    return false;
}

void TVcCustomColors::SetColorOf(int aIndex, TColor aColor)
{
    const QString prefix = EntryName(aIndex) + QLatin1Char('=');
    for (QString& entry : fColors)
        if (entry.startsWith(prefix, Qt::CaseInsensitive)) {
            entry = prefix + ColorText(aColor);
            return;
        }
    fColors.append(prefix + ColorText(aColor));
}

} // namespace Vc
