#pragma once
// Blocks with their own layout or painting (the body, list items, the block of
// a horizontal rule) and the two small sections of the flow: the page-break
// marker and the rule itself.
#include "html/layout/block_box.h"
#include "html/layout/text_section.h"

#include <QChar>
#include <memory>

class ThtFont;
class TImageObj;

// The body: fills its indent manager's width, hands its background to the
// document and paints no box of its own.
class TBodyBlock : public TBlock
{
public:
    TBodyBlock(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Prop);
    TBodyBlock(TCellBasic* Parent, const TBodyBlock& Source);

    std::unique_ptr<TSectionBase> CreateCopy(TCellBasic* Parent) const override;
    ThtguResultType GetURL(QPainter* Canvas, int32_t X, int32_t Y, TUrlTarget*& UrlTarg, TIDObject*& FormControl,
                           QString& ATitle) override;
    int32_t DrawLogic1(QPainter* Canvas, int32_t X, int32_t Y, int32_t XRef, int32_t YRef, int32_t AWidth,
                       int32_t AHeight, int32_t BlHt, TIndentManager& IMgr, int32_t& MaxWidth,
                       int32_t& Curs) override;
    int32_t Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager& IMgr, int32_t X, int32_t XRef,
                  int32_t YRef) override;
};

enum class ThtListType : uint8_t { None, Ordered, Unordered, Definition, liAlone };

// A list item: its marker (bullet, number or image) painted left of the
// content at the baseline of its first text line.
class TBlockLI : public TBlock
{
public:
    // Sy: the enclosing list's element symbol (another symbol for an item
    // outside any list); APlain: the list shows no bullets; AIndexType: the
    // list's type letter; ListLevel: list nesting depth, 1 in an outermost list.
    TBlockLI(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Prop, TElemSymb Sy, bool APlain,
             QChar AIndexType, int32_t AListNumb, int32_t ListLevel);
    TBlockLI(TCellBasic* Parent, const TBlockLI& Source);
    ~TBlockLI() override;

    std::unique_ptr<TSectionBase> CreateCopy(TCellBasic* Parent) const override;
    bool IsListItem() const override { return true; }
    int32_t DrawLogic1(QPainter* Canvas, int32_t X, int32_t Y, int32_t XRef, int32_t YRef, int32_t AWidth,
                       int32_t AHeight, int32_t BlHt, TIndentManager& IMgr, int32_t& MaxWidth,
                       int32_t& Curs) override;
    int32_t Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager& IMgr, int32_t X, int32_t XRef,
                  int32_t YRef) override;

    ThtListType ListType() const { return FListType; }
    void SetListType(ThtListType Value) { FListType = Value; }
    int32_t ListNumb() const { return FListNumb; }
    void SetListNumb(int32_t Value) { FListNumb = Value; }
    ThtBulletStyle ListStyleType() const { return FListStyleType; }
    void SetListStyleType(ThtBulletStyle Value) { FListStyleType = Value; }
    const ThtFont& ListFont() const { return *FListFont; }
    // Copies the given font into the marker font.
    void SetListFont(const ThtFont& Value);

    // The marker text of a numbered or lettered style ("iv.", "C.", "12."),
    // empty for bullets and no marker.
    static QString MarkerText(ThtBulletStyle Style, int32_t ListNumb);

    std::unique_ptr<TImageObj> Image;  // marker image from list-style-image, or null
    int32_t FirstLineHt = 0;            // baseline of the first text line after layout, 0 without one

private:
    ThtListType FListType = ThtListType::None;
    int32_t FListNumb = 0;
    ThtBulletStyle FListStyleType = ThtBulletStyle::lbBlank;
    // Items of one style share their marker font with the document's runs.
    std::shared_ptr<const ThtFont> FListFont;
};

// The block around a horizontal rule; sizes and aligns the rule.
class THRBlock : public TBlock
{
public:
    THRBlock(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Prop);
    THRBlock(TCellBasic* Parent, const THRBlock& Source);

    std::unique_ptr<TSectionBase> CreateCopy(TCellBasic* Parent) const override;
    // The rule's width for AWidth; moves the left margin for centred and
    // right-aligned rules and sets the rule's thickness.
    int32_t FindWidth(QPainter* Canvas, int32_t AWidth, int32_t AHeight, int32_t AutoCount) override;

    ThtJustify Align = ThtJustify::Centered;
    TSectionBase* MyHRule = nullptr;  // the rule in the block's content; owned by the content cell
};

// A zero-height marker that ends the printed page.
class TPage : public TSectionBase
{
public:
    TPage(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Prop);
    TPage(TCellBasic* Parent, const TPage& Source) : TSectionBase(Parent, Source) {}

    std::unique_ptr<TSectionBase> CreateCopy(TCellBasic* Parent) const override;
    int32_t Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager& IMgr, int32_t X, int32_t XRef,
                  int32_t YRef) override;
};

// The rule of an HR element.
class THorzLine : public TSectionBase
{
public:
    // Reads the rule's attributes and writes its width, height and colour
    // into Prop, from which the surrounding THRBlock is made.
    THorzLine(TCellBasic* Parent, const TAttributeList* L, TProperties* Prop);
    THorzLine(TCellBasic* Parent, const THorzLine& Source);

    std::unique_ptr<TSectionBase> CreateCopy(TCellBasic* Parent) const override;
    int32_t DrawLogic1(QPainter* Canvas, int32_t X, int32_t Y, int32_t XRef, int32_t YRef, int32_t AWidth,
                       int32_t AHeight, int32_t BlHt, TIndentManager& IMgr, int32_t& MaxWidth,
                       int32_t& Curs) override;
    int32_t Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager& IMgr, int32_t X, int32_t XRef,
                  int32_t YRef) override;
    void CopySelectedText() override;

    int32_t VSize = 2;
    ThtColor Color = clNone;  // clNone: the shaded line
    ThtJustify Align = ThtJustify::Centered;
    bool UseDefBorder = false;
    bool NoShade = false;
    bool BkGnd = false;
    int32_t Width = 0;
    int32_t Indent = 0;
};
