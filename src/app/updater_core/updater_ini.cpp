/*
 * Writes the updater's settings as INI text, reads them back, and converts a parameter list to a
 * single text and back. Writing and reading depend on the same key names and on file sections
 * numbered from 0 without a gap. Reading collects the whole text into a map of sections first and
 * fills the settings afterwards, so the order of sections and keys in the text does not matter.
 */
#include "app/updater_core/updater_ini.h"

#include <QMap>

namespace {

void AddValue(QByteArray& aText, const char* aName, const QString& aValue)
{
    aText += aName;
    aText += '=';
    QString value = aValue;
    // A line break inside a value would start a new line that the reader takes for another key or
    // section, so "a\nb" is written as "a b".
    value.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    aText += value.toUtf8();
    aText += "\r\n";
}

} // namespace

QByteArray TUpdaterSettings::ToIniText() const
{
    QByteArray text = "[Update]\r\n";
    AddValue(text, "ProcessID", QString::number(processID));
    AddValue(text, "ApplicationName", applicationName);
    AddValue(text, "ExtractionFolder", extractionFolder);
    AddValue(text, "ApplicationFolder", applicationFolder);
    AddValue(text, "ApplicationParameters", applicationParameters);
    AddValue(text, "RemoveFolder", removeFolder);
    for (int i = 0; i < files.size(); ++i) {
        const TUpdaterFile& f = files.at(i);
        text += "\r\n[File_" + QByteArray::number(i) + "]\r\n";
        AddValue(text, "CABFileName", f.cabFileName);
        AddValue(text, "DestinationFolder", f.destinationFolder);
        // Both rename keys are written or neither; the reader turns absent keys into empty texts.
        if (!f.renameSourceName.isEmpty()) {
            AddValue(text, "RenameSourceName", f.renameSourceName);
            AddValue(text, "RenameDestinationName", f.renameDestinationName);
        }
    }
    return text;
}

bool TUpdaterSettings::FromIniText(const QByteArray& aText, TUpdaterSettings& aSettings, QString* aError)
{
    QMap<QString, QMap<QString, QString>> sections;
    QString current;
    QByteArray text = aText;
    // A UTF-8 byte order mark would keep the first line from starting with "[", and its section
    // would be lost.
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    for (const QByteArray& raw : text.split('\n')) {
        // Trimming also removes the carriage return that splitting at "\n" leaves behind.
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Section and key names are stored in lower case, so every lookup below has to use
            // lower case too.
            current = line.mid(1, line.size() - 2).trimmed().toLower();
            // Creates the entry, so that a section without any keys still counts as present.
            sections[current];
            continue;
        }
        // Only the first "=" separates: "a=b=c" gives the key "a" with the value "b=c". Lines
        // without a key, or before the first section, are skipped, and a repeated key keeps its
        // last value.
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || current.isEmpty())
            continue;
        sections[current].insert(line.left(eq).trimmed().toLower(), line.mid(eq + 1).trimmed());
    }
    if (!sections.contains(QStringLiteral("update"))) {
        if (aError)
            *aError = QStringLiteral("The updater file has no [Update] section.");
        return false;
    }
    const auto& u = sections[QStringLiteral("update")];
    // Reset only after the section was found, so a failed call leaves the caller's settings
    // unchanged.
    aSettings = {};
    // Text that is not a number gives 0.
    aSettings.processID = u.value(QStringLiteral("processid")).toLongLong();
    aSettings.applicationName = u.value(QStringLiteral("applicationname"));
    aSettings.extractionFolder = u.value(QStringLiteral("extractionfolder"));
    aSettings.applicationFolder = u.value(QStringLiteral("applicationfolder"));
    aSettings.applicationParameters = u.value(QStringLiteral("applicationparameters"));
    aSettings.removeFolder = u.value(QStringLiteral("removefolder"));
    // Stops at the first missing number: with [File_0] and [File_2] only the first is read.
    for (int i = 0;; ++i) {
        const auto it = sections.constFind(QStringLiteral("file_%1").arg(i));
        if (it == sections.constEnd())
            break;
        TUpdaterFile f;
        f.cabFileName = it->value(QStringLiteral("cabfilename"));
        f.destinationFolder = it->value(QStringLiteral("destinationfolder"));
        f.renameSourceName = it->value(QStringLiteral("renamesourcename"));
        f.renameDestinationName = it->value(QStringLiteral("renamedestinationname"));
        aSettings.files.append(f);
    }
    return true;
}

// The parameters -a and b c become -a "b c"; the trim at the end removes the blank put before the
// first one.
QString JoinApplicationParameters(const QStringList& aParameters)
{
    QString text;
    for (const QString& p : aParameters) {
        text += QLatin1Char(' ');
        if (p.contains(QLatin1Char(' ')))
            text += QLatin1Char('"') + p + QLatin1Char('"');
        else
            text += p;
    }
    return text.trimmed();
}

QStringList SplitApplicationParameters(const QString& aText)
{
    QStringList parts;
    QString current;
    bool quoted = false, any = false;
    // The flag any records that a part has begun, even one without characters. So "" yields an
    // empty part, while several blanks in a row yield none. Quotation marks only switch the mode
    // and are not copied: x"y z" gives the single part xy z.
    for (const QChar c : aText) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            any = true;
        } else if (c == QLatin1Char(' ') && !quoted) {
            if (any)
                parts << current;
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    // The last part has no blank after it to close it.
    if (any)
        parts << current;
    return parts;
}
