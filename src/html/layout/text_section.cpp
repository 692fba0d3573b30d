#include "html/layout/text_section.h"
#include "html/layout/form_controls.h"

#include "html/foundation/char_collection.h"
#include "html/foundation/html_symbols.h"
#include "html/layout/html_document.h"
#include "html/layout/html_prop_stack.h"

#include <QLocale>
#include <algorithm>
#include <cstdlib>

namespace {

constexpr char16_t cSoftHyphen = 0xAD;

// Sections are filled one after another and most hold a few words: the one
// being filled takes the text, break and position buffers the last one gave
// back instead of growing lists of its own from nothing. Finish leaves the
// section copies of the final size and takes the buffers back.
struct TFillBuffers
{
    QString Text;
    std::vector<ThtTextWrap> Wraps;
    std::unique_ptr<std::vector<int32_t>> Positions;
    // Where source positions jump, gathered before the exact list is made.
    std::vector<ThtIndexObj> Runs;
};
thread_local TFillBuffers tFillBuffers;
// What a long section grew goes back to the heap.
constexpr qsizetype cKeptFillBuffer = 4096;

// Each takes a buffer back, emptied, when its place is free; else the buffer
// stays with its owner and is freed with it.
void GiveBack(std::unique_ptr<std::vector<int32_t>> P)
{
    if (P && !tFillBuffers.Positions && qsizetype(P->capacity()) <= cKeptFillBuffer) {
        P->clear();
        tFillBuffers.Positions = std::move(P);
    }
}

void GiveBack(std::vector<ThtTextWrap>& W)
{
    if (tFillBuffers.Wraps.capacity() == 0 && qsizetype(W.capacity()) <= cKeptFillBuffer) {
        W.clear();
        tFillBuffers.Wraps.swap(W);
    }
}

void GiveBack(QString& S)
{
    if (S.isDetached() && tFillBuffers.Text.capacity() == 0 && S.capacity() <= cKeptFillBuffer) {
        S.resize(0);
        tFillBuffers.Text.swap(S);
    }
}

// Inline elements whose hidden text is dropped while it is collected.
bool IsHiddenInline(TElemSymb Sym)
{
    switch (Sym) {
    case TElemSymb::SpanSy: case TElemSymb::NoBrSy: case TElemSymb::WbrSy: case TElemSymb::FontSy:
    case TElemSymb::BSy: case TElemSymb::ISy: case TElemSymb::SSy: case TElemSymb::StrikeSy:
    case TElemSymb::USy: case TElemSymb::SubSy: case TElemSymb::SupSy: case TElemSymb::BigSy:
    case TElemSymb::SmallSy: case TElemSymb::TTSy: case TElemSymb::EmSy: case TElemSymb::StrongSy:
    case TElemSymb::CodeSy: case TElemSymb::KbdSy: case TElemSymb::SampSy: case TElemSymb::CiteSy:
    case TElemSymb::VarSy: case TElemSymb::DelSy: case TElemSymb::InsSy: case TElemSymb::MarkSy:
    case TElemSymb::TimeSy: case TElemSymb::ASy:
        return true;
    default:
        return false;
    }
}

// A target that names no link: what the parser's target is once a link has
// closed. Clear leaves the last link's attribute text in it, which no reader
// looks at outside a link.
bool NamesNoLink(const TUrlTarget& T)
{
    return T.URL.isEmpty() && T.Target.isEmpty() && T.ID == 0 && T.TabIndex == 0 && T.Start() == -1
           && T.Last() == -1;
}

// Case mapping that keeps one character per character: XP and Brk run in
// step with the buffer, so a mapping that changes the length (German sharp s
// upper-cased) leaves those characters as they are.
QString MapCase(const QString& S, bool Upper)
{
    const QLocale Locale;
    QString R = Upper ? Locale.toUpper(S) : Locale.toLower(S);
    if (R.size() == S.size())
        return R;
    R = S;
    for (QChar& C : R) {
        const QString One = Upper ? Locale.toUpper(QString(C)) : Locale.toLower(QString(C));
        if (One.size() == 1)
            C = One[0];
    }
    return R;
}

ThtAlignmentStyle SubOrSuper(const TProperties* Prop)
{
    ThtAlignmentStyle A = ThtAlignmentStyle::aNone;
    if (Prop && Prop->GetVertAlign(A) && (A == ThtAlignmentStyle::aSub || A == ThtAlignmentStyle::aSuper))
        return A;
    return ThtAlignmentStyle::aNone;
}

// The style getters that fill caches are not const; the builder hands out
// its sets for exactly this use.
TProperties* Mutable(const TProperties* Prop)
{
    return const_cast<TProperties*>(Prop);
}

} // namespace

TSection::TSection(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Prop,
                   const TUrlTarget* AnURL, bool FirstItem)
    : TSection(Parent, Attributes, Prop, AnURL, FirstItem, false)
{
}

TSection::TSection(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Prop,
                   const TUrlTarget* AnURL, bool FirstItem, bool Pre)
    : TSectionBase(Parent, Attributes, Prop), WhiteSpaceStyle(ThtWhiteSpaceStyle::wsNormal)
{
    InitFromProperties(Prop, AnURL, FirstItem, Pre);
}

TSection::TSection(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Prop,
                   ThtWhiteSpaceStyle AWhiteSpace)
    : TSectionBase(Parent, Attributes, Prop), WhiteSpaceStyle(AWhiteSpace)
{
    if (Display() == ThtDisplayStyle::pdUnassigned)
        SetDisplay(ThtDisplayStyle::pdInline);
    AddFirstRun(Prop, nullptr);
}

TSection::TSection(TCellBasic* Parent, const TSection& Source)
    : TSectionBase(Parent, Source),
      FObjects(Source.FObjects ? std::make_unique<TObjects>(Parent, *Source.FObjects) : nullptr),
      FLPercent(Source.FLPercent),
      LineHeight(Source.LineHeight),
      BuffS(Source.BuffS),
      Brk(Source.Brk),
      Fonts(this, RunHost(), Source.Fonts),
      FirstLineIndent(Source.FirstLineIndent),
      BreakWord(Source.BreakWord),
      Justify(Source.Justify),
      WhiteSpaceStyle(Source.WhiteSpaceStyle)
{
    Len = Source.Len;
}

TSection::~TSection()
{
    LeaveLinkList();
}

std::unique_ptr<TSectionBase> TSection::CreateCopy(TCellBasic* Parent) const
{
    return std::make_unique<TSection>(Parent, *this);
}

TSection::TObjects::TObjects() = default;

TSection::TObjects::TObjects(TCellBasic* Parent, const TObjects& Source)
    : Images(Parent, Source.Images), FormControls(Parent, Source.FormControls)
{
}

TSection::TObjects::~TObjects() = default;

namespace {
// The lists of a section without objects. Made before any section, not on
// first use: line layout asks for them at every piece of text, and a local
// static is checked for being made at each call.
const TSizeableObjList cNoImages;
const TFloatingObjList cNoFormControls{false};
} // namespace

const TSizeableObjList& TSection::Images() const
{
    return FObjects ? FObjects->Images : cNoImages;
}

const TFloatingObjList& TSection::FormControls() const
{
    return FObjects ? FObjects->FormControls : cNoFormControls;
}

TSection::TObjects& TSection::Objects()
{
    if (!FObjects)
        FObjects = std::make_unique<TObjects>();
    return *FObjects;
}

ThtFontRunHost* TSection::RunHost() const
{
    return FDocument ? &FDocument->Links : nullptr;
}

void TSection::AddFirstRun(const TProperties* Prop, const TUrlTarget* AnURL)
{
    TProperties* P = Mutable(Prop);
    auto Run = std::make_unique<TFontObj>(this, RunHost(), P ? *P->GetFont() : ThtFont(), 0);
    if (P) {
        Run->SetTitle(P->PropTitle);
        ThtAlignmentStyle A = ThtAlignmentStyle::aNone;
        if (P->GetVertAlign(A))
            Run->SScript = A;
    }
    TFontObj* R = Run.get();
    R->SetHidden(P && P->GetVisibility() == ThtVisibilityStyle::viHidden);
    Fonts.Add(std::move(Run));
    if (AnURL && !AnURL->URL.isEmpty()) {
        R->UrlTarget.Assign(*AnURL);
        MakeLinkRun(R, P);
        if (RunHost() && !RunHost()->StopTab())
            R->CreateTabControl(AnURL->TabIndex);
    }
}

void TSection::InitFromProperties(const TProperties* Prop, const TUrlTarget* AnURL, bool FirstItem, bool Pre)
{
    if (Display() == ThtDisplayStyle::pdUnassigned)
        SetDisplay(ThtDisplayStyle::pdInline);
    AddFirstRun(Prop, AnURL);
    WhiteSpaceStyle = Pre ? ThtWhiteSpaceStyle::wsPre
                          : (FDocument && FDocument->NoBreak() ? ThtWhiteSpaceStyle::wsNoWrap
                                                               : ThtWhiteSpaceStyle::wsNormal);
    TProperties* P = Mutable(Prop);
    if (!P)
        return;
    LineHeight = P->GetLineHeight(std::abs(Fonts.GetFont(0)->TheFont->Height));
    if (FirstItem) {
        bool PC = false;
        FirstLineIndent = P->GetTextIndent(PC);
        if (PC)
            FLPercent = std::min(FirstLineIndent, 90);
    }
    const QString Align = (*P)[TextAlign].toString();
    if (Align == QLatin1String("right"))
        Justify = ThtJustify::Right;
    else if (Align == QLatin1String("center"))
        Justify = ThtJustify::Centered;
    else if (Align == QLatin1String("justify"))
        Justify = ThtJustify::FullJustify;
    else
        Justify = ThtJustify::Left;
    BreakWord = (*P)[WordWrap].toString() == QLatin1String("break-word");

    const QVariant& WS = (*P)[piWhiteSpace];
    if (WS.typeId() == QMetaType::QString) {
        ThtWhiteSpaceStyle Style;
        if (KeywordToWhiteSpaceStyle(WS.toString(), Style))
            WhiteSpaceStyle = Style;
    } else if (WS.isValid()) {
        // A style number; anything out of range is an unset value.
        bool Ok = false;
        const int N = WS.toInt(&Ok);
        if (Ok && N >= int(ThtWhiteSpaceStyle::wsNormal) && N <= int(ThtWhiteSpaceStyle::wsPreLine))
            WhiteSpaceStyle = ThtWhiteSpaceStyle(N);
    }
}

void TSection::MakeLinkRun(TFontObj* Run, TProperties* Prop)
{
    TFontInfoArray Info;
    // A run with link fonts is listed already: no search of all the links.
    const bool Listed = Run->FIArray != nullptr;
    if (Run->FIArray)
        Info.Assign(*Run->FIArray);
    if (Prop)
        Prop->GetFontInfo(Info);
    ThtFontRunHost* Host = RunHost();
    if (Host)
        Run->FIArray.Share(Host->ShareLinkFonts(Info));
    else
        Run->FIArray.Own(std::make_unique<TFontInfoArray>(Info));
    if (Prop)
        Run->ConvertFont(Run->FIArray->Ar[0]);
    if (Host && !Listed)
        Host->LinkList().Add(Run);
}

TFontObj* TSection::RunForCurrentPosition(TProperties* Prop, bool CopyTarget)
{
    TFontObj* Last = Fonts.GetFont(Fonts.Count() - 1);
    // No copy: the run shares (or copies) the font before anything changes.
    const ThtFont& F = Prop ? *Prop->GetFont() : *Last->TheFont;
    const bool Hidden = Prop ? Prop->GetVisibility() == ThtVisibilityStyle::viHidden : Last->Hidden();
    if (Last->Pos == Len) {
        Last->ReplaceFont(F);
        Last->SetHidden(Hidden);
        return Last;
    }
    auto Run = std::make_unique<TFontObj>(this, RunHost(), F, Len);
    Run->SetHidden(Hidden);
    if (CopyTarget)
        Run->UrlTarget.Share(Last->UrlTarget);
    TFontObj* R = Run.get();
    Fonts.Add(std::move(Run));
    return R;
}

void TSection::ChangeFont(TProperties* Prop)
{
    TFontObj* Run = RunForCurrentPosition(Prop, true);
    if (Prop)
        Run->SetTitle(Prop->PropTitle);
    if (!Run->Link().URL.isEmpty())
        MakeLinkRun(Run, Prop);
    Run->SScript = SubOrSuper(Prop);
}

void TSection::HRef(bool IsHRef, const TUrlTarget* AnURL, TProperties* Prop)
{
    TFontObj* Run = RunForCurrentPosition(Prop, false);
    // The target first: the focus control looks for earlier runs of this link.
    // The run after a link takes none: a copy of the cleared target, or of
    // the link's own when the run is the link's last (a link ending in
    // <code>), would keep the attributes, a target of its own for each run.
    static const TRunUrlTarget cNoLink;
    if (!AnURL)
        Run->UrlTarget.Clear();
    else if (NamesNoLink(*AnURL))
        Run->UrlTarget.Share(cNoLink);
    else
        Run->UrlTarget.Assign(*AnURL);
    if (IsHRef) {
        MakeLinkRun(Run, Prop);
        if (RunHost() && !RunHost()->StopTab())
            Run->CreateTabControl(Run->Link().TabIndex);
    } else {
        // A link that ended before any character leaves no link run behind.
        if (ThtFontRunHost* Host = RunHost(); Host && Run->FIArray)
            Host->LinkList().Remove(Run);
        Run->FIArray.reset();
        Run->ReleaseTabControl();
    }
    Run->SScript = SubOrSuper(Prop);
}

void TSection::Allocate(int32_t N)
{
    if (int32_t(XP.size()) < N)
        XP.resize(size_t(N));
}

void TSection::ReleaseFillBuffers()
{
    tFillBuffers = TFillBuffers();
}

void TSection::AppendChars(QStringView S, const int32_t* Indexes, ThtTextWrap Wrap)
{
    if (XP.empty()) {
        // A new section's lists start in the shared buffers.
        TFillBuffers& F = tFillBuffers;
        if (!XP.HasStorage() && F.Positions)
            XP.SetStorage(std::move(F.Positions));
        if (Brk.capacity() == 0)
            Brk.swap(F.Wraps);
        if (BuffS.isEmpty() && BuffS.capacity() == 0)
            BuffS.swap(F.Text);
    }
    const int32_t N = int32_t(S.size());
    // Doubling: most sections hold a few words, a few hold pages of text.
    if (int32_t(XP.size()) < Len + N + 3)
        XP.resize(std::max({size_t(Len + N + 3), XP.size() * 2, size_t(32)}));
    std::copy(Indexes, Indexes + N, XP.begin() + Len);
    Brk.insert(Brk.end(), size_t(N), Wrap);
}

ThtTextWrap TSection::WrapForNewChars() const
{
    const bool NoWrap = (FDocument && FDocument->NoBreak()) || WhiteSpaceStyle == ThtWhiteSpaceStyle::wsNoWrap
                        || WhiteSpaceStyle == ThtWhiteSpaceStyle::wsPre;
    return NoWrap ? ThtTextWrap::twNo : ThtTextWrap::twYes;
}

void TSection::AddTokenObj(const TTokenObj& T)
{
    const int32_t N = T.Count();
    if (N == 0)
        return;
    THtmlPropStack* Stack = FDocument ? FDocument->PropStack() : nullptr;
    TProperties* P = Stack ? Stack->Last() : nullptr;
    if (P && P->GetDisplay() == ThtDisplayStyle::pdNone && IsHiddenInline(P->PropSym))
        return;

    // The token's characters where they are; a string of their own only
    // when the case changes.
    QStringView S(reinterpret_cast<const QChar*>(T.C.data() + 1), N);
    QString Mapped;
    const ThtTextTransformStyle Transform = P ? P->GetTextTransform() : ThtTextTransformStyle::txNone;
    if (Transform == ThtTextTransformStyle::txUpper || Transform == ThtTextTransformStyle::txLower) {
        Mapped = MapCase(S.toString(), Transform == ThtTextTransformStyle::txUpper);
        S = Mapped;
    }

    AppendChars(S, T.I.data() + 1, WrapForNewChars());

    if (!P || !Stack || P->GetFontVariant() != QLatin1String("small-caps")) {
        BuffS += S;
        Len += N;
        return;
    }
    // Small caps: capitals throughout, lower-case stretches in a smaller font.
    const QString Upper = MapCase(S.toString(), true);
    bool InSmall = false;
    for (int K = 0; K < N; ++K) {
        const QChar C = S[K];
        const bool Neutral = C == u' ' || (C >= u'0' && C <= u'9');
        if (!Neutral && !InSmall && Upper[K] != C) {
            Stack->PushNewProp(TElemSymb::SmallSy, nullptr, nullptr, QString());
            ChangeFont(Stack->Last());
            InSmall = true;
        } else if (!Neutral && InSmall && Upper[K] == C) {
            Stack->PopAProp(TElemSymb::SmallSy);
            ChangeFont(Stack->Last());
            InSmall = false;
        }
        BuffS += Upper[K];
        ++Len;
    }
    if (InSmall) {
        Stack->PopAProp(TElemSymb::SmallSy);
        ChangeFont(Stack->Last());
    }
}

void TSection::AddChar(char16_t C, int32_t Index)
{
    // Sized for its one character: the default token makes room for 300.
    TTokenObj T(1);
    T.AddUnicodeChar(C, Index);
    AddTokenObj(T);
}

void TSection::AddText(const QString& S, int32_t SourcePos)
{
    TTokenObj T(int32_t(S.size()));
    for (int I = 0; I < S.size(); ++I) {
        const char16_t C = S[I].unicode();
        T.AddUnicodeChar(C == u'\t' || C == u'\n' || C == u'\r' ? u' ' : C, SourcePos + I);
    }
    AddTokenObj(T);
}

void TSection::AddOpBrk()
{
    if (Len > 0 && !Brk.empty())
        Brk[size_t(Len - 1)] = ThtTextWrap::twOptional;
}

void TSection::RemoveChar(int I)
{
    BuffS.remove(I, 1);
    XP.erase(XP.begin() + I);
    Brk.erase(Brk.begin() + I);
    --Len;
    Fonts.Decrement(I, RunHost());
    if (FObjects) {
        FObjects->Images.Decrement(I);
        FObjects->FormControls.Decrement(I);
    }
}

void TSection::AppendFinalSpace()
{
    // A run that has not started yet would begin after the space; the first
    // run stays at 0.
    TFontObj* Last = Fonts.GetFont(Fonts.Count() - 1);
    if (Fonts.Count() > 1 && Last->Pos == Len)
        ++Last->Pos;
    Allocate(Len + 1);
    XP[size_t(Len)] = Len > 0 ? XP[size_t(Len - 1)] + 1 : 0;
    BuffS += u' ';
    ++Len;
}

void TSection::ProcessText(int /*TagIndex*/)
{
    Len = int32_t(BuffS.size());
    // pre-wrap keeps its spaces as pre does; only its lines wrap.
    if (WhiteSpaceStyle == ThtWhiteSpaceStyle::wsPre || WhiteSpaceStyle == ThtWhiteSpaceStyle::wsPreWrap) {
        // A kept line end or a BR ends the section, and the section its
        // line: the marker is no text to draw or measure. Alone, it is an
        // empty line, which it gives its height.
        if (Len > 0 && BuffS[Len - 1] == cBreakMarker) {
            if (Len == 1) {
                Finish();
                return;
            }
            RemoveChar(Len - 1);
        }
        AppendFinalSpace();
        Finish();
        return;
    }
    auto RemoveLeadingSpaces = [this] {
        while (Len > 0 && BuffS[0] == u' ')
            RemoveChar(0);
    };
    RemoveLeadingSpaces();
    // Most sections hold none of what the passes below remove: one look
    // over the text instead of five, and only the ends to clean.
    if (!NeedsCleanUp()) {
        if (WhiteSpaceStyle != ThtWhiteSpaceStyle::wsPreWrap) {
            if (Len > 1 && BuffS.back() == u' ')
                RemoveChar(Len - 1);
            if (Len > 0 && BuffS.back() != u' ')
                AppendFinalSpace();
        }
        Finish();
        return;
    }
    for (int I = 0; I < Len;) {
        if (BuffS[I] != cSoftHyphen) {
            ++I;
            continue;
        }
        RemoveChar(I);
        if (I > 0 && Brk[size_t(I - 1)] != ThtTextWrap::twNo)
            Brk[size_t(I - 1)] = ThtTextWrap::twSoft;
    }
    if (WhiteSpaceStyle != ThtWhiteSpaceStyle::wsPreWrap) {
        RemoveLeadingSpaces();
        for (int I = 0; I + 1 < Len;) {
            if (BuffS[I] == u' ' && BuffS[I + 1] == u' ')
                RemoveChar(Brk[size_t(I)] == ThtTextWrap::twNo ? I : I + 1);
            else
                ++I;
        }
        // A floated object takes no room in its line, so neither does a space after it.
        for (int I = Len - 2; I >= 0; --I)
            if (BuffS[I] == cImageMarker && BuffS[I + 1] == u' ') {
                const TFloatingObj* Obj = Images().FindObject(I);
                if (Obj && Obj->IsFloating())
                    RemoveChar(I + 1);
            }
        for (int I = 1; I < Len;) {
            if (BuffS[I] == cBreakMarker && BuffS[I - 1] == u' ') {
                RemoveChar(I - 1);
                I = std::max(1, I - 1);
            } else
                ++I;
        }
        for (int I = 0; I + 1 < Len;) {
            if (BuffS[I] == cBreakMarker && BuffS[I + 1] == u' ')
                RemoveChar(I + 1);
            else
                ++I;
        }
        if (Len > 1 && BuffS[Len - 1] == cBreakMarker)
            RemoveChar(Len - 1);
        if (Len > 1 && BuffS[Len - 1] == u' ')
            RemoveChar(Len - 1);
        const bool OnlyBreak = Len == 1 && BuffS[0] == cBreakMarker;
        if (Len > 0 && !OnlyBreak && BuffS[Len - 1] != u' ')
            AppendFinalSpace();
    }
    Finish();
}

bool TSection::NeedsCleanUp() const
{
    const char16_t* P = reinterpret_cast<const char16_t*>(BuffS.constData());
    const char16_t* const End = P + BuffS.size();
    bool Space = false;
    for (; P != End; ++P) {
        const char16_t C = *P;
        // Letters first: one test for most characters.
        if (C > u' ') {
            if (C == cSoftHyphen)
                return true;
            Space = false;
        } else if (C == u' ') {
            if (Space)
                return true;
            Space = true;
        } else if (C == cImageMarker || C == cBreakMarker)
            return true;
        else
            Space = false;
    }
    return false;
}

void TSection::Finish()
{
    Len = int32_t(BuffS.size());
    if (Len == 0) {
        if (Brk.empty())
            GiveBack(Brk);
        GiveBack(BuffS);
        // The positions stay (they tell that characters were collected),
        // but not in a shared buffer's room.
        if (XP.HasStorage()) {
            std::unique_ptr<std::vector<int32_t>> P = XP.TakeStorage();
            XP.SetStorage(std::make_unique<std::vector<int32_t>>(P->begin(), P->end()));
            GiveBack(std::move(P));
        }
        return;
    }
    // The content is frozen: growth room would stay for the page's lifetime,
    // so the lists are made at their final size at once.
    if (Brk.capacity() != Brk.size() + 1) {
        std::vector<ThtTextWrap> Exact;
        Exact.reserve(Brk.size() + 1);
        Exact.assign(Brk.begin(), Brk.end());
        Brk.swap(Exact);
        GiveBack(Exact);
    }
    Brk.push_back(ThtTextWrap::twYes);
    if (!IsCopy()) {
        // One pass into the shared scratch list, then a copy of its size.
        std::vector<ThtIndexObj>& Runs = tFillBuffers.Runs;
        Runs.clear();
        const int32_t* X = XP.begin();
        int32_t Next = X[0];
        Runs.push_back({0, Next});
        for (int32_t Pos = 1; Pos < Len; ++Pos) {
            ++Next;
            if (X[Pos] != Next) {
                Next = X[Pos];
                Runs.push_back({Pos, Next});
            }
        }
        SIndexList.assign(Runs.data(), Runs.data() + Runs.size());
        if (qsizetype(Runs.capacity()) > cKeptFillBuffer)
            std::vector<ThtIndexObj>().swap(Runs);
    }
    GiveBack(XP.TakeStorage());
    if (BuffS.capacity() > BuffS.size()) {
        QString Exact(BuffS.constData(), BuffS.size());
        BuffS.swap(Exact);
        GiveBack(Exact);
    }
    if (FDocument)
        SectionNumber = ++FDocument->SectionCount;
}

void TSection::LeaveLinkList()
{
    if (ThtFontRunHost* Host = RunHost())
        for (int I = 0; I < Fonts.Count(); ++I)
            if (Fonts.GetFont(I)->FIArray)  // only link runs are listed
                Host->LinkList().Remove(Fonts.GetFont(I));
}

void TSection::CheckFree()
{
    if (!FDocument)
        return;
    LeaveLinkList();
    if (FDocument->IDNameList() && FHtmlId) {
        TIDObjectList& L = *FDocument->IDNameList();
        const int I = L.IndexOfObject(this);
        if (I >= 0)
            L.Delete(I);
    }
}

void TSection::BuildLineBorders(ThtLineRec& LR)
{
    LR.FirstDraw = false;
    TInlineList* Boxes = FDocument ? FDocument->InlineList() : nullptr;
    if (!Boxes)
        return;
    const int32_t LS = StartCurs + LR.Start;
    const int32_t LE = LS + LR.Ln;
    for (int I = 0; I < Boxes->Count(); ++I) {
        const int32_t S = Boxes->GetStartB(I);
        const int32_t E = Boxes->GetEndB(I);
        if (LS >= E || S >= LE)
            continue;
        if (!LR.BorderList)
            LR.BorderList = std::make_unique<ThtBorderRecList>();
        LR.FirstDraw = true;
        auto B = std::make_unique<ThtBorderRec>();
        B->MargArray = (*Boxes)[I]->MargArray;
        B->OpenStart = S < LS;
        B->BStart = B->OpenStart ? LR.Start : S - StartCurs;
        B->OpenEnd = LE < E;
        B->BEnd = B->OpenEnd ? LR.Start + LR.Ln : E - StartCurs;
        LR.BorderList->push_back(std::move(B));
    }
}

TPreFormated::TPreFormated(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Prop,
                           const TUrlTarget* AnURL, bool FirstItem)
    : TSection(Parent, Attributes, Prop, AnURL, FirstItem, true)
{
}

std::unique_ptr<TSectionBase> TPreFormated::CreateCopy(TCellBasic* Parent) const
{
    return std::make_unique<TPreFormated>(Parent, *this);
}
