#pragma once
// Edits of a saved document's text that make the files a person may meet:
// an item of a class this program does not know (a newer program's file).
#include "model/value_encoding.h"

#include <QByteArray>
#include <QUuid>

// The text with the class name of the object whose GUID is aGUID replaced by
// aClassName; empty when the text has no such object.
inline QByteArray ChangeClassOf(const QByteArray& aText, const QUuid& aGUID, const QByteArray& aClassName)
{
    const qsizetype guid = aText.indexOf("\"GUID\": \"" + GUIDToString(aGUID).toLatin1() + '"');
    const QByteArray key = "\"Classname\": \"";
    const qsizetype at = guid < 0 ? -1 : aText.lastIndexOf(key, guid);
    if (at < 0)
        return QByteArray();
    const qsizetype name = at + key.size();
    QByteArray text = aText;
    return text.replace(name, text.indexOf('"', name) - name, aClassName);
}
