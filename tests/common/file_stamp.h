#pragma once
// Rewriting a file behind its stamp: same size, same place, same modification
// time, so that only the content tells which read saw which version.
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <gtest/gtest.h>

// Writes aBytes, then sets the file's time to a whole second (times of some
// file systems keep no more) and hands that time back.
inline void WriteWithWholeSecondTime(const QString& aPath, const QByteArray& aBytes, QDateTime& aTime)
{
    QFile file(aPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(aBytes), aBytes.size());
    file.close();
    aTime = QDateTime::fromMSecsSinceEpoch(QFileInfo(aPath).lastModified().toMSecsSinceEpoch() / 1000 * 1000);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(aTime, QFileDevice::FileModificationTime));
}

// Overwrites the file in place with aBytes (of its size) and sets aTime again.
inline void RewriteKeepingStamp(const QString& aPath, const QByteArray& aBytes, const QDateTime& aTime)
{
    QFile file(aPath);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_EQ(file.write(aBytes), aBytes.size());
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(aTime, QFileDevice::FileModificationTime));
}
