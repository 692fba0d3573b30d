/*
 * Turns an item into its document text, and that text into the bytes of a file. Every public
 * function reaches WriteDocument, the one place that puts the item's keys under the outer key. The
 * memory and file targets share WithFileBytes, which completes the bytes before it calls a
 * callback, so a failure while building leaves the target as it was. SaveToFile is WriteToFile
 * plus the commit that puts the new file in place.
 */
#include "model/document_writer.h"
#include "platform/ui_text.h"
#include "model/byte_buffer.h"
#include "model/item.h"
#include "model/json_writer.h"
#include "model/window_services.h"
#include "platform/file_replacement.h"
#include <QByteArray>
#include <cerrno>
#include <exception>
#include <functional>

namespace
{
// The stream reader takes a text only when the quoted key and the quoted class name both stand in
// its first 128 characters. The key comes first here, so SaveToJSON has to write the class name
// near its beginning.
void WriteDocument(const TItem& aItem, TJSONWriter& aWriter, TJSONSaveParmas aParams)
{
    aWriter.BeginObject();
    aWriter.Key("Object");
    aWriter.BeginObject();
    aItem.SaveToJSON(aWriter, aParams);
    aWriter.EndObject();
    aWriter.EndObject();
}
} // namespace

std::string TDocumentWriter::SaveToJSONUtf8(const TItem& aItem, TJSONSaveParmas aParams)
{
    TJSONWriter writer((aParams & jspFormatted) != 0);
    WriteDocument(aItem, writer, aParams);
    return writer.TakeText();
}

bool TDocumentWriter::SaveToJSONString(const TItem& aItem, QString& aText, TJSONSaveParmas aParams)
{
    TJSONWriter writer((aParams & jspFormatted) != 0);
    WriteDocument(aItem, writer, aParams);
    const std::string_view utf8 = writer.Text();
    aText = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    return true;
}

namespace
{
// Characters of a UTF-8 text as UTF-16 units, counted only as far as aLimit.
bool MoreCharactersThan(const char* aText, size_t aSize, size_t aLimit)
{
    // No text has more UTF-16 units than UTF-8 bytes, so a short one needs no scan.
    if (aSize <= aLimit)
        return false;
    size_t units = 0;
    for (size_t i = 0; i < aSize && units <= aLimit; ++i) {
        const auto c = static_cast<unsigned char>(aText[i]);
        // Continuation bytes (10xxxxxx) count nothing, and a lead byte from 0xF0 starts a
        // surrogate pair. The letters a and ä and an emoji take 1 + 2 + 4 = 7 bytes but count 1 +
        // 1 + 2 = 4 units.
        if ((c & 0xC0) != 0x80)
            units += c >= 0xF0 ? 2 : 1;
    }
    return units > aLimit;
}
} // namespace

namespace
{
// Builds the file form of the document (compressed as one zlib stream, else
// UTF-8 text and CR LF) and hands its bytes to aWrite while the wait window
// shows. False with the German message when the document cannot be built;
// then aWrite is not called.
bool WithFileBytes(const TItem& aItem, const QString& aWaitMessage, bool aCompressed, QString& aErrorMessage,
                   const std::function<void(const char*, qint64)>& aWrite)
{
    TJSONWriter writer(true);
    QByteArray packed;
    const char* bytes = nullptr;
    qint64 length = 0;
    TWaitForm* wait = nullptr;
    struct TCloseWait
    {
        // A reference, because the window is created only later, inside the try. The destructor
        // closes it on every way out, on success after aWrite has run.
        TWaitForm*& fWait;
        ~TCloseWait() { CloseWaitForm(fWait); }
    } closeWait{wait};
    try {
        WriteDocument(aItem, writer, jspFormatted);
        TByteBuffer& text = writer.Buffer();
        wait = ShowWaitForm(aWaitMessage, MoreCharactersThan(text.Data(), text.Size(), 4194304));
        if (aCompressed) {
            // What the reader would refuse to unpack is not written packed.
            if (text.Size() > cMaxUnpackedText) {
                aErrorMessage = TUiText::tr("Der Inhalt ist mit %1 MiB zu groß für eine gepackte Datei (höchstens %2 MiB); "
                                            "ungepackt kann er gespeichert werden.")
                                    .arg(text.Size() >> 20)
                                    .arg(cMaxUnpackedText >> 20);
                return false;
            }
            packed = CompressZlib(text.Data(), text.Size());
            // Packing is finished, so the plain text can go now and need not lie in memory beside
            // the packed bytes during the write.
            text.Release();
            bytes = packed.constData();
            length = packed.size();
        } else {
            text.Append("\r\n");
            // Read after Append, which may move the buffer.
            bytes = text.Data();
            length = qint64(text.Size());
        }
    } catch (const std::exception& e) {
        aErrorMessage = TUiText::tr("Beim Speichern der Datei ist eine Exception (%1) aufgetreten!").arg(QString::fromUtf8(e.what()));
        return false;
    } catch (...) {
        aErrorMessage = TUiText::tr("Beim Speichern der Datei ist eine Exception (%1) aufgetreten!").arg(QStringLiteral("Unknown"));
        return false;
    }
    // True only says that the bytes were handed over; whether they were stored is for the callback
    // to note.
    aWrite(bytes, length);
    return true;
}
} // namespace

bool TDocumentWriter::SaveToBytes(const TItem& aItem, bool aCompressed, QByteArray& aBytes, QString& aErrorMessage)
{
    aErrorMessage.clear();
    return WithFileBytes(aItem, QString(), aCompressed, aErrorMessage,
                         [&](const char* aData, qint64 aLength) { aBytes = QByteArray(aData, aLength); });
}

bool TDocumentWriter::SaveToFile(const TItem& aItem, vesk::platform::TFileReplacement& aFile, const QString& aWaitMessage,
                                 bool aCompressed, QString& aErrorMessage, int* aErrorCode)
{
    if (!WriteToFile(aItem, aFile, aWaitMessage, aCompressed, aErrorMessage, aErrorCode))
        return false;
    const bool written = aFile.Commit();
    if (aErrorCode)
        *aErrorCode = written ? 0 : aFile.ErrorCode();
    if (!written)
        aErrorMessage = aFile.ErrorText();
    return written;
}

bool TDocumentWriter::WriteToFile(const TItem& aItem, vesk::platform::TFileReplacement& aFile, const QString& aWaitMessage,
                                  bool aCompressed, QString& aErrorMessage, int* aErrorCode)
{
    aErrorMessage.clear();
    bool written = false;
    // Built first: a document that cannot be built touches no disk.
    const bool built = WithFileBytes(aItem, aWaitMessage, aCompressed, aErrorMessage, [&](const char* aBytes, qint64 aLength) {
        written = aFile.Open() && aFile.Write(aBytes, aLength) && aFile.Ready(aLength);
    });
    if (!built) {
        aFile.Discard();
        // 0 with a False result tells the caller that the document failed and not the file;
        // TGlobalRepository::SaveToFile chooses its message by that.
        if (aErrorCode)
            *aErrorCode = 0;
        return false;
    }
    if (aErrorCode)
        *aErrorCode = written ? 0 : aFile.ErrorCode();
    if (!written)
        aErrorMessage = aFile.ErrorText();
    return written;
}
