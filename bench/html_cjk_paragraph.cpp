// links: vesk_html Qt6::Core Qt6::Gui Qt6::Widgets
// Layout of one long paragraph without word gaps, as Chinese and Japanese
// are written, beside the same structure in Latin-1 (one paragraph of as
// many characters in words and spaces), in the viewer at 800 pixels.
// Targets: the CJK paragraph loads and lays out in at most 25x the time of
// the Latin-1 one, and twice the CJK text takes at most 2.6x the time of the
// text. A layout that measured the rest of the paragraph for every line took
// the square of the length (some 500x the Latin-1 time at 100,000
// characters; 16,000 characters 3.9x the time of 8,000). The factor leaves
// room for what CJK text costs by itself: its lines are fitted by measuring
// their text whole, where Latin-1 lines are mostly added up from words
// measured before, and without a CJK font every character is looked for
// among the fallback fonts (about 10x here).
// Each layout is checked to have placed every character of the paragraph on
// exactly one line, none wider than the pane. Best of three loads per figure,
// so that the figures hold on a busy machine. Exits non-zero when a target
// is missed or a layout is wrong.
//   bench_html_cjk_paragraph [characters, 40000]
#include "html/layout/block_box.h"
#include "html/layout/html_document.h"
#include "html/layout/text_section.h"
#include "html/viewer/html_pane.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "bench_targets.h"

namespace {

constexpr int kWidth = 800;
constexpr double kLatinFactor = 25.0;
constexpr double kDoubleFactor = 2.6;

// One paragraph of aLength characters: ideographs and kana with the
// ideographic comma and full stop, or Latin-1 words of two to nine letters
// (accented ones among them) each followed by a space.
QString Page(int aLength, bool aCjk)
{
    QString Text;
    Text.reserve(aLength);
    uint32_t Seed = 2024;
    auto Next = [&Seed] {
        Seed = Seed * 1103515245u + 12345u;
        return (Seed >> 16) & 0x7FFF;
    };
    static const char16_t Latin[] = u"abcdefghijklmnopqrstuvwxyz\u00E9\u00E8\u00E0\u00FC\u00F6\u00E4\u00DF\u00E7";
    while (Text.size() < aLength) {
        if (aCjk) {
            const uint32_t R = Next() % 100;
            Text += R < 4 ? QChar(u'\u3002') : R < 8 ? QChar(u'\u3001')
                  : R < 30 ? QChar(char16_t(0x3041 + Next() % 83)) : QChar(char16_t(0x4E00 + Next() % 6000));
        } else {
            const int Letters = 2 + int(Next() % 8);
            for (int I = 0; I < Letters; ++I)
                Text += QChar(Latin[Next() % (sizeof Latin / sizeof Latin[0] - 1)]);
            Text += u' ';
        }
    }
    Text.truncate(aLength);
    return QStringLiteral("<html><body style='margin:0'><p>") + Text + QStringLiteral("</p></body></html>");
}

// The paragraph's text section: every character on exactly one line, no
// line wider than the pane (a word wider than the pane aside, which Latin
// text has none of).
bool LaidOut(THtmlPane& aPane, int aLength)
{
    ThtDocument* Doc = aPane.SectionList();
    TSection* Paragraph = nullptr;
    std::function<void(TCellBasic&)> Walk = [&](TCellBasic& C) {
        for (int I = 0; I < C.Count() && !Paragraph; ++I) {
            if (auto* S = dynamic_cast<TSection*>(C[I]); S && S->Len >= aLength)
                Paragraph = S;
            else if (auto* B = dynamic_cast<TBlock*>(C[I]))
                Walk(*B->MyCell);
        }
    };
    if (Doc)
        Walk(*Doc);
    if (!Paragraph || Paragraph->Lines.size() < size_t(aLength) * 4 / kWidth)
        return false;
    QImage Image(10, 10, QImage::Format_RGB32);
    QPainter Canvas(&Image);
    int32_t Next = 0;
    for (const auto& L : Paragraph->Lines) {
        if (L->Start != Next || L->Ln <= 0 || Paragraph->FindTextSize(&Canvas, L->Start, L->Ln, true).width() > kWidth)
            return false;
        Next += L->Ln;
    }
    return Next == Paragraph->Len;
}

// Milliseconds to load and lay out the page: best of three.
double BestLoad(THtmlPane& aPane, const QString& aPage)
{
    double Best = 0;
    for (int Run = 0; Run < 3; ++Run) {
        QElapsedTimer T;
        T.start();
        aPane.LoadFromString(aPage);
        const double Ms = T.nsecsElapsed() / 1e6;
        Best = Run == 0 ? Ms : std::min(Best, Ms);
    }
    return Best;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    const int Length = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 40000;
    THtmlPane Pane;
    Pane.SetBorderStyle(htNone);
    Pane.resize(kWidth, 600);
    Pane.show();
    TBenchTargets Targets;

    double Ms[3] = {0, 0, 0};
    const struct
    {
        const char* Name;
        int Length;
        bool Cjk;
    } Rows[] = {{"Latin-1", Length, false}, {"CJK", Length, true}, {"CJK twice as long", 2 * Length, true}};
    for (int K = 0; K < 3; ++K) {
        Ms[K] = BestLoad(Pane, Page(Rows[K].Length, Rows[K].Cjk));
        std::printf("%-18s %7d characters: %9.1f ms\n", Rows[K].Name, Rows[K].Length, Ms[K]);
        std::fflush(stdout);
        if (!LaidOut(Pane, Rows[K].Length))
            Targets.Failed(Rows[K].Name, "the paragraph's characters are not all on lines of the pane's width");
    }
    Targets.AtMost("CJK / Latin-1", Ms[1] / std::max(Ms[0], 1e-3), kLatinFactor, "x");
    Targets.AtMost("twice the CJK / CJK", Ms[2] / std::max(Ms[1], 1e-3), kDoubleFactor, "x");
    return Targets.Finish();
}
