// links: vesk_html Qt6::Core
// Feeds random URLs to the resource connection and the resource lookup over
// a small module folder: every name must give a stream of a file inside
// that folder, or none.
#include "html/foundation/url_connection.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

QTemporaryDir* Module()
{
    static QTemporaryDir* Dir = [] {
        auto* D = new QTemporaryDir;
        for (const char* Name : {"module/HTML/page.htm", "module/HTML/a", "module/HTML/sub/b.htm",
                                 "module/GIF/logo", "module/TEXT/t.txt", "outside.htm"}) {
            const QString Path = D->filePath(QString::fromLatin1(Name));
            QDir().mkpath(QFileInfo(Path).path());
            QFile F(Path);
            if (F.open(QIODevice::WriteOnly))
                F.write(Name);
        }
        SetProgramResourceModule(D->filePath(QStringLiteral("module")));
        return D;
    }();
    return Dir;
}

void CheckInside(QIODevice* S, const QString& Root)
{
    if (!S)
        return;
    auto* F = qobject_cast<QFileDevice*>(S);
    if (!F || !QFileInfo(F->fileName()).canonicalFilePath().startsWith(Root))
        __builtin_trap(); // a name reached outside the module
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    if (aSize > 2048)
        aSize = 2048;
    const QString Root = QFileInfo(Module()->filePath(QStringLiteral("module"))).canonicalFilePath() + '/';
    const QString Url = QString::fromUtf8(reinterpret_cast<const char*>(aData), static_cast<qsizetype>(aSize));

    ThtResourceConnection C;
    ThtUrlDoc Doc;
    Doc.SetUrl(Url);
    C.LoadDoc(&Doc);
    if (Doc.HasStream())
        CheckInside(Doc.Stream(), Root);
    (void)DocTypeFromExt(GetUrlExtension(Url));
    for (ThtDocType T : {ThtDocType::HTMLType, ThtDocType::TextType, ThtDocType::ImgType, ThtDocType::OtherType}) {
        auto S = ThtResourceConnection::CreateResourceStream(ProgramResourceModule(), Url, T);
        CheckInside(S.get(), Root);
    }
    return 0;
}
