// Re-saves a project (".veskiot", ".veskiotc") or shared library (".vesklib")
// file headless, plain or compressed, and prints what it holds:
//   tessaro_resave [--plain | --compressed] INPUT [OUTPUT]
// Without OUTPUT the input is written again (its old content goes to ".bak").
// Compression follows the output's extension unless a switch says otherwise;
// a library is compressed unless --plain.
#include "framework/item_classes.h"
#include "framework/undo_manager.h"
#include "model/document_reader.h"
#include "model/document_writer.h"
#include "model/global_repository.h"
#include "model/project.h"
#include "platform/locked_file.h"
#include "platform/vesk_error.h"
#include <QCoreApplication>
#include <QFileInfo>
#include <QMap>
#include <cstdio>
#include <functional>

using namespace vesk::platform;

namespace
{
int Usage()
{
    std::fprintf(stderr, "usage: tessaro_resave [--plain | --compressed] INPUT [OUTPUT]\n");
    return 2;
}

// Items by class name, over the whole tree.
QMap<QString, int> CountClasses(TItem& aRoot)
{
    QMap<QString, int> counts;
    std::function<void(TItem*)> visit = [&](TItem* aItem) { ++counts[aItem->ClassName()]; };
    TFindParams params;
    params.Mode = fpmVisitAll;
    params.Visitor = &visit;
    aRoot.FindByParams(params);
    return counts;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int compression = -1; // -1: by the output's name
    if (!args.isEmpty() && args.first() == QLatin1String("--plain")) {
        compression = 0;
        args.removeFirst();
    } else if (!args.isEmpty() && args.first() == QLatin1String("--compressed")) {
        compression = 1;
        args.removeFirst();
    }
    if (args.isEmpty() || args.size() > 2)
        return Usage();
    const QString input = args.value(0);
    const QString output = args.value(1, input);
    RegisterAllItemClasses();
    TUndoManager undo;
    undo.Lock();
    const bool library = QFileInfo(input).suffix().compare(QLatin1String("vesklib"), Qt::CaseInsensitive) == 0;
    std::unique_ptr<TResourceItem> document;
    if (library)
        document = std::make_unique<TGlobalRepository>();
    else
        document = std::make_unique<TVeskIoTProject>();
    try {
        std::unique_ptr<QFile> in = OpenLockedFile(input, QIODevice::ReadOnly | QIODevice::ExistingOnly, false);
        if (!in)
            throw EVeskError(QStringLiteral("%1 cannot be opened").arg(input));
        TDocumentReader reader;
        reader.LoadFromStream(*document, in.get());
        for (const TLoadProblem& p : reader.LoadProblems())
            std::fprintf(stderr, "left out: %s %s: %s\n", qPrintable(p.ClassName), qPrintable(GUIDToString(p.GUID)), qPrintable(p.Reason));
    } catch (const EVeskError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    const bool compressed = compression >= 0 ? compression == 1 : library || TVeskIoTProject::IsCompressedFileName(output);
    std::unique_ptr<QFile> out = OpenLockedFile(output, QIODevice::ReadWrite, true);
    if (!out) {
        std::fprintf(stderr, "%s cannot be written\n", qPrintable(output));
        return 1;
    }
    if (out->size() > 0 && QFileInfo(output).suffix().compare(QLatin1String("bak"), Qt::CaseInsensitive) != 0)
        CopyToNewFile(*out, output + QStringLiteral(".bak"));
    QString error;
    if (!TDocumentWriter::SaveToStream(*document, out.get(), QString(), compressed, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QMap<QString, int> counts = CountClasses(*document);
    std::printf("%s: %s, %lld bytes%s\n", qPrintable(output), compressed ? "compressed" : "plain", static_cast<long long>(out->size()),
                library ? ", shared library" : "");
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        std::printf("%8d %s\n", it.value(), qPrintable(it.key()));
    return 0;
}
