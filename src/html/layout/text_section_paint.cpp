// Painting of a laid-out text section: each line's text in its runs' fonts
// and colours, selection, caret, link focus and the borders of inline boxes.
// Painting also records where every line went, for the hit tests.
#include "html/layout/block_box.h"
#include "html/layout/html_document.h"
#include "html/layout/image_objects.h"
#include "html/layout/indent_manager.h"
#include "html/layout/text_canvas.h"
#include "html/layout/text_section.h"
#include "html/style/font_metrics.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <vector>

namespace {

constexpr int32_t cNoSelectionLimit = 32000;
constexpr ThtColor cWhite = 0xFFFFFF;
constexpr ThtColor cBlack = 0;

QColor RGBToQColor(ThtColor C)
{
    const uint32_t V = uint32_t(C);
    return QColor(int(V & 0xFF), int((V >> 8) & 0xFF), int((V >> 16) & 0xFF));
}

// A device of two colours at most. True-colour devices report no palette
// (0 colours), which must not count as monochrome.
bool IsMonochrome(QPainter* Canvas)
{
    const QPaintDevice* Device = Canvas->device();
    if (!Device)
        return false;
    const int Colors = Device->colorCount();
    return Device->depth() == 1 || (Colors > 0 && Colors <= 2);
}

// Widens an edge rectangle (right and bottom exclusive) to hold another.
void GrowEdges(QRect& R, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom)
{
    if (R.isNull()) {
        R = TSectionBase::EdgeRect(Left, Top, Right, Bottom);
        return;
    }
    R = TSectionBase::EdgeRect(std::min(R.left(), Left), std::min(R.top(), Top), std::max(R.right() + 1, Right),
                               std::max(R.bottom() + 1, Bottom));
}

int32_t AscentOf(const ThtFont& Font, int32_t& CellHeight)
{
    ThtTextMetrics Tm;
    GetFontTextMetrics(Font, Tm);
    CellHeight = Tm.tmHeight;
    return Tm.tmAscent > 0 ? Tm.tmAscent : Tm.tmHeight - Tm.tmDescent;
}

// Border piece rectangles keep their right and bottom edges in right() and
// bottom() (the edge just after the box); a right edge of 0 is unset.
bool NoRightEdge(const ThtBorderRec& B) { return B.BRect.right() <= 0; }

// One paint of one section; the steps share the paint's settings.
class TSectionPainter
{
public:
    TSectionPainter(TSection& S, ThtDocument& Doc, QPainter* Canvas, TIndentManager& IMgr, int32_t X, int32_t YOffset)
        : S(S), Doc(Doc), Canvas(Canvas), IMgr(IMgr), X(X), YOffset(YOffset)
    {
        MySelB = Doc.SelB - S.StartCurs;
        MySelE = Doc.SelE - S.StartCurs;
        TBlock* Owner = S.OwnerBlock();
        HideOverflow = Owner && Owner->HideOverflow;
    }

    // Paints line I whose top is at Y; Y moves to the next line's top.
    void PaintLine(size_t I, int32_t& Y)
    {
        ThtLineRec& LR = *S.Lines[I];
        Y += LR.LineHt + LR.SpaceBefore;
        if (LR.FirstDraw) {
            S.BuildLineBorders(LR);
            if (LR.FirstDraw) {
                LR.FirstX = X;
                PaintLineText(I, Y, true);
            }
        }
        LR.FirstDraw = false;
        LR.Drawn = true;
        if (LR.BorderList)
            for (const auto& B : *LR.BorderList)
                B->PaintBorder(Canvas, X - LR.FirstX, YOffset, Doc.Printing, Doc);
        PaintLineText(I, Y, false);
        Y += LR.SpaceAfter;
        Doc.FirstPageItem = false;
    }

private:
    // Is buffer index K selected, and how far is the next selection boundary.
    void SelectionSpan(int32_t K, bool& Sel, int32_t& SelLen) const
    {
        Sel = false;
        SelLen = cNoSelectionLimit;
        if (Doc.IsCopy() || MySelE < MySelB || (MySelE == MySelB && !Doc.ShowDummyCaret))
            return;
        if (K >= MySelB && K < MySelE) {
            Sel = true;
            SelLen = MySelE - K;
        } else if (K < MySelB)
            SelLen = MySelB - K;
        SelLen = std::min(SelLen, cNoSelectionLimit);
    }

    // Distance from P to the next character C, Limit when there is none
    // within Limit.
    int32_t DistanceTo(char16_t C, int32_t P, int32_t Limit) const
    {
        for (int32_t I = 0; I < Limit; ++I)
            if (S.BuffS[P + I] == C)
                return I;
        return Limit;
    }

    // Distance from P to the next start or end of an inline box on line LR,
    // Limit when there is none: text pieces end there, in every pass alike,
    // so that each box edge is met at the start of a piece.
    static int32_t DistanceToBoxEdge(const ThtLineRec& LR, int32_t P, int32_t Limit)
    {
        if (!LR.BorderList)
            return Limit;
        for (const auto& B : *LR.BorderList) {
            if (B->BStart > P)
                Limit = std::min(Limit, B->BStart - P);
            if (B->BEnd > P)
                Limit = std::min(Limit, B->BEnd - P);
        }
        return Limit;
    }

    // Border pieces at the start of the piece at P (first paint only).
    void UpdateBorderRects(ThtLineRec& LR, int32_t P, int32_t CPx, int32_t Y, const TFontObj& Run)
    {
        const int32_t Top = Y - Run.FontHeight() - LR.Descent + Run.Descent() + 1;
        const int32_t Bottom = Y - LR.Descent + Run.Descent();
        for (const auto& B : *LR.BorderList) {
            QRect& R = B->BRect;
            if (B->BStart == P) {
                R.setTop(Top);
                R.setLeft(CPx);
                R.setBottom(Bottom);
            } else if (B->BEnd == P && NoRightEdge(*B))
                R.setRight(CPx);
            else if (B->BStart < P && P < B->BEnd) {
                R.setTop(std::min(R.top(), Top));
                R.setBottom(std::max(R.bottom(), Bottom));
            }
        }
    }

    // Width of Count characters from P as painted on line LR, with the
    // justification of the line; Advances, when given, gets each
    // character's advance. Spaces counts the line's stretchable spaces.
    int32_t JustifiedExtent(const ThtLineRec& LR, const ThtFont& Font, int32_t P, int32_t Count,
                            std::vector<int32_t>* Advances)
    {
        const char16_t* Text = reinterpret_cast<const char16_t*>(S.BuffS.constData()) + P;
        if (LR.Spaces == 0 || LR.Extra == 0) {
            for (int32_t I = 0; I < Count; ++I)
                SpacesSeen += TSection::IsStretchableSpace(Text[I]) ? 1 : 0;
            return GetPaintedTextWidth(Canvas, Font, Text, Count);
        }
        std::vector<int32_t> Ext(size_t(std::max(Count, 1)));
        GetCharExtents(Canvas, Font, Text, Count, Ext.data());
        int32_t Added = 0;
        int32_t Prev = 0;
        for (int32_t I = 0; I < Count; ++I) {
            int32_t A = Ext[size_t(I)] - Prev;
            Prev = Ext[size_t(I)];
            if (TSection::IsStretchableSpace(Text[I])) {
                ++SpacesSeen;
                const int32_t More = TSection::JustifyExtra(LR, SpacesSeen) - TSection::JustifyExtra(LR, SpacesSeen - 1);
                A += More;
                Added += More;
            }
            if (Advances)
                Advances->push_back(A);
        }
        return (Count > 0 ? Ext[size_t(Count - 1)] : 0) + Added;
    }

    // Top of a non-floating object by its vertical alignment (document Y);
    // Y is the bottom of the line's tallest font.
    static int32_t ObjectTop(const ThtLineRec& LR, const TFloatingObj& Obj, const TFontObj& Run, int32_t Y)
    {
        switch (Obj.VertAlign) {
        case ThtAlignmentStyle::aNone:
        case ThtAlignmentStyle::aTop:
            return Y - LR.LineHt + Obj.VSpaceT;
        case ThtAlignmentStyle::aMiddle:
            return Y - Run.tmHeight() / 2 - (Obj.ClientHeight() - Obj.VSpaceT + Obj.VSpaceB) / 2;
        default:
            return Y - LR.Descent - Obj.ClientHeight() - Obj.VSpaceB;
        }
    }

    // The inline object at buffer index P: floats go beside the text, other
    // objects stand in the line and move the pen on.
    void PaintObject(ThtLineRec& LR, TFloatingObj& Obj, TFontObj& Run, int32_t P, int32_t Y, int32_t& CPx,
                     bool MeasureOnly)
    {
        auto* Image = dynamic_cast<TImageObj*>(&Obj);
        const bool Borders = MeasureOnly && LR.BorderList;
        if (Obj.IsFloating()) {
            // A box around nothing but a float has nothing to frame in the line.
            if (Borders)
                for (size_t I = LR.BorderList->size(); I-- > 0;) {
                    const ThtBorderRec& B = *(*LR.BorderList)[I];
                    if (B.BStart == P && B.BEnd == P + 1)
                        LR.BorderList->erase(LR.BorderList->begin() + std::ptrdiff_t(I));
                }
            if (!MeasureOnly) {
                Obj.DrawInline(Canvas, IMgr.LfEdge + Obj.Indent(), Obj.DrawYY, Y - LR.Descent, &Run);
                Doc.SetPrinted(true);
            }
            return;
        }
        const bool Positioned = Obj.Positioning() == ThtBoxPositionStyle::posAbsolute ||
                                Obj.Positioning() == ThtBoxPositionStyle::posFixed;
        const int32_t X1 = CPx + Obj.HSpaceL;
        const int32_t Y1 = Image && Positioned ? 0 : ObjectTop(LR, Obj, Run, Y);
        if (Borders)
            for (const auto& B : *LR.BorderList) {
                if (B->BStart > P || P > B->BEnd)
                    continue;
                QRect& R = B->BRect;
                if (B->BStart == P) {
                    R.setTop(Y1);
                    R.setLeft(X1);
                    if (B->BEnd == P + 1)
                        R.setRight(X1 + Obj.ClientWidth());
                    R.setBottom(Y1 + Obj.ClientHeight());
                } else if (P != B->BEnd) {
                    R.setTop(std::min(R.top(), Y1));
                    R.setBottom(std::max(R.bottom(), Y1 + Obj.ClientHeight()));
                }
            }
        if (!MeasureOnly && !Run.Hidden()) {
            // Images place themselves in the line and take the scroll offset
            // off on their own.
            if (Image)
                Image->DrawInline(Canvas, X1, LR.DrawY, Y - LR.Descent, &Run);
            else
                Obj.DrawInline(Canvas, X1, Y1 - YOffset, Y1 - YOffset - LR.Descent, &Run);
            Doc.SetPrinted(true);
        }
        if (!(Image && Positioned))
            CPx += Obj.TotalWidth();
    }

    void FillCell(int32_t Left, int32_t Width, int32_t Baseline, const ThtFont& Font, ThtColor Color)
    {
        int32_t CellHeight = 0;
        const int32_t Ascent = AscentOf(Font, CellHeight);
        Canvas->fillRect(QRect(Left, Baseline - Ascent, Width, CellHeight), RGBToQColor(Color));
    }

    void TextOut(int32_t Left, int32_t Baseline, const ThtFont& Font, const QString& Text)
    {
        int32_t CellHeight = 0;
        const int32_t Ascent = AscentOf(Font, CellHeight);
        TextOutAt(Canvas, Font, Left, Baseline - Ascent, reinterpret_cast<const char16_t*>(Text.constData()),
                  int32_t(Text.size()));
    }

    // Justified text word by word, each stretched space moving the rest on.
    // Underline and strike-out are drawn as one line under the whole piece,
    // as the words alone would leave gaps at the spaces.
    void JustifiedTextOut(int32_t Left, int32_t Baseline, const ThtFont& Font, const QString& Out, int32_t Count,
                          const std::vector<int32_t>& Advances, int32_t Width, ThtColor Color)
    {
        ThtFont Plain = Font;
        Plain.Style &= ThtFontStyles(~(fsUnderline | fsStrikeOut));
        int32_t WordStart = 0;
        int32_t XX = Left;
        int32_t WordX = Left;
        for (int32_t K = 0; K <= Count; ++K) {
            const bool End = K == Count;
            if (!End && !TSection::IsStretchableSpace(Out[K].unicode())) {
                XX += Advances[size_t(K)];
                continue;
            }
            const int32_t WordEnd = End ? int32_t(Out.size()) : K;
            if (WordEnd > WordStart)
                TextOut(WordX, Baseline, Plain, Out.mid(WordStart, WordEnd - WordStart));
            if (!End) {
                XX += Advances[size_t(K)];
                WordStart = K + 1;
                WordX = XX;
            }
        }
        if (!(Font.Style & (fsUnderline | fsStrikeOut)) || Width <= 0)
            return;
        const QFontMetricsF M(MakeQFont(Font));
        const qreal Thickness = std::max<qreal>(1, M.lineWidth());
        if (Font.Style & fsUnderline)
            Canvas->fillRect(QRectF(Left, Baseline + M.underlinePos(), Width, Thickness), RGBToQColor(Color));
        if (Font.Style & fsStrikeOut)
            Canvas->fillRect(QRectF(Left, Baseline - M.strikeOutPos(), Width, Thickness), RGBToQColor(Color));
    }

    void DrawCaret(int32_t CPx, int32_t TextBottom, const TFontObj& Run, ThtColor C)
    {
        Canvas->fillRect(QRect(CPx, TextBottom - Run.FontHeight(), 1, Run.FontHeight()),
                         RGBToQColor(C == clNone ? cBlack : C));
    }

    // The text and objects of line I; Y is the bottom of its tallest font.
    // MeasureOnly: the first pass of a line with inline boxes, which only
    // places the border pieces.
    void PaintLineText(size_t LineIndex, int32_t Y, bool MeasureOnly)
    {
        ThtLineRec& LR = *S.Lines[LineIndex];
        const bool LastLine = LineIndex + 1 == S.Lines.size();
        const bool Borders = MeasureOnly && LR.BorderList;
        LR.DrawY = Y - LR.LineHt;
        int32_t CPx = X + LR.LineIndent;
        LR.DrawXX = CPx;
        GrowEdges(S.DrawRect, CPx, LR.DrawY, CPx + LR.DrawWidth, LR.DrawY + LR.LineHt);
        SpacesSeen = 0;
        const bool PreLike = S.WhiteSpaceStyle == ThtWhiteSpaceStyle::wsNoWrap ||
                             S.WhiteSpaceStyle == ThtWhiteSpaceStyle::wsPre ||
                             S.WhiteSpaceStyle == ThtWhiteSpaceStyle::wsPreLine;
        int32_t Cnt = LR.Ln;
        int32_t P = LR.Start;
        while (Cnt > 0) {
            TFontObj* Run = nullptr;
            const int32_t RunLeft = S.Fonts.GetFontObjAt(P, S.Len, Run);
            if (!Run || !Run->TheFont || RunLeft <= 0)
                break;
            if (Borders)
                UpdateBorderRects(LR, P, CPx, Y, *Run);
            // The piece ends with the run at the latest: no marker search goes further.
            const int32_t Limit = std::min(Cnt, RunLeft);
            TFloatingObj* Obj = nullptr;
            int32_t J1 = S.Images().IsEmpty() ? DistanceTo(cImageMarker, P, Limit) : S.Images().GetObjectAt(P, Obj);
            if (!S.FormControls().IsEmpty()) {
                TFloatingObj* Ctl = nullptr;
                const int32_t J2 = S.FormControls().GetObjectAt(P, Ctl);
                if (J2 < J1) {
                    J1 = J2;
                    Obj = Ctl;
                }
            }
            const char16_t Ch = S.BuffS[P].unicode();
            if (J1 == 0 || Ch == cImageMarker || Ch == cFormControlMarker) {
                // A marker is never text; its object paints itself.
                if (J1 == 0 && Obj)
                    PaintObject(LR, *Obj, *Run, P, Y, CPx, MeasureOnly);
                --Cnt;
                ++P;
                continue;
            }
            const int32_t J = std::min({J1, DistanceTo(cImageMarker, P, Limit), DistanceTo(cFormControlMarker, P, Limit),
                                        DistanceToBoxEdge(LR, P, Limit)});
            bool Sel = false;
            int32_t SelLen = 0;
            SelectionSpan(P, Sel, SelLen);
            const int32_t I = std::min({Cnt, RunLeft, J, SelLen});
            const bool LastPiece = I == Cnt;
            const ThtFont& Font = *Run->TheFont;

            ThtColor C = Font.Color == clNone ? clNone : Doc.ThemedColorToRGB(Font.Color, ThtStyleElement::htseFont);
            ThtColor B =
                Font.bgColor == clNone ? clNone : Doc.ThemedColorToRGB(Font.bgColor, ThtStyleElement::htseFont);
            if (Doc.Printing && C != clNone) {
                if (Doc.PrintMonoBlack && IsMonochrome(Canvas) && C != cWhite)
                    C = cBlack;
                if (!Doc.PrintTableBackground && (C & 0xE0E0) == 0xE0E0)
                    C = ThtColor(0x2A0A0A0);
            }
            // Text colour and the colour behind it; clNone: transparent.
            ThtColor TextColor = C;
            ThtColor Behind = B;
            if (Sel) {
                Behind = C;
                TextColor = B != clNone ? B : (C == clNone ? clNone : (C ^ 0xFFFFFF));
            }
            const bool Focused = Run->Active;
            const bool ReportLink = Doc.IsCopy() && Doc.LinkDrawnEvent && !Run->GetURL().isEmpty();
            if (Focused) {
                Behind = cWhite;
                TextColor = cBlack;
            }

            int32_t Offset = 0;
            if (Run->SScript == ThtAlignmentStyle::aSub)
                Offset = Run->Descent() / 2 + 1;
            else if (Run->SScript == ThtAlignmentStyle::aSuper)
                Offset = -(Run->FontHeight() / 3);
            const int32_t CPy = Y - LR.Descent + Offset - YOffset;
            const int32_t TextBottom = Y - LR.Descent + Run->Descent() + Offset - YOffset;

            const bool Output = !MeasureOnly && !Doc.NoOutput && Font.Height != 0 && C != clNone && !Run->Hidden();
            int32_t OutCount = I;
            if (LastPiece && OutCount > 0) {
                const char16_t End = S.BuffS[P + OutCount - 1].unicode();
                if (End == u' ' || End == cBreakMarker)
                    --OutCount;
            }
            const char16_t* Text = reinterpret_cast<const char16_t*>(S.BuffS.constData()) + P;

            int32_t Advance = 0;
            if (PreLike && !HideOverflow) {
                // A line that does not wrap runs on past its block's edge,
                // as overflow that is not hidden does: a block is not
                // widened by its content, and what it holds stays readable.
                Advance = GetPaintedTextWidth(Canvas, Font, Text, I);
                if (Output) {
                    const int32_t OutWidth =
                        OutCount == I ? Advance : GetPaintedTextWidth(Canvas, Font, Text, OutCount);
                    if (Behind != clNone)
                        FillCell(CPx, OutWidth, CPy, Font, Behind);
                    Canvas->setPen(RGBToQColor(TextColor));
                    TextOut(CPx, CPy, Font, QString::fromUtf16(Text, OutCount));
                }
            } else {
                std::vector<int32_t> Advances;
                const bool Justified = LR.Spaces != 0 && LR.Extra != 0;
                Advance = JustifiedExtent(LR, Font, P, I, Output && Justified ? &Advances : nullptr);
                if (Output) {
                    QString Out = QString::fromUtf16(Text, OutCount);
                    if (LastPiece && LR.Shy)
                        Out += u'-';
                    // Mostly the piece measured just above: its width is known.
                    const int32_t OutWidth =
                        !Justified && OutCount == I && Out.size() == I
                            ? Advance
                            : GetPaintedTextWidth(Canvas, Font, reinterpret_cast<const char16_t*>(Out.constData()),
                                                  int32_t(Out.size()));
                    int32_t FillWidth = OutWidth;
                    if (Justified) {
                        FillWidth = 0;
                        for (int32_t K = 0; K < OutCount; ++K)
                            FillWidth += Advances[size_t(K)];
                        if (Out.size() > OutCount)
                            FillWidth += OutWidth - GetPaintedTextWidth(Canvas, Font, Text, OutCount);
                    }
                    if (Behind != clNone)
                        FillCell(CPx, FillWidth, CPy, Font, Behind);
                    Canvas->setPen(RGBToQColor(TextColor));
                    if (!Justified)
                        TextOut(CPx, CPy, Font, Out);
                    else
                        JustifiedTextOut(CPx, CPy, Font, Out, OutCount, Advances, FillWidth, TextColor);
                }
            }
            if (Output)
                Doc.SetPrinted(true);
            // After the text, so that a background behind it cannot hide the caret.
            if (!MeasureOnly && Doc.ShowDummyCaret && !Sel && P == MySelB)
                DrawCaret(CPx, TextBottom, *Run, C);

            if (!MeasureOnly && (Focused || ReportLink)) {
                const QRect R2 = TSectionBase::EdgeRect(CPx, TextBottom - Run->FontHeight(), CPx + Advance + 1, TextBottom);
                if (Focused && Doc.ShowFocusRect()) {
                    Canvas->save();
                    QPen Pen(Qt::black);
                    Pen.setStyle(Qt::DotLine);
                    Canvas->setPen(Pen);
                    Canvas->setBrush(Qt::NoBrush);
                    Canvas->drawRect(R2.adjusted(0, 0, -1, -1));
                    Canvas->restore();
                }
                if (Doc.LinkDrawnEvent)
                    Doc.LinkDrawnEvent(Doc.OwnerObject(), Doc.LinkPage, Run->GetURL(), Run->Link().Target, R2);
            }
            CPx += Advance;
            if (!MeasureOnly && Doc.ShowDummyCaret && !Sel && MySelB == S.Len && Doc.SelB == Doc.Len && LastPiece &&
                LastLine)
                DrawCaret(CPx, TextBottom, *Run, C);
            Cnt -= I;
            P += I;
        }
        if (Borders) {
            for (const auto& B : *LR.BorderList) {
                if (B->OpenEnd || NoRightEdge(*B))
                    B->BRect.setRight(CPx);
                GrowEdges(S.DrawRect, B->BRect.left(), B->BRect.top(), B->BRect.right(), B->BRect.bottom());
            }
        }
    }

    TSection& S;
    ThtDocument& Doc;
    QPainter* Canvas;
    TIndentManager& IMgr;
    int32_t X;
    int32_t YOffset;
    int32_t MySelB = 0;
    int32_t MySelE = 0;
    bool HideOverflow = false;
    int32_t SpacesSeen = 0;  // stretchable spaces of the current line so far
};

}  // namespace

int32_t TSection::Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager& IMgr, int32_t X, int32_t XRef,
                        int32_t YRef)
{
    Q_UNUSED(XRef);
    Q_UNUSED(YRef);
    const int32_t Result = YDraw + SectionHeight;
    if (!FDocument || !Canvas || Len == 0 || Lines.empty())
        return Result;
    TBlock* Owner = OwnerBlock();
    const ThtBoxPositionStyle Position = Owner ? Owner->Positioning() : ThtBoxPositionStyle::posStatic;
    const int32_t YOffset = Position == ThtBoxPositionStyle::posFixed ? 0 : FDocument->YOff;
    const int32_t ABottom = ARect.bottom() + 1;
    if (!(ARect.top() <= YDraw - YOffset + DrawHeight + 40 && YDraw - YOffset - 40 < ABottom))
        return Result;

    Canvas->save();
    TSectionPainter Painter(*this, *FDocument, Canvas, IMgr, X, YOffset);
    ThtDocument& Doc = *FDocument;
    int32_t Y = YDraw;
    for (size_t I = 0; I < Lines.size(); ++I) {
        const ThtLineRec& LR = *Lines[I];
        bool Paint;
        if (!Doc.Printing)
            Paint = !(Y - YOffset + LR.LineImgHt + 40 < ARect.top() || Y - YOffset - 40 >= ABottom);
        else if (Y + LR.LineImgHt > Doc.PageBottom) {
            // A line that fits on a page but not on this one waits for the next.
            if (LR.LineImgHt < ARect.height() && !Doc.PageShortened &&
                Position != ThtBoxPositionStyle::posAbsolute) {
                if (Y < Doc.PageBottom)
                    Doc.PageBottom = Y;
                Paint = false;
            } else
                Paint = true;
        } else
            Paint = ARect.top() < Y - YOffset + LR.LineImgHt - 1;
        if (Paint)
            Painter.PaintLine(I, Y);
        else
            Y += LR.SpaceBefore + LR.LineHt + LR.SpaceAfter;
    }
    Canvas->restore();
    return Result;
}
