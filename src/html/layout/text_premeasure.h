#pragma once
// Measuring a large page's text on a worker thread while the page is still
// being parsed. Shaping text is much of a layout's time, and layout starts
// only once the whole page is built: the texts its line breaking and
// min-max pass ask for are mostly measured by then, on another core, and
// layout finds their widths in its width cache.
#include "html/style/html_fonts.h"

#include <QString>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

class QPainter;
class TSection;
struct TKnownTextWidths;

class TTextPremeasure
{
public:
    // Pages from this many bytes on pay for the thread; smaller ones are
    // laid out as they are. Tests change it.
    static int64_t& MinPageSize();

    // DpmX, DpmY: dots per metre of the canvas layout will measure on;
    // LineWidth: the width of the view it will lay out for.
    TTextPremeasure(int DpmX, int DpmY, int32_t LineWidth);
    // Stops the workers; what they measured is dropped.
    ~TTextPremeasure();
    TTextPremeasure(const TTextPremeasure&) = delete;
    TTextPremeasure& operator=(const TTextPremeasure&) = delete;

    // A section whose text and runs are final (the building thread).
    void Add(const TSection& S);
    // Waits for the workers and gives what they measured to the calling
    // thread's width cache; later calls do nothing.
    void Finish();

private:
    // Sections handed over together, so that the queue's lock is taken once
    // per many of them.
    struct TBatch
    {
        std::vector<QString> Texts;
        // Runs of Texts[I]: Runs[RunEnd[I - 1] .. RunEnd[I]), by position.
        std::vector<uint32_t> RunEnd;
        struct TRun
        {
            int32_t Pos;
            uint32_t Font;
            uint32_t Worker;  // the one that measures the font
        };
        std::vector<TRun> Runs;
        // Fonts first used by this batch, numbered on from the last ones.
        std::vector<ThtFont> NewFonts;
        size_t Chars = 0;
    };

    uint32_t FontIndex(const ThtFont& F);
    void Send();
    // Stops and joins the workers without handing anything over.
    void Stop();
    // Worker Index's loop: it measures the runs of its fonts, so that no two
    // keep widths of one font (their tables are handed over whole).
    void Work(size_t Index);
    static void MeasureBatch(QPainter& Canvas, std::vector<ThtFont>& Fonts, const TBatch& B, uint32_t Worker,
                             int32_t LineWidth, bool LinesOnly);

    // Building thread only.
    TBatch FPending;
    std::unordered_map<const ThtFont*, uint32_t> FFontIndex;
    // By index: fonts that measure alike (they differ in colour) share one.
    std::vector<ThtFont> FFonts;
    std::vector<uint32_t> FFontWorker;
    std::vector<size_t> FWorkerChars;  // given to each worker so far
    const ThtFont* FLastFont = nullptr;
    uint32_t FLastIndex = 0;
    bool FFinished = false;

    // Shared with the workers.
    std::mutex FLock;
    std::condition_variable FWake;
    // Every worker reads every batch, for its fonts' runs.
    std::vector<std::deque<std::shared_ptr<const TBatch>>> FQueues;
    bool FNoMore = false;
    bool FStop = false;

    const int FDpmX, FDpmY;
    const int32_t FLineWidth;
    // One per worker, written as it ends, read after the join.
    std::vector<std::shared_ptr<TKnownTextWidths>> FMeasured;
    std::vector<std::thread> FThreads;
};
