// Line layout of a text section: minimum and maximum widths, line breaking
// beside floats, line heights and baselines, alignment and justification.
// Positions are buffer indexes; the buffer ends with the section's final
// space, and Brk has one class per character.

#include "html/layout/block_box.h"
#include "html/layout/floating_objects.h"
#include "html/layout/html_document.h"
#include "html/layout/indent_manager.h"
#include "html/layout/text_canvas.h"
#include "html/layout/text_section.h"

#include <QPainter>
#include <algorithm>
#include <array>

namespace {

constexpr char16_t cObjMarker = cImageMarker;       // an image or other inline object
constexpr char16_t cCtlMarker = cFormControlMarker; // a form control
constexpr int32_t cNoObject = 99999999;

bool IsEastAsian(char16_t C) { return C > 0x2FFF; }
bool IsDigit(char16_t C) { return C >= u'0' && C <= u'9'; }
bool IsSoftOrOptional(ThtTextWrap W) { return W == ThtTextWrap::twSoft || W == ThtTextWrap::twOptional; }

// The section's object lists (images; form controls join them once sections
// hold them, after the images: an image wins where both have one).
std::array<const TFloatingObjList*, 2> ObjectLists(const TSection& S) { return {&S.Images(), &S.FormControls()}; }

bool HasObjects(const TSection& S)
{
    for (const TFloatingObjList* L : ObjectLists(S))
        if (!L->IsEmpty())
            return true;
    return false;
}

// Distance from Pos to the next object of any list; Obj is the one at Pos.
int32_t ObjectAt(const TSection& S, int32_t Pos, TFloatingObj*& Obj)
{
    int32_t D = cNoObject;
    Obj = nullptr;
    for (const TFloatingObjList* L : ObjectLists(S)) {
        TFloatingObj* O = nullptr;
        const int32_t DL = L->GetObjectAt(Pos, O);
        if (DL < D) {
            D = DL;
            Obj = DL == 0 ? O : nullptr;
        }
    }
    return D;
}

bool IsPositioned(const TFloatingObj& O)
{
    return O.Positioning() == ThtBoxPositionStyle::posAbsolute || O.Positioning() == ThtBoxPositionStyle::posFixed;
}

template <class F> void ForEachObject(const TSection& S, F Apply)
{
    for (const TFloatingObjList* L : ObjectLists(S))
        for (int I = 0; I < L->Count(); ++I)
            Apply(*(*L)[I]);
}

// One remembered answer of FindCountThatFits: hit tests ask the same
// question for every mouse move over a line. Keyed on the section and the
// layout generation as well, so a freed section's buffer never answers.
struct TFitMemo
{
    const TSection* Section = nullptr;
    uint64_t Generation = 0;
    int32_t Start = -1, Width = -1, Max = -1, Result = 0;
};
TFitMemo FitMemo;
uint64_t LayoutGeneration = 1;

} // namespace

void TSection::EnsureBreakClasses()
{
    // Every buffer character has a class once the content is closed; a
    // section laid out before that breaks anywhere rather than reading past.
    Len = std::min(Len, int32_t(BuffS.size()));
    if (Brk.size() < size_t(Len))
        Brk.resize(size_t(Len), ThtTextWrap::twYes);
}

bool TSection::IsBreakChar(int32_t I) const
{
    if (I < 0 || I >= Len)
        return false;
    const char16_t C = BuffS[I].unicode();
    switch (C) {
    case u' ':
    case cCtlMarker:
    case cObjMarker:
    case cBreakMarker:
    case u'/':
    case u'?':
        return true;
    case u'-':
        return !(I + 1 < Len && IsDigit(BuffS[I + 1].unicode()));
    default:
        return IsEastAsian(C);
    }
}

// ---------------------------------------------------------------- measuring

namespace {

// Width and height of N characters from Start across font runs and objects;
// OverhangSign says whether each run's italic overhang is added or taken off.
QSize MeasureRange(const TSection& S, QPainter* Canvas, int32_t Start, int32_t N, int OverhangSign)
{
    const char16_t* B = reinterpret_cast<const char16_t*>(S.BuffS.utf16());
    int32_t W = 0, H = 0;
    int32_t P = Start;
    while (N > 0) {
        TFloatingObj* Obj = nullptr;
        const int32_t D = ObjectAt(S, P, Obj);
        if (D > 0) {
            TFontObj* FO = nullptr;
            const int32_t RunRest = S.Fonts.GetFontObjAt(P, S.Len, FO);
            if (!FO)
                FO = S.Fonts.Count() > 0 ? S.Fonts.GetFont(0) : nullptr;
            const int32_t Piece = std::min({D, RunRest, N});
            if (Piece <= 0 || !FO || !FO->TheFont)
                break;
            const QSize Size = GetTextSize(Canvas, *FO->TheFont, B + P, Piece);
            W += Size.width() + OverhangSign * FO->Overhang;
            H = std::max(H, Size.height());
            P += Piece;
            N -= Piece;
        } else {
            if (Obj && !Obj->IsFloating() && !IsPositioned(*Obj)) {
                W += Obj->TotalWidth();
                H = std::max(H, Obj->TotalHeight());
            }
            ++P;
            --N;
        }
    }
    return QSize(W, H);
}

} // namespace

int32_t TSection::CountWithoutEndSpaces(int32_t Start, int32_t N) const
{
    N = std::clamp(N, 0, std::max(0, Len - Start));
    while (N > 0 && (BuffS[Start + N - 1] == u' ' || BuffS[Start + N - 1] == cBreakMarker))
        --N;
    return N;
}

QSize TSection::FindTextSize(QPainter* Canvas, int32_t Start, int32_t N, bool RemoveSpaces) const
{
    N = RemoveSpaces ? CountWithoutEndSpaces(Start, N) : std::clamp(N, 0, std::max(0, Len - Start));
    return MeasureRange(*this, Canvas, Start, N, 1);
}

int32_t TSection::FindTextWidthA(QPainter* Canvas, int32_t Start, int32_t N) const
{
    return MeasureRange(*this, Canvas, Start, std::clamp(N, 0, std::max(0, Len - Start)), -1).width();
}

int32_t TSection::FindCountThatFits(QPainter* Canvas, int32_t Width, int32_t Start, int32_t Max) const
{
    if (FitMemo.Section == this && FitMemo.Generation == LayoutGeneration && FitMemo.Start == Start &&
        FitMemo.Width == Width && FitMemo.Max == Max)
        return FitMemo.Result;
    const char16_t* B = reinterpret_cast<const char16_t*>(BuffS.utf16());
    Max = std::clamp(Max, 0, std::max(0, Len - Start));
    int32_t XX = 0, C = 0;
    while (C < Max) {
        const int32_t P = Start + C;
        TFloatingObj* Obj = nullptr;
        const int32_t D = ObjectAt(*this, P, Obj);
        if (D == 0) {
            if (Obj && !Obj->IsFloating() && !IsPositioned(*Obj))
                XX += Obj->TotalWidth();
            if (XX > Width)
                break;
            ++C;
            continue;
        }
        TFontObj* FO = nullptr;
        const int32_t RunRest = Fonts.GetFontObjAt(P, Len, FO);
        if (!FO)
            FO = Fonts.Count() > 0 ? Fonts.GetFont(0) : nullptr;
        const int32_t Piece = std::min({D, RunRest, Max - C});
        if (Piece <= 0 || !FO || !FO->TheFont)
            break;
        QSize Extent;
        const int32_t Fit = CountCharsThatFit(Canvas, *FO->TheFont, B + P, Piece, Width - XX, Extent);
        if (C + Fit >= Max) {
            C = Max;
            break;
        }
        C += Fit;
        if (Fit < Piece || Fit == 0)
            break;
        XX += Extent.width();
    }
    FitMemo = {this, LayoutGeneration, Start, Width, Max, C};
    return C;
}

// ---------------------------------------------------------------- widths

namespace {

// Width of a piece of the buffer as MinMaxWidth counts it: the first-line
// indent on the first piece, a hyphen after a soft-hyphen end.
int32_t WordWidth(const TSection& S, QPainter* Canvas, int32_t Start, int32_t N, bool RemoveSpaces)
{
    if (N <= 0)
        return 0;
    int32_t W = S.FindTextSize(Canvas, Start, N, RemoveSpaces).width();
    if (Start == 0) {
        if (S.FLPercent != 0 && S.FLPercent < 100)
            W = W * 100 / (100 - S.FLPercent);
        else
            W += S.FirstLineIndent;
    }
    if (S.Brk[size_t(Start + N - 1)] == ThtTextWrap::twSoft)
        if (TFontObj* FO = S.Fonts.GetFontObjAt(Start + N - 1); FO && FO->TheFont)
            W += GetTextWidth(Canvas, *FO->TheFont, QStringLiteral("-"));
    return W;
}

// No character of the section's text is wider than this (0 when unknown):
// the widest character of its fonts, rounded up, with their spacing and
// italic overhang.
int32_t WidestCharBound(const TSection& S)
{
    int32_t W = 0;
    for (int I = 0; I < S.Fonts.Count(); ++I) {
        const TFontObj* FO = S.Fonts.GetFont(I);
        if (!FO->TheFont || FO->tmMaxCharWidth() <= 0)
            return 0;
        W = std::max(W, FO->tmMaxCharWidth() + 1 + std::max(0, FO->TheFont->CharExtra) + std::max(0, FO->Overhang));
    }
    return W;
}

} // namespace

void TSection::MinMaxWidth(QPainter* Canvas, int32_t& Min, int32_t& Max, int32_t AvailableWidth,
                           int32_t AvailableHeight)
{
    MinMaxWidthOf(Canvas, Min, Max, AvailableWidth, AvailableHeight, true);
}

void TSection::MinMaxWidthOf(QPainter* Canvas, int32_t& Min, int32_t& Max, int32_t AvailableWidth,
                             int32_t AvailableHeight, bool WithMax, int32_t Floor)
{
    Min = Max = 0;
    if (Len == 0)
        return;
    EnsureBreakClasses();
    const char16_t* B = reinterpret_cast<const char16_t*>(BuffS.utf16());
    if (HasWholeTextWidth()) {
        if (StoredMax <= 0)
            StoredMax = FindTextSize(Canvas, 0, Len - 1, false).width();
        Max = StoredMax;
        Min = std::min(100000, Max);
        return;
    }
    const bool Objects = HasObjects(*this);
    // The widest line beside no floats: the text between forced breaks.
    const auto TextMaxWidth = [&] {
        int32_t W = 0, PieceStart = 0;
        for (int32_t I = 0; I < Len; ++I)
            if (B[I] == cBreakMarker) {
                W = std::max(W, WordWidth(*this, Canvas, PieceStart, I - PieceStart, false));
                PieceStart = I + 1;
            }
        return std::max(W, WordWidth(*this, Canvas, PieceStart, Len - PieceStart, true));
    };
    // Without objects the widths stay; the widest line is found when first asked for.
    if (StoredMin > 0 && !Objects) {
        Min = StoredMin;
        if (StoredMax <= 0 && WithMax)
            StoredMax = std::max(TextMaxWidth(), Min);
        Max = WithMax ? StoredMax : Min;
        return;
    }

    // Calls Word(start, end) for each word the widest-word count takes.
    const auto ForEachWord = [&](auto&& Word) {
        int32_t I = 0;
        while (I < Len && B[I] == u' ')
            ++I;
        while (I < Len) {
            int32_t E;
            if (IsBreakChar(I) && Brk[size_t(I)] == ThtTextWrap::twYes)
                E = I + 1;
            else {
                int32_t J = I;
                for (;;) {
                    if (IsSoftOrOptional(Brk[size_t(J)]) || J + 1 >= Len ||
                        (IsBreakChar(J + 1) && Brk[size_t(J + 1)] == ThtTextWrap::twYes)) {
                        E = J + 1;
                        break;
                    }
                    ++J;
                }
                if (E < Len && ((B[E] == u'-' && IsBreakChar(E)) || B[E] == u'/' || B[E] == u'?'))
                    ++E;
            }
            Word(I, E);
            I = E;
            while (I < Len && (B[I] == cCtlMarker || B[I] == cObjMarker || B[I] == cBreakMarker || B[I] == u' '))
                ++I;
        }
    };

    // Only the minimum asked for, and the caller takes the floor when it is
    // larger: when no word can be wider than the floor, by the widest
    // character of the fonts, no word is measured. Plain text only, which
    // the section's own fonts draw (no fallback font of unknown width).
    if (!WithMax && !Objects && !BreakWord && Floor > 0) {
        if (const int64_t CharMax = WidestCharBound(*this); CharMax > 0) {
            // Each block around the section asks again, with its own floor.
            if (WordBoundCharMax == CharMax && WordBound <= Floor) {
                Min = Max = Floor;
                return;
            }
            const auto Settle = [&](int64_t Bound) {
                WordBound = int32_t(Bound);
                WordBoundCharMax = int32_t(CharMax);
                Min = Max = Floor;
            };
            // First in one cheap pass, by the longest stretch between
            // breakable spaces and forced breaks: no word below is longer,
            // so a bound that stays under the floor settles it. Any other
            // character outside printable ASCII leaves it to the walk below.
            int32_t Longest = 0, FirstRun = -1, Run = 0;
            // A forced break that starts the text counts as a word of its own.
            int32_t Lead = 0;
            while (Lead < Len && B[Lead] == u' ')
                ++Lead;
            bool Ascii = Lead == Len || B[Lead] != cBreakMarker;
            for (int32_t K = 0; K < Len && Ascii; ++K) {
                const char16_t C = B[K];
                if ((C == u' ' || C == cBreakMarker) && Brk[size_t(K)] == ThtTextWrap::twYes) {
                    if (FirstRun < 0)
                        FirstRun = Run;
                    Longest = std::max(Longest, Run);
                    Run = 0;
                } else {
                    Ascii = C >= 0x20 && C < 0x7F;
                    ++Run;
                }
            }
            if (FirstRun < 0)
                FirstRun = Run;
            Longest = std::max(Longest, Run);
            if (Ascii) {
                // A word may also be one break character, and end with a hyphen.
                const int64_t Word = (std::max(Longest, 1) + 1) * CharMax;
                int64_t First = (std::max(FirstRun, 1) + 1) * CharMax;
                First = FLPercent != 0 && FLPercent < 100 ? First * 100 / (100 - FLPercent) + 1
                                                          : First + std::max(0, FirstLineIndent);
                if (std::max(Word, First) <= Floor) {
                    Settle(std::max(Word, First));
                    return;
                }
            }
            bool Plain = true;
            int64_t Bound = 0;
            ForEachWord([&](int32_t I, int32_t E) {
                for (int32_t K = I; K < E && Plain; ++K)
                    Plain = B[K] >= 0x20 && B[K] < 0x7F;
                int64_t W = (E - I) * CharMax;
                if (Brk[size_t(E - 1)] == ThtTextWrap::twSoft)
                    W += CharMax;  // the hyphen
                if (I == 0)
                    W = FLPercent != 0 && FLPercent < 100 ? W * 100 / (100 - FLPercent) + 1
                                                          : W + std::max(0, FirstLineIndent);
                Bound = std::max(Bound, W);
            });
            if (Plain && Bound <= Floor) {
                Settle(Bound);
                return;
            }
        }
    }

    // Objects: floats stand beside the text, others in it.
    ForEachObject(*this, [&](TFloatingObj& O) {
        O.DrawLogicInline(Canvas, Fonts.GetFontObjAt(O.StartCurs), AvailableWidth, AvailableHeight);
        if (O.PercentWidth)
            return;
        const size_t At = size_t(O.StartCurs);
        if (IsPositioned(O)) {
            if (At < Brk.size())
                Brk[At] = ThtTextWrap::twYes;
        } else if (O.IsFloating()) {
            if (At < Brk.size())
                Brk[At] = ThtTextWrap::twYes;
            Max += O.TotalWidth();
            Min = std::max(Min, O.TotalWidth());
        } else
            Min = std::max(Min, O.ClientWidth());
    });
    const int32_t M0 = Min;

    // The widest line the breaks force, beside the floats.
    if (WithMax)
        Max += TextMaxWidth();

    // The widest word.
    Min = 0;
    if (BreakWord) {
        for (int32_t I = 0; I < Len; ++I)
            Min = std::max(Min, WordWidth(*this, Canvas, I, 1, true));
    } else {
        ForEachWord([&](int32_t I, int32_t E) { Min = std::max(Min, WordWidth(*this, Canvas, I, E - I, true)); });
    }
    Min = std::max(M0, Min);
    // A soft hyphen that ends the text adds a hyphen to the widest word but
    // never to a line: the widest line is at least the widest word.
    Max = std::max(Max, Min);
    StoredMin = Min;
    StoredMax = WithMax ? Max : 0;
    if (!WithMax)
        Max = Min;
}

// ---------------------------------------------------------------- lines

namespace {

// One pass of line layout over a section.
class TLineLayout
{
public:
    TLineLayout(TSection& S, QPainter* Canvas, int32_t X, int32_t Y, int32_t AWidth, int32_t AHeight, int32_t BlHt,
                TIndentManager& IMgr, int32_t& MaxWidth)
        : S(S), Canvas(Canvas), X(X), Y(Y), AWidth(AWidth), AvailH(AHeight != 0 ? AHeight : BlHt), IMgr(IMgr),
          MaxWidth(MaxWidth), B(reinterpret_cast<const char16_t*>(S.BuffS.utf16()))
    {
    }
    // The canvas keeps the font of the text measured last; a document's
    // pass gives it to the canvas once, as it ends.
    ~TLineLayout()
    {
        if (!CanvasFont)
            return;
        if (ThtDocument* Doc = S.Document(); Doc && Doc->InLayoutPass)
            Doc->CanvasFontDue = CanvasFont;
        else
            AssignToCanvas(*CanvasFont, Canvas);
    }

    void Run(int32_t& Curs);

private:
    char16_t Ch(int32_t I) const { return B[I]; }
    ThtTextWrap Wrap(int32_t I) const { return S.Brk[size_t(I)]; }
    bool HidesOverflow() const { return S.OwnerBlock() && S.OwnerBlock()->HideOverflow; }
    // After Count characters from PStart: the following spaces join the line.
    int32_t WithSpaces(int32_t End) const
    {
        while (End <= Last && Ch(End) == u' ')
            ++End;
        return End;
    }
    // Each line starts from a new record, made when the line is finished:
    // none is made to be dropped after the last line.
    void NewRecord() { LR = std::make_unique<ThtLineRec>(S.Document()); }
    void Spacer(int32_t Height);
    int32_t FitLine(int32_t Start, int32_t Max);
    int32_t NextBreakMarker(int32_t Start);
    int32_t OverflowingPrefix(const ThtFont& Font, int32_t P, int32_t N, int32_t Room) const;
    bool FitAtWordGap(const ThtFont& Font, int32_t P, int32_t N, int32_t Room, int32_t& Fit) const;
    int32_t WordsBeforeEndSpaces(int32_t P, int32_t N) const;
    int PlaceInlineObject(TFloatingObj& Obj, int32_t Pos, int32_t Cnt);
    void FinishLine(int32_t N);
    // Width of the N characters from PStart without the spaces that end them.
    int32_t LineTextWidth(int32_t N) const;
    int32_t CountLineSpaces(int32_t N) const;
    // Ends the line at End (exclusive), done when nothing remains.
    void EndLineAt(int32_t End)
    {
        if (End > Last)
            Done = true;
        FinishLine(End - PStart);
    }

    TSection& S;
    QPainter* Canvas;
    const int32_t X;
    int32_t Y;
    const int32_t AWidth;
    const int32_t AvailH;
    TIndentManager& IMgr;
    int32_t& MaxWidth;
    const char16_t* B;

    std::unique_ptr<ThtLineRec> LR;
    const ThtFont* CanvasFont = nullptr;  // of the text measured last
    int32_t PStart = 0, Last = -1;
    int32_t W = 0;       // width of a line beside no floats
    int32_t Width = 0;   // room of the line being fitted
    int32_t ImgHt = 0;   // tallest object met while fitting
    int32_t FloatY = 0;
    int32_t LastFloat = -1;
    int32_t PC = -1;
    int32_t XX = 0;
    // The width FindTextSize gives for the FitWidthCount characters from
    // FitWidthStart, summed from the pieces the fit measured; -1 for none.
    int32_t FitWidthStart = -1, FitWidthCount = 0, FitWidth = 0;
    // No forced break lies from BreakFrom up to BreakAt, where one is (or
    // the end of the text): lines start ever further on, so each character
    // is looked at once, not once for every line before it.
    int32_t BreakFrom = 0, BreakAt = -1;
    bool Done = false;
};

void TLineLayout::Spacer(int32_t Height)
{
    NewRecord();
    LR->LineHt = Height;
    LR->LineImgHt = Height;
    LR->Ln = 0;
    LR->Start = PStart;
    S.SectionHeight += Height;
    Y += Height;
    S.Lines.push_back(std::move(LR));
}

int TLineLayout::PlaceInlineObject(TFloatingObj& Obj, int32_t Pos, int32_t Cnt)
{
    if (Obj.IsFloating()) {
        if (Pos <= LastFloat)
            return 0;
        FloatY = std::max(Y, FloatY);
        const int32_t OW = Obj.TotalWidth(), OH = Obj.TotalHeight();
        int32_t Indent;
        if (Obj.Floating() == ThtAlignmentStyle::aLeft) {
            Indent = IMgr.AlignLeft(FloatY, OW) + Obj.HSpaceL;
            IMgr.AddLeft(FloatY, FloatY + OH, OW);
        } else {
            Indent = IMgr.AlignRight(FloatY, OW) + Obj.HSpaceL;
            IMgr.AddRight(FloatY, FloatY + OH, OW);
        }
        Obj.SetIndent(Indent);
        Obj.DrawXX = Indent;
        Obj.DrawYY = FloatY + Obj.VSpaceT;
        ImgHt = std::max(ImgHt, OH);
        LastFloat = Pos;
        // The first line keeps its indent in the narrowed room too.
        Width = IMgr.RightSide(Y) - IMgr.LeftIndent(Y) - (PStart == 0 ? S.FirstLineIndent : 0);
        ++PC;
        return PC <= Cnt ? 1 : 0;
    }
    if (IsPositioned(Obj))
        return 0;
    ImgHt = std::max(ImgHt, Obj.TotalHeight());
    XX += Obj.TotalWidth();
    return XX > Width ? 2 : 0;
}

// Where the line ends does not depend on how much of an overflowing word
// fits: when the text up to the end of one word fits, the text up to the end
// of the next does not, and only break-class spaces lie between them with no
// other place to break in that next word, the line ends before it wherever
// its characters run out. Two measurements then settle what a search
// character by character would, and Fit is the start of that word.
bool TLineLayout::FitAtWordGap(const ThtFont& Font, int32_t P, int32_t N, int32_t Room, int32_t& Fit) const
{
    const int32_t E = GuessWordEndThatFits(Canvas, Font, B + P, N, Room);
    // A soft hyphen ending the word may not fit with its hyphen.
    if (E <= 0 || Wrap(P + E - 1) == ThtTextWrap::twSoft)
        return false;
    int32_t Next = E;
    while (Next < N && Ch(P + Next) == u' ' && Wrap(P + Next) == ThtTextWrap::twYes)
        ++Next;
    if (Next == E || Next >= N || Ch(P + Next) == u' ')
        return false;
    int32_t End = Next;
    for (; End < N && Ch(P + End) != u' '; ++End) {
        const int32_t I = P + End;
        const char16_t C = Ch(I);
        if (C == cCtlMarker || C == cObjMarker || C == cBreakMarker || IsEastAsian(C) || IsSoftOrOptional(Wrap(I)) ||
            S.IsBreakChar(I))
            return false;
    }
    if (GetTextSize(Canvas, Font, B + P, E).width() > Room || GetTextSize(Canvas, Font, B + P, End).width() <= Room)
        return false;
    Fit = Next;
    return true;
}

// The length of the piece of N characters at P without the breakable
// spaces that end it; N when none end it, or when what comes before them
// could not end a line there (a soft hyphen) or is no text.
int32_t TLineLayout::WordsBeforeEndSpaces(int32_t P, int32_t N) const
{
    int32_t T = N;
    while (T > 0 && Ch(P + T - 1) == u' ' && Wrap(P + T - 1) == ThtTextWrap::twYes)
        --T;
    if (T == 0 || T == N)
        return N;
    const char16_t C = Ch(P + T - 1);
    if (C == u' ' || C == cCtlMarker || C == cObjMarker || C == cBreakMarker || Wrap(P + T - 1) == ThtTextWrap::twSoft)
        return N;
    return T;
}

int32_t TLineLayout::NextBreakMarker(int32_t Start)
{
    if (Start < BreakFrom || Start > BreakAt) {
        BreakFrom = Start;
        BreakAt = Start;
        while (BreakAt <= Last && Ch(BreakAt) != cBreakMarker)
            ++BreakAt;
    }
    return BreakAt;
}

// How many of the N characters from P are worth measuring against Room: all
// of them, or a prefix that already overflows it (and with it the whole
// piece, as a text grows wider with every character). A paragraph without
// word gaps, as Chinese and Japanese are written, is one piece from the
// line's start to its end: measured whole for every line, its layout took
// time with the square of its length. The first prefix tried is one
// character past what fits by the widths of the words (or characters), which
// the fit then measures as well and finds known; it grows while it fits, so a
// line measures about its own length.
int32_t TLineLayout::OverflowingPrefix(const ThtFont& Font, int32_t P, int32_t N, int32_t Room) const
{
    int64_t K = GuessWordEndThatFits(Canvas, Font, B + P, N, Room) + 1;
    for (int Tried = 0; K < N; ++Tried) {
        // Never half of a surrogate pair.
        if (QChar::isHighSurrogate(Ch(P + int32_t(K) - 1)))
            ++K;
        if (K < N && GetTextSize(Canvas, Font, B + P, int32_t(K)).width() > Room)
            return int32_t(K);
        K = Tried == 0 ? K + K / 8 + 8 : K * 2;
    }
    return N;
}

int32_t TLineLayout::FitLine(int32_t Start, int32_t Max)
{
    const int LeftCount = IMgr.L.Count(), RightCount = IMgr.R.Count();
    bool BR = false;
    if (const int32_t At = NextBreakMarker(Start); At - Start < Max) {
        Max = At - Start;
        BR = true;
    }
    FitWidthStart = -1;
    if (BR && Max == 0)
        return 1;
    Width = IMgr.RightSide(Y) - (IMgr.LeftIndent(Y) + (Start == 0 ? S.FirstLineIndent : 0));

    // A single-font first line whose widest characters all fit needs no measuring.
    if (Start == 0 && !HasObjects(S) && S.Fonts.Count() == 1 &&
        int64_t(Max) * S.Fonts.GetFont(0)->tmMaxCharWidth() <= Width)
        return Max + (BR ? 1 : 0);

    int32_t Cnt = 0, TH = 0;
    XX = 0;
    PC = -1;
    const ThtFont* Selected = nullptr;
    // The pieces measured whole so far, as FindTextSize adds them up (the
    // fonts' overhangs too); objects size and place themselves apart.
    const bool SumPieces = !HasObjects(S);
    int32_t PieceSum = 0;
    while (Cnt < Max) {
        const int32_t P = Start + Cnt;
        TFloatingObj* Obj = nullptr;
        const int32_t D = ObjectAt(S, P, Obj);
        if (D == 0) {
            const int R = Obj ? PlaceInlineObject(*Obj, P, Cnt) : 0;
            if (R == 1) {
                Cnt = 0;
                XX = 0;
                continue;
            }
            if (R == 2)
                break;
            if (Cnt + 1 >= Max) {
                Cnt = Max;
                break;
            }
            ++Cnt;
            continue;
        }
        TFontObj* FO = nullptr;
        const int32_t RunRest = S.Fonts.GetFontObjAt(P, S.Len, FO);
        if (!FO)
            FO = S.Fonts.Count() > 0 ? S.Fonts.GetFont(0) : nullptr;
        const int32_t N = std::min({RunRest, Max - Cnt, D});
        if (N <= 0 || !FO || !FO->TheFont)
            break;
        Selected = FO->TheFont.get();
        CanvasFont = Selected;
        // A piece far longer than the line (the rest of a paragraph) mostly
        // ends at a word gap, which two measurements of about a line each
        // settle: the piece itself is not shaped. The text up to that gap
        // already overflows, so the piece does too. Pieces that may fit are
        // measured first, as the word-gap fit would measure each of their
        // words on its own.
        const int32_t Room = Width - XX;
        int32_t Fit = N;
        const bool FarTooLong = int64_t(N) * Selected->tmAveCharWidth > int64_t(Room) * 3 / 2;
        if (FarTooLong && FitAtWordGap(*Selected, P, N, Room, Fit)) {
            Cnt += Fit;
            break;
        }
        // Otherwise mostly the whole piece fits, and one measurement says so.
        // At the end of the text, which ends in a space, the line takes the
        // rest, spaces and all, when the words before those spaces fit: only
        // the words are measured, as the line's width is next. Of a piece far
        // too long only a prefix that overflows the line is measured.
        const int32_t M =
            FarTooLong && Room > 0 && Selected->CharExtra >= 0 ? OverflowingPrefix(*Selected, P, N, Room) : N;
        QSize Extent;
        bool Overflows = M < N;
        if (const int32_t T = P + N - 1 == Last ? WordsBeforeEndSpaces(P, N) : N; Room > 0 && T < N && T < M) {
            Extent = GetTextSize(Canvas, *Selected, B + P, T);
            if (Extent.width() <= Room) {
                if (SumPieces) {
                    FitWidthStart = Start;
                    FitWidthCount = P - Start + T;
                    FitWidth = PieceSum + Extent.width() + FO->Overhang;
                }
                Cnt = Max;
                break;
            }
            Overflows = true;
        } else if (Room > 0 && !Overflows)
            Overflows = (Extent = GetTextSize(Canvas, *Selected, B + P, N)).width() > Room;
        if (Room <= 0 || Overflows) {
            if (!FarTooLong && FitAtWordGap(*Selected, P, N, Room, Fit)) {
                Cnt += Fit;
                break;
            }
            Fit = CountCharsThatFit(Canvas, *Selected, B + P, M, Room, Extent);
        }
        if (Fit > 0 && Wrap(P + Fit - 1) == ThtTextWrap::twSoft &&
            XX + Extent.width() + GetTextWidth(Canvas, *Selected, QStringLiteral("-")) > Width)
            --Fit;
        if (Cnt + Fit >= Max) {
            Cnt = Max;
            break;
        }
        Cnt += Fit;
        if (Fit < N)
            break;
        XX += Extent.width();
        PieceSum += Extent.width() + FO->Overhang;
        TH = std::max(TH, Extent.height());
    }
    const int32_t Result = Cnt + (BR && Cnt == Max ? 1 : 0);

    // Floats placed during this fit go below the text of the line.
    IMgr.AdjustY(LeftCount, RightCount, Y, TH);
    for (const TFloatingObjList* L : ObjectLists(S)) {
        int32_t Shift = 0;
        for (int I = 0; I < L->Count(); ++I) {
            TFloatingObj& O = *(*L)[I];
            if (!O.IsFloating() || O.DrawYY <= Y + O.VSpaceT)
                continue;
            if (O.DrawYY < Y + TH + O.VSpaceT)
                Shift = Y + TH + O.VSpaceT - O.DrawYY;
            O.DrawYY += Shift;
        }
    }
    return Result;
}

int32_t TLineLayout::CountLineSpaces(int32_t N) const
{
    int32_t Spaces = 0;
    for (int32_t I = PStart; I < PStart + N - 1; ++I)
        if (Ch(I) == u' ' || Ch(I) == 0xA0)
            ++Spaces;
    return Spaces;
}

int32_t TLineLayout::LineTextWidth(int32_t N) const
{
    const int32_t T = S.CountWithoutEndSpaces(PStart, N);
    // A one-line text whose line is all of it but the final space has that
    // width from the min-max pass already, measured the same way: a long
    // page's code blocks are thousands of such lines, and the long ones are
    // no longer among the recent widths when the layout reaches them.
    // Objects are sized again for the layout, so their lines are measured.
    if (PStart == 0 && T == S.Len - 1 && S.StoredMax > 0 && S.HasWholeTextWidth() && !HasObjects(S))
        return S.StoredMax;
    // The fit measured the pieces of a line that ends the text, mostly.
    if (FitWidthStart == PStart && T == FitWidthCount)
        return FitWidth;
    return MeasureRange(S, Canvas, PStart, T, 1).width();
}

void TLineLayout::FinishLine(int32_t N)
{
    const int32_t End = PStart + N;  // exclusive
    // A line of a forced break alone (with the section's final blank after
    // it, as a kept blank line of pre-wrap has) is a line of text height.
    bool HasText = Ch(PStart) == cBreakMarker &&
                   (N == 1 || (N == 2 && PStart + 1 == S.Len - 1 && Ch(PStart + 1) == u' '));
    for (int32_t I = PStart; I < End && !HasText; ++I) {
        const char16_t C = Ch(I);
        if (C != cCtlMarker && C != cObjMarker && C != cBreakMarker && !(I == S.Len - 1 && C == u' '))
            HasText = true;
    }

    NewRecord();
    // The runs on the line, first to last, in one list for all lines that
    // keeps its capacity (nothing below lays out another section).
    thread_local std::vector<TFontObj*> Runs;
    Runs.clear();
    if (const int First = S.Fonts.RunIndexAt(PStart); First >= 0)
        for (int I = First; I < S.Fonts.Count() && S.Fonts.GetFont(I)->Pos < End; ++I)
            Runs.push_back(S.Fonts.GetFont(I));
    else if (S.Fonts.Count() > 0)
        Runs.push_back(S.Fonts.GetFont(0));

    int32_t MaxHt = 0, ExtraAbove = 0;
    if (HasText) {
        ThtAlignmentStyle SScript = ThtAlignmentStyle::aNone;
        for (TFontObj* FO : Runs) {
            MaxHt = std::max(MaxHt, FO->FontHeight());
            LR->Descent = std::max(LR->Descent, FO->Descent());
            SScript = FO->SScript;
        }
        // The line-height share; negative shares tighten the line.
        const int32_t D = S.LineHeight - MaxHt;
        if (MaxHt < S.LineHeight) {
            if (SScript == ThtAlignmentStyle::aTop)
                LR->SpaceAfter = D;
            else if (SScript == ThtAlignmentStyle::aMiddle) {
                LR->SpaceBefore += D / 2;
                LR->SpaceAfter = D - D / 2;
            } else
                LR->SpaceBefore += D;
        } else if (S.LineHeight >= 0) {
            LR->SpaceBefore += D / 2;
            LR->SpaceAfter = D - D / 2;
        }
    }

    // Objects standing in the line.
    ForEachObject(S, [&](TFloatingObj& O) {
        if (O.StartCurs < PStart || O.StartCurs >= End || O.IsFloating())
            return;
        O.DrawYY = Y;
        if (IsPositioned(O))
            return;
        const int32_t H = O.TotalHeight();
        switch (O.VertAlign) {
        case ThtAlignmentStyle::aTop:
            LR->SpaceAfter = std::max(LR->SpaceAfter, H - MaxHt);
            break;
        case ThtAlignmentStyle::aMiddle: {
            if (MaxHt == 0 && !Runs.empty()) {
                MaxHt = Runs.front()->FontHeight();
                LR->Descent = Runs.front()->Descent();
            }
            const int32_t G = (H - MaxHt) / 2;
            LR->SpaceAfter = std::max(LR->SpaceAfter, G);
            ExtraAbove = std::max(ExtraAbove, H - MaxHt - G);
            break;
        }
        case ThtAlignmentStyle::aBaseline:
        case ThtAlignmentStyle::aBottom:
            ExtraAbove = std::max(ExtraAbove, H - (MaxHt - LR->Descent));
            break;
        default:
            break;
        }
    });

    for (TFontObj* FO : Runs)
        FO->SetYValue(Y);

    LR->Start = PStart;
    LR->LineHt = MaxHt;
    LR->Ln = N;
    LR->Shy = N > 0 && Wrap(End - 1) == ThtTextWrap::twSoft;

    const int32_t RS = IMgr.RightSide(Y);
    const int32_t LI = IMgr.LeftIndent(Y) + (PStart == 0 ? S.FirstLineIndent : 0);
    int32_t TW = LineTextWidth(N);
    if (LR->Shy)
        if (TFontObj* FO = S.Fonts.GetFontObjAt(End - 1); FO && FO->TheFont)
            TW += GetTextWidth(Canvas, *FO->TheFont, QStringLiteral("-"));
    S.TextWidth = std::max(S.TextWidth, TW);

    switch (S.Justify) {
    case ThtJustify::Left:
        LR->LineIndent = LI - X;
        break;
    case ThtJustify::Centered:
        LR->LineIndent = (RS + LI - TW) / 2 - X;
        break;
    case ThtJustify::Right:
        LR->LineIndent = RS - X - TW;
        break;
    case ThtJustify::FullJustify:
    case ThtJustify::NoJustify:
        LR->LineIndent = LI - X;
        // Neither the last line nor a line a break ends is stretched, and an
        // overflowing line is not squeezed.
        if (End <= Last && Ch(End - 1) != cBreakMarker && RS - LI - TW > 0) {
            LR->Extra = RS - LI - TW;
            LR->Spaces = CountLineSpaces(N);
        }
        break;
    }
    LR->DrawWidth = RS - LI;

    LR->SpaceBefore += ExtraAbove;
    const int32_t LineHeight = MaxHt + LR->SpaceAfter + LR->SpaceBefore;
    LR->LineImgHt = std::max(LineHeight, ImgHt);
    S.Lines.push_back(std::move(LR));
    PStart = End;
    S.SectionHeight += LineHeight;
    Y += LineHeight;
}

void TLineLayout::Run(int32_t& Curs)
{
    S.SectionHeight = 0;
    int32_t MaxY = 0;
    const int32_t StartY = Y;
    PStart = 0;
    Last = S.Len - 1;

    if (S.Len == 0) {
        const int32_t H = S.GetClearance(IMgr, Y);
        S.DrawHeight = S.SectionHeight = H;
        S.ContentBot = S.DrawBot = Y + H;
        MaxWidth = 0;
        S.DrawWidth = 0;
        S.DrawRect = TSectionBase::EdgeRect(X, S.DrawTop, X, S.DrawBot);
        return;
    }

    if (S.FLPercent != 0)
        S.FirstLineIndent = S.FLPercent * AWidth / 100;
    S.DrawWidth = IMgr.RightSide(Y) - X;
    W = std::min(IMgr.RightSide(Y) - IMgr.LeftIndent(Y), AWidth);
    MaxWidth = W;

    ForEachObject(S, [&](TFloatingObj& O) {
        O.DrawLogicInline(Canvas, S.Fonts.GetFontObjAt(O.StartCurs), W, AvailH);
        if (HidesOverflow() && O.ClientWidth() > W)
            O.SetClientWidth(W);
        else
            MaxWidth = std::max(MaxWidth, O.ClientWidth());
    });

    FloatY = Y;
    LastFloat = -1;
    const bool OneLine = (S.WhiteSpaceStyle == ThtWhiteSpaceStyle::wsNoWrap ||
                          S.WhiteSpaceStyle == ThtWhiteSpaceStyle::wsPre) &&
                         !S.BreakWord;
    while (!Done) {
        const int32_t N = Last - PStart + 1;
        if (N < 1)
            break;
        if (S.Lines.empty()) {
            const int32_t Clear = S.GetClearance(IMgr, Y);
            if (Clear > 0)
                Spacer(Clear);
        }
        ImgHt = 0;
        int32_t NN = 0, Count;
        if (OneLine)
            Count = N;
        else {
            NN = FitLine(PStart, N);
            Count = std::max(NN, 1);
        }
        MaxY = std::max(MaxY, Y + ImgHt);
        const int32_t Gap = NN == 0 ? IMgr.GetNextWiderY(Y) - Y : 0;
        const int32_t P = PStart + Count - 1;
        const char16_t C = Ch(P);

        if (Gap >= 1) {
            // Nothing fitted beside the floats: down to where it is wider,
            // unless the line is only a break.
            if (((C == u' ' || C == cObjMarker || IsEastAsian(C)) && Wrap(P) != ThtTextWrap::twNo) ||
                C == cBreakMarker)
                EndLineAt(WithSpaces(PStart + Count));
            else
                Spacer(Gap);
            continue;
        }
        if (Count == N) {
            Done = true;
            FinishLine(Count);
            continue;
        }
        if (((C == u' ' || C == cCtlMarker || C == cObjMarker || IsEastAsian(C)) && Wrap(P) != ThtTextWrap::twNo) ||
            C == cBreakMarker) {
            EndLineAt(WithSpaces(P + 1));
            continue;
        }
        const char16_t Next = Ch(P + 1);
        if (Next == u' ' && Wrap(P + 1) != ThtTextWrap::twNo) {
            EndLineAt(WithSpaces(P + 1));
            continue;
        }
        if ((Next == cCtlMarker || Next == cObjMarker) && Wrap(P) != ThtTextWrap::twNo) {
            FinishLine(Count);
            continue;
        }
        // Back to the last place the line may end.
        int32_t Q = P;
        while (Q > PStart && !(IsSoftOrOptional(Wrap(Q)) ||
                               (Wrap(Q) == ThtTextWrap::twYes && (S.IsBreakChar(Q) || IsEastAsian(Ch(Q + 1))))))
            --Q;
        if (Q > PStart) {
            EndLineAt(WithSpaces(Q + 1));
            continue;
        }
        if ((Ch(PStart) == cCtlMarker || Ch(PStart) == cObjMarker) && Wrap(PStart) != ThtTextWrap::twNo) {
            EndLineAt(WithSpaces(PStart + 1));
            continue;
        }
        if (S.BreakWord) {
            FinishLine(Count);
            continue;
        }
        // The word is wider than the line: it overflows it whole.
        int32_t E = P + 1;
        auto EndsAfter = [&](int32_t I) {
            const char16_t CI = Ch(I);
            return (CI == u'-' && S.IsBreakChar(I)) || CI == u'/' || CI == u'?' || IsSoftOrOptional(Wrap(I));
        };
        if (!EndsAfter(P))
            while (E <= Last) {
                const char16_t CE = Ch(E);
                if ((CE == u' ' || CE == cCtlMarker || CE == cObjMarker || CE == cBreakMarker || IsEastAsian(CE)) &&
                    Wrap(E) != ThtTextWrap::twNo)
                    break;
                ++E;
                if (EndsAfter(E - 1))
                    break;
            }
        E = WithSpaces(E);
        if (E <= Last && Ch(E) == cBreakMarker)
            ++E;
        const int32_t Wider = IMgr.GetNextWiderY(Y) - Y;
        if (Wider >= 1) {
            Spacer(Wider);
            continue;
        }
        MaxWidth = std::max(MaxWidth, S.FindTextSize(Canvas, PStart, E - PStart, true).width());
        EndLineAt(E);
    }
    LR.reset();

    Curs = S.StartCurs + S.Len;
    ThtDocument* Doc = S.Document();
    if (Doc && Doc->FirstLineHtPtr && !S.Lines.empty() && *Doc->FirstLineHtPtr == 0) {
        const ThtLineRec& First = *S.Lines.front();
        *Doc->FirstLineHtPtr = S.YDraw + First.LineHt - First.Descent + First.SpaceBefore;
    }
    S.DrawHeight = std::max(MaxY - StartY, S.SectionHeight);
    S.ContentBot = StartY + S.SectionHeight;
    S.DrawBot = StartY + S.DrawHeight;
    if (Doc && !Doc->IsCopy()) {
        if (S.SectionNumber % 50 == 0 && S.ThisCycle != Doc->CycleNumber && Doc->SectionCount > 0)
            Doc->SectionProgress(Doc->ProgressStart +
                                 (100 - Doc->ProgressStart) * S.SectionNumber / Doc->SectionCount);
        S.ThisCycle = Doc->CycleNumber;
    }
    if (HidesOverflow() && MaxWidth > W)
        MaxWidth = W;
    S.DrawRect = TSectionBase::EdgeRect(X, S.DrawTop, X + MaxWidth, S.DrawBot);
}

} // namespace

int32_t TSection::DrawLogic1(QPainter* Canvas, int32_t X, int32_t Y, int32_t /*XRef*/, int32_t /*YRef*/,
                             int32_t AWidth, int32_t AHeight, int32_t BlHt, TIndentManager& IMgr, int32_t& MaxWidth,
                             int32_t& Curs)
{
    ++LayoutGeneration;
    EnsureBreakClasses();
    YDraw = DrawTop = ContentTop = Y;
    StartCurs = Curs;
    Lines.clear();
    TextWidth = 0;
    const bool OneLine =
        WhiteSpaceStyle == ThtWhiteSpaceStyle::wsNoWrap || WhiteSpaceStyle == ThtWhiteSpaceStyle::wsPre;
    if (!OneLine || (Len > 0 && BreakWord)) {
        TLineLayout(*this, Canvas, X, Y, AWidth, AHeight, BlHt, IMgr, MaxWidth).Run(Curs);
    } else if (Len == 0) {
        // An empty line of a PRE is a line. Flow text keeps its empty lines
        // as a line end of their own: an empty run there is what a line end
        // or a block left open, and no line.
        const bool Line = Fonts.Count() > 0 && dynamic_cast<const TPreFormated*>(this);
        const int32_t H = Line ? Fonts.GetFont(0)->FontHeight() : 0;
        SectionHeight = DrawHeight = H;
        MaxWidth = 0;
        ContentBot = DrawBot = Y + H;
        DrawRect = EdgeRect(X, DrawTop, X, DrawTop + SectionHeight);
    } else {
        // One line however wide: no wrapping at the width, the text's own width.
        const int32_t SavedWidth = IMgr.Width;
        IMgr.Width = 32000;
        TLineLayout(*this, Canvas, X, Y, AWidth, AHeight, BlHt, IMgr, MaxWidth).Run(Curs);
        IMgr.Width = SavedWidth;
        int32_t Min = 0, Max = 0;
        MinMaxWidth(Canvas, Min, Max, AWidth, AHeight);
        MaxWidth = Max;
        DrawRect.setRight(DrawRect.left() + MaxWidth - 1);
        // The line may run on past its block: it answers hits where it is drawn.
        for (const auto& L : Lines)
            L->DrawWidth = std::max(L->DrawWidth, MaxWidth - L->LineIndent);
    }
    return SectionHeight;
}
