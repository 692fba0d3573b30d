// Re-saves a project (".veskiot", ".veskiotc") or shared library (".vesklib")
// file headless, plain or compressed, and prints what it holds:
//   tessaro_resave [--plain | --compressed] INPUT [OUTPUT]
// Without OUTPUT the input is written again (its old content goes to ".bak";
// without that copy nothing is written). Messages are in the program's language.
// No shared library is loaded: links into one are written again as they are.
// Compression follows the output's extension unless a switch says otherwise;
// a library is compressed unless --plain.
#include "framework/item_classes.h"
#include "framework/undo_manager.h"
#include "model/document_reader.h"
#include "model/document_writer.h"
#include "model/global_repository.h"
#include "model/left_out_items.h"
#include "model/project.h"
#include "platform/file_replacement.h"
#include "platform/locked_file.h"
#include "platform/ui_text.h"
#include "platform/vesk_error.h"
#include <QCoreApplication>
#include <QFileInfo>
#include <QMap>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <functional>

using namespace vesk::platform;

namespace
{
// A line on the error output, as UTF-8.
void Tell(const QString& aText)
{
    std::fprintf(stderr, "%s\n", aText.toUtf8().constData());
}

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
    bool leftOut = false;
    {
        // Held shared while it is read, and let go before anything is written.
        int code = 0;
        std::unique_ptr<QFile> in = OpenLockedFile(input, QIODevice::ReadOnly | QIODevice::ExistingOnly, false, nullptr, &code);
        if (!in) {
            const QString why = code == ENOENT                  ? TUiText::tr("Sie existiert nicht.")
                                : code == EACCES || code == EPERM ? TUiText::tr("Ihnen fehlt die Berechtigung, sie zu lesen.")
                                                                  : FileWriteReasonText(code);
            Tell(TUiText::tr("Die Datei %1 kann nicht gelesen werden: %2").arg(input, why));
            return 1;
        }
        try {
            TDocumentReader reader;
            reader.LoadFromStream(*document, in.get());
            TUnresolvedLinks unresolved;
            unresolved.Take(input, reader.LoadProblems());
            for (const TLoadProblem& p : reader.LoadProblems())
                if (p.Key.isEmpty()) {
                    Tell(TUiText::tr("ausgelassen: %1 %2: %3").arg(p.ClassName, GUIDToString(p.GUID), p.Reason));
                    leftOut = true;
                }
            // Nothing is lost by these: they are written again as they are.
            if (!unresolved.IsEmpty())
                Tell(TUiText::tr("Verweise auf Elemente, die nicht geladen sind (etwa aus der Vesk Bibliothek, die hier nicht geladen wird), "
                                 "bleiben unverändert erhalten:\n  %1")
                         .arg(unresolved.Lines(int(unresolved.Links().size())).join(QStringLiteral("\n  "))));
        } catch (const std::exception& e) {
            Tell(library ? TGlobalRepository::LoadFailureText(e) : TVeskIoTProject::LoadFailureText(input, e).replace(QLatin1Char('\r'), QLatin1Char(' ')));
            Tell(QString::fromUtf8(e.what()));
            return 1;
        }
    }
    const bool compressed = compression >= 0 ? compression == 1 : library || TVeskIoTProject::IsCompressedFileName(output);
    // The new content takes the output's place only once it is whole; another
    // program's locked file is not replaced, nor one the system would not let
    // it replace (refused before its ".bak" is made).
    TFileReplacement out(output, TFileReplacement::roFollowLink | TFileReplacement::roRefuseHeldTarget | TFileReplacement::roCheckReplaceable);
    const QString backup = output + QStringLiteral(".bak");
    out.AlsoSweep(backup);
    if (!out.Open()) {
        Tell(TUiText::tr("Die Datei %1 kann nicht geschrieben werden: %2").arg(output, out.ErrorText()));
        return 1;
    }
    // What the output held goes to ".bak" first, and without that copy
    // nothing is written: written over in place, the input's left-out items
    // would have no other copy. A ".bak" output gets a copy of its own only then.
    const bool inPlace = TFileStamp::OfPath(output).SameFile(TFileStamp::OfPath(input));
    if (QFileInfo(output).suffix().compare(QLatin1String("bak"), Qt::CaseInsensitive) != 0 || (inPlace && leftOut)) {
        int code = 0;
        QString why;
        if (!KeepBackupCopy(output, backup, nullptr, &code, out.SweptFor(backup) ? TFileReplacement::roNoSweep : 0, &why)) {
            Tell(TUiText::tr("Die bisherige Datei kann nicht als %1 gesichert werden: %2 Die Datei %3 wurde daher nicht geschrieben; "
                             "sie ist unverändert.")
                     .arg(backup, why, output));
            return 1;
        }
    }
    QString error;
    int code = 0;
    if (!TDocumentWriter::SaveToFile(*document, out, QString(), compressed, error, &code)) {
        Tell(TUiText::tr("Die Datei %1 kann nicht geschrieben werden: %2").arg(output, error));
        return 1;
    }
    const QMap<QString, int> counts = CountClasses(*document);
    std::printf("%s: %s, %lld bytes%s\n", qPrintable(output), compressed ? "compressed" : "plain",
                static_cast<long long>(QFileInfo(output).size()), library ? ", shared library" : "");
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        std::printf("%8d %s\n", it.value(), qPrintable(it.key()));
    return 0;
}
