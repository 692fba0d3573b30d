// links: vesk_html Qt6::Core Qt6::Gui Qt6::Widgets
// Pages with a 5 MB style sheet, each loaded and laid out by the viewer at
// 800 pixels in a process of its own (this program started once more with the
// case's name), inline and linked:
//  - one rule with 700,000 selectors (a class each);
//  - 5 MB of ordinary rules (compound, descendant and child selectors, media
//    blocks, shorthands);
//  - a CSS framework's sheet and a documentation theme's (the tests' copies)
//    one after the other until 5 MB.
// Targets per page: at most 10 s of CPU time and 600 MB peak memory for the
// whole process. Checks that the sheet's rules were made and reach the page's
// elements; exits non-zero when a page fails or a target is missed.
#include "html/layout/html_document.h"
#include "html/style/style_list.h"
#include "html/viewer/html_pane.h"

#include "bench_measures.h"
#include "bench_targets.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kSheetBytes = 5 * 1024 * 1024;
constexpr double kCpuSeconds = 10;
constexpr double kPeakMB = 600;

// One rule, 700,000 selectors; the last one hides the marker "gone".
QByteArray ManySelectors(int& aRules)
{
    QByteArray S;
    S.reserve(kSheetBytes + 64);
    int N = 0;
    for (; N < 700000; ++N) {
        if (N > 0)
            S += ',';
        S += ".c" + QByteArray::number(N, 36);
    }
    S += " { margin-left: 1px; color: #00f }\n.gone { display: none }\n";
    aRules = N + 1;
    return S;
}

// Rules of the kinds documentation themes hold; the last one hides "gone".
QByteArray OrdinaryRules(int& aRules)
{
    QByteArray S;
    S.reserve(kSheetBytes + 1024);
    int N = 0;
    while (S.size() < kSheetBytes - 64) {
        const QByteArray K = QByteArray::number(N);
        S += "/* section " + K + " */\n.c" + K + ", div#m" + QByteArray::number(N % 97) + " p.note" + K +
             " > span { margin: 1px 2px 3px 4px; border: 1px solid #" +
             QByteArray::number(0x100 + N % 0xEFF, 16) + "; color: rgb(" + QByteArray::number(N % 256) +
             ", 20, 30) !important; font: bold 12px/1.5 Arial, sans-serif; }\n"
             "@media (max-width: 40em) { .p" + K + " { padding: 1em } }\n"
             ".d" + K + ".e" + K + " ul li a:hover { text-decoration: underline }\n";
        N += 1;
    }
    S += ".gone { display: none }\n";
    aRules = 2 * N + 1; // the media block is for narrower panes
    return S;
}

// A framework's sheet and a documentation theme's (the test fixtures), one
// after the other until 5 MB; the last rule hides "gone".
QByteArray Framework(int& aRules)
{
    QByteArray Sheets;
    for (const char* Name : {"bootstrap.css", "rustdoc.css"}) {
        QFile F(QStringLiteral(VESK_TEST_DATA_DIR "/css/sheets/") + QLatin1String(Name));
        if (F.open(QIODevice::ReadOnly))
            Sheets += F.readAll() + "\n";
    }
    QByteArray S;
    if (Sheets.isEmpty())
        return S;
    while (S.size() + Sheets.size() < kSheetBytes)
        S += Sheets;
    S += ".gone { display: none }\n";
    aRules = 500; // far fewer than the sheets hold: the same keys again and again
    return S;
}

QByteArray Body()
{
    QByteArray B = "<body><h1>Large style sheet</h1>";
    for (int I = 0; I < 200; ++I)
        B += "<div class=\"c" + QByteArray::number(I * 37, 36) + " d" + QByteArray::number(I) + " e" +
             QByteArray::number(I) + "\"><p class=note" + QByteArray::number(I) + ">Paragraph " +
             QByteArray::number(I) + " <span>in a span</span> <a href=\"#x\">link</a></p><ul><li>item</li></ul></div>";
    B += "<p class=gone>gone</p><p id=last>last</p></body>";
    return B;
}

// Loads the page of one case in this process and prints "cpu peak rules
// hidden" on success.
int RunCase(const QString& aCase)
{
    int Rules = 0;
    const QByteArray Sheet = aCase.startsWith(QLatin1String("selectors")) ? ManySelectors(Rules)
                             : aCase.startsWith(QLatin1String("framework")) ? Framework(Rules)
                                                                            : OrdinaryRules(Rules);
    if (Sheet.isEmpty())
        return 2;
    QTemporaryDir Dir;
    if (!Dir.isValid())
        return 2;
    QByteArray Page = "<!DOCTYPE html><html><head>";
    if (aCase.endsWith(QLatin1String("linked"))) {
        QFile Css(Dir.filePath(QStringLiteral("sheet.css")));
        if (!Css.open(QIODevice::WriteOnly) || Css.write(Sheet) != Sheet.size())
            return 2;
        Page += "<link rel=stylesheet href=\"sheet.css\">";
    } else {
        Page += "<style>\n" + Sheet + "</style>";
    }
    Page += "</head>" + Body() + "</html>";
    QFile Html(Dir.filePath(QStringLiteral("page.htm")));
    if (!Html.open(QIODevice::WriteOnly) || Html.write(Page) != Page.size())
        return 2;
    Html.close();

    THtmlPane Pane;
    Pane.resize(800, 600);
    const double Cpu0 = CpuSeconds();
    Pane.LoadFromFile(Html.fileName());
    const double Cpu = CpuSeconds() - Cpu0;
    const int Made = Pane.SectionList() ? Pane.SectionList()->Styles().Count() : 0;
    // "gone" is hidden: the page is one paragraph shorter than with it shown.
    Pane.SelectAll();
    const QString Text = Pane.SelText();
    const bool Hidden = !Text.contains(QLatin1String("gone")) && Text.contains(QLatin1String("last")) &&
                        Text.contains(QLatin1String("Paragraph 199"));
    if (qEnvironmentVariableIsSet("VESK_BENCH_TEXT"))
        std::fprintf(stderr, "%s\n", qPrintable(Text));
    std::printf("%.3f %.1f %d %d %d\n", Cpu, PeakMB(), Made, Rules, Hidden ? 1 : 0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && QByteArray(argv[1]) == "--case") {
        QApplication App(argc, argv);
        return RunCase(QString::fromLatin1(argv[2]));
    }
    QCoreApplication App(argc, argv);
    TBenchTargets Targets;
    std::printf("5 MB style sheets laid out at 800 pixels, one process each:\n");
    std::printf("  %-20s %10s %10s %10s\n", "page", "CPU s", "peak MB", "rules");
    for (const char* Case : {"selectors-inline", "selectors-linked", "ordinary-inline", "ordinary-linked",
                             "framework-inline", "framework-linked"}) {
        QList<QByteArray> F;
        if (const QString Why = RunCaseProcess(Case, 5, F); !Why.isEmpty()) {
            Targets.Failed(Case, Why.toStdString());
            continue;
        }
        const double Cpu = F[0].toDouble(), Peak = F[1].toDouble();
        const int Made = F[2].toInt(), Rules = F[3].toInt();
        std::printf("  %-20s %10.2f %10.1f %10d\n", Case, Cpu, Peak, Made);
        if (Made < Rules || F[4] != "1") {
            Targets.Failed(Case, "the sheet's rules were not made or did not reach the page");
            continue;
        }
        Targets.AtMost(std::string(Case) + " CPU", Cpu, kCpuSeconds, " s");
        Targets.AtMost(std::string(Case) + " peak memory", Peak, kPeakMB, " MB");
    }
    return Targets.Finish();
}
