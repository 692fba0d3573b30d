// links: vesk_framework Qt6::Core Qt6::Widgets
// Project and shared library files: any bytes must load or raise, never
// crash; what loads saves and loads again.
#include "model/document_reader.h"
#include "model/document_writer.h"
#include "model/global_repository.h"
#include "model/project.h"
#include "fuzz_documents.h"
#include "platform/vesk_error.h"
#include <QBuffer>
#include <cstddef>
#include <cstdint>

namespace
{
template<class T> void LoadAndSaveAgain(const uint8_t* aData, size_t aSize)
{
    try {
        QBuffer buffer;
        buffer.setData(reinterpret_cast<const char*>(aData), qsizetype(aSize));
        buffer.open(QIODevice::ReadOnly);
        T loaded;
        TDocumentReader().LoadFromStream(loaded, &buffer);
        const std::string saved = TDocumentWriter::SaveToJSONUtf8(loaded, jspFormatted);
        T again;
        TDocumentReader().LoadFromJSONUtf8(again, saved);
    } catch (const EVeskError&) {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    FuzzDocumentSetup("fuzz_project_file");
    // Neither becomes the current project or library: no questions, nothing attached.
    LoadAndSaveAgain<TVeskIoTProject>(aData, aSize);
    LoadAndSaveAgain<TGlobalRepository>(aData, aSize);
    return 0;
}
