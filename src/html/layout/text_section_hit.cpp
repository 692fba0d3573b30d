// Questions about a laid-out text section: what lies under a point, where a
// position is drawn, source positions, selected text and search.
#include "html/layout/form_buttons.h"
#include "html/layout/html_document.h"
#include "html/layout/image_maps.h"
#include "html/layout/image_objects.h"
#include "html/layout/sel_text.h"
#include "html/layout/text_section.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace {

// Lower case that keeps every character where it was, so that an index into
// the result is an index into the buffer. The locale's mapping is used when it
// keeps the length (it does for nearly every text).
QString LowerKeepingPositions(const QString& S)
{
    QString L = QLocale().toLower(S);
    if (L.size() == S.size())
        return L;
    L = S;
    for (QChar& C : L)
        C = C.toLower();
    return L;
}

// FindCursor and CursorToXY both step from line to line by this sum, starting at ContentTop, so
// they agree on where a line begins.
int32_t FullHeight(const ThtLineRec& LR) { return LR.SpaceBefore + LR.LineHt + LR.SpaceAfter; }

}  // namespace

// The share is worked out from the line's start each time rather than per space, so rounding does
// not pile up and the last counted space brings the sum to Extra. With Extra 10 and Spaces 3, one,
// two and three spaces give 3, 6 and 10.
int32_t TSection::JustifyExtra(const ThtLineRec& LR, int32_t SpaceCount)
{
    if (LR.Spaces <= 0 || LR.Extra == 0 || SpaceCount <= 0)
        return 0;
    // Spaces beyond the counted ones (a trailing space) get nothing.
    SpaceCount = std::min(SpaceCount, LR.Spaces);
    // The small addend keeps a quotient that lands a hair under a whole number from losing a pixel
    // to floor.
    return int32_t(std::floor(double(SpaceCount) * LR.Extra / LR.Spaces + 0.000001));
}

int32_t TSection::LineTextWidth(QPainter* Canvas, const ThtLineRec& LR, int32_t N) const
{
    N = std::clamp(N, 0, LR.Ln);
    if (N == 0)
        return 0;
    int32_t W = FindTextWidthA(Canvas, LR.Start, N);
    if (LR.Spaces > 0 && LR.Extra != 0) {
        int32_t Spaces = 0;
        for (int32_t I = LR.Start; I < LR.Start + N; ++I)
            Spaces += IsStretchableSpace(BuffS[I].unicode()) ? 1 : 0;
        // Trailing spaces may be in this count; JustifyExtra caps it at LR.Spaces.
        W += JustifyExtra(LR, Spaces);
    }
    return W;
}

int32_t TSection::LineCountThatFits(QPainter* Canvas, const ThtLineRec& LR, int32_t Width) const
{
    // Without justification the painted widths are the plain run widths, so the direct measurement
    // does and no search is needed.
    if (LR.Spaces <= 0 || LR.Extra == 0)
        return FindCountThatFits(Canvas, Width, LR.Start, LR.Ln);
    // Widths only grow with the count: the largest count whose width fits.
    int32_t Lo = 0, Hi = LR.Ln;
    while (Lo < Hi) {
        // Rounding up makes each step shrink the range: with Lo 4 and Hi 5, Mid is 5. Rounded down
        // it would be 4, and Lo = Mid would loop forever.
        const int32_t Mid = (Lo + Hi + 1) / 2;
        if (LineTextWidth(Canvas, LR, Mid) <= Width)
            Lo = Mid;
        else
            Hi = Mid - 1;
    }
    return Lo;
}

// Images are asked first, then the painted lines; the result combines the gu flags of what was
// found. A target handed out in UrlTarg is a new object that nothing here keeps, so the caller has
// to free it. ActiveImage and ActiveLink are set on a hit but not reset on a miss.
ThtguResultType TSection::GetURL(QPainter* Canvas, int32_t X, int32_t Y, TUrlTarget*& UrlTarg,
                                 TIDObject*& FormControl, QString& ATitle)
{
    ThtguResultType Result = 0;
    UrlTarg = nullptr;
    FormControl = nullptr;
    ATitle.clear();
    int32_t IX = 0, IY = 0, Posn = 0;
    bool ServerMap = false, ClientMap = false;
    TMapItem* MapItem = nullptr;
    TImageObj* Image = nullptr;
    if (!Images().IsEmpty() && Images().PtInImage(X, Y, IX, IY, Posn, ServerMap, ClientMap, MapItem, Image) && Image) {
        ATitle = Image->Title.isEmpty() ? Image->Alt() : Image->Title;
        if (!ATitle.isEmpty())
            Result |= guTitle;
        if (FDocument)
            FDocument->ActiveImage = Image;
        // The order decides what a click means: an image button wins over a client-side map, and a
        // map wins over a link around the image.
        if (TImageFormControlObj* Button = Image->MyFormControl) {
            // An image button learns where on its picture the click went.
            FormControl = Button;
            Result |= guControl;
            Button->XTmp = IX;
            Button->YTmp = IY;
        } else if (ClientMap && MapItem) {
            std::unique_ptr<TUrlTarget> Target;
            QString MapTitle;
            // A point on the map that yields no target ends up without a URL; the link run around
            // the image is not consulted. A title from the map replaces the image's own.
            if (MapItem->GetURL(IX, IY, Target, MapTitle) && Target) {
                Result |= guUrl;
                UrlTarg = Target.release();
            }
            if (!MapTitle.isEmpty()) {
                Result |= guTitle;
                ATitle = MapTitle;
            }
        } else if (TFontObj* Run = Fonts.GetFontObjAt(Posn); Run && !Run->GetURL().isEmpty()) {
            Result |= guUrl;
            UrlTarg = new TUrlTarget;
            UrlTarg->Assign(Run->Link());
            if (FDocument)
                FDocument->ActiveLink = Run;
            // A server-side map learns where in the picture the click went.
            if (ServerMap)
                UrlTarg->URL += QStringLiteral("?%1,%2").arg(IX).arg(IY);
        }
        return Result;
    }
    for (const auto& L : Lines) {
        const ThtLineRec& LR = *L;
        // The top edge is excluded and the bottom one included, so a line of height 20 drawn at
        // 100 answers for Y from 101 to 120. DrawY is known once the line has been painted.
        if (!LR.Drawn || !(LR.DrawY < Y && Y <= LR.DrawY + LR.LineHt))
            continue;
        if (X < LR.DrawXX)
            break;
        // The number of characters that fit wholly is also the index of the one under the point.
        // With characters 10 wide and a point 25 in, two fit and character 2 is hit. A count of
        // LR.Ln means the point is beyond the text.
        const int32_t C = LineCountThatFits(Canvas, LR, X - LR.DrawXX);
        if (C >= LR.Ln || BuffS[LR.Start + C] == cImageMarker)
            break;
        TFontObj* Run = Fonts.GetFontObjAt(LR.Start + C);
        if (!Run)
            break;
        if (!Run->GetURL().isEmpty()) {
            Result |= guUrl;
            UrlTarg = new TUrlTarget;
            UrlTarg->Assign(Run->Link());
            if (FDocument)
                FDocument->ActiveLink = Run;
        }
        if (!Run->Title().isEmpty()) {
            Result |= guTitle;
            ATitle = Run->Title();
        }
        break;
    }
    return Result;
}

bool TSection::PtInObject(int32_t X, int32_t Y, void*& Obj, int32_t& IX, int32_t& IY)
{
    TFloatingObj* Found = nullptr;
    if (Images().PtInObject(X, Y, Found, IX, IY)) {
        // Obj receives a TFloatingObj pointer as void*, so it has to be cast back to that same
        // type before any other.
        Obj = Found;
        return true;
    }
    return TSectionBase::PtInObject(X, Y, Obj, IX, IY);
}

// Walks the lines by full height, adding up their character counts in Sum, so that StartCurs + Sum
// is the position of the found line's first character. A result of -1 leaves the output parameters
// untouched.
int32_t TSection::FindCursor(QPainter* Canvas, int32_t X, int32_t Y, int32_t& XR, int32_t& YR, int32_t& CaretHt,
                             bool& Intext) const
{
    if (Y <= ContentTop || Lines.empty())
        return -1;
    int32_t Top = ContentTop;
    int32_t Sum = 0;
    const ThtLineRec* Found = nullptr;
    for (const auto& L : Lines) {
        if (Y < Top + FullHeight(*L)) {
            Found = L.get();
            break;
        }
        Top += FullHeight(*L);
        Sum += L->Ln;
    }
    if (!Found)
        return -1;
    const ThtLineRec& LR = *Found;
    // Up to 10 pixels left of the line still count and put the caret at its start, with Intext
    // false.
    if (X > LR.DrawXX + LR.DrawWidth || X < LR.DrawXX - 10)
        return -1;
    Intext = true;
    CaretHt = LR.LineHt;
    YR = Top + LR.SpaceBefore;
    XR = LR.DrawXX;
    if (X < LR.DrawXX) {
        Intext = false;
        return StartCurs + Sum;
    }
    int32_t C = LineCountThatFits(Canvas, LR, X - LR.DrawXX);
    const int32_t W = LineTextWidth(Canvas, LR, C);
    XR = LR.DrawXX + W;
    if (C < LR.Ln) {
        // Past the middle of the next character the caret goes after it.
        const int32_t CW = LineTextWidth(Canvas, LR, C + 1) - W;
        // With characters 10 wide and a point 27 in, C is 2 and W is 20; 20 + 5 is less than 27,
        // so the caret moves to 30 and C to 3. At 24 it would stay at 20.
        if (W + CW / 2 < X - LR.DrawXX) {
            XR += CW;
            ++C;
        }
    } else
        Intext = false;
    return StartCurs + Sum + C;
}

bool TSection::CursorToXY(QPainter* Canvas, int32_t Cursor, int32_t& X, int32_t& Y) const
{
    if (Len == 0 || Cursor < StartCurs || Cursor > StartCurs + Len)
        return false;
    int32_t Rest = Cursor - StartCurs;
    int32_t Top = ContentTop;
    for (const auto& L : Lines) {
        // The strict comparison gives a position at a line break to the following line: with lines
        // of 5 and 4 characters, Rest 5 passes the first and becomes 0 on the second.
        if (Rest < L->Ln) {
            // Without a canvas nothing can be measured, so X is just the line's left edge. Y is
            // the top of the line's full height, before SpaceBefore, unlike YR in FindCursor.
            X = Canvas ? L->DrawXX + LineTextWidth(Canvas, *L, Rest) : L->DrawXX;
            Y = Top;
            return true;
        }
        Rest -= L->Ln;
        Top += FullHeight(*L);
    }
    return false;
}

bool TSection::GetChAtPos(int32_t Pos, char16_t& Ch, TSectionBase*& Obj) const
{
    if (Len == 0 || Pos < StartCurs || Pos >= StartCurs + Len)
        return false;
    Ch = BuffS[Pos - StartCurs].unicode();
    Obj = const_cast<TSection*>(this);
    return true;
}

// Relies on SIndexList ascending by Pos, as the binary search needs. With entries (Pos 0, Index
// 100) and (5, 110), offset 7 belongs to the second and gives 110 + 2 = 112.
int32_t TSection::FindSourcePos(int32_t DocPos) const
{
    if (Len == 0 || DocPos < StartCurs || DocPos >= StartCurs + Len)
        return -1;
    const int32_t K = DocPos - StartCurs;
    // The last entry starting at or before K.
    auto It = std::upper_bound(SIndexList.begin(), SIndexList.end(), K,
                               [](int32_t V, const ThtIndexObj& E) { return V < E.Pos; });
    if (It == SIndexList.begin())
        return -1;
    --It;
    return It->Index + (K - It->Pos);
}

void TSection::AddDocPosSections(std::vector<const TSection*>& Sections) const
{
    // Sections collected here have an index entry, which LastSourcePos needs.
    if (Len > 0 && !SIndexList.empty())
        Sections.push_back(this);
}

// SIndexList must not be empty. With a last entry of Pos 5, Index 110 and Len 8, the result is
// 112.
int32_t TSection::LastSourcePos() const
{
    const ThtIndexObj& Last = SIndexList.back();
    return Last.Index + Len - 1 - Last.Pos;
}

// Prev picks the side to fall back to when no character has exactly this source position: the
// nearest one before it, or without Prev the next one after it. If there is none on that side, the
// answer is -1.
int32_t TSection::FindDocPos(int32_t SourcePos, bool Prev) const
{
    if (Len == 0 || SIndexList.empty())
        return -1;
    const ThtIndexObj& First = SIndexList.front();
    const ThtIndexObj& Last = SIndexList.back();
    const int32_t LastSrc = LastSourcePos();
    if (!Prev) {
        if (SourcePos > LastSrc)
            return -1;
        if (SourcePos <= First.Index)
            return StartCurs;
    } else {
        if (SourcePos < First.Index)
            return -1;
        if (SourcePos > LastSrc)
            return StartCurs + Len - 1;
    }
    for (size_t I = 0; I + 1 < SIndexList.size(); ++I) {
        const ThtIndexObj& A = SIndexList[I];
        const ThtIndexObj& B = SIndexList[I + 1];
        if (A.Index <= SourcePos && SourcePos < B.Index) {
            // With entries (0, 100) and (5, 110), source position 107 gives P = 7, past the first
            // stretch, which ends at 4. Prev then answers offset 4, otherwise 5.
            const int32_t P = A.Pos + (SourcePos - A.Index);
            if (P < B.Pos)
                return StartCurs + P;
            // The source position fell into a gap between two stretches.
            return StartCurs + (Prev ? B.Pos - 1 : B.Pos);
        }
    }
    if (SourcePos >= Last.Index)
        return StartCurs + Last.Pos + (SourcePos - Last.Index);
    // Source positions that do not ascend: nothing sensible to answer.
    return -1;
}

void TSection::CopySelectedText()
{
    if (!FDocument || !FDocument->CB || Lines.empty())
        return;
    TSelTextCount& CB = *FDocument->CB;
    // Both bounds are relative to this section and may lie outside it when the selection runs
    // across several sections; the per-line clamping below deals with that.
    const int32_t SB = FDocument->SelB - StartCurs;
    const int32_t SE = FDocument->SelE - StartCurs;
    // Text under visibility:hidden keeps its room but is no text to copy,
    // as in browsers; its section still ends its line.
    const char16_t* Text = reinterpret_cast<const char16_t*>(BuffS.constData());
    auto AddShown = [&](int32_t From, int32_t To) {
        // Cuts the range at run starts, since visibility belongs to the run. A negative index,
        // meaning no run covers From, counts as shown.
        for (int R = Fonts.RunIndexAt(From); From < To; ++R) {
            const int32_t End = R + 1 < Fonts.Count() ? std::min(To, Fonts.GetFont(R + 1)->Pos) : To;
            if (End > From && (R < 0 || !Fonts.GetFont(R)->Hidden()))
                CB.AddText(Text + From, End - From);
            From = std::max(From, End);
        }
    };
    bool Contributed = false;
    for (size_t I = 0; I < Lines.size(); ++I) {
        const ThtLineRec& LR = *Lines[I];
        if (LR.Start >= SE || LR.Start + LR.Ln < SB)
            continue;
        // For a last line with Start 10 and Ln 5 and a selection from 12 to 30, From is 2 and To
        // drops from 5 to 4, so characters 12 and 13 are copied.
        const int32_t From = std::max(0, SB - LR.Start);
        int32_t To = std::min(LR.Ln, SE - LR.Start);
        // The section's final space is not part of the text.
        if (I + 1 == Lines.size() && To == LR.Ln)
            --To;
        if (To > From)
            AddShown(LR.Start + From, LR.Start + To);
        Contributed = true;
    }
    // A selection that ends inside the section adds no line end.
    if (Contributed && SE > Len)
        CB.AddTextCR(nullptr, 0);
}

int32_t TSection::FindString(int32_t From, const QString& ToFind, bool MatchCase) const
{
    if (Len == 0 || ToFind.isEmpty() || From >= StartCurs + Len)
        return -1;
    // Because lowering keeps positions, the index found in Text converts straight to a document
    // position. The caller must pass ToFind already lowered when MatchCase is false.
    const QString Text = MatchCase ? BuffS : LowerKeepingPositions(BuffS);
    const int32_t I = int32_t(Text.indexOf(ToFind, std::max(0, From - StartCurs)));
    return I < 0 ? -1 : StartCurs + I;
}

int32_t TSection::FindStringR(int32_t From, const QString& ToFind, bool MatchCase) const
{
    const int32_t N = int32_t(ToFind.size());
    if (Len == 0 || N == 0 || From < StartCurs || Len < N || From - StartCurs + 1 < N)
        return -1;
    // Cutting the text at From is what keeps a match from reaching past it. With StartCurs 100 and
    // text "abcabc", searching "abc" from 106 gives 103, and from 105 gives 100.
    QString Text = From - StartCurs < Len ? BuffS.left(From - StartCurs) : BuffS;
    if (!MatchCase)
        Text = LowerKeepingPositions(Text);
    // The last occurrence that ends before From.
    const int32_t I = int32_t(Text.lastIndexOf(ToFind));
    return I < 0 ? -1 : StartCurs + I;
}
