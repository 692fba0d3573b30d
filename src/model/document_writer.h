#pragma once
// Document output: the document text of an item, and its plain or
// compressed file form in a stream.
#include "model/vesk_types.h"
#include <QString>
#include <string>

class QIODevice;
class TItem;
namespace vesk::platform {
class TFileReplacement;
}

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
    // The same document as the whole new content of aFile's target (aFile is
    // opened here unless it is already), put in place only once it is
    // complete and on the disk: on any failure the old file stays as it was.
    // Never raises. aErrorCode gets the system's error number when the file
    // failed (aErrorMessage then gives the reason in words), else 0.
    static bool SaveToFile(const TItem& aItem, vesk::platform::TFileReplacement& aFile, const QString& aWaitMessage,
                           bool aCompressed, QString& aErrorMessage, int* aErrorCode = nullptr);
};
