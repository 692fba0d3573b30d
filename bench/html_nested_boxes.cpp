// links: vesk_html Qt6::Core Qt6::Gui Qt6::Widgets
// Layout of boxes nested inside one another, alternating position:absolute
// and position:relative, placed by their bottom edge against a container of
// automatic height, beside the same page placed by the top edge (which never
// waits for a container's height). Target: at 40 and at 160 levels the page
// placed by the bottom lays out in at most 4x the time of the one placed by
// the top; each layout is checked to have placed every box where it belongs.
// Best of several batches of layouts per figure, so that the figures hold on
// a busy machine. Exits non-zero when a target is missed or a box is misplaced.
#include "html/layout/block_box.h"
#include "html/layout/html_document.h"
#include "html/viewer/html_pane.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr double kFactor = 4.0;
constexpr int kContainer = 400;

QString Page(int aLevels, const char* aEdge)
{
    QString S = QStringLiteral("<body style='margin:0'><div style='position:relative;height:%1px'>").arg(kContainer);
    for (int I = 0; I < aLevels; ++I)
        S += QStringLiteral("<div style='position:%1;%2:0;left:0'>x")
                 .arg(I % 2 == 0 ? QLatin1String("absolute") : QLatin1String("relative"))
                 .arg(QLatin1String(aEdge));
    return S;
}

// The absolute boxes of the page, outermost first.
std::vector<TBlock*> AbsoluteBoxes(THtmlPane& aPane)
{
    std::vector<TBlock*> Found;
    std::function<void(TCellBasic&)> Walk = [&](TCellBasic& C) {
        for (int I = 0; I < C.Count(); ++I)
            if (auto* B = dynamic_cast<TBlock*>(C[I])) {
                if (B->Positioning() == ThtBoxPositionStyle::posAbsolute)
                    Found.push_back(B);
                Walk(*B->MyCell);
            }
    };
    Walk(*aPane.SectionList());
    return Found;
}

// Placed by the bottom, every box ends at the container's bottom (each
// relative box ends where its absolute parent does); placed by the top,
// each starts a line further down than the one it sits in.
bool Placed(THtmlPane& aPane, int aLevels, bool aBottom)
{
    const std::vector<TBlock*> Boxes = AbsoluteBoxes(aPane);
    if (int(Boxes.size()) != (aLevels + 1) / 2 || Boxes.size() < 2)
        return false;
    const int32_t Step = Boxes[1]->DrawTop - Boxes[0]->DrawTop;
    for (size_t K = 0; K < Boxes.size(); ++K) {
        const TBlock& B = *Boxes[K];
        const bool Ok = B.ContentBot > B.DrawTop &&
                        (aBottom ? B.ContentBot == kContainer : Step > 0 && B.DrawTop == int32_t(K) * Step);
        if (!Ok) {
            std::printf("  box %zu of %d levels: %d..%d\n", K, aLevels, B.DrawTop, B.ContentBot);
            return false;
        }
    }
    return true;
}

// Milliseconds per layout of the loaded page: the best of aSamples runs of
// kBatch layouts each, after one that warms the caches up (and that alone
// settles it when it takes seconds).
double BestLayout(THtmlPane& aPane, int aSamples)
{
    constexpr int kBatch = 20;
    QElapsedTimer T;
    T.start();
    aPane.LayoutDocument();
    double Best = T.nsecsElapsed() / 1e6;
    if (Best > 1000)
        return Best;
    for (int Sample = 0; Sample < aSamples; ++Sample) {
        T.start();
        for (int K = 0; K < kBatch; ++K)
            aPane.LayoutDocument();
        Best = std::min(Best, T.nsecsElapsed() / 1e6 / kBatch);
    }
    return Best;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    THtmlPane Pane;
    Pane.SetBorderStyle(htNone);
    Pane.resize(800, 600);
    Pane.show();
    bool Failed = false;
    for (const int Levels : {40, 160}) {
        double Ms[2] = {0, 0};
        for (const bool Bottom : {false, true}) {
            Pane.LoadFromString(Page(Levels, Bottom ? "bottom" : "top"));
            Ms[Bottom] = BestLayout(Pane, 7);
            if (!Placed(Pane, Levels, Bottom)) {
                std::printf("FAILED: %d levels placed by the %s are misplaced\n", Levels, Bottom ? "bottom" : "top");
                Failed = true;
            }
        }
        const double Ratio = Ms[1] / std::max(Ms[0], 1e-3);
        std::printf("%3d levels: top %.2f ms, bottom %.2f ms, bottom/top %.2f (target <= %.1f)\n", Levels, Ms[0], Ms[1],
                    Ratio, kFactor);
        if (Ratio > kFactor) {
            std::printf("FAILED: %d levels placed by the bottom take %.1fx the time of the top\n", Levels, Ratio);
            Failed = true;
            // Deeper nesting would only take longer.
            break;
        }
    }
    std::printf(Failed ? "FAILED\n" : "ok\n");
    return Failed ? 1 : 0;
}
