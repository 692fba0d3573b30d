#pragma once
#include <QByteArray>
#include <QString>
#include <vector>

// The leaves of a JSON document as (path, value text) rows, depth first in
// document order: members as "a.b", elements as "[0]"; strings without
// quotes, numbers as written, true, false and null. Empty objects and
// arrays give no rows. False (and no rows) for text that is not one JSON value.
struct TJSONRow
{
    QString path;
    QString value;
};

bool ParseJSONRows(const QByteArray& aText, std::vector<TJSONRow>& aRows);
