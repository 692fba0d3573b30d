#pragma once
// Document output: the document text of an item, and its plain or
// compressed file form in a stream.
#include "model/vesk_types.h"
#include <QString>
#include <string>

class QIODevice;
class TItem;

class TDocumentWriter
{
public:
    // {"Object": {...the item's keys...}}: indented with jspFormatted, else compact.
    static bool SaveToJSONString(const TItem& aItem, QString& aText, TJSONSaveParmas aParams);
    // The same as UTF-8 bytes (no trailing CR LF).
    static std::string SaveToJSONUtf8(const TItem& aItem, TJSONSaveParmas aParams);
    // Writes the formatted document from position 0 and cuts what an older
    // content left behind; compressed as one zlib stream, else as UTF-8 text
    // and CR LF. Never raises: False and a German message on failure; the
    // stream is untouched when building the document failed. aErrorCode gets
    // the system's error number when writing a file failed, else 0.
    static bool SaveToStream(const TItem& aItem, QIODevice* aStream, const QString& aWaitMessage, bool aCompressed,
                             QString& aErrorMessage, int* aErrorCode = nullptr);
};
