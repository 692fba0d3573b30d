#pragma once
// The page painting loop shared by paged rendering and printing: it paints one
// page of a printing document copy and, while a table repeats its head and foot
// rows, paints the parts the table asks for next.

#include <QRect>
#include <cstdint>
#include <functional>

class QPainter;
class ThtDocument;
class THtmlPaneBase;

struct TTablePartLoop
{
    QRect Area;            // page area in the copy's pixels
    int32_t DrawX = 0;     // X the page is painted at
    int32_t HiddenX = 0;   // X far right of the page, where a paint stays invisible
    // Replaces the clip with the band Y1..Y2 (document pixels of this page).
    std::function<void(int32_t Y1, int32_t Y2)> Clip;
    int32_t HeadClipTop = 0;
    // Blanks the page from Y (the last line that fitted) downwards.
    std::function<void(int32_t Y)> EndOfPage;
};

void RunTablePartLoop(THtmlPaneBase& Viewer, ThtDocument& Copy, QPainter& Canvas, const TTablePartLoop& L);
