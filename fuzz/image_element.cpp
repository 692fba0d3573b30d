// links: vesk_html Qt6::Core Qt6::Gui
// An IMG element from a page: any attribute texts, room and data URL must give
// a sized object (or a placeholder box) that lays out and paints, never a crash.
#include "html/foundation/html_symbols.h"
#include "html/image/image_cache.h"
#include "html/layout/html_document.h"
#include "html/layout/image_objects.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>

// The system's font configuration keeps its caches for the process; that is
// not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    static int Argc = 1;
    static char Name[] = "fuzz_image_element";
    static char* Argv[] = {Name, nullptr};
    static QGuiApplication* App = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        return new QGuiApplication(Argc, Argv);
    }();
    (void)App;
    if (Size > 64 * 1024)
        return 0;
    // Lines: width, height, hspace, vspace, border, align, usemap, alt,
    // "available-width available-height x y", then the picture's bytes.
    const QByteArray Bytes(reinterpret_cast<const char*>(Data), qsizetype(Size));
    const QList<QByteArray> Lines = Bytes.split('\n');
    auto Line = [&](int I) { return QString::fromUtf8(Lines.value(I)); };
    TAttributeList L;
    const TAttrSymb Syms[] = {TAttrSymb::WidthSy, TAttrSymb::HeightSy, TAttrSymb::HSpaceSy, TAttrSymb::VSpaceSy,
                              TAttrSymb::BorderSy, TAttrSymb::AlignSy, TAttrSymb::UseMapSy, TAttrSymb::AltSy};
    for (int I = 0; I < 8; ++I) {
        const QString V = Line(I);
        int N = 0;
        while (N < V.size() && (V[N].isDigit() || (N == 0 && V[N] == u'-')))
            ++N;
        L.Add(Syms[I], V.left(N).toDouble(), QString(), V);
    }
    const QByteArray Picture = Lines.size() > 9 ? Bytes.mid(Bytes.indexOf(Lines[9])) : QByteArray();
    L.Add(TAttrSymb::SrcSy, 0, QString(), QStringLiteral("data:image/gif;base64,") + QString::fromLatin1(Picture.toBase64()));
    const QStringList Room = Line(8).split(u' ');

    ThtImageCache Cache;
    ThtDocument D(nullptr, nullptr);
    D.ImageCache = &Cache;
    {
        TImageObj Img(&D, 0, &L, nullptr);
        Img.AfterConstruction();
        Img.DrawLogicInline(nullptr, nullptr, Room.value(0).toInt() % 100000, Room.value(1).toInt() % 100000);
        if (Img.TotalWidth() < 0 && Img.ClientWidth() >= 0 && Img.HSpaceL >= 0)
            __builtin_trap();
        QImage Canvas(48, 48, QImage::Format_RGB32);
        QPainter P(&Canvas);
        Img.DrawInline(&P, Room.value(2).toInt() % 1000, Room.value(3).toInt() % 1000, 40, nullptr);
        int32_t IX = 0, IY = 0;
        (void)Img.PtInDrawRect(5, 5, IX, IY);
    }
    D.Clear();
    return 0;
}
