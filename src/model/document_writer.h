#pragma once
// Document output: the document text of an item, and its plain or
// compressed file form, in memory or as a file's whole new content (never
// written into the old file: platform/file_replacement.h).
#include "model/vesk_types.h"
#include <QString>
#include <string>

class QByteArray;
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
    // The file form of the document in memory: compressed as one zlib
    // stream, else UTF-8 text and CR LF. Never raises: False and a German
    // message when the document cannot be built.
    static bool SaveToBytes(const TItem& aItem, bool aCompressed, QByteArray& aBytes, QString& aErrorMessage);
    // The file form as the whole new content of aFile's target (aFile is
    // opened here unless it is already), put in place only once it is
    // complete and on the disk: on any failure the old file stays as it was.
    // Never raises. aErrorCode gets the system's error number when the file
    // failed (aErrorMessage then gives the reason in words), else 0.
    static bool SaveToFile(const TItem& aItem, vesk::platform::TFileReplacement& aFile, const QString& aWaitMessage,
                           bool aCompressed, QString& aErrorMessage, int* aErrorCode = nullptr);
    // The same without the rename: the new file stands whole on the disk
    // beside its target (TFileReplacement::Ready) until the caller commits it.
    static bool WriteToFile(const TItem& aItem, vesk::platform::TFileReplacement& aFile, const QString& aWaitMessage,
                            bool aCompressed, QString& aErrorMessage, int* aErrorCode = nullptr);
};
