// Re-saves a project (".veskiot", ".veskiotc") or shared library (".vesklib")
// file headless, plain or compressed, and prints what it holds:
//   tessaro_resave [--plain | --compressed] INPUT [OUTPUT]
// Without OUTPUT the input is written again (its old content goes to ".bak";
// without that copy nothing is written), as the program saves it: held from
// the read until the write, made again with its rights when another program
// removed it meanwhile (also while it writes); what the program would ask
// first (another program changed or replaced the file, also while it
// writes, its rights cannot be kept) the tool refuses. Rights another
// program gives the file while it writes are kept.
// Messages are in the program's language.
// No shared library is loaded: links into one are written again as they are.
// Compression follows the output's extension unless a switch says otherwise;
// a library is compressed unless --plain.
#include "framework/item_classes.h"
#include "framework/undo_manager.h"
#include "model/document_file_save.h"
#include "model/document_reader.h"
#include "model/document_writer.h"
#include "model/global_repository.h"
#include "model/left_out_items.h"
#include "model/project.h"
#include "platform/file_replacement.h"
#include "platform/locked_file.h"
#include "platform/prompt_service.h"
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
// A line on the error output, as UTF-8; the program's line breaks as blanks.
void Tell(const QString& aText)
{
    std::fprintf(stderr, "%s\n", QString(aText).replace(QLatin1Char('\r'), QLatin1Char(' ')).toUtf8().constData());
}

// The program's questions and notes, told on the error output and answered
// as their default button: what the program would ask, the tool refuses.
class TToldPrompts : public TPromptService
{
public:
    // aRefused: told after a question answered with anything but yes or OK.
    explicit TToldPrompts(const QString& aRefused) : fRefused(aRefused) {}
    TPromptResult MessageBox(const TPromptRequest& aRequest) override
    {
        const QList<TPromptResult> buttons = PromptButtonResults(aRequest.buttons);
        const TPromptResult answer =
            aRequest.defaultButton != TPromptResult::prNone || buttons.isEmpty() ? aRequest.defaultButton : buttons.first();
        Tell(answer == TPromptResult::prYes || answer == TPromptResult::prOK ? aRequest.text : aRequest.text + QLatin1Char(' ') + fRefused);
        return answer;
    }
    bool InputText(const TTextPromptRequest&, QString&) override { return false; }
    bool SelectFile(const TFilePromptRequest&, QString&) override { return false; }

private:
    QString fRefused;
};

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
    // Held (shared) from the read until the write: written in place, the file
    // made again keeps its rights even when another program removed or moved
    // it meanwhile, and its content is the ".bak".
    int code = 0;
    std::unique_ptr<QFile> in = OpenLockedFile(input, QIODevice::ReadOnly | QIODevice::ExistingOnly, false, nullptr, &code);
    if (!in) {
        const QString why = code == ENOENT                  ? TUiText::tr("Sie existiert nicht.")
                            : code == EACCES || code == EPERM ? TUiText::tr("Ihnen fehlt die Berechtigung, sie zu lesen.")
                                                              : FileWriteReasonText(code);
        Tell(TUiText::tr("Die Datei %1 kann nicht gelesen werden: %2").arg(input, why));
        return 1;
    }
    // In place by its name or as the same file under another: decided now,
    // while the name still leads to it.
    const bool inPlace = QFileInfo(input).absoluteFilePath() == QFileInfo(output).absoluteFilePath() ||
                         TFileStamp::OfPath(output).SameFile(TFileStamp::OfFile(*in));
    const TFileStamp read = TFileStamp::OfFile(*in, true);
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
        Tell(library ? TGlobalRepository::LoadFailureText(e) : TVeskIoTProject::LoadFailureText(input, e));
        Tell(QString::fromUtf8(e.what()));
        return 1;
    }
    const bool compressed = compression >= 0 ? compression == 1 : library || TVeskIoTProject::IsCompressedFileName(output);
    // The program's save: the new content takes the output's place only
    // once it is whole, together with the ".bak" copy of what it held;
    // another program's locked file is not replaced, nor one the system
    // would not let it replace, nor one whose rights it cannot keep. What
    // the program would ask, the tool refuses.
    const QString unchanged = TUiText::tr("Die Datei %1 wurde daher nicht geschrieben; sie ist unverändert.").arg(output);
    SetPromptService(std::make_unique<TToldPrompts>(unchanged));
    TDocumentFileSave save(
        output, inPlace ? in.get() : nullptr, read, !inPlace,
        {TUiText::tr("Die Datei %1 ist nicht mehr vorhanden; ein anderes Programm hat sie nach dem Lesen gelöscht oder umbenannt. "
                     "Sie wird mit den Rechten der gelesenen Datei wieder geschrieben."),
         TUiText::tr("Die Datei %1 wurde nach dem Lesen von einem anderen Programm geändert oder ersetzt."),
         TUiText::tr("Die Datei %1 ist noch nicht überschrieben: %2"),
         TUiText::tr("Die bisherige Datei kann nicht als %1 gesichert werden: %2"), QString(),
         TUiText::tr("Die Datei %1 kann nicht so geschrieben werden, dass alle, die sie bisher lesen oder ändern durften, es weiter "
                     "können: %2")});
    if (!save.ConfirmTarget())
        return 1;
    if (!save.Open()) {
        if (!save.Declined())
            Tell(TUiText::tr("Die Datei %1 kann nicht geschrieben werden: %2").arg(output, save.File().ErrorText()));
        return 1;
    }
    QString error;
    if (!TDocumentWriter::WriteToFile(*document, save.File(), QString(), compressed, error, &code)) {
        Tell(TUiText::tr("Die Datei %1 kann nicht geschrieben werden: %2").arg(output, error));
        return 1;
    }
    // Without its ".bak" nothing is written: written over in place, the
    // input's left-out items would have no other copy. A ".bak" output gets
    // a copy of its own only then.
    QString refusal;
    if (!save.KeepBackup(!TDocumentFileSave::IsBackupName(output) || (inPlace && leftOut), true, refusal)) {
        Tell(refusal + QLatin1Char(' ') + unchanged);
        return 1;
    }
    if (!save.Commit()) {
        if (save.Declined())
            return 1;
        if (!save.Refusal().isEmpty())
            Tell(save.Refusal() + QLatin1Char(' ') + unchanged);
        else if (save.File().Committed())
            Tell(TUiText::tr("Die Datei %1 wurde geschrieben, doch das System hat nicht bestätigt, dass sie auf dem Datenträger "
                             "steht: %2")
                     .arg(output, save.File().ErrorText()));
        else
            Tell(TUiText::tr("Die Datei %1 kann nicht geschrieben werden: %2").arg(output, save.File().ErrorText()));
        return 1;
    }
    const QMap<QString, int> counts = CountClasses(*document);
    std::printf("%s: %s, %lld bytes%s\n", qPrintable(output), compressed ? "compressed" : "plain",
                static_cast<long long>(QFileInfo(output).size()), library ? ", shared library" : "");
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        std::printf("%8d %s\n", it.value(), qPrintable(it.key()));
    return 0;
}
