#pragma once
// The file the program hands to its updater ("TessaroUpdater.ini").
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct TUpdaterFile
{
    QString cabFileName;       // "CABFileName": the download in "Downloads"
    QString destinationFolder; // "DestinationFolder", without trailing separator
    QString renameSourceName;  // "RenameSourceName", empty when the names agree
    QString renameDestinationName; // "RenameDestinationName"
};

struct TUpdaterSettings
{
    qint64 processID = 0;
    QString applicationName;
    QString extractionFolder;
    QString applicationFolder;
    QString applicationParameters;
    QString removeFolder;
    QList<TUpdaterFile> files;

    // INI text, UTF-8: [Update] and one [File_<i>] per file, from 0.
    QByteArray ToIniText() const;
    // False (with a reason) when the text lacks the [Update] section.
    static bool FromIniText(const QByteArray& aText, TUpdaterSettings& aSettings, QString* aError = nullptr);
};

// The parameters as one text: each after a blank, in double quotation marks
// when it holds a blank; leading and trailing blanks trimmed.
QString JoinApplicationParameters(const QStringList& aParameters);
// Splits such a text again (quoted parts keep their blanks).
QStringList SplitApplicationParameters(const QString& aText);
