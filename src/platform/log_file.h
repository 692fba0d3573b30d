#pragma once
#include <QString>
#include <QtGlobal>

class QDateTime;

// The program's monthly log file. Any thread may write; one lock serialises
// the appends and every entry is on disk when WriteLog returns.
//
// Kinds: 0 a line; 1 opens a group (a line left open; entries written while a
// group is open go inline in brackets); 2 a continuation without time stamp;
// 3 closes a group and ends the line; 4..255 as 2.
void WriteLog(const QString& aText, quint8 aKind = 0);

// Set up by the module start: from here on WriteLog appends to aFileName.
void LogStart(const QString& aFileName);
// After this WriteLog does nothing.
void LogEnd();
// The file name in use, empty before the start and after the end.
QString LogFileName();

// "Tessaro_yyyy_mm.log" for the month of aTime.
QString LogFileBaseName(const QDateTime& aTime);
// Time stamp as written in the log: "yyyy-mm-dd hh:nn:ss.zzz".
QString LogTimeStamp(const QDateTime& aTime);
