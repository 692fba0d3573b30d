#include "html/layout/text_premeasure.h"

#include "html/layout/text_canvas.h"
#include "html/layout/text_section.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <new>
#include <system_error>

namespace {

// About what a worker measures in a millisecond: a batch is worth a wake-up.
constexpr size_t cBatchChars = 16 * 1024;
// Batches still queued when the parse ends that make a worker measure only
// what layout surely asks for: a few milliseconds' work is done whole.
constexpr size_t cBehindBatches = 2;

bool IsMarker(char16_t C) { return C == cBreakMarker || C == cImageMarker || C == cFormControlMarker; }

// The pieces of one run's text that layout measures on their own: the
// texts between markers that may fit in a line whole (SegmentMax characters
// at most; a line of a code block, a run of text placed whole within a
// line), and without the spaces that end them where a line ends (at a
// marker, at the text's end, which is measured only so). A text ended by
// the next run ends a line only now and then: its spaces stay. The words
// of longer texts are not measured: a line's fit asks for few of them once
// the runs are known.
template <class F>
void ForEachPiece(const char16_t* T, int32_t Start, int32_t End, int32_t TextEnd, int32_t SegmentMax, F Measure)
{
    for (int32_t I = Start; I < End;) {
        int32_t J = I;
        while (J < End && !IsMarker(T[J]))
            ++J;
        if (J > I && J - I <= SegmentMax) {
            int32_t K = J;
            while (K > I && T[K - 1] == u' ')
                --K;
            if (J < TextEnd || K == J)
                Measure(I, J - I);
            if (K > I && K < J && (J == TextEnd || J < End))
                Measure(I, K - I);
        }
        I = J + 1;
    }
}

} // namespace

int64_t& TTextPremeasure::MinPageSize()
{
    // Below this the thread's own memory (its heap, its font engines) weighs
    // on the page's budget and saves a few milliseconds at most.
    static int64_t Size = int64_t(1) << 20;
    return Size;
}

TTextPremeasure::TTextPremeasure(int DpmX, int DpmY, int32_t LineWidth)
    : FDpmX(DpmX), FDpmY(DpmY), FLineWidth(std::max(0, LineWidth))
{
    // One worker is about as busy as the parse it runs beside: two, where
    // a core is left for the parse.
    const size_t Workers = std::thread::hardware_concurrency() > 2 ? 2 : 1;
    FQueues.resize(Workers);
    FMeasured.resize(Workers);
    FWorkerChars.assign(Workers, 0);
    try {
        for (size_t I = 0; I < Workers; ++I)
            FThreads.emplace_back([this, I] { Work(I); });
    } catch (const std::system_error&) {
        // No threads to be had: layout measures everything, as on small pages.
        Stop();
    }
}

TTextPremeasure::~TTextPremeasure()
{
    Stop();
}

void TTextPremeasure::Stop()
{
    {
        std::lock_guard<std::mutex> Lock(FLock);
        FStop = true;
        FNoMore = true;
    }
    FWake.notify_all();
    for (std::thread& T : FThreads)
        T.join();
    FThreads.clear();
    FFinished = true;
}

uint32_t TTextPremeasure::FontIndex(const ThtFont& F)
{
    // A font of a run is shared and never changed in place, but a freed
    // one's address may come back for another: the values tell.
    const auto MeasuresAs = [&F](const ThtFont& G) {
        return G.Height == F.Height && G.Style == F.Style && G.CharExtra == F.CharExtra && G.Name == F.Name;
    };
    if (&F == FLastFont && MeasuresAs(FFonts[FLastIndex]))
        return FLastIndex;
    auto It = FFontIndex.find(&F);
    if (It == FFontIndex.end() || !MeasuresAs(FFonts[It->second])) {
        // A page has few fonts that measure differently.
        uint32_t I = 0;
        while (I < FFonts.size() && !MeasuresAs(FFonts[I]))
            ++I;
        if (I == FFonts.size()) {
            FFonts.push_back(F);
            FPending.NewFonts.push_back(F);
            // To the worker given the least so far: the page's main fonts
            // come first and go to different workers.
            FFontWorker.push_back(uint32_t(std::min_element(FWorkerChars.begin(), FWorkerChars.end()) -
                                           FWorkerChars.begin()));
        }
        It = FFontIndex.insert_or_assign(&F, I).first;
    }
    FLastFont = &F;
    FLastIndex = It->second;
    return It->second;
}

void TTextPremeasure::Add(const TSection& S)
{
    if (FFinished || S.Len <= 0 || S.Fonts.Count() == 0)
        return;
    for (int I = 0; I < S.Fonts.Count(); ++I) {
        const TFontObj* FO = S.Fonts.GetFont(I);
        if (!FO->TheFont || FO->Pos >= S.Len)
            continue;
        const uint32_t Font = FontIndex(*FO->TheFont);
        const uint32_t Worker = FFontWorker[Font];
        const int32_t End = I + 1 < S.Fonts.Count() ? std::min(S.Fonts.GetFont(I + 1)->Pos, S.Len) : S.Len;
        FWorkerChars[Worker] += size_t(std::max(0, End - FO->Pos));
        FPending.Runs.push_back({FO->Pos, Font, Worker});
    }
    FPending.Texts.push_back(S.BuffS);
    FPending.RunEnd.push_back(uint32_t(FPending.Runs.size()));
    FPending.Chars += size_t(S.Len);
    if (FPending.Chars >= cBatchChars)
        Send();
}

void TTextPremeasure::Send()
{
    if (FPending.Texts.empty())
        return;
    auto Batch = std::make_shared<const TBatch>(std::move(FPending));
    {
        std::lock_guard<std::mutex> Lock(FLock);
        for (auto& Q : FQueues)
            Q.push_back(Batch);
    }
    FWake.notify_all();
    FPending = TBatch();
}

void TTextPremeasure::Finish()
{
    if (FFinished)
        return;
    FFinished = true;
    Send();
    {
        std::lock_guard<std::mutex> Lock(FLock);
        FNoMore = true;
    }
    FWake.notify_all();
    for (std::thread& T : FThreads)
        T.join();
    FThreads.clear();
    for (std::shared_ptr<TKnownTextWidths>& M : FMeasured)
        if (M) {
            AdoptTextWidths(*M);
            M.reset();
        }
    FFontIndex.clear();
    FFonts.clear();
}

void TTextPremeasure::MeasureBatch(QPainter& Canvas, std::vector<ThtFont>& Fonts, const TBatch& B,
                                   uint32_t Worker, int32_t LineWidth, bool LinesOnly)
{
    for (const ThtFont& F : B.NewFonts)
        Fonts.push_back(F);
    uint32_t Run = 0;
    for (size_t I = 0; I < B.Texts.size(); ++I) {
        const char16_t* T = reinterpret_cast<const char16_t*>(B.Texts[I].utf16());
        const int32_t Len = int32_t(B.Texts[I].size());
        for (const uint32_t End = B.RunEnd[I]; Run < End; ++Run) {
            const int32_t From = std::clamp(B.Runs[Run].Pos, 0, Len);
            const int32_t To = Run + 1 < End ? std::clamp(B.Runs[Run + 1].Pos, From, Len) : Len;
            if (B.Runs[Run].Worker != Worker)
                continue;
            const ThtFont& Font = Fonts[B.Runs[Run].Font];
            // A text far wider than the view's line is fitted in pieces. But
            // a page's widest code line or word widens its blocks past the
            // view, and their lines then take whole paragraphs: texts of any
            // length are measured, unless the worker is behind.
            const int32_t SegmentMax = !LinesOnly ? INT32_MAX
                                       : Font.tmAveCharWidth > 0 ? LineWidth * 3 / 2 / Font.tmAveCharWidth
                                                                 : 0;
            ForEachPiece(T, From, To, Len, SegmentMax,
                         [&](int32_t P, int32_t N) { MeasureAhead(&Canvas, Font, T + P, N); });
        }
    }
}

void TTextPremeasure::Work(size_t Index)
{
    // A canvas of its own, of the layout canvas's resolution: fonts are
    // resolved for the device's resolution.
    QImage Image(1, 1, QImage::Format_ARGB32_Premultiplied);
    Image.setDotsPerMeterX(FDpmX);
    Image.setDotsPerMeterY(FDpmY);
    std::vector<ThtFont> Fonts;
    try {
        QPainter Canvas(&Image);
        for (;;) {
            std::shared_ptr<const TBatch> B;
            bool Behind;
            {
                std::unique_lock<std::mutex> Lock(FLock);
                auto& Queue = FQueues[Index];
                FWake.wait(Lock, [&] { return FStop || FNoMore || !Queue.empty(); });
                if (FStop || Queue.empty())
                    break;
                B = std::move(Queue.front());
                Queue.pop_front();
                // Layout waits for what is left once the parse has ended.
                Behind = FNoMore && Queue.size() >= cBehindBatches;
            }
            MeasureBatch(Canvas, Fonts, *B, uint32_t(Index), FLineWidth, Behind);
        }
        FMeasured[Index] = TakeTextWidths();
    } catch (const std::bad_alloc&) {
        // Out of memory: what this worker measured is dropped, and layout
        // measures it as on a small page.
        ForgetTextWidths();
    }
}
