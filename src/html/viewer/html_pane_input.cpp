// THtmlPane: what the viewer does with the mouse, the keyboard, the wheel
// and pan gestures — link hovering and clicks, selection by dragging with
// automatic scrolling, word selection, middle-button scrolling.
#include "html/viewer/html_pane.h"
#include "html/foundation/link_targets.h"
#include "html/layout/font_runs.h"
#include "html/layout/form_buttons.h"
#include "html/layout/form_controls.h"
#include "html/layout/html_document.h"
#include "html/layout/image_objects.h"
#include "html/layout/text_section.h"
#include "html/viewer/link_tab_control.h"
#include "html/viewer/paint_panel.h"
#include "html/viewer/scroll_bars.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleHints>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// The cursors of middle-button scrolling: both ways, up only, down only.
const QCursor& UpDownCursor()
{
    // Built on first use, because a QCursor needs the application object, which does not exist yet
    // during static initialisation.
    static const QCursor C(Qt::SizeVerCursor);
    return C;
}
const QCursor& UpOnlyCursor()
{
    static const QCursor C(Qt::UpArrowCursor);
    return C;
}
const QCursor& DownOnlyCursor()
{
    static const QCursor C(Qt::SplitVCursor);
    return C;
}

// How far the middle button must move before the view scrolls.
constexpr int cMiddleScrollDeadZone = 20;

// Hit tests measure text like the layout pass: on an image of the screen's
// resolution, since a widget can be painted on only inside its paint event.
class TScratchCanvas
{
public:
    explicit TScratchCanvas(int32_t PixelsPerInch) : FImage(1, 1, QImage::Format_ARGB32_Premultiplied)
    {
        // The resolution is set before painting begins, so that the painter measures fonts with
        // it.
        const int Dpm = qRound(PixelsPerInch / 0.0254);
        FImage.setDotsPerMeterX(Dpm);
        FImage.setDotsPerMeterY(Dpm);
        FPainter.begin(&FImage);
    }
    QPainter* Canvas() { return &FPainter; }

private:
    // The image must stay declared before the painter: members are destroyed in reverse order, and
    // a painter has to end before its device goes.
    QImage FImage;
    QPainter FPainter;
};

// The caret position under a point of the paint panel (-1: none). InText
// tells whether the point lies on text.
struct TCursorHit
{
    int32_t Pos = -1;
    bool InText = false;
};

// X and Y are panel coordinates; adding YOff turns Y into a document coordinate. The caret's own
// place and height are dropped.
TCursorHit CursorAt(ThtDocument& Doc, QPainter* Canvas, int X, int Y)
{
    TCursorHit Hit;
    int32_t XR = 0;
    int32_t YR = 0;
    int32_t CaretHt = 0;
    Hit.Pos = Doc.FindCursor(Canvas, X, Y + Doc.YOff, XR, YR, CaretHt, Hit.InText);
    return Hit;
}

// For a single test. A caller with several measurements, such as WordAtPoint, makes one canvas and
// uses the overload above.
TCursorHit CursorAt(ThtDocument& Doc, int32_t PixelsPerInch, int X, int Y)
{
    TScratchCanvas C(PixelsPerInch);
    return CursorAt(Doc, C.Canvas(), X, Y);
}

// Digits, unaccented letters and every code unit from 192 up count. Underscore, hyphen and the
// plain apostrophe therefore end a word, while a typographic dash does not.
bool IsWordChar(char16_t Ch)
{
    return (Ch >= u'0' && Ch <= u'9') || (Ch >= u'A' && Ch <= u'Z') || (Ch >= u'a' && Ch <= u'z') || Ch >= 192;
}

} // namespace

// ---------------------------------------------------------------------------
// Hit tests

uint8_t THtmlPane::GetURL(int X, int Y, std::unique_ptr<TUrlTarget>& UrlTarg, TIDObject*& FormControl,
                          QString& ATitle)
{
    // The outputs are cleared first, so nothing from an earlier hit test survives when the point
    // lies on neither link nor control.
    ATitle.clear();
    UrlTarg.reset();
    FormControl = nullptr;
    TScratchCanvas C(PixelsPerInch());
    TUrlTarget* Raw = nullptr;
    const uint8_t Result = FSectionList->GetURL(C.Canvas(), X, Y + FSectionList->YOff, Raw, FormControl, ATitle);
    // The document hands out a raw pointer, and from here the caller's unique_ptr owns it.
    UrlTarg.reset(Raw);
    // Without a target the link bit is dropped, so callers that test guUrl may use UrlTarg without
    // a null check.
    if (!UrlTarg)
        return Result & ~uint8_t(guUrl);
    return Result;
}

// Takes panel coordinates. On failure Obj is null and both offsets are 0.
bool THtmlPane::PtInObject(int X, int Y, TSectionBase*& Obj, int& IX, int& IY)
{
    Obj = nullptr;
    IX = 0;
    IY = 0;
    if (!FPaintPanel->rect().contains(X, Y))
        return false;
    void* Found = nullptr;
    int32_t FX = 0;
    int32_t FY = 0;
    if (!FSectionList->PtInObject(X, Y + FSectionList->YOff, Found, FX, FY) || !Found)
        return false;
    // Every object the document reports is a section (images included).
    Obj = static_cast<TSectionBase*>(Found);
    IX = FX;
    IY = FY;
    return true;
}

int32_t THtmlPane::XYToDisplayPos(int X, int Y)
{
    // A point beside the text may still have a nearest caret position, but it is reported as -1
    // here.
    const TCursorHit Hit = CursorAt(*FSectionList, PixelsPerInch(), X, Y);
    return Hit.InText ? Hit.Pos : -1;
}

// On failure Ch is left as it was. Font can be null even on success, when the character is not in
// a text section or no run covers it.
bool THtmlPane::GetCharAtPos(int32_t Pos, QChar& Ch, ThtFont*& Font)
{
    Font = nullptr;
    char16_t C = 0;
    TSectionBase* Obj = nullptr;
    const bool Result = FSectionList->GetChAtPos(Pos, C, Obj);
    if (Result) {
        Ch = QChar(C);
        if (auto* Section = dynamic_cast<TSection*>(Obj)) {
            // Runs are looked up relative to their section: position 120 in a section that starts
            // at 100 asks for run offset 20.
            if (TFontObj* Run = Section->Fonts.GetFontObjAt(Pos - Section->StartCurs))
                Font = Run->TheFont.get();
        }
    }
    return Result;
}

// Returns the text between two source positions by briefly making it the document's selection,
// since the selection is what the document can copy out. As a side effect FLinkStart gets the
// panel position of the start.
QString THtmlPane::GetTextByIndices(int32_t AStart, int32_t ALast)
{
    if (AStart < 0 || ALast < 0 || AStart >= ALast)
        return QString();
    // Hovering over a link comes through here on each mouse move, so the user's selection has to
    // be put back on both the normal and the exception path.
    const int32_t SaveB = FSectionList->SelB;
    const int32_t SaveE = FSectionList->SelE;
    QString Result;
    try {
        FSectionList->SelB = FSectionList->FindDocPos(AStart, false);
        FSectionList->SelE = FSectionList->FindDocPos(ALast, false);
        const int32_t Len = FSectionList->GetSelLength();
        if (Len > 0) {
            // One unit more than the length leaves room for the closing zero.
            std::vector<char16_t> Buffer(size_t(Len) + 1, 0);
            const int32_t N = FSectionList->GetSelTextBuf(Buffer.data(), Len + 1);
            // The buffer ends with a zero; the text stops at the first one.
            int32_t Used = std::clamp(N, 0, Len);
            // Trailing zeros are cut, so that the string does not end in null characters.
            while (Used > 0 && Buffer[size_t(Used) - 1] == 0)
                --Used;
            Result = QString::fromUtf16(Buffer.data(), Used);
        }
        TScratchCanvas C(PixelsPerInch());
        int32_t LX = 0;
        int32_t LY = 0;
        // CursorToXY answers in document coordinates; taking off the scroll position makes the
        // height relative to the panel.
        if (FSectionList->CursorToXY(C.Canvas(), FSectionList->SelB, LX, LY))
            FLinkStart = QPoint(LX, LY - FVScrollBar->Position());
    } catch (...) {
        FSectionList->SelB = SaveB;
        FSectionList->SelE = SaveE;
        throw;
    }
    FSectionList->SelB = SaveB;
    FSectionList->SelE = SaveE;
    return Result;
}

// Finds the word under a point by growing from the character at the caret in both directions. The
// bounds are exclusive: for "cat" at 50 to 52, St is 49 and En is 53. The caret moves to the point
// even when no word is found.
bool THtmlPane::WordAtPoint(int X, int Y, int32_t& St, int32_t& En, QString& AWord)
{
    AWord.clear();
    TScratchCanvas C(PixelsPerInch());
    const auto [Pos, InText] = CursorAt(*FSectionList, C.Canvas(), X, Y);
    if (Pos >= 0)
        FCaretPos = Pos;
    int32_t CX = 0;
    int32_t CY = 0;
    FSectionList->CursorToXY(C.Canvas(), FCaretPos, CX, CY);
    if (!InText || Pos < 0)
        return false;

    // The test starts with the character right after the caret. If that one is a blank, the result
    // is false even when a word ends just before it.
    En = FCaretPos;
    St = FCaretPos - 1;
    char16_t Ch = 0;
    TSectionBase* Obj = nullptr;
    if (!FSectionList->GetChAtPos(En, Ch, Obj) || !IsWordChar(Ch))
        return false;
    // The section of the first character bounds the search on both sides.
    TSectionBase* First = Obj;
    // A character of another section counts as a blank: a word never runs
    // across a block boundary.
    auto WordCharAt = [&](int32_t P, char16_t& Out) {
        TSectionBase* O = nullptr;
        return FSectionList->GetChAtPos(P, Out, O) && O == First && IsWordChar(Out);
    };
    AWord = QChar(Ch);
    ++En;
    while (WordCharAt(En, Ch)) {
        AWord += QChar(Ch);
        ++En;
    }
    while (St >= 0 && WordCharAt(St, Ch)) {
        AWord.prepend(QChar(Ch));
        --St;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Mouse

void THtmlPane::EndMiddleScroll()
{
    // Clearing the mode flag also ends a running MouseScrollLoop, which tests it on each pass.
    FViewerState &= ~THtmlPaneState(vsMiddleScrollOn | vsMouseScrolling);
    FPaintPanel->setCursor(cursor());
}

// A press ends middle-button scrolling, starts it, or begins a selection. The flags set here steer
// the move, the scroll loop and the release that follow.
void THtmlPane::PaintPanelMouseDown(QObject*, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    setFocus(Qt::MouseFocusReason);
    // A new press lifts the block that a followed link put on double clicks, see
    // PaintPanelDblClick.
    FViewerState &= ~THtmlPaneState(vsHotSpotAction);
    if (FViewerState.testFlag(vsMiddleScrollOn)) {
        // Any press ends middle-button scrolling.
        FViewerState &= ~THtmlPaneState(vsMiddleScrollOn | vsMouseScrolling);
        FPaintPanel->setCursor(cursor());
        return;
    }
    if (Button == Qt::MiddleButton && !FOptions.testFlag(htNoWheelMouse)) {
        FViewerState |= vsMiddleScrollOn;
        // The press height is the zero point for the scroll speed, and the release is compared
        // with it.
        MiddleY = Y;
        FPaintPanel->setCursor(UpDownCursor());
        return;
    }
    if (Button != Qt::LeftButton)
        return;

    FViewerState |= vsLeftButtonDown;
    bool Hilite = true;
    // With this option a press on a link leaves vsHiliting off, and UpdateSelectionAt then ignores
    // the drag.
    if (FOptions.testFlag(htNoLinkHilite)) {
        std::unique_ptr<TUrlTarget> UrlTarget;
        TIDObject* FormControl = nullptr;
        QString Title;
        Hilite = !(GetURL(X, Y, UrlTarget, FormControl, Title) & guUrl);
    }
    FViewerState.setFlag(vsHiliting, Hilite);

    // Sel1 is the fixed end of a drag. If it is -1, no selection can grow from this press.
    Sel1 = CursorAt(*FSectionList, PixelsPerInch(), X, Y).Pos;
    if (Sel1 >= 0) {
        const bool Shifted = Shift.testFlag(Qt::ShiftModifier);
        // A plain click with nothing selected changes nothing visible. The update is only
        // scheduled, so it paints the range set below.
        if (FSectionList->SelB != FSectionList->SelE || Shifted)
            FPaintPanel->update();
        // Shift extends from the old caret: caret 30 and a click at 12 select 12 to 30, and this
        // branch does not move the caret.
        if (Shifted) {
            FSectionList->SelB = std::min(FCaretPos, Sel1);
            FSectionList->SelE = std::max(FCaretPos, Sel1);
        } else {
            FSectionList->SelB = Sel1;
            FSectionList->SelE = Sel1;
            FCaretPos = Sel1;
        }
    }
    FSectionList->LButtonDown(true);
}

// Outside middle-button mode a move refreshes the link state, calls the hover handlers, picks the
// cursor and then extends a drag. The hit test comes first because the later steps depend on its
// URL and cursor shape.
void THtmlPane::PaintPanelMouseMove(QObject*, Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, int X, int Y)
{
    if (FViewerState.testFlag(vsMiddleScrollOn)) {
        // The flag keeps a second loop from being posted while one runs, since that loop delivers
        // mouse moves itself. With the press at 200, a move to 220 does nothing and one to 221
        // starts scrolling.
        if (!FViewerState.testFlag(vsMouseScrolling) && std::abs(Y - MiddleY) > cMiddleScrollDeadZone) {
            FViewerState |= vsMouseScrolling;
            QCoreApplication::postEvent(this, new QEvent(AutoScrollEventType()));
        }
        return;
    }

    Qt::CursorShape Cursor = Qt::ArrowCursor;
    FTitleAttr.clear();
    QString URL;
    QString Target;
    {
        std::unique_ptr<TUrlTarget> UrlTarget;
        TIDObject* FormControl = nullptr;
        const uint8_t Gu = GetURL(X, Y, UrlTarget, FormControl, FTitleAttr);
        if (Gu & guControl)
            Cursor = Qt::PointingHandCursor;
        if (Gu & guUrl) {
            Cursor = Qt::PointingHandCursor;
            URL = UrlTarget->URL;
            Target = UrlTarget->Target;
            // The target carries its attributes one to a line; empty lines are dropped.
            FLinkAttributes = UrlTarget->Attr.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            FLinkText = GetTextByIndices(UrlTarget->utText.Start, UrlTarget->utText.Last);
        }
    }

    TSectionBase* Obj = nullptr;
    int IX = 0;
    int IY = 0;
    if (OnSectionOver() && PtInObject(X, Y, Obj, IX, IY))
        OnSectionOver()(this, Obj, Shift, X, Y, IX, IY);

    bool OverImage = false;
    if ((OnImageClick() || OnImageOver()) && PtInObject(X, Y, Obj, IX, IY)) {
        if (auto* Image = dynamic_cast<TImageObj*>(Obj)) {
            OverImage = true;
            if (Cursor != Qt::PointingHandCursor)
                Cursor = Qt::ArrowCursor;
            if (OnImageOver())
                OnImageOver()(this, Image, Shift, IX, IY);
        }
    }
    bool IsText = false;
    // Over an image the caret test is skipped, so the pointer never turns into the text cursor
    // there.
    if (!OverImage) {
        const TCursorHit Hit = CursorAt(*FSectionList, PixelsPerInch(), X, Y);
        IsText = Hit.InText && Hit.Pos >= 0 && Cursor != Qt::PointingHandCursor;
    }

    // Text shows the viewer's own cursor, which may be set from outside; everything else gets the
    // shape chosen above.
    if (IsText)
        FPaintPanel->setCursor(cursor());
    else
        FPaintPanel->setCursor(Cursor);
    // While a link, control or image is active, the timer checks whether the pointer has left the
    // panel. This runs on each move, so the unique connection keeps the slot from being connected
    // repeatedly, and start() begins the wait anew.
    if (Cursor == Qt::PointingHandCursor || FSectionList->ActiveImage) {
        connect(FHTMLTimer, &QTimer::timeout, this, &THtmlPane::HTMLTimerTimer, Qt::UniqueConnection);
        FHTMLTimer->start();
    } else {
        FHTMLTimer->stop();
    }

    // The handler hears of changes only, and an empty URL tells it that the link was left. The
    // fields are stored before the call, so the handler already finds the new state in the viewer.
    if (URL != FURL || Target != FTarget) {
        FURL = URL;
        FTarget = Target;
        if (OnHotSpotCovered())
            OnHotSpotCovered()(this, URL);
    }

    if (Buttons.testFlag(Qt::LeftButton)) {
        // Dragging to or past the top or bottom edge starts the scroll loop through a posted
        // event, so this handler can return first.
        if (!FViewerState.testFlag(vsMouseScrolling) && (Y <= 0 || Y >= height())) {
            FViewerState |= vsMouseScrolling;
            QCoreApplication::postEvent(this, new QEvent(AutoScrollEventType()));
        }
        if (!NoSelect())
            UpdateSelectionAt(X, Y);
    }
}

// A pointer that leaves the panel sends it no further moves, so this check clears the hovered link
// and the active elements instead.
void THtmlPane::HTMLTimerTimer()
{
    FHTMLTimer->stop();
    // Still over the panel: the next move decides.
    const QPoint P = FPaintPanel->mapFromGlobal(QCursor::pos());
    // The widget test matters when another window covers the panel: the pointer is inside the
    // rectangle, yet it counts as gone.
    if (FPaintPanel->isVisible() && FPaintPanel->rect().contains(P) && QApplication::widgetAt(QCursor::pos()) == FPaintPanel)
        return;
    FSectionList->CancelActives();
    if (!FURL.isEmpty()) {
        FURL.clear();
        FTarget.clear();
        if (OnHotSpotCovered())
            OnHotSpotCovered()(this, QString());
    }
}

// Click handlers run for any button. Only an unshifted left release goes on to finish the
// selection and then, if nothing was selected, to act on a control or link.
void THtmlPane::PaintPanelMouseUp(QObject*, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    if (FViewerState.testFlag(vsMiddleScrollOn)) {
        // Releasing the middle button where it went down keeps the mode.
        if (Button != Qt::MiddleButton || Y != MiddleY)
            EndMiddleScroll();
        return;
    }

    TSectionBase* Obj = nullptr;
    int IX = 0;
    int IY = 0;
    if (OnSectionClick() && PtInObject(X, Y, Obj, IX, IY))
        OnSectionClick()(this, Obj, Button, Shift, X, Y, IX, IY);

    if (OnImageClick() || OnRightClick()) {
        TImageObj* Image = nullptr;
        // IX and IY are filled here for both handlers, the image click and the right click below.
        if (PtInObject(X, Y, Obj, IX, IY))
            Image = dynamic_cast<TImageObj*>(Obj);
        if (Image && OnImageClick())
            OnImageClick()(this, Image, Button, Shift, IX, IY);
        if (Button == Qt::RightButton && OnRightClick()) {
            auto Parameters = std::make_unique<TRightClickParameters>();
            // The parameters are destroyed when this block ends, so a handler must not keep the
            // pointer.
            if (Image) {
                Parameters->Image = Image;
                Parameters->ImageX = IX;
                Parameters->ImageY = IY;
            }
            std::unique_ptr<TUrlTarget> UrlTarget;
            TIDObject* FormControl = nullptr;
            if (GetURL(X, Y, UrlTarget, FormControl, FTitleAttr) & guUrl) {
                Parameters->URL = UrlTarget->URL;
                Parameters->Target = UrlTarget->Target;
            }
            int32_t St = 0;
            int32_t En = 0;
            QString Word;
            if (WordAtPoint(X, Y, St, En, Word))
                Parameters->ClickWord = Word;
            // A handler may open a menu and take its time. The timer rests meanwhile, so that it
            // does not clear the hovered link, and the destructor restarts it even if the handler
            // throws.
            FHTMLTimer->stop();
            struct TRestart
            {
                QTimer* T;
                ~TRestart() { T->start(); }
            } Restart{FHTMLTimer};
            OnRightClick()(this, Parameters.get());
        }
    }

    if (Button != Qt::LeftButton || Shift.testFlag(Qt::ShiftModifier))
        return;

    FViewerState &= ~THtmlPaneState(vsMouseScrolling);
    // The last selection update has to come before vsHiliting is cleared, because it does nothing
    // without that flag.
    UpdateSelectionAt(X, Y);
    FViewerState &= ~THtmlPaneState(vsHiliting);
    FSectionList->LButtonDown(false);
    // Read before the flag is cleared. A release acts only if the press was seen here too, and a
    // drag that selected text does not follow the link it ends on.
    const bool WasDown = FViewerState.testFlag(vsLeftButtonDown);
    FViewerState &= ~THtmlPaneState(vsLeftButtonDown);
    if (!WasDown || FSectionList->SelB < FSectionList->SelE)
        return;

    std::unique_ptr<TUrlTarget> UrlTarget;
    TIDObject* FormControl = nullptr;
    const uint8_t Gu = GetURL(X, Y, UrlTarget, FormControl, FTitleAttr);
    // A control wins over a link at the same point: the return below keeps the link from being
    // followed as well.
    if (Gu & guControl) {
        // An image button submits its form with the click's place on it.
        if (auto* Button = dynamic_cast<TImageFormControlObj*>(FormControl))
            Button->ImageClick();
        return;
    }
    if (!(Gu & guUrl))
        return;
    FURL = UrlTarget->URL;
    // Ctrl asks for a new window whatever target the link names.
    FTarget = Shift.testFlag(Qt::ControlModifier) ? QStringLiteral("_blank") : UrlTarget->Target;
    FLinkAttributes = UrlTarget->Attr.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    FLinkText = GetTextByIndices(UrlTarget->utText.Start, UrlTarget->utText.Last);
    FocusLinkControl(UrlTarget->ID);
    // Set until the next press, so that the second click of a double click does not select a word
    // on the link.
    if (!FOptions.testFlag(htAllowHotSpotDblClick))
        FViewerState |= vsHotSpotAction;
    PostUrlActionEvent();
}

// A clicked link takes the keyboard focus (its first run's focus control)
// without scrolling the view.
void THtmlPane::FocusLinkControl(int32_t LinkID)
{
    TLinkList& Links = FSectionList->Links.LinkList();
    for (int I = 0; I < Links.Count(); ++I) {
        TFontObj* Run = Links.GetFont(I);
        // All runs of one link share its ID, and those without a focus control are passed over.
        if (Run->Link().ID != LinkID || !Run->TabControl)
            continue;
        auto* Holder = dynamic_cast<ThtTabControlHolder*>(Run->TabControl.get());
        ThtTabControl* Control = Holder ? Holder->Control() : nullptr;
        // The search ends at the first run that has a focus control, even if that control cannot
        // take the focus.
        if (Control && Control->isEnabled()) {
            NoJump = true;
            struct TReset
            {
                // The flag is reset on leaving the block, also by an exception, so that later
                // focus changes are not affected.
                bool& Flag;
                ~TReset() { Flag = false; }
            } Reset{NoJump};
            Control->setFocus(Qt::MouseFocusReason);
        }
        return;
    }
}

// The link action may replace the whole page, so it is queued and runs from customEvent after the
// mouse handler has returned. Qt takes ownership of the posted event.
void THtmlPane::PostUrlActionEvent()
{
    QCoreApplication::postEvent(this, new QEvent(UrlActionEventType()));
}

void THtmlPane::PaintPanelDblClick(Qt::KeyboardModifiers Keys, int X, int Y)
{
    FSectionList->LButtonDown(true);
    // No word is selected and no handler is called while a page is being processed or a link is
    // being followed.
    if (FViewerState.testFlag(vsProcessing) || FViewerState.testFlag(vsHotSpotAction))
        return;
    if (!NoSelect()) {
        int32_t St = 0;
        int32_t En = 0;
        QString Word;
        if (WordAtPoint(X, Y, St, En, Word)) {
            // WordAtPoint returns the position before the word, hence the + 1. The caret is put at
            // the start of the selection.
            FCaretPos = St + 1;
            FSectionList->SelB = St + 1;
            FSectionList->SelE = En;
            FPaintPanel->update();
        }
    }
    if (OnMouseDouble())
        OnMouseDouble()(this, Qt::LeftButton, Keys, X, Y);
}

// Moves the free end of a drag to the given point. Sel1 stays fixed, so dragging back past it
// swaps the ends: Sel1 40 and a point at 25 give 25 to 40, with the caret at 25.
void THtmlPane::UpdateSelectionAt(int X, int Y)
{
    if (!FViewerState.testFlag(vsHiliting) || Sel1 < 0)
        return;
    // A pointer beyond the panel counts as being on its edge: at -30 the selection reaches to
    // height 0, and the scroll loop brings in the rest.
    Y = std::clamp(Y, 0, height());
    const int32_t P = CursorAt(*FSectionList, PixelsPerInch(), X, Y).Pos;
    if (P >= 0 && !NoSelect()) {
        FSectionList->SelB = std::min(Sel1, P);
        FSectionList->SelE = std::max(Sel1, P);
        FPaintPanel->update();
    }
    // The caret follows the pointer even when selecting is switched off.
    if (P >= 0)
        FCaretPos = P;
}

void THtmlPane::ControlMouseMove(TFormControlObj* Sender, Qt::KeyboardModifiers, int X, int Y)
{
    // The control's own title wins over the one of the page below it.
    if (!Sender)
        return;
    FTitleAttr = Sender->Title();
    if (FTitleAttr.isEmpty()) {
        std::unique_ptr<TUrlTarget> UrlTarget;
        TIDObject* FormControl = nullptr;
        // X and Y are relative to the control, so its corner is added to get the point the page is
        // asked about.
        GetURL(X + Sender->GetLeft(), Y + Sender->GetTop(), UrlTarget, FormControl, FTitleAttr);
    }
}

// ---------------------------------------------------------------------------
// The auto-scroll loop: selection dragged past an edge, middle-button scrolling

// Posted work of the viewer: the auto-scroll loop and the link action.
void THtmlPane::customEvent(QEvent* Event)
{
    // The loop blocks until scrolling ends, so it runs from its own event and not inside the mouse
    // handler that asked for it.
    if (Event->type() == AutoScrollEventType()) {
        MouseScrollLoop();
        return;
    }
    if (Event->type() == UrlActionEventType()) {
        Event->accept();
        UrlActionReported();
        return;
    }
    THtBase::customEvent(Event);
}

// Scrolls in timed steps while the pointer stays outside the view or away from the middle-button
// origin. It pumps events between steps, so other handlers run inside this call and may change the
// flags or the page.
void THtmlPane::MouseScrollLoop()
{
    QPoint Pt = FPaintPanel->mapFromGlobal(QCursor::pos());
    QElapsedTimer Clock;
    bool Stepped = false;
    // Evaluated afresh on each pass, because a release, a key or a page change can arrive from
    // processEvents.
    auto Running = [&] {
        if (!FSectionList)
            return false;
        const bool Selecting = FViewerState.testFlag(vsMouseScrolling) && FViewerState.testFlag(vsLeftButtonDown) &&
                               (Pt.y() <= 0 || Pt.y() > height());
        const bool Middle =
            FViewerState.testFlag(vsMiddleScrollOn) && std::abs(Pt.y() - MiddleY) > cMiddleScrollDeadZone;
        return Selecting || Middle;
    };
    while (Running()) {
        // The first step comes at once, later ones more than 100 ms apart.
        if (!Stepped || Clock.elapsed() > 100) {
            Stepped = true;
            Clock.start();
            const int Small = FVScrollBar->SmallChange();
            int Step = 0;
            if (FViewerState.testFlag(vsLeftButtonDown) && !FViewerState.testFlag(vsMiddleScrollOn)) {
                // The speed has two levels on each side: 10 pixels above the top scrolls one small
                // change per step, 20 pixels above scrolls eight.
                if (Pt.y() < -15)
                    Step = -8 * Small;
                else if (Pt.y() <= 0)
                    Step = -Small;
                else if (Pt.y() > height() + 15)
                    Step = 8 * Small;
                else
                    Step = Small;
            } else {
                const int D = Pt.y() - MiddleY;
                if (D > 0) {
                    // The speed grows with the distance: 60 pixels below the origin give 11 per
                    // step. The smallest distance past the dead zone, 21, gives 1, so a step is
                    // never zero here.
                    Step = (D - 16) / 4;
                    FPaintPanel->setCursor(DownOnlyCursor());
                } else {
                    Step = (D + 16) / 4;
                    FPaintPanel->setCursor(UpOnlyCursor());
                }
            }
            // The outer maximum covers a page shorter than the panel: 300 - 400 is negative and
            // becomes 0.
            const int32_t NewPos =
                std::max(0, std::min(FVScrollBar->Position() + Step, FMaxVertical - FPaintPanel->height()));
            // The document offset has to be set before UpdateSelectionAt, whose hit test adds it,
            // so that the selection reaches the text just scrolled in.
            FSectionList->SetYOffset(NewPos);
            ScrollTo(NewPos);
            UpdateSelectionAt(Pt.x(), Pt.y());
            FPaintPanel->update();
            // The loop condition and the next step work with this position, so without a new
            // reading the speed and the end test would stay frozen.
            Pt = FPaintPanel->mapFromGlobal(QCursor::pos());
        }
        // Moves and releases arriving meanwhile change the flags that end the loop.
        for (int I = 0; I < 4; ++I)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Cleared so that the next move past the limit can post a new loop.
    FViewerState &= ~THtmlPaneState(vsMouseScrolling);
    // The pointer came back to the dead zone but the mode is still on, so the neutral cursor
    // returns.
    if (FViewerState.testFlag(vsMiddleScrollOn))
        FPaintPanel->setCursor(UpDownCursor());
}

// ---------------------------------------------------------------------------
// Wheel, gestures, keys

void THtmlPane::PaintPanelMouseWheel(Qt::KeyboardModifiers, int WheelDelta, const QPoint&, bool& Handled)
{
    // Handled stays false when the page fits or the wheel turned sideways only, which leaves the
    // event to others.
    if (FMaxVertical <= FPaintPanel->height() || WheelDelta == 0)
        return;
    const int Lines = QApplication::wheelScrollLines();
    int32_t Delta = 0;
    // Only the sign of the wheel delta counts here: with 3 lines a turn up scrolls by -48, however
    // large the delta. Without a line setting, half the delta is used, so 120 gives -60.
    if (Lines > 0)
        Delta = WheelDelta > 0 ? -16 * Lines : 16 * Lines;
    else
        Delta = -WheelDelta / 2;
    SetVScrollBarPosition(FVScrollBar->Position() + Delta);
    Handled = true;
}

bool THtmlPane::DoMouseWheel(Qt::KeyboardModifiers Shift, int WheelDelta, const QPoint& MousePos)
{
    if (FOptions.testFlag(htNoWheelMouse))
        return false;
    bool Handled = false;
    PaintPanelMouseWheel(Shift, WheelDelta, MousePos, Handled);
    return Handled;
}

void THtmlPane::wheelEvent(QWheelEvent* Event)
{
    // An event that is not accepted goes on to the parent widget, so an outer scroll area can use
    // it.
    Event->setAccepted(DoMouseWheel(Event->modifiers(), Event->angleDelta().y(), Event->position().toPoint()));
}

void THtmlPane::PaintPanelPan(const QPoint& Pos, bool Start, bool& Handled)
{
    if (!Start) {
        // Last point minus new point makes the page follow the finger: moving up by 10 raises the
        // scroll position by 10. The first call of a pan only records the point.
        ScrollXY(FLastPanPoint - Pos);
        Handled = true;
    }
    FLastPanPoint = Pos;
}

void THtmlPane::ScrollXY(const QPoint& Delta)
{
    if (Delta.y() != 0) {
        int Pos = FVScrollBar->Position() + Delta.y();
        VScrollEvent(FVScrollBar, TScrollCode(0), Pos);
        FVScrollBar->SetPosition(Pos);
    }
    if (Delta.x() != 0) {
        int Pos = FHScrollBar->Position() + Delta.x();
        HScrollEvent(FHScrollBar, TScrollCode(0), Pos);
        FHScrollBar->SetPosition(Pos);
    }
}

void THtmlPane::keyPressEvent(QKeyEvent* Event)
{
    // A copy, since KeyDown sets it to 0 to report that the key was used.
    int Key = Event->key();
    THtBase::keyPressEvent(Event);
    // KeyDown decides last, so its answer replaces whatever acceptance the base class left on the
    // event.
    KeyDown(Key, Event->modifiers() & ~Qt::KeypadModifier);
    // A handled key is consumed (Key becomes 0).
    Event->setAccepted(Key == 0);
}

// Handles the scrolling keys and F5. Key is both input and output: 0 on return means consumed, and
// other keys come back unchanged.
void THtmlPane::KeyDown(int& Key, Qt::KeyboardModifiers Shift)
{
    // Any key ends middle-button scrolling and is swallowed, so it does not scroll or reload as
    // well.
    if (FViewerState.testFlag(vsMiddleScrollOn)) {
        EndMiddleScroll();
        Key = 0;
        return;
    }
    // Other modifiers are masked out, so they do not spoil the exact comparisons below.
    const Qt::KeyboardModifiers Mods = Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (Key == Qt::Key_F5 && Mods == Qt::NoModifier) {
        // Inside a frame the reload is left to the owner of the frame.
        if (FFrameOwner) {
            FFrameOwner->Reload();
        } else {
            // A file that went missing leaves the page shown.
            try {
                Reload();
            } catch (const std::exception& E) {
                qWarning("THtmlPane: reload failed: %s", E.what());
            }
        }
        Key = 0;
        return;
    }

    const int Small = FVScrollBar->SmallChange();
    const int Large = FVScrollBar->LargeChange();
    const int32_t Old = FVScrollBar->Position();
    int32_t New = Old;
    bool Vertical = true;
    if (Key == Qt::Key_Space && Mods == Qt::NoModifier)
        New = Old + Large;
    else if (Key == Qt::Key_Space && Mods == Qt::ShiftModifier)
        New = Old - Large;
    else if (Key == Qt::Key_PageUp && Mods == Qt::NoModifier)
        New = Old - Large;
    else if (Key == Qt::Key_PageDown && Mods == Qt::NoModifier)
        New = Old + Large;
    else if (Key == Qt::Key_Up && Mods == Qt::NoModifier)
        New = Old - Small;
    else if (Key == Qt::Key_Down && Mods == Qt::NoModifier)
        New = Old + Small;
    else if (Key == Qt::Key_Home && Mods == Qt::ControlModifier)
        New = 0;
    else if (Key == Qt::Key_End && Mods == Qt::ControlModifier)
        New = FMaxVertical;
    else
        Vertical = false;

    if (Vertical) {
        // The key counts as used even at the top or bottom, where the position cannot change.
        Key = 0;
        // Ctrl+End relies on this limit: a page of 2000 in a panel of 600 ends at 1400. A page
        // shorter than the panel stays at 0.
        New = std::max(0, std::min(New, FMaxVertical - FPaintPanel->height()));
        if (New != Old) {
            // The bar and the document offset are kept equal; setting only one would paint the
            // page at a place the bar does not show.
            FVScrollBar->SetPosition(New);
            FSectionList->SetYOffset(New);
            // A full line step first shifts the pixels already on screen: down by 16 moves them up
            // by 16. A fixed background must not move with the text, so that case relies on the
            // repaint alone.
            if (std::abs(New - Old) == Small && !FViewerState.testFlag(vsBGFixed))
                FPaintPanel->scroll(0, Old - New);
            FPaintPanel->update();
        }
        return;
    }

    if ((Key == Qt::Key_Left || Key == Qt::Key_Right) && Mods == Qt::NoModifier) {
        const int32_t HOld = FHScrollBar->Position();
        // The direction is read before the key is marked as handled.
        int32_t HNew = Key == Qt::Key_Left ? HOld - FHScrollBar->SmallChange() : HOld + FHScrollBar->SmallChange();
        Key = 0;
        // The right limit keeps the last panel width of the page in view, and a page narrower than
        // the panel stays at 0.
        HNew = std::max(0, std::min(HNew, FHScrollBar->Max() - FPaintPanel->width()));
        if (HNew != HOld) {
            FHScrollBar->SetPosition(HNew);
            FSectionList->XOffChange = true;
            FPaintPanel->update();
        }
    }
}
