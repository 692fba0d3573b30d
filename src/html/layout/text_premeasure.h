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
    // Stops the worker; what it measured is dropped.
    ~TTextPremeasure();
    TTextPremeasure(const TTextPremeasure&) = delete;
    TTextPremeasure& operator=(const TTextPremeasure&) = delete;

    // A section whose text and runs are final (the building thread).
    void Add(const TSection& S);
    // Waits for the worker and gives what it measured to the calling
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
        };
        std::vector<TRun> Runs;
        // Fonts first used by this batch, numbered on from the last ones.
        std::vector<ThtFont> NewFonts;
        size_t Chars = 0;
    };

    uint32_t FontIndex(const ThtFont& F);
    void Send();
    void Work();
    static void MeasureBatch(QPainter& Canvas, std::vector<ThtFont>& Fonts, const TBatch& B, int32_t LineWidth);

    // Building thread only.
    TBatch FPending;
    std::unordered_map<const ThtFont*, uint32_t> FFontIndex;
    std::vector<ThtFont> FFonts;  // by index, to tell a reused address
    const ThtFont* FLastFont = nullptr;
    uint32_t FLastIndex = 0;
    bool FFinished = false;

    // Shared with the worker.
    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<TBatch> FQueue;
    bool FNoMore = false;
    bool FStop = false;

    const int FDpmX, FDpmY;
    const int32_t FLineWidth;
    // Written by the worker as it ends, read after the join.
    std::shared_ptr<TKnownTextWidths> FMeasured;
    std::thread FThread;
};
