/*
 * Supplies two stub sections that a layout test puts in a cell in place of real content.
 * DrawLogic1 has to run first: it takes the running cursor position and Y and stores the start,
 * length and vertical extent in base class fields, from which the box's caret, search, character
 * and copy methods then answer. The box advances the cursor by its text and returns its height to
 * the flow, while the float does neither and instead enters a band in the indent manager.
 */
#pragma once
// Small hand-made sections for layout tests: a box of fixed height that
// holds some text, answers caret and search questions and copies its part of
// the selection.
#include "html/layout/html_document.h"
#include "html/layout/indent_manager.h"
#include "html/layout/sel_text.h"

#include <algorithm>

class TTestBox : public TSectionBase
{
public:
    TTestBox(TCellBasic* Parent, int32_t AHeight, const QString& AText = QString(), const TProperties* Prop = nullptr,
             const TAttributeList* Attr = nullptr)
        : TSectionBase(Parent, Attr, Prop), Height(AHeight), Text(AText)
    {
    }
    TTestBox(TCellBasic* Parent, const TTestBox& Source)
        : TSectionBase(Parent, Source), Height(Source.Height), Text(Source.Text), Width(Source.Width)
    {
    }
    std::unique_ptr<TSectionBase> CreateCopy(TCellBasic* Parent) const override
    {
        return std::make_unique<TTestBox>(Parent, *this);
    }

    int32_t DrawLogic1(QPainter*, int32_t X, int32_t Y, int32_t, int32_t, int32_t, int32_t, int32_t,
                       TIndentManager& IMgr, int32_t& MaxWidth, int32_t& Curs) override
    {
        // Clearance moves the box down and is counted in its height. With Y 100, clearance 20 and
        // Height 30 the box is drawn from 120 to 150 and 50 is returned, so Y plus the result is
        // the drawn bottom.
        const int32_t Clearance = GetClearance(IMgr, Y);
        StartCurs = Curs;
        Len = int32_t(Text.size());
        Curs += Len;
        YDraw = Y + Clearance;
        DrawTop = ContentTop = YDraw;
        ContentBot = DrawBot = YDraw + Height;
        SectionHeight = DrawHeight = Height + Clearance;
        DrawRect = EdgeRect(X, DrawTop, X + Width, DrawBot);
        MaxWidth = Width;
        ++LayoutCount;
        return Height + Clearance;
    }
    int32_t Draw1(QPainter*, const QRect&, TIndentManager&, int32_t, int32_t, int32_t) override
    {
        ++PaintCount;
        return YDraw + SectionHeight;
    }
    // Each character is 10 pixels wide on one line.
    bool CursorToXY(QPainter*, int32_t Cursor, int32_t& X, int32_t& Y) const override
    {
        if (Cursor < StartCurs || Cursor >= StartCurs + Len)
            return false;
        X = (Cursor - StartCurs) * 10;
        Y = YDraw;
        return true;
    }
    // Source positions are the cursor positions plus 100.
    int32_t FindDocPos(int32_t SourcePos, bool) const override
    {
        const int32_t P = SourcePos - 100;
        return P >= StartCurs && P < StartCurs + Len ? P : -1;
    }
    int32_t FindString(int32_t From, const QString& ToFind, bool MatchCase) const override
    {
        // From is a document position, so the box's start is taken off. A start before the box is
        // raised to 0, because QString::indexOf counts a negative start from the end of the
        // string.
        const int I = Text.indexOf(ToFind, std::max(0, From - StartCurs), MatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
        return I < 0 ? -1 : StartCurs + I;
    }
    bool GetChAtPos(int32_t Pos, char16_t& Ch, TSectionBase*& Obj) const override
    {
        if (Pos < StartCurs || Pos >= StartCurs + Len)
            return false;
        Ch = Text[Pos - StartCurs].unicode();
        Obj = const_cast<TTestBox*>(this);
        return true;
    }
    void CopySelectedText() override
    {
        ++CopyCount;
        // Cuts the document's selection down to this text: with StartCurs 5, Len 10 and a
        // selection from 3 to 9 the first four characters are copied. Without overlap From is not
        // below To and nothing is added.
        const int32_t From = std::max(Document()->SelB - StartCurs, 0);
        const int32_t To = std::min(Document()->SelE - StartCurs, Len);
        if (From < To)
            Document()->CB->AddText(reinterpret_cast<const char16_t*>(Text.constData()) + From, To - From);
    }
    void MinMaxWidth(QPainter*, int32_t& Min, int32_t& Max, int32_t, int32_t) override
    {
        Min = int32_t(Text.size()) * 2;
        Max = int32_t(Text.size()) * 10;
    }

    int32_t Height;
    QString Text;
    int32_t Width = 50;
    int LayoutCount = 0;
    int PaintCount = 0;
    int CopyCount = 0;
};

// A float that occupies the left edge from its Y down by its height.
class TTestFloat : public TSectionBase
{
public:
    TTestFloat(TCellBasic* Parent, int32_t AHeight) : TSectionBase(Parent, nullptr, nullptr), Height(AHeight) {}
    int32_t DrawLogic1(QPainter*, int32_t X, int32_t Y, int32_t, int32_t, int32_t, int32_t, int32_t,
                       TIndentManager& IMgr, int32_t& MaxWidth, int32_t& Curs) override
    {
        StartCurs = Curs;
        Len = 0;
        YDraw = DrawTop = ContentTop = Y;
        // The content ends where it starts and 0 is returned, so the float takes no room in the
        // flow; DrawBot and the band still cover its full height.
        ContentBot = Y;
        DrawBot = Y + Height;
        IMgr.AddLeft(Y, Y + Height, 100);
        MaxWidth = 100;
        DrawRect = EdgeRect(X, Y, X + 100, Y + Height);
        return 0;
    }
    int32_t Height;
};
