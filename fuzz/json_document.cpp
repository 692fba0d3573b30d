// links: vesk_framework Qt6::Core Qt6::Widgets
// Document loader: any bytes, plain or compressed, must load or raise, never
// crash; what loads saves and loads again.
#include "model/clipboard_repository.h"
#include "model/document_reader.h"
#include "model/document_writer.h"
#include "fuzz_documents.h"
#include "platform/vesk_error.h"
#include <QBuffer>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    FuzzDocumentSetup("fuzz_json_document");
    const std::string_view text(reinterpret_cast<const char*>(aData), aSize);
    try {
        TClipboardRepository store;
        TDocumentReader().LoadFromJSONUtf8(store, text);
        const std::string saved = TDocumentWriter::SaveToJSONUtf8(store, jspFormatted);
        TClipboardRepository again;
        TDocumentReader().LoadFromJSONUtf8(again, saved);
    } catch (const EVeskError&) {
    }
    try {
        QBuffer buffer;
        buffer.setData(reinterpret_cast<const char*>(aData), qsizetype(aSize));
        buffer.open(QIODevice::ReadOnly);
        TClipboardRepository store;
        TDocumentReader().LoadFromStream(store, &buffer);
    } catch (const EVeskError&) {
    }
    return 0;
}
