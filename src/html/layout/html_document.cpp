/*
 * Runs a page as a whole: it sets up the shared tables, lays the page out, paints it, answers
 * selection and position queries and empties it for reuse. DoLogic and Draw wrap the cell flow's
 * own versions, stopping the animation timer first and resuming it afterwards. A copy clones the
 * items and shares the inline list, but has no style, id or position list and no timer, so methods
 * test those pointers. SetYOffset raises YOffChange, which the next completed Draw acts on and
 * lowers. SelB and SelE bound the selection, with SelE itself outside it.
 */
#include "html/layout/html_document.h"

#include "html/foundation/document_caches.h"
#include "html/image/gif_image.h"
#include "html/image/ht_image.h"
#include "html/image/image_cache.h"
#include "html/layout/embedded_controls.h"
#include "html/layout/font_runs.h"
#include "html/layout/form_controls.h"
#include "html/layout/html_forms.h"
#include "html/layout/html_prop_stack.h"
#include "html/layout/image_objects.h"
#include "html/layout/sel_text.h"
#include "html/layout/text_canvas.h"
#include "html/layout/text_section.h"
#include "html/style/html_fonts.h"
#include "html/style/style_margins.h"
#include "html/style/style_values.h"
#include "html/viewer/viewer_base.h"
#include "platform/vesk_error.h"

#include "html/foundation/document_caches.h"

#include <QApplication>
#include <QPalette>
#include <QTimer>
#include <QWidget>
#include <algorithm>

// Without an owner the document keeps its defaults of 96 pixels per inch and all three style
// element bits. TDocumentCaches::Opened is paired with Closed in the destructor, so both
// constructors must call it.
ThtDocument::ThtDocument(THtmlPaneBase* Owner, QWidget* APaintPanel, ThtPropCascade* Cascade)
    : TCell(nullptr), FTheOwner(Owner), FPPanel(APaintPanel)
{
    FDocument = this;
    if (Owner) {
        FPixelsPerInch = Owner->PixelsPerInch();
        FStyleElements = Owner->StyleElements();
    }
    FPropStack = std::make_unique<THtmlPropStack>(this, Cascade);
    FIDNameList = std::make_unique<TIDObjectList>();
    FStyles = std::make_unique<THtmlStyleList>(this);
    FPositionList = std::make_unique<TSectionBaseList>(false);
    // Shared because copies point at the same list. Owner marks the document that made it, and the
    // destructor resets it only when that document goes.
    FInlineList = std::make_shared<TInlineList>();
    FInlineList->Owner = this;
    TDocumentCaches::Opened();
}

// Settings, selection, colours and the image cache pointer are carried over. LinksActive,
// OnBackgroundChange and the background picture are not: they start at their defaults.
ThtDocument::ThtDocument(const ThtDocument& T)
    : TCell(nullptr),
      ShowImages(T.ShowImages),
      Printing(T.Printing),
      YOff(T.YOff),
      YOffChange(T.YOffChange),
      XOffChange(T.XOffChange),
      NoPartialLine(T.NoPartialLine),
      SelB(T.SelB),
      SelE(T.SelE),
      LinkVisitedColor(T.LinkVisitedColor),
      LinkActiveColor(T.LinkActiveColor),
      HotSpotColor(T.HotSpotColor),
      PrintTableBackground(T.PrintTableBackground),
      PrintBackground(T.PrintBackground),
      PrintMonoBlack(T.PrintMonoBlack),
      OnExpandName(T.OnExpandName),
      BackGround(T.BackGround),
      PreFontName(T.PreFontName),
      ImageCache(T.ImageCache),
      FUseQuirksMode(T.FUseQuirksMode),
      FPixelsPerInch(T.FPixelsPerInch),
      FStyleElements(T.FStyleElements),
      FTheOwner(T.FTheOwner),
      FPPanel(T.FPPanel),
      FInlineList(T.FInlineList),
      FIsCopy(true)
{
    FDocument = this;
    TDocumentCaches::Opened();
    for (TSectionBase* S : T.FItems) {
        std::unique_ptr<TSectionBase> Copy = S->CreateCopy(this);
        // Runs once the object is complete, when virtual calls reach the derived class, and before
        // the document takes it over.
        Copy->AfterConstruction();
        Add(std::move(Copy), 0);
    }
}

ThtDocument::~ThtDocument()
{
    // Sections first: they unregister from lists the document still holds.
    // The link list goes before them, so it is not searched once per run.
    Links.LinkList().Clear();
    TSectionBaseList::Clear();
    ClearForms();
    FTimer.reset();
    // Copies share the inline list and may outlive this document.
    if (FInlineList && FInlineList->Owner == this)
        FInlineList->Owner = nullptr;
    TDocumentCaches::Closed();
}

// Returns a reference, so a missing list can only be reported by throwing. Code that may run on a
// copy has to test IsCopy first.
TStyleList& ThtDocument::Styles()
{
    if (!FStyles)
        throw EVeskError(QStringLiteral("ThtDocument: a copy has no style list"));
    return *FStyles;
}

void ThtDocument::Clear()
{
    // The inline list is shared with the source document, so a copy that cleared it would take
    // away the records its source still uses.
    if (!FIsCopy) {
        if (FIDNameList)
            FIDNameList->Clear();
        if (FPositionList)
            FPositionList->Clear();
        if (FInlineList)
            FInlineList->Clear();
    }
    BackgroundImage = nullptr;
    // The name is recorded before any picture is fetched, so only the Loaded flag tells that a use
    // is held and has to be given back. This needs the name, which is why it is cleared
    // afterwards.
    if (BackgroundImageLoaded && !BackgroundImageName.isEmpty() && ImageCache)
        ImageCache->DecUsage(BackgroundImageName);
    BackgroundImageName.clear();
    BackgroundImageLoaded = false;
    AniList.clear();
    MissingImages.clear();
    FTimer.reset();
    SelB = SelE = 0;
    MapList.Clear();
    ActiveLink = nullptr;
    ActiveImage = nullptr;
    if (!FIsCopy && FStyles) {
        FStyles->Clear();
        // Hands the document's current mode over again, so that a change made before Clear reaches
        // the style list.
        FStyles->SetUseQuirksMode(FUseQuirksMode);
    }
    FTabOrderList.clear();
    Links.LinkList().Clear();
    // The class name is needed: a plain Clear() here would call this method again without end. The
    // lists that merely point at sections were emptied above, while their entries still existed.
    TSectionBaseList::Clear();
    Links.ClearFonts();
    FPropertiesPool.Clear();
    HasPositionedBlocks = false;
    ClearForms();
}

void ThtDocument::ParseEnded()
{
    FPropertiesPool.Clear();
    if (FStyles)
        FStyles->ForgetMatchCaches();
    // Takes no document: the blocks it frees are not tied to this page.
    TProperties::ReleaseKeptBlocks();
}

// Switches each GIF off and then on so that it starts over instead of carrying on. In a copy the
// images stay off.
void ThtDocument::RestartAnimations()
{
    for (ThtImage* I : AniList)
        if (auto* G = dynamic_cast<ThtGifImage*>(I)) {
            G->Gif()->ShowIt = false;
            G->Gif()->SetAnimate(false);
            if (!FIsCopy)
                G->Gif()->SetAnimate(true);
        }
}

// Counterpart of the stop at the start of DoLogic and Draw: ticking resumes when AniList has
// entries, otherwise the timer stays stopped.
void ThtDocument::EnableTimerForAnimations()
{
    if (!FTimer)
        return;
    if (AniList.empty())
        FTimer->stop();
    else
        FTimer->start();
}

// May end by throwing ThtLayoutStopped when StopWhenTallerThan is set. Pass then restores the
// flags and the canvas font, but the steps after the layout call, such as restarting animations,
// are skipped.
int32_t ThtDocument::DoLogic(QPainter* Canvas, int32_t Y, int32_t Width, int32_t AHeight, int32_t BlHt,
                             int32_t& ScrollWidth, int32_t& Curs)
{
    ++CycleNumber;
    TableNestLevel = 0;
    InLogic2 = false;
    if (FTimer)
        FTimer->stop();
    if (FInlineList)
        FInlineList->NeedsConverting = true;
    // The multimap yields items in key order and equal keys in order of insertion. Keys compare as
    // text, so "10" comes before "9" unless padded. Only an item that returns true uses up a
    // number: a stop, a non-stop and a stop give the two stops 0 and 1. The list is then emptied,
    // so later passes leave these numbers alone.
    if (!FTabOrderList.empty()) {
        int N = 0;
        for (auto& [Key, Item] : FTabOrderList)
            if (Item && Item->SetTabOrder(N))
                ++N;
        FTabOrderList.clear();
    }
    const TMeasuringCanvas Measuring(Canvas);
    // Controls need their pixel sizes before the text is broken into lines.
    for (const auto& Form : HtmlFormList)
        Form->SetSizes(Canvas);
    // A destructor does the clean-up because the layout can leave by an exception as well as
    // normally. CanvasFontDue is not owned, so the pointer must not outlive the pass.
    struct TPassFlag
    {
        bool& Flag;
        ThtDocument& Doc;
        QPainter* Canvas;
        ~TPassFlag()
        {
            Flag = false;
            Doc.StopCell = nullptr;
            Doc.StopItem = nullptr;
            if (Doc.CanvasFontDue)
                AssignToCanvas(*Doc.CanvasFontDue, Canvas);
            Doc.CanvasFontDue = nullptr;
        }
    } Pass{InLayoutPass, *this, Canvas};
    InLayoutPass = true;
    StopCell = nullptr;
    StopItem = nullptr;
    OutOfFlowRight = 0;
    const int32_t Result = TCell::DoLogic(Canvas, Y, Width, AHeight, BlHt, ScrollWidth, Curs);
    // With a flow 800 pixels wide, a positioned box reaching to 950 widens the scroll range to
    // 950, while one reaching to 600 changes nothing.
    ScrollWidth = std::max(ScrollWidth, OutOfFlowRight);
    // Lowered by hand because Pass lives until the function returns, and the calls below must not
    // run as part of the layout pass.
    InLayoutPass = false;
    RestartAnimations();
    // Made at the first completed layout and kept until Clear or destruction. An interval of 50 ms
    // gives at most 20 ticks a second.
    if (!FIsCopy && !FTimer) {
        FTimer = std::make_unique<QTimer>();
        FTimer->setInterval(50);
        // The lambda holds a bare this. That works because FTimer owns the timer, so the
        // connection ends no later than the document.
        QObject::connect(FTimer.get(), &QTimer::timeout, [this] { CheckGIFList(); });
    }
    EnableTimerForAnimations();
    ActivateFormTabbing();
    // Filled only while empty. Later layouts move the sections, but FindSectionAtPosition asks
    // each for its current position, so the entries stay usable.
    if (!FIsCopy && FPositionList && FPositionList->Count() == 0)
        AddSectionsToList();
    return Result;
}

int32_t ThtDocument::Draw(QPainter* Canvas, const QRect& ARect, int32_t ClipWidth, int32_t X, int32_t Y,
                          int32_t XRef, int32_t YRef)
{
    // QRect::bottom() is the last row inside the rectangle, hence the 1. A rectangle from 0 with
    // height 600 and a YOff of 1000 gives 599 + 1 + 1000 = 1600.
    PageBottom = ARect.bottom() + 1 + YOff;
    PageShortened = false;
    FirstPageItem = true;
    TableNestLevel = 0;
    SkipDraw = false;
    if (FTimer)
        FTimer->stop();
    // The picture is a cache entry that the page on screen may be using too, so a copy leaves its
    // state alone.
    if (auto* G = dynamic_cast<ThtGifImage*>(BackgroundImage); G && !FIsCopy)
        G->Gif()->ShowIt = true;
    DrawList.Clear();
    int32_t Result = Y;
    try {
        Result = TCell::Draw(Canvas, ARect, ClipWidth, X, Y, XRef, YRef);
    } catch (...) {
        // Drops the queued images and resumes the timer, so that a failed paint does not leave the
        // animations standing still.
        DrawList.Clear();
        EnableTimerForAnimations();
        throw;
    }
    if (DrawList.Count() > 0) {
        DrawList.DrawImages();
        FPrinted = true;
    }
    // SetYOffset cleared every ShowIt and the paint above set it again for what it drew. Only at
    // this point is it known which controls are out of view, so this cannot move ahead of
    // TCell::Draw.
    if (YOffChange) {
        // Controls scrolled out of view: form controls stay reachable with
        // Tab, panels are hidden.
        ActivateFormTabbing();
        if (!FIsCopy)
            HideUndrawnPanels(this);
    }
    YOffChange = false;
    XOffChange = false;
    EnableTimerForAnimations();
    return Result;
}

ThtguResultType ThtDocument::GetURL(QPainter* Canvas, int32_t X, int32_t Y, TUrlTarget*& UrlTarg,
                                    TIDObject*& FormControl, QString& ATitle)
{
    ATitle.clear();
    return TCellBasic::GetURL(Canvas, X, Y, UrlTarg, FormControl, ATitle);
}

// A source position that no section answers for becomes Len, the end of the text, instead of a
// negative result.
int32_t ThtDocument::FindDocPos(int32_t SourcePos, bool Prev) const
{
    const int32_t R = TCell::FindDocPos(SourcePos, Prev);
    return R < 0 ? Len : R;
}

// FReach holds a running maximum, so it never falls even where the sections' own last positions
// do: 40, 25, 70 become 40, 40, 70. The binary search in Find depends on that order. The finder
// keeps only pointers and a reference, so it must be dropped before the document's content
// changes.
TDocPosFinder::TDocPosFinder(const ThtDocument& Doc) : FDoc(Doc)
{
    Doc.AddDocPosSections(FSections);
    FReach.reserve(FSections.size());
    int32_t Reach = INT32_MIN;
    for (const TSection* S : FSections)
        FReach.push_back(Reach = std::max(Reach, S->LastSourcePos()));
}

int32_t TDocPosFinder::Find(int32_t SourcePos) const
{
    // The sections before the first that reaches SourcePos all answer -1.
    size_t I = size_t(std::lower_bound(FReach.begin(), FReach.end(), SourcePos) - FReach.begin());
    // Reaching far enough does not mean holding the position, so the sections are asked in turn
    // until one answers. With reaches 40, 40, 70, a search for 50 starts at the third.
    for (; I < FSections.size(); ++I)
        if (const int32_t R = FSections[I]->FindDocPos(SourcePos, false); R >= 0)
            return R;
    return FDoc.Len;
}

bool ThtDocument::CursorToXY(QPainter* Canvas, int32_t Cursor, int32_t& X, int32_t& Y) const
{
    // At or past the end there is no character to ask about, so the last one is located and X
    // moved 15 pixels to its right. An empty document takes the ordinary path.
    if (Cursor >= Len && Len > 0) {
        const bool Result = TCell::CursorToXY(Canvas, Len - 1, X, Y);
        if (Result)
            X += 15;
        return Result;
    }
    return TCell::CursorToXY(Canvas, Cursor, X, Y);
}

// Raises YOffChange even when Y equals the current offset, because HideControls has cleared the
// ShowIt flags either way and the next Draw must deal with the controls left out.
void ThtDocument::SetYOffset(int32_t Y)
{
    YOff = Y;
    YOffChange = true;
    HideControls();
}

void ThtDocument::HideControls()
{
    for (const auto& Form : HtmlFormList)
        for (int K = 0; K < Form->Count(); ++K)
            Form->Control(K)->ShowIt = false;
    ::HideControls(this);
}

void ThtDocument::ActivateFormTabbing()
{
    if (FIsCopy || !FormControlList || FormControlList->Count() == 0)
        return;
    // isVisible() holds only while every parent up to the window is shown.
    const QWidget* Viewer = FTheOwner ? static_cast<const QWidget*>(FTheOwner) : FPPanel;
    if (!Viewer || !Viewer->isVisible())
        return;
    FormControlList->ActivateTabbing();
}

void ThtDocument::SetFonts(const QString& Name, const QString& PreName, int32_t ASize, ThtColor AColor,
                           ThtColor AHotSpot, ThtColor AVisitedColor, ThtColor AActiveColor, ThtColor ABackground,
                           bool LnksActive, bool LinkUnderLine, int32_t ACodePage, uint8_t ACharSet,
                           int32_t MarginHeight, int32_t MarginWidth)
{
    if (FStyles) {
        FStyles->SetPixelsPerInch(FPixelsPerInch);
        FStyles->Initialize(Name, PreName, ASize, AColor, AHotSpot, AVisitedColor, AActiveColor, LinkUnderLine,
                            ACodePage, ACharSet, MarginHeight, MarginWidth);
    }
    SetFontSizeSteps(ASize);
    PreFontName = PreName;
    HotSpotColor = AHotSpot;
    LinkVisitedColor = AVisitedColor;
    LinkActiveColor = AActiveColor;
    LinksActive = LnksActive;
    // Comes last so that a handler of OnBackgroundChange finds the other colours already updated.
    SetBackground(ABackground);
}

void ThtDocument::SetBackground(ThtColor ABackground)
{
    BackGround = ABackground;
    // Fires even when the colour stays the same. The sender is null for a document without an
    // owner.
    if (OnBackgroundChange)
        OnBackgroundChange(FTheOwner);
}

// Only notes the request; nothing is fetched here. Dropping the old pointer keeps the previous
// picture from being used under the new name.
void ThtDocument::SetBackgroundImage(const QString& Name, const PtPositionRec& APrec)
{
    BackgroundImage = nullptr;
    BackgroundImageName = Name;
    BackgroundImagePosition = APrec;
    BackgroundImageLoaded = false;
}

// CopySelectedText takes no argument, so the sections reach the collector through CB. It is reset
// on both ways out, because the collector is a local variable of the caller.
int32_t ThtDocument::CollectSelectedText(TSelTextCount& Collector)
{
    CB = &Collector;
    try {
        for (TSectionBase* S : FItems) {
            // A section with StartCurs 10 and Len 10 covers 10 to 19, so it is skipped when SelB
            // is 20. Ending the walk at SelE relies on the items being in order of StartCurs.
            if (S->StartCurs + S->Len <= SelB)
                continue;
            if (S->StartCurs >= SelE)
                break;
            S->CopySelectedText();
        }
    } catch (...) {
        CB = nullptr;
        throw;
    }
    CB = nullptr;
    return Collector.Terminate();
}

int32_t ThtDocument::GetSelLength()
{
    if (SelB >= SelE)
        return 0;
    TSelTextCount Counter;
    return CollectSelectedText(Counter);
}

int32_t ThtDocument::GetSelTextBuf(char16_t* Buffer, int32_t BufSize)
{
    if (BufSize < 1 || !Buffer)
        return 0;
    // An empty selection still writes the terminator and returns 1, where GetSelLength returns 0.
    // A result of 0 here means there was no usable buffer.
    if (SelB >= SelE) {
        Buffer[0] = 0;
        return 1;
    }
    TSelTextBuf Buf(Buffer, BufSize);
    return CollectSelectedText(Buf);
}

TSectionBase* ThtDocument::FindSectionAtPosition(int32_t Pos, int32_t& TopPos, int& Index) const
{
    if (!FPositionList)
        return nullptr;
    // Going backwards finds the last section in the list that starts at or above Pos: tops of 0,
    // 100 and 250 with Pos 180 give Index 1 and TopPos 100. If none does, both outputs stay
    // untouched, so callers must test the result for null.
    for (int I = FPositionList->Count() - 1; I >= 0; --I) {
        TSectionBase* S = (*FPositionList)[I];
        const int32_t SY = S->GetYPosition();
        if (SY <= Pos) {
            TopPos = SY;
            Index = I;
            return S;
        }
    }
    return nullptr;
}

void ThtDocument::AddSectionToPositionList(TSectionBase* Section)
{
    if (FPositionList)
        FPositionList->Append(Section);
}

int ThtDocument::AddChPosObjectToIDNameList(const QString& S, int32_t Pos)
{
    auto Obj = std::make_unique<TChPosObj>(this, Pos);
    if (!FIDNameList)
        return -1;
    // The list takes over the object. In a copy, which has no list, Obj destroys it and the result
    // is -1.
    return FIDNameList->AddObject(S, Obj.release());
}

void ThtDocument::AddTabOrder(const QString& Key, ThtTabOrderItem* Item)
{
    FTabOrderList.emplace(Key, Item);
}

// Searches by pointer because the key is not passed in, and removes one entry. An item that goes
// away before the first layout must be taken out, or DoLogic would call it while numbering.
// Afterwards the list is empty and this does nothing.
void ThtDocument::RemoveTabOrder(ThtTabOrderItem* Item)
{
    for (auto It = FTabOrderList.begin(); It != FTabOrderList.end(); ++It)
        if (It->second == Item) {
            FTabOrderList.erase(It);
            return;
        }
}

ThtColor ThtDocument::ThemedColor(ThtColor AColor, ThtStyleElement AStyleElement) const
{
    if (FTheOwner)
        return FTheOwner->ThemedColor(AColor, AStyleElement);
    return AColor;
}

QObject* ThtDocument::OwnerObject() const { return FTheOwner; }

QString ThtDocument::ExpandFilename(const QString& Name) const
{
    return FTheOwner ? FTheOwner->HtmlExpandFilename(Name, QString()) : Name;
}

bool ThtDocument::ShowFocusRect() const { return FTheOwner && FTheOwner->ShowFocusRect(); }

void ThtDocument::InvalidatePaintPanel() const
{
    if (FPPanel)
        FPPanel->update();
}

void ThtDocument::LButtonDown(bool Down)
{
    if (!ActiveImage)
        return;
    ActiveImage->SetHover(Down ? ThtHover::hvOverDown : ThtHover::hvOverUp);
    InvalidatePaintPanel();
}

void ThtDocument::CancelActives()
{
    // QWidget::update only schedules a repaint, so asking for it before the states change still
    // paints the new ones.
    if (ActiveLink || ActiveImage)
        InvalidatePaintPanel();
    if (ActiveLink) {
        ActiveLink->SetAllHovers(Links.LinkList(), false);
        ActiveLink = nullptr;
    }
    if (ActiveImage) {
        ActiveImage->SetHover(ThtHover::hvOff);
        ActiveImage = nullptr;
    }
}

void ThtDocument::EnableAnimationTimer()
{
    if (FTimer)
        FTimer->start();
}

void ThtDocument::SectionProgress(int32_t Percent) const
{
    if (FTheOwner)
        FTheOwner->htProgress(Percent);
}

ThtColor ThtDocument::ThemedColorToRGB(ThtColor AColor, ThtStyleElement AStyleElement) const
{
    return ThtColorToRGB(ThemedColor(AColor, AStyleElement));
}

// An unchanged value returns early, so ApplyStyleElements runs only on a real change. The
// constructors set the field directly and do not call it.
void ThtDocument::SetStyleElements(TStyleElements Value)
{
    if (Value == FStyleElements)
        return;
    FStyleElements = Value;
    ApplyStyleElements();
}

QRect ThtDocument::ViewPort() const
{
    // Printing measures against the area given to SetPageArea, not the window. With neither
    // printing nor a panel the result is an empty rectangle.
    if (Printing)
        return FPageArea;
    return FPPanel ? FPPanel->rect() : QRect();
}

// Called once when an inline element starts, which opens a record with its margins, and once when
// it ends, which fills in EndBDoc. The two calls are matched by Prop->ID.
void ThtDocument::ProcessInlines(int32_t SIndex, TProperties* Prop, bool Start)
{
    if (!Prop || !FInlineList)
        return;
    if (Start) {
        auto Rec = std::make_unique<ThtInlineRec>();
        Rec->StartBDoc = SIndex;
        Rec->IDB = Prop->ID;
        Rec->EndB = 999999;
        ThtVMarginArray VM;
        Prop->GetVMarginArray(VM);
        int32_t AutoCount = 0;
        ConvertMargins(VM, 200, 200, Prop->GetEmSize(), Prop->GetExSize(), 0, AutoCount, Rec->MargArray,
                       FPixelsPerInch);
        FInlineList->Add(std::move(Rec));
        return;
    }
    // Searched from the newest record, where the match for an element just closed is likely to be.
    // An end without a matching record changes nothing.
    for (int I = FInlineList->Count() - 1; I >= 0; --I)
        if ((*FInlineList)[I]->IDB == Prop->ID) {
            (*FInlineList)[I]->EndBDoc = SIndex;
            return;
        }
}
