#include "html/layout/font_runs.h"
#include "html/layout/text_section.h"

#include <algorithm>

namespace {

constexpr int32_t cDefaultPixelsPerInch = 96;

bool IsEnterKey(int Key)
{
    return Key == 13 || Key == Qt::Key_Return || Key == Qt::Key_Enter;
}

} // namespace

QString LinkTabOrderKey(int TabIndex, int Count)
{
    return QString::asprintf("%.5d%.3d", TabIndex, Count);
}

//------------------------------------------------------------------ TFontObj

TFontObj::TFontObj(TSection* ASection, ThtFontRunHost* ADocument, const ThtFont& F, int32_t Position)
    : Pos(Position)
{
    SetOwner(ASection, ADocument);
    SetFont(F);
}

TFontObj::TFontObj(TSection* ASection, ThtFontRunHost* ADocument, const TFontObj& T)
    : Pos(T.Pos), SScript(T.SScript)
{
    SetOwner(ASection, ADocument);
    FHidden = T.FHidden;
    UrlTarget.Assign(T.Link());
    if (T.FIArray)
        ConvertFont(T.FIArray->Ar[0]);
    else
        SetFont(*T.TheFont);
}

void TFontObj::SetOwner(TSection* ASection, ThtFontRunHost* ADocument)
{
    FHasHost = ADocument != nullptr;
    FInSection = ASection != nullptr;
    if (FInSection)
        FSection = ASection;
    else
        FOwnHost = ADocument;
}

ThtFontRunHost* TFontObj::Document() const
{
    if (!FHasHost)
        return nullptr;
    return FInSection ? FSection->RunHost() : FOwnHost;
}

const QString& TFontObj::Title() const
{
    static const QString Empty;
    return FTitle ? *FTitle : Empty;
}

void TFontObj::SetTitle(const QString& Value)
{
    if (Value.isEmpty())
        FTitle.reset();
    else
        FTitle = std::make_unique<const QString>(Value);
}

TFontObj::~TFontObj()
{
    // The link list does not own its runs; never leave it pointing at a freed
    // one. Only link runs (with their link fonts) are in it: the others skip
    // a search through all the document's links.
    if (Document() && FIArray)
        Document()->LinkList().Remove(this);
    ReleaseTabControl();
}

void TFontObj::ReleaseTabControl()
{
    if (!TabControl)
        return;
    if (Document())
        Document()->RemoveFromTabOrder(TabControl.get());
    TabControl.reset();
}

void TFontObj::ReplaceFont(const ThtFont& F)
{
    SetFont(F);
}

void TFontObj::SetFont(const ThtFont& F)
{
    // What FontChanged would write into it, before the font is shared; a
    // copy only when that changes anything.
    if (F.tmHeight != 0 && F.CharSet != uint8_t(F.tmCharset)) {
        ThtFont Font = F;
        Font.CharSet = uint8_t(Font.tmCharset);
        SetFont(Font);
        return;
    }
    if (ThtFontRunHost* Host = Document())
        TheFont.Share(Host->ShareRunFont(F));
    else
        TheFont.Own(std::make_unique<ThtFont>(F));
    FontChanged();
}

namespace {

// The entry of Recent (the last used first) that Same finds equal to V, made
// the first; else Share's answer, put first.
template <class T, size_t N, class FSame, class FShare>
T* ShareRecent(std::array<T*, N>& Recent, const T& V, FSame Same, FShare Share)
{
    for (size_t I = 0; I < N && Recent[I]; ++I) {
        T* R = Recent[I];
        if (!Same(*R, V))
            continue;
        std::rotate(Recent.begin(), Recent.begin() + I, Recent.begin() + I + 1);
        return R;
    }
    T* R = Share(V);
    std::rotate(Recent.begin(), Recent.end() - 1, Recent.end());
    Recent[0] = R;
    return R;
}

} // namespace

ThtFont* ThtFontRunHost::ShareRunFont(const ThtFont& F)
{
    return ShareRecent(
        FRecentRunFonts, F,
        [](const ThtFont& A, const ThtFont& B) {
            // The fields that tell the fonts of a page apart first.
            return A.Color == B.Color && A.Height == B.Height && A.Style == B.Style && SameFont(A, B);
        },
        [this](const ThtFont& V) { return FRunFonts.Share(V).get(); });
}

TFontInfoArray* ThtFontRunHost::ShareLinkFonts(const TFontInfoArray& A)
{
    return ShareRecent(
        FRecentLinkFonts, A,
        [](const TFontInfoArray& X, const TFontInfoArray& Y) {
            return X.Ar[0].iColor == Y.Ar[0].iColor && X.Ar[0].iSize == Y.Ar[0].iSize &&
                   std::equal(X.Ar.begin(), X.Ar.end(), Y.Ar.begin(), SameFontInfo);
        },
        [this](const TFontInfoArray& V) { return FRunFonts.Share(V).get(); });
}

void TFontObj::ConvertFont(const ThtFontInfo& FI)
{
    // Through the font cache, so that the run's metrics belong to the new font.
    ThtFontInfo Info = FI;
    const int32_t Ppi = Document() ? Document()->RunPixelsPerInch() : cDefaultPixelsPerInch;
    SetFont(GetFontCache().FontLike(Info, Ppi));
}

void TFontObj::FontChanged()
{
    Overhang = (TheFont->Style & fsItalic) ? TheFont->tmHeight / 10 : 0;
    // A font never measured has no real character set to take over. Shared
    // fonts have theirs already: no write unless it differs.
    if (TheFont->tmHeight != 0 && TheFont->CharSet != uint8_t(TheFont->tmCharset))
        TheFont->CharSet = uint8_t(TheFont->tmCharset);
}

int32_t TFontObj::GetHeight(int32_t& Desc) const
{
    Desc = Descent();
    return FontHeight();
}

void TFontObj::SetLinkState()
{
    // Plain text has no link fonts to switch to.
    if (FIArray)
        ConvertFont(FIArray->Ar[(FVisited ? 1 : 0) + (FHover ? 2 : 0)]);
}

void TFontObj::SetVisited(bool Value)
{
    if (Value == FVisited)
        return;
    FVisited = Value;
    SetLinkState();
}

void TFontObj::SetHover(bool Value)
{
    if (Value == FHover)
        return;
    FHover = Value;
    SetLinkState();
}

void TFontObj::SetAllHovers(TLinkList& List, bool Value)
{
    SetHover(Value);
    const int Me = List.IndexOf(this);
    if (Me < 0)
        return;
    const int32_t ID = Link().ID;
    for (int I = Me + 1; I < List.Count() && List.GetFont(I)->Link().ID == ID; ++I)
        List.GetFont(I)->SetHover(Value);
    for (int I = Me - 1; I >= 0 && List.GetFont(I)->Link().ID == ID; --I)
        List.GetFont(I)->SetHover(Value);
}

QString TFontObj::GetURL() const
{
    return Link().URL;
}

void TFontObj::SetYValue(int32_t Y)
{
    if (Link().URL.isEmpty())
        return;
    if (TabControl) {
        FYValue = Y;
        return;
    }
    // A document with too many links makes no focus controls: no run before
    // this one holds one, and the search through its links finds nothing.
    if (!Document() || Document()->StopTab())
        return;
    TLinkList& List = Document()->LinkList();
    const int32_t ID = Link().ID;
    for (int I = List.IndexOf(this) - 1; I >= 0 && List.GetFont(I)->Link().ID == ID; --I) {
        TFontObj* Run = List.GetFont(I);
        if (Run->TabControl) {
            Run->FYValue = Y;
            return;
        }
    }
}

void TFontObj::CreateTabControl(int TabIndex)
{
    if (TabControl || !Document())
        return;
    // A link split into several runs has one focus control, on its first run.
    TLinkList& List = Document()->LinkList();
    const int Me = List.IndexOf(this);
    const int Before = Me < 0 ? List.Count() : Me;
    for (int I = 0; I < Before; ++I) {
        const TFontObj* Run = List.GetFont(I);
        if (Run->Link().ID == Link().ID && Run->TabControl)
            return;
    }
    TabControl = Document()->CreateLinkFocusControl(this);
    if (TabControl && TabIndex > 0)
        Document()->AddToTabOrder(LinkTabOrderKey(TabIndex, Document()->TabOrderCount()), TabControl.get());
}

void TFontObj::CreateFIArray()
{
    if (!FIArray)
        FIArray.Own(std::make_unique<TFontInfoArray>());
}

template <class F> void TFontObj::ForLinkRuns(F Apply)
{
    Apply(this);
    if (!Document())
        return;
    TLinkList& List = Document()->LinkList();
    const int Me = List.IndexOf(this);
    if (Me < 0)
        return;
    for (int I = Me + 1; I < List.Count() && List.GetFont(I)->Link().ID == Link().ID; ++I)
        Apply(List.GetFont(I));
}

void TFontObj::FocusGained()
{
    ForLinkRuns([](TFontObj* Run) { Run->Active = true; });
    if (Document())
        Document()->ControlEnterEvent(this);
}

void TFontObj::FocusLost()
{
    ForLinkRuns([](TFontObj* Run) { Run->Active = false; });
    if (Document())
        Document()->InvalidatePanel();
}

void TFontObj::KeyPressed(int& Key, Qt::KeyboardModifiers Shift)
{
    if (!Document())
        return;
    if (IsEnterKey(Key)) {
        Document()->FollowLink(Link());
        Key = 0;
    } else
        Document()->ViewerKeyDown(Key, Shift);
}

//----------------------------------------------------------------- TFontList

TFontList::TFontList(TSection* ASection, ThtFontRunHost* ADocument, const TFontList& T)
{
    for (int I = 0; I < T.Count(); ++I)
        Add(std::make_unique<TFontObj>(ASection, ADocument, *T.GetFont(I)));
}

int TFontList::RunIndexAt(int32_t Posn) const
{
    // Runs are in ascending Pos: find the last one starting at or before Posn.
    int Lo = 0, Hi = Count();
    while (Lo < Hi) {
        const int Mid = (Lo + Hi) / 2;
        if (GetFont(Mid)->Pos <= Posn)
            Lo = Mid + 1;
        else
            Hi = Mid;
    }
    return Lo - 1;
}

TFontObj* TFontList::GetFontObjAt(int32_t Posn) const
{
    const int I = RunIndexAt(Posn);
    return I >= 0 ? GetFont(I) : nullptr;
}

ThtFont* TFontList::GetFontAt(int32_t Posn, int32_t& OHang) const
{
    TFontObj* Obj = GetFontObjAt(Posn);
    OHang = Obj ? Obj->Overhang : 0;
    return Obj ? Obj->TheFont.get() : nullptr;
}

int32_t TFontList::GetFontObjAt(int32_t Posn, int32_t Leng, TFontObj*& Obj) const
{
    const int I = RunIndexAt(Posn);
    Obj = I >= 0 ? GetFont(I) : nullptr;
    if (!Obj)
        return Count() > 0 ? GetFont(0)->Pos - Posn : Leng - Posn;
    return I + 1 < Count() ? GetFont(I + 1)->Pos - Posn : Leng - Posn;
}

void TFontList::Decrement(int32_t N, ThtFontRunHost* Document)
{
    int I = 0;
    while (I < Count()) {
        TFontObj* Run = GetFont(I);
        if (Run->Pos > N)
            --Run->Pos;
        if (I == 0 || Run->Pos != GetFont(I - 1)->Pos) {
            ++I;
            continue;
        }
        // The previous run has no character left.
        TFontObj* Prev = GetFont(I - 1);
        if (Document && Prev->FIArray)
            Document->LinkList().Remove(Prev);
        if (Prev->TabControl && !Run->TabControl && Run->Link().ID == Prev->Link().ID) {
            Run->TabControl = std::move(Prev->TabControl);
            Run->FYValue = Prev->FYValue;
            Run->TabControl->BindTo(Run);
        }
        Delete(I - 1);
    }
}
