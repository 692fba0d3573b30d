#pragma once
// Ordered, owning lists of sections: the document's top-level flow, a block's
// content and a table cell's content, with the passes that run over them.
#include "html/layout/section_base.h"

#include <QColor>
#include <memory>

class TSection;

class TCellBasic : public TSectionBaseList
{
public:
    explicit TCellBasic(TBlock* Parent);
    TCellBasic(TBlock* Parent, const TCellBasic& T);
    ~TCellBasic() override = default;

    ThtDocument* Document() const { return FDocument; }
    TBlock* OwnerBlock() const { return FOwnerBlock; }

    // Takes ownership; nothing for null. Text sections go through the
    // text-section path below.
    void Add(std::unique_ptr<TSectionBase> Item, int TagIndex);
    // Finishes a text section and appends it; frees it when it holds nothing
    // worth keeping. Returns the section kept, null when it was freed.
    TSection* Add(std::unique_ptr<TSection> Section, int TagIndex);
    bool CheckLastBottomMargin();

    virtual int32_t DoLogic(QPainter* Canvas, int32_t Y, int32_t Width, int32_t AHeight, int32_t BlHt,
                            int32_t& ScrollWidth, int32_t& Curs);
    virtual int32_t Draw(QPainter* Canvas, const QRect& ARect, int32_t ClipWidth, int32_t X, int32_t Y,
                         int32_t XRef, int32_t YRef);
    virtual ThtguResultType GetURL(QPainter* Canvas, int32_t X, int32_t Y, TUrlTarget*& UrlTarg,
                                   TIDObject*& FormControl, QString& ATitle);
    virtual void MinMaxWidth(QPainter* Canvas, int32_t& Min, int32_t& Max, int32_t AvailableWidth,
                             int32_t AvailableHeight);
    // Without WithMax only Min is worked out where the items allow it, as
    // the larger of it and Floor (see TBlock::MinMaxWidthOf).
    // SizeFree, when given, tells whether the widths are the same for any
    // available size (see TBlock::MinMaxSizeFree).
    void MinMaxWidthOf(QPainter* Canvas, int32_t& Min, int32_t& Max, int32_t AvailableWidth, int32_t AvailableHeight,
                       bool WithMax, int32_t Floor = INT32_MIN, bool* SizeFree = nullptr);

    int32_t FindCursor(QPainter* Canvas, int32_t X, int32_t Y, int32_t& XR, int32_t& YR, int32_t& CaretHt,
                       bool& Intext) const;
    int32_t FindString(int32_t From, const QString& ToFind, bool MatchCase) const;
    int32_t FindStringR(int32_t From, const QString& ToFind, bool MatchCase) const;
    int32_t FindSourcePos(int32_t DocPos) const;
    bool GetChAtPos(int32_t Pos, char16_t& Ch, TSectionBase*& Obj) const;
    void CopySelectedText();
    void AddSectionsToList();
    bool IsCopy() const;

    // In this order the members fill the list's tail and leave no padding:
    // every block of a page holds a cell.
    bool BkGnd = false;
    int32_t StartCurs = 0;
    int32_t Len = 0;
    int32_t tcDrawTop = 0;
    TIndentManager* IMgr = nullptr;  // owned only by TCell
    QColor BkColor;
    int32_t tcContentBot = 0;
    int32_t tcDrawBot = 0;

protected:
    // Appends a section the list already decided to keep.
    void AppendSection(std::unique_ptr<TSectionBase> Item);

    ThtDocument* FDocument = nullptr;
    TBlock* FOwnerBlock = nullptr;
};

// A list that starts its own formatting context, with its own indent manager.
class TCell : public TCellBasic
{
public:
    explicit TCell(TBlock* Parent);
    TCell(TBlock* Parent, const TCell& T);
    ~TCell() override;

    int32_t DoLogic(QPainter* Canvas, int32_t Y, int32_t Width, int32_t AHeight, int32_t BlHt,
                    int32_t& ScrollWidth, int32_t& Curs) override;
    int32_t Draw(QPainter* Canvas, const QRect& ARect, int32_t ClipWidth, int32_t X, int32_t Y, int32_t XRef,
                 int32_t YRef) override;

    int32_t DrawYY = 0;

private:
    std::unique_ptr<TIndentManager> FOwnIMgr;
};

// The content of a block; the block lends it the indent manager.
class TBlockCell : public TCellBasic
{
public:
    using TCellBasic::TCellBasic;

    int32_t LayoutContent(QPainter* Canvas, int32_t X, int32_t Y, int32_t XRef, int32_t YRef, int32_t Width,
                          int32_t AHeight, int32_t BlHt, int32_t& ScrollWidth, int32_t& Curs);

    int32_t CellHeight = 0;
    int32_t TextWidth = 0;
};

// A text that most cells leave empty: a pointer's room until one is set.
class TRareText
{
public:
    TRareText() = default;
    TRareText& operator=(const QString& Value)
    {
        if (FText)
            *FText = Value;
        else if (!Value.isEmpty())
            FText = std::make_unique<QString>(Value);
        return *this;
    }
    operator const QString&() const { return FText ? *FText : Empty(); }
    bool isEmpty() const { return !FText || FText->isEmpty(); }

private:
    static const QString& Empty();
    std::unique_ptr<QString> FText;
};

// A table cell's content that also answers for the cell's own title and link.
class TCellObjCell : public TCell
{
public:
    explicit TCellObjCell(TBlock* Parent) : TCell(Parent) {}
    TCellObjCell(TBlock* Parent, const TCellObjCell& T);

    ThtguResultType GetURL(QPainter* Canvas, int32_t X, int32_t Y, TUrlTarget*& UrlTarg, TIDObject*& FormControl,
                           QString& ATitle) override;

    QRect MyRect;  // screen coordinates, set when the table paints
    TPaintedAt MyRectAt;
    TRareText Title;
    TRareText Url;
    TRareText Target;
};
