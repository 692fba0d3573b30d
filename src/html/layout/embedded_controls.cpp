/*
 * Puts window controls into the text flow as inline objects. Constructors read the element's
 * attributes, ask the installed factory for a control and record a natural size, from which layout
 * works out the client size. Painting then moves a live control to its place, while a copy draws a
 * box or a picture. A side table lists the panels by document: HideControls clears their drawn
 * flags before a paint, drawing sets them, and HideUndrawnPanels afterwards hides those still
 * clear. Without a factory the objects have no control and carry default sizes.
 */
#include "html/layout/embedded_controls.h"

#include "html/foundation/attributes.h"
#include "html/foundation/html_symbols.h"
#include "html/layout/font_runs.h"
#include "html/layout/html_document.h"
#include "html/layout/text_section.h"
#include "html/style/html_fonts.h"
#include "html/viewer/viewer_base.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <map>

namespace {

// Not owned: whoever installs the factory keeps it alive while objects may still be built or
// copied.
TEmbeddedControlFactory* GFactory = nullptr;

// Panels per document; the document's own lists do not know them.
std::map<const ThtDocument*, std::vector<TPanelObj*>>& Panels()
{
    // Built on first use. The key is only the document's address, so Unregister drops an entry
    // with its last panel; otherwise a later document at the same address would find stale
    // pointers.
    static std::map<const ThtDocument*, std::vector<TPanelObj*>> Map;
    return Map;
}

const TAttribute* FindAttr(const TAttributeList* L, TAttrSymb Sy)
{
    TAttribute* T = nullptr;
    return L && L->Find(Sy, T) ? T : nullptr;
}

// The attribute's text as a whole number, Default when it is none.
int32_t IntOrDefault(const TAttribute* T, int32_t Default)
{
    if (!T)
        return Default;
    // Text that is not a number and a number too large for an int both clear Ok and give Default;
    // " 70 " is trimmed and gives 70.
    bool Ok = false;
    const int32_t V = T->AsString().trimmed().toInt(&Ok);
    return Ok ? V : Default;
}

template <class T>
T* AddObject(TSection* Section, std::unique_ptr<T> Obj, int32_t Index)
{
    // The plain pointer is taken first because the move below empties Obj; it stays valid as long
    // as the section keeps the object.
    T* Result = Obj.get();
    Obj->AfterConstruction();
    Section->AddInlineObject(std::move(Obj), Index);
    return Result;
}

} // namespace

TEmbeddedControlFactory* EmbeddedControlFactory() { return GFactory; }
void SetEmbeddedControlFactory(TEmbeddedControlFactory* Factory) { GFactory = Factory; }

const std::vector<TPanelObj*>& PanelList(const ThtDocument* Doc)
{
    // A document without panels gets this shared empty list, so asking never adds an entry to the
    // table. The reference points into the table: do not create or unregister panels while walking
    // it.
    static const std::vector<TPanelObj*> Empty;
    auto It = Panels().find(Doc);
    return It == Panels().end() ? Empty : It->second;
}

void HideControls(const ThtDocument* Doc)
{
    // Only the flags change here; the widgets stay as they are until the paint is over, which
    // avoids hiding and showing a panel that is drawn again.
    for (TPanelObj* P : PanelList(Doc))
        P->ShowIt = false;
}

void HideUndrawnPanels(const ThtDocument* Doc)
{
    for (TPanelObj* P : PanelList(Doc))
        if (!P->ShowIt && P->GetControl())
            P->GetControl()->SetShown(false);
}

// ---- TControlObj ----

TControlObj::TControlObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L, const TProperties* Prop)
    : TSizeableObj(Parent, Position, L, Prop)
{
    // Set after the base constructor has run, so these values replace any it chose: a control
    // starts out bottom aligned and not floating.
    VertAlign = ThtAlignmentStyle::aBottom;
    SetFloating(ThtAlignmentStyle::aNone);
}

// Takes over the recorded sizes but no control; a derived copy constructor makes its own where it
// needs one.
TControlObj::TControlObj(TCellBasic* Parent, const TControlObj& Source)
    : TSizeableObj(Parent, Source), SetWidth(Source.SetWidth), SetHeight(Source.SetHeight)
{
}

ThtColor TControlObj::GetBackgroundColor() const { return clNone; }

void TControlObj::ApplySpecifiedSize()
{
    if (!FControl)
        return;
    // Starts from the present bounds so that a side without a pixel size keeps the control's own:
    // a 100 by 20 control with a specified width of 200 becomes 200 by 20. Percentages wait for
    // layout, where the available space is known.
    QRect R = FControl->Bounds();
    if (SpecWidth > 0 && !PercentWidth)
        R.setWidth(SpecWidth);
    if (SpecHeight > 0 && !PercentHeight)
        R.setHeight(SpecHeight);
    FControl->SetBounds(R);
}

void TControlObj::TakeNaturalSize()
{
    if (FControl) {
        SetWidth = FControl->Bounds().width();
        SetHeight = FControl->Bounds().height();
    }
}

void TControlObj::DrawLogicInline(QPainter*, TFontObj*, int32_t AvailableWidth, int32_t AvailableHeight)
{
    // Fixed sizes are worked out once; a percentage depends on the available space and is fitted
    // again at each layout.
    if (ClientSizeKnown && !PercentWidth && !PercentHeight)
        return;
    FitClientSize(AvailableWidth, AvailableHeight, SetWidth, SetHeight, true);
    if (IsCopy() || ClientWidth() <= 0 || ClientHeight() <= 0 || !FControl)
        return;
    // Only the size is settled here. The position is not known before painting, so the old corner
    // is kept and DrawInline moves it.
    const QRect R = FControl->Bounds();
    FControl->SetBounds(QRect(R.left(), R.top(), ClientWidth(), ClientHeight()));
}

void TControlObj::DrawInline(QPainter* Canvas, int32_t X, int32_t Y, int32_t YBaseline, TFontObj* FO)
{
    TSizeableObj::DrawInline(Canvas, X, Y, YBaseline, FO);
    // A live object places its widget and draws nothing itself; everything after this branch is
    // for copies.
    if (!IsCopy()) {
        ShowIt = true;
        if (FControl) {
            const QRect R = FControl->Bounds();
            // Width and height are left alone, as layout has already set them.
            FControl->SetBounds(QRect(X, Y, R.width(), R.height()));
        }
        return;
    }
    if (!Canvas)
        return;
    ThtDocument* Doc = Document();
    const ThtColor FontColor = FO && FO->TheFont ? FO->TheFont->Color : 0;
    const ThtColor Pen = Doc ? Doc->ThemedColorToRGB(FontColor, ThtStyleElement::htseFont) : FontColor;
    const ThtColor Back = GetBackgroundColor();
    Canvas->save();
    Canvas->setPen(ThtColorToQColor(Pen));
    if (Back == clNone)
        Canvas->setBrush(Qt::NoBrush);
    else
        Canvas->setBrush(ThtColorToQColor(Doc ? Doc->ThemedColorToRGB(Back, ThtStyleElement::htseClient) : Back));
    // The rectangle's right and bottom edges are the box's last pixels.
    Canvas->drawRect(QRect(X, Y, ClientWidth() - 1, ClientHeight() - 1));
    // The text keeps 5 pixels clear on each side, so a 100 by 20 box leaves it 90 by 10.
    if (!Alt().isEmpty()) {
        QFont F(QStringLiteral("Arial"));
        F.setPointSize(8);
        Canvas->setFont(F);
        Canvas->drawText(QRect(X + 5, Y + 5, ClientWidth() - 10, ClientHeight() - 10), Qt::TextWordWrap, Alt());
    }
    Canvas->restore();
}

void TControlObj::ShowControl()
{
    // The control's own wish decides, so a paint does not bring back a panel that its host has
    // made invisible.
    if (!IsCopy() && FControl)
        FControl->SetShown(FControl->WantsVisible());
}

// ---- TPanelObj ----

TPanelObj::TPanelObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L, const TProperties* Prop,
                     bool ObjectTag)
    : TControlObj(Parent, Position, L, Prop)
{
    FMyPanelObj = this;
    ThtDocument* Doc = Document();
    // A control needs a factory, a document and that document's paint panel; if one is missing,
    // the object goes on without a widget.
    if (TEmbeddedControlFactory* F = EmbeddedControlFactory(); F && Doc && Doc->PPanel())
        FControl = F->CreatePanel(Doc->PPanel(), Doc);
    // TakeNaturalSize below does nothing without a control, so this size remains.
    if (!FControl)
        SetWidth = 30, SetHeight = 20;
    // Comes before the host's create handler, which therefore sees the panel at its specified
    // size.
    ApplySpecifiedSize();
    if (const TAttribute* T = FindAttr(L, TAttrSymb::AltSy)) {
        SetAlt(0, T->AsString());
        Title = Alt();
    }
    if (const TAttribute* T = FindAttr(L, TAttrSymb::BorderSy)) {
        NoBorder = T->AsInteger() == 0;
        // A border of 25 is cut to 10 and a negative one becomes 0, but only a value of exactly 0
        // sets NoBorder.
        BorderWidth = std::clamp<int32_t>(T->AsInteger(), 0, 10);
    }
    if (const TAttribute* T = FindAttr(L, TAttrSymb::NameSy)) {
        Name = T->AsString();
        // The widget may refuse the name as invalid or taken; Name keeps the attribute's text in
        // either case.
        if (FControl)
            FControl->TrySetName(Name);
    }
    if (const TAttribute* T = FindAttr(L, TAttrSymb::SrcSy))
        Source = T->AsString();
    if (const TAttribute* T = FindAttr(L, TAttrSymb::TypeSy))
        Type = T->AsString();
    // Runs after the attributes are read because the handler is given them. Panels made for an
    // OBJECT element skip it; they come from CreatePanel.
    if (!ObjectTag && Doc && Doc->TheOwner() && Doc->TheOwner()->OnPanelCreate() && Panel())
        Doc->TheOwner()->OnPanelCreate()(Doc->TheOwner(), Name, Type, Source, Panel());
    // Must follow the handler, so that a size the host gave its panel there is the one layout
    // uses.
    TakeNaturalSize();
    Panels()[Doc].push_back(this);
    FRegistered = true;
}

TPanelObj::TPanelObj(TCellBasic* Parent, const TPanelObj& Source)
    : TControlObj(Parent, Source), Name(Source.Name), Source(Source.Source), Type(Source.Type)
{
    FMyPanelObj = this;
    // Borrowed, not owned: the source object and its control must outlive this copy's drawing. The
    // copy is not entered in the panel list, so FRegistered stays false.
    FOPanel = Source.FControl.get();
    if (TEmbeddedControlFactory* F = EmbeddedControlFactory(); F && Source.FControl)
        FControl = F->CreatePanelCopy(nullptr, *Source.FControl);
}

TPanelObj::~TPanelObj()
{
    // Leaves the list first, so that a destroy handler that walks the panels does not meet this
    // one half destroyed.
    Unregister();
    ThtDocument* Doc = Document();
    // FControl is a member and is destroyed only after this body, so the handler still gets a live
    // panel. Copies do not report their end.
    if (!IsCopy() && FControl && Doc && Doc->TheOwner() && Doc->TheOwner()->OnPanelDestroy())
        Doc->TheOwner()->OnPanelDestroy()(Doc->TheOwner(), Panel());
}

void TPanelObj::Unregister()
{
    // Makes a second call harmless: a declined panel leaves the list early, and its destructor
    // calls this again.
    if (!FRegistered)
        return;
    FRegistered = false;
    auto It = Panels().find(Document());
    if (It == Panels().end())
        return;
    std::erase(It->second, this);
    if (It->second.empty())
        Panels().erase(It);
}

ThvPanel* TPanelObj::Panel() const { return FControl ? FControl->AsPanel() : nullptr; }

std::unique_ptr<TSectionBase> TPanelObj::CreateCopy(TCellBasic* Parent) const
{
    return std::make_unique<TPanelObj>(Parent, *this);
}

ThtColor TPanelObj::GetBackgroundColor() const { return FControl ? FControl->BackgroundColor() : clNone; }

void TPanelObj::DrawInline(QPainter* Canvas, int32_t X, int32_t Y, int32_t YBaseline, TFontObj* FO)
{
    // For a copy this draws the outlined box and alternative text first; they remain visible when
    // the host supplies no picture below.
    TControlObj::DrawInline(Canvas, X, Y, YBaseline, FO);
    if (!IsCopy()) {
        ShowControl();
        return;
    }
    // Visibility is asked of the source's panel, since that is the widget the host knows and
    // paints.
    if (!Canvas || !FOPanel || !FOPanel->WantsVisible() || ClientWidth() <= 0 || ClientHeight() <= 0)
        return;
    ThtDocument* Doc = Document();
    THtmlPaneBase* Owner = Doc ? Doc->TheOwner() : nullptr;
    if (!Owner || !Owner->OnPanelPrint())
        return;
    // The host paints its panel at the printed size; the panel keeps its own size.
    QImage Bitmap(ClientWidth(), ClientHeight(), QImage::Format_RGB32);
    Bitmap.fill(Qt::white);
    // The live panel is borrowed at the printed size, so its old bounds must come back on both
    // ways out, also when the host's handler throws.
    const QRect Old = FOPanel->Bounds();
    FOPanel->SetBounds(QRect(Old.topLeft(), QSize(ClientWidth(), ClientHeight())));
    try {
        Owner->OnPanelPrint()(Owner, FOPanel->AsPanel(), Bitmap);
    } catch (...) {
        FOPanel->SetBounds(Old);
        throw;
    }
    FOPanel->SetBounds(Old);
    // Drawn last and over the full client size, it covers the box drawn above.
    Canvas->drawImage(QRect(X, Y, ClientWidth(), ClientHeight()), Bitmap);
}

std::unique_ptr<TPanelObj> CreatePanel(const TAttributeList* L, TCellBasic* ACell, int32_t Position,
                                       const TProperties* Prop)
{
    // The panel is already in the document's list when it is returned, although no section holds
    // it yet; one that is not placed has to leave through Unregister or its destructor.
    return std::make_unique<TPanelObj>(ACell, Position, L, Prop, true);
}

TPanelObj* AddPanel1(TSection* Section, std::unique_ptr<TPanelObj> Panel, int32_t Index)
{
    return AddObject(Section, std::move(Panel), Index);
}

TPanelObj* AddPanel(TSection* Section, const TAttributeList* L, TCellBasic* ACell, int32_t Index,
                    const TProperties* Prop)
{
    // Section->Len is read before the object is inserted, so the position is the end of the text
    // as it stood.
    return AddObject(Section, std::make_unique<TPanelObj>(ACell, Section->Len, L, Prop, false), Index);
}

// ---- TFrameObj ----

TFrameObj::TFrameObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L, const TProperties* Prop)
    : TControlObj(Parent, Position, L, Prop)
{
    if (const TAttribute* T = FindAttr(L, TAttrSymb::AltSy))
        SetAlt(0, T->AsString());
    if (const TAttribute* T = FindAttr(L, TAttrSymb::FrameBorderSy))
        NoBorder = T->AsInteger() == 0;
    if (const TAttribute* T = FindAttr(L, TAttrSymb::MarginHeightSy))
        frMarginHeight = T->AsInteger();
    if (const TAttribute* T = FindAttr(L, TAttrSymb::MarginWidthSy))
        frMarginWidth = T->AsInteger();
    // Only the word "no", in any letter case, turns scrolling off.
    if (const TAttribute* T = FindAttr(L, TAttrSymb::ScrollingSy))
        NoScroll = T->AsString().compare(QStringLiteral("NO"), Qt::CaseInsensitive) == 0;
    if (const TAttribute* T = FindAttr(L, TAttrSymb::SrcSy))
        FSource = T->AsString().trimmed();
    // Has to come after the source is read, because CreateFrame passes FSource to the factory and
    // gets FUrl back.
    CreateFrame(true);
}

TFrameObj::TFrameObj(TCellBasic* Parent, const TFrameObj& Source)
    : TControlObj(Parent, Source), FSource(Source.FSource), frMarginWidth(Source.frMarginWidth),
      frMarginHeight(Source.frMarginHeight), NoScroll(Source.NoScroll)
{
    // The copy's frame is made without loading. CreateFrame also records a natural size, so the
    // source's sizes are put back afterwards to give both the same starting point for layout.
    CreateFrame(false);
    SetWidth = Source.SetWidth;
    SetHeight = Source.SetHeight;
}

void TFrameObj::CreateFrame(bool Load)
{
    ThtDocument* Doc = Document();
    if (TEmbeddedControlFactory* F = EmbeddedControlFactory(); F && Doc && Doc->PPanel())
        FControl = F->CreateFrame(Doc->PPanel(), Doc, FSource, Load, FUrl);
    if (FControl)
        TakeNaturalSize();
    else
        SetWidth = 300, SetHeight = 150;
}

std::unique_ptr<TSectionBase> TFrameObj::CreateCopy(TCellBasic* Parent) const
{
    return std::make_unique<TFrameObj>(Parent, *this);
}

ThtColor TFrameObj::GetBackgroundColor() const { return FControl ? FControl->BackgroundColor() : clNone; }

void TFrameObj::DrawInline(QPainter* Canvas, int32_t X, int32_t Y, int32_t YBaseline, TFontObj* FO)
{
    // The child's window never shows: its document is painted into the flow.
    if (FControl && Canvas && ClientWidth() > 0 && ClientHeight() > 0 &&
        FControl->PaintPicture(Canvas, QRect(X, Y, ClientWidth(), ClientHeight()))) {
        // Calls the base's base on purpose: TControlObj's version would move the live widget, or
        // draw a copy's box over the picture.
        TSizeableObj::DrawInline(Canvas, X, Y, YBaseline, FO);
        if (!IsCopy())
            ShowIt = true;
        return;
    }
    TControlObj::DrawInline(Canvas, X, Y, YBaseline, FO);
}

TFrameObj* AddFrame(TSection* Section, const TAttributeList* L, TCellBasic* ACell, int32_t Index,
                    const TProperties* Prop)
{
    return AddObject(Section, std::make_unique<TFrameObj>(ACell, Section->Len, L, Prop), Index);
}

// ---- progress bars and meters ----

TBarObj::TBarObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L, const TProperties* Prop, bool Meter)
    : TControlObj(Parent, Position, L, Prop)
{
    FSettings.Meter = Meter;
    FSettings.Max = IntOrDefault(FindAttr(L, TAttrSymb::MaxSy), 100);
    if (const TAttribute* T = FindAttr(L, TAttrSymb::ValueSy)) {
        // A value that is not a whole number still counts as given and stands at 0; without the
        // attribute HasValue stays false.
        FSettings.Position = IntOrDefault(T, 0);
        FSettings.HasValue = true;
    }
    // A progress bar does not read these attributes and keeps the defaults of TBarSettings.
    if (Meter) {
        FSettings.Min = IntOrDefault(FindAttr(L, TAttrSymb::MinSy), 0);
        FSettings.Low = IntOrDefault(FindAttr(L, TAttrSymb::LowSy), 0);
        FSettings.High = IntOrDefault(FindAttr(L, TAttrSymb::HighSy), 100);
        FSettings.Optimum = IntOrDefault(FindAttr(L, TAttrSymb::OptimumSy), 50);
    }
    ThtDocument* Doc = Document();
    if (TEmbeddedControlFactory* F = EmbeddedControlFactory(); F && Doc && Doc->PPanel())
        FControl = F->CreateBar(Doc->PPanel(), FSettings);
    // The starting size; with a control, TakeNaturalSize replaces it by the control's own.
    SetWidth = 100, SetHeight = 20;
    if (FControl) {
        ApplySpecifiedSize();
        TakeNaturalSize();
    } else {
        // Does for the bare numbers what ApplySpecifiedSize does for a control: a specified width
        // of 200 alone gives 200 by 20.
        if (SpecWidth > 0 && !PercentWidth)
            SetWidth = SpecWidth;
        if (SpecHeight > 0 && !PercentHeight)
            SetHeight = SpecHeight;
    }
}

TBarObj::TBarObj(TCellBasic* Parent, const TBarObj& Source) : TControlObj(Parent, Source), FSettings(Source.FSettings)
{
    if (TEmbeddedControlFactory* F = EmbeddedControlFactory(); F && Source.FControl) {
        FControl = F->CreateBar(nullptr, FSettings);
        FControl->SetBounds(Source.FControl->Bounds());
    }
}

std::unique_ptr<TSectionBase> TBarObj::CreateCopy(TCellBasic* Parent) const
{
    // The object is known here only as a TBarObj, so Meter selects the class; both classes inherit
    // the copying constructor used.
    if (FSettings.Meter)
        return std::make_unique<TMeterObj>(Parent, *this);
    return std::make_unique<TProgressObj>(Parent, *this);
}

void TBarObj::DrawInline(QPainter* Canvas, int32_t X, int32_t Y, int32_t YBaseline, TFontObj* FO)
{
    TControlObj::DrawInline(Canvas, X, Y, YBaseline, FO);
    // Follows the placing above, so a live bar appears at its new position; for a copy this does
    // nothing.
    ShowControl();
}

TProgressObj* AddProgress(TSection* Section, const TAttributeList* L, TCellBasic* ACell, int32_t Index,
                          const TProperties* Prop)
{
    return AddObject(Section, std::make_unique<TProgressObj>(ACell, Section->Len, L, Prop), Index);
}

TMeterObj* AddMeter(TSection* Section, const TAttributeList* L, TCellBasic* ACell, int32_t Index,
                    const TProperties* Prop)
{
    return AddObject(Section, std::make_unique<TMeterObj>(ACell, Section->Len, L, Prop), Index);
}
