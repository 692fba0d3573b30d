#pragma once
// Splitting a URL into protocol, user, password, host, port and path, and
// resolving "./" and "../" references against a previous path.
#include <QString>

// On entry Path holds the previous path (used only for relative
// references); on return every output is set, empty when absent.
void SplitUrlParts(const QString& Url, QString& Proto, QString& User, QString& Pass, QString& Host, QString& Port,
                   QString& Path);
// Position (from 1) of the Count-th occurrence of Sub in Text, counted from
// the end when Count is negative; 0 when there is none.
int PosOccurrence(const QString& Sub, const QString& Text, int Count);
