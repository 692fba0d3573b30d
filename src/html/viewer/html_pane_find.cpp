// The viewer's programmatic search and selection, and the conversions
// between display positions, source positions and document coordinates.
#include "html/layout/html_document.h"
#include "html/viewer/html_pane.h"
#include "html/viewer/paint_panel.h"

#include <QImage>
#include <QLocale>
#include <QPainter>

namespace {

// Coordinates are measured on an image of the screen's resolution: the
// paint panel can only be painted on inside its own paint event.
QImage MeasuringImage(int32_t PixelsPerInch)
{
    // One pixel is enough, because the painter on it only measures and just the resolution counts.
    QImage Scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    // An inch is 0.0254 m, so 96 pixels per inch become 3780 dots per metre.
    const int Dpm = qRound(PixelsPerInch / 0.0254);
    Scratch.setDotsPerMeterX(Dpm);
    Scratch.setDotsPerMeterY(Dpm);
    return Scratch;
}

}  // namespace

bool THtmlPane::Find(const QString& S, bool MatchCase)
{
    return FindEx(S, MatchCase, false);
}

// Searches from the caret and selects the hit. True means found, even when the hit has no
// coordinates to scroll to.
bool THtmlPane::FindEx(const QString& S, bool MatchCase, bool AReverse)
{
    if (S.isEmpty() || !FSectionList)
        return false;
    // When case is ignored, the document search is handed lower-case text.
    const QString ToFind = MatchCase ? S : QLocale().toLower(S);
    const int32_t P = AReverse ? FSectionList->FindStringR(FCaretPos, ToFind, MatchCase)
                               : FSectionList->FindString(FCaretPos, ToFind, MatchCase);
    if (P < 0)
        return false;
    FSectionList->SelB = P;
    FSectionList->SelE = P + int32_t(S.size());
    // The caret goes to the far end in the search direction, so a repeated call moves on: a hit at
    // 40 of five characters selects 40 to 45 and leaves the caret at 45, or at 40 in reverse.
    FCaretPos = AReverse ? FSectionList->SelB : FSectionList->SelE;

    int32_t X = 0, Y = 0;
    if (!DisplayPosToXy(P, X, Y))
        return true;
    // Scroll only when the hit is outside the view (with a margin at the
    // bottom and right edges), and then centre it.
    const int32_t VPos = VScrollBarPosition();
    // With a height of 400 and the view at 1000, a hit at 1380 stays put, while one at 1500
    // scrolls to 1300.
    if (Y < VPos || Y > VPos + height() - 20)
        SetVScrollBarPosition(Y - height() / 2);
    const int32_t HPos = HScrollBarPosition();
    if (X < HPos || X > HPos + width() - 50)
        SetHScrollBarPosition(X - width() / 2);
    FPaintPanel->update();
    return true;
}

void THtmlPane::SelectAll()
{
    if (!FSectionList || FSectionList->Count() == 0 || NoSelect())
        return;
    const TSectionBase* Last = (*FSectionList)[FSectionList->Count() - 1];
    FSectionList->SelB = 0;
    FSectionList->SelE = Last->StartCurs + Last->Len;
    FPaintPanel->update();
}

int32_t THtmlPane::SelStart() const
{
    return FSectionList ? FSectionList->SelB : -1;
}

// Collapses the selection, so SetSelLength has to come after this call.
void THtmlPane::SetSelStart(int32_t Value)
{
    FCaretPos = Value;
    if (FSectionList) {
        FSectionList->SelB = Value;
        FSectionList->SelE = Value;
    }
    FPaintPanel->update();
}

int32_t THtmlPane::SelLength() const
{
    if (!FSectionList)
        return 0;
    // The length is signed: for 10 to 15 it is 5 with the caret at 10 and -5 with the caret at 15.
    const int32_t B = FSectionList->SelB;
    const int32_t E = FSectionList->SelE;
    return FCaretPos == B ? E - B : B - E;
}

void THtmlPane::SetSelLength(int32_t Value)
{
    if (!FSectionList)
        return;
    // A negative length selects backwards and keeps the caret at the end: caret 15 and -5 give 10
    // to 15, which SelLength reads back as -5.
    if (Value < 0) {
        FSectionList->SelB = FCaretPos + Value;
        FSectionList->SelE = FCaretPos;
    } else {
        FSectionList->SelB = FCaretPos;
        FSectionList->SelE = FCaretPos + Value;
    }
    FPaintPanel->update();
}

void THtmlPane::SetCaretPos(int32_t Value)
{
    if (Value >= 0)
        FCaretPos = Value;
}

void THtmlPane::SetNoSelect(bool Value)
{
    if (Value == NoSelect())
        return;
    THtmlPaneBase::SetNoSelect(Value);
    if (Value) {
        if (FSectionList) {
            FSectionList->SelB = -1;
            FSectionList->SelE = -1;
        }
        FPaintPanel->repaint();
    }
}

int32_t THtmlPane::FindSourcePos(int32_t DisplayPos) const
{
    return FSectionList ? FSectionList->FindSourcePos(DisplayPos) : -1;
}

int32_t THtmlPane::FindDisplayPos(int32_t SourcePos, bool Prev) const
{
    return FSectionList ? FSectionList->FindDocPos(SourcePos, Prev) : -1;
}

bool THtmlPane::DisplayPosToXy(int32_t DisplayPos, int32_t& X, int32_t& Y) const
{
    if (!FSectionList)
        return false;
    // The image is declared before the painter, so it outlives it.
    QImage Scratch = MeasuringImage(PixelsPerInch());
    QPainter Canvas(&Scratch);
    return FSectionList->CursorToXY(&Canvas, DisplayPos, X, Y);
}
