#pragma once
// Files the update tests lay out and read back.
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

// Writes aBytes to aPath, making its folders; aPath.
inline QString WriteFile(const QString& aPath, const QByteArray& aBytes)
{
    QDir().mkpath(QFileInfo(aPath).absolutePath());
    QFile f(aPath);
    f.open(QIODevice::WriteOnly);
    f.write(aBytes);
    return aPath;
}

// The file's bytes; empty when it cannot be read.
inline QByteArray ReadFile(const QString& aPath)
{
    QFile f(aPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file below aFolder, hidden ones too, relative and sorted.
inline QStringList FilesBelow(const QString& aFolder)
{
    QStringList files;
    QDirIterator it(aFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(aFolder).relativeFilePath(it.next());
    files.sort();
    return files;
}
