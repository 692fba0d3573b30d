#pragma once
// The document tree's node base and the contract every section of the flow
// implements: layout, paint, hit tests, caret, search and selected text.
#include "html/foundation/attributes.h"
#include "html/foundation/short_lists.h"
#include "html/style/style_properties.h"
#include "html/style/style_types.h"

#include <QRect>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <vector>

class QPainter;
class TBlock;
class TCellBasic;
class TSection;
class ThtDocument;
class TIndentManager;
class TUrlTarget;
enum class TElemSymb : uint8_t;

// A section that has not been laid out yet.
constexpr int32_t cNotPlaced = 999999999;

// What a GetURL hit test found.
enum ThtguResult : uint8_t { guUrl = 1, guControl = 2, guTitle = 4 };
using ThtguResultType = uint8_t;

class THtmlNode : public TIDObject
{
public:
    THtmlNode(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Properties, const QString& ID);
    // The copy shares the attribute list and property set with Source.
    THtmlNode(TCellBasic* Parent, const THtmlNode& Source);
    ~THtmlNode() override;

    // Registers the node under its id; the creator calls it once the object is
    // complete (it also settles FClearing through the concrete GetClear).
    void AfterConstruction() override;

    virtual TBlock* GetContainingBlock() const;
    virtual bool GetClear(ThtClearStyle& Clr) const;
    virtual ThtDisplayStyle GetOuterDisplay() const;
    virtual ThtDisplayStyle GetInnerDisplay() const;
    virtual bool IsCopy() const;
    virtual int IndexOf(const THtmlNode* Child) const;

    bool FindAttribute(const QString& Name, TAttribute*& Attr) const;
    QString GetAttribute(const QString& Name) const;
    QVariant GetProperty(ThtPropIndices PropIndex) const;
    TElemSymb GetSymbol() const;
    TElemSymb Symbol() const { return GetSymbol(); }
    bool IsInFlow() const;
    int32_t GetClearance(const TIndentManager& IMgr, int32_t Y) const;
    QRect GetContainingBlockRect() const;

    TBlock* OwnerBlock() const { return FOwnerBlock; }
    TCellBasic* OwnerCell() const { return FOwnerCell; }
    void SetOwnerCell(TCellBasic* Value) { FOwnerCell = Value; }
    void SetOwnerBlock(TBlock* Value) { FOwnerBlock = Value; }
    ThtDocument* Document() const { return FDocument; }
    ThtDisplayStyle Display() const { return FDisplay; }
    void SetDisplay(ThtDisplayStyle Value) { FDisplay = Value; }
    int32_t EmSize() const { return FEmSize; }
    void SetEmSize(int32_t Value) { FEmSize = Value; }
    int32_t ExSize() const { return FExSize; }
    void SetExSize(int32_t Value) { FExSize = Value; }
    const TAttributeList* Attributes() const { return FAttributes.get(); }
    const TProperties* Properties() const { return FProperties.get(); }
    ThtClearStyle Clearing() const { return FClearing; }
    ThtBoxPositionStyle Positioning() const { return FPositioning; }
    const ThtRectIntegers& Positions() const { return FPositions; }
    ThtAlignmentStyle Floating() const { return FFloating; }
    int32_t Indent() const { return FIndent; }
    void SetIndent(int32_t Value) { FIndent = Value; }

protected:
    ThtDocument* FDocument = nullptr;
    TBlock* FOwnerBlock = nullptr;
    TCellBasic* FOwnerCell = nullptr;
    std::shared_ptr<const TAttributeList> FAttributes;
    std::shared_ptr<const TProperties> FProperties;
    ThtRectIntegers FPositions;
    int32_t FEmSize = 0;
    int32_t FExSize = 0;
    int32_t FIndent = 0;
    // The one-byte members side by side: every node of a page carries them.
    ThtDisplayStyle FDisplay = ThtDisplayStyle::pdUnassigned;
    ThtBoxPositionStyle FPositioning = ThtBoxPositionStyle::posStatic;
    ThtAlignmentStyle FFloating = ThtAlignmentStyle::aNone;
    ThtClearStyle FClearing = ThtClearStyle::clrNone;

private:
    bool FRegistered = false;
};

// When a box's screen rect was painted. The paint passes over boxes out of
// view, so a rect may be older than the scroll offset or the layout: it is
// moved by the scroll since, and one from an earlier layout counts as none.
struct TPaintedAt
{
    int32_t YOff = 0;    // the scroll offset the rect was painted at
    int32_t Cycle = -1;  // the document's layout cycle it was painted in
    QRect Now(const QRect& Painted, int32_t YOffNow, int32_t CycleNow) const
    {
        return Cycle == CycleNow ? Painted.translated(0, YOff - YOffNow) : QRect();
    }
};

class TSectionBase : public THtmlNode
{
public:
    // Id and class from the property set when given, else from the attributes.
    TSectionBase(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Properties);
    TSectionBase(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Properties,
                 const QString& TheId, const QString& TheClass);
    TSectionBase(TCellBasic* Parent, const TSectionBase& Source);

    // The virtual copy constructor of every section class.
    virtual std::unique_ptr<TSectionBase> CreateCopy(TCellBasic* Parent) const;
    // The section as a text section or a block, null when it is neither: the
    // layout asks every entry of every list, where a cast walks the class tree.
    virtual TSection* AsSection() { return nullptr; }
    virtual TBlock* AsBlock() { return nullptr; }

    int32_t GetYPosition() const override { return ContentTop; }

    virtual bool CursorToXY(QPainter* Canvas, int32_t Cursor, int32_t& X, int32_t& Y) const;
    virtual int32_t DrawLogic1(QPainter* Canvas, int32_t X, int32_t Y, int32_t XRef, int32_t YRef,
                               int32_t AWidth, int32_t AHeight, int32_t BlHt, TIndentManager& IMgr,
                               int32_t& MaxWidth, int32_t& Curs);
    virtual int32_t Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager& IMgr, int32_t X, int32_t XRef,
                          int32_t YRef);
    virtual int32_t FindCursor(QPainter* Canvas, int32_t X, int32_t Y, int32_t& XR, int32_t& YR,
                               int32_t& CaretHt, bool& Intext) const;
    virtual int32_t FindDocPos(int32_t SourcePos, bool Prev) const;
    // The text sections FindDocPos asks (not Prev), in the order it asks them.
    virtual void AddDocPosSections(std::vector<const TSection*>& Sections) const;
    virtual int32_t FindSourcePos(int32_t DocPos) const;
    virtual int32_t FindString(int32_t From, const QString& ToFind, bool MatchCase) const;
    virtual int32_t FindStringR(int32_t From, const QString& ToFind, bool MatchCase) const;
    virtual bool GetChAtPos(int32_t Pos, char16_t& Ch, TSectionBase*& Obj) const;
    // UrlTarg, when set, belongs to the caller.
    virtual ThtguResultType GetURL(QPainter* Canvas, int32_t X, int32_t Y, TUrlTarget*& UrlTarg,
                                   TIDObject*& FormControl, QString& ATitle);
    virtual bool PtInObject(int32_t X, int32_t Y, void*& Obj, int32_t& IX, int32_t& IY);
    virtual bool PtInDrawRect(int32_t X, int32_t Y, int32_t& IX, int32_t& IY) const;
    virtual void AddSectionsToList();
    virtual void CopySelectedText();
    virtual void MinMaxWidth(QPainter* Canvas, int32_t& Min, int32_t& Max, int32_t AvailableWidth,
                             int32_t AvailableHeight);

    void SetDocument(ThtDocument* Doc) { FDocument = Doc; }

    int32_t StartCurs = 0;
    int32_t Len = 0;
    int32_t ZIndex = 0;
    int32_t YDraw = 0;
    int32_t DrawTop = 0;
    int32_t ContentTop = cNotPlaced;
    int32_t ContentBot = 0;
    int32_t DrawBot = 0;
    int32_t SectionHeight = 0;
    int32_t DrawHeight = 0;
    QRect DrawRect;  // Left/Top/Right/Bottom as stored; Right and Bottom are exclusive edges
    // "tag.class#id" of the element. Worked out when asked (debugging and
    // tests only) from the node's style set or attributes: every node of a
    // page would otherwise hold the text.
    virtual QString TagClass() const;

    // QRect's right() is left + width - 1; the contract needs plain edges.
    static QRect EdgeRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom);
};

// Common base of blocks and floating objects.
class TBlockBase : public TSectionBase
{
public:
    TBlockBase(TCellBasic* Parent, int32_t Position, const TAttributeList* Attributes, const TProperties* Prop);
    TBlockBase(TCellBasic* Parent, const TBlockBase& Source) : TSectionBase(Parent, Source) {}
};

class TSectionBaseList
{
public:
    explicit TSectionBaseList(bool AOwnsObjects) : FOwnsObjects(AOwnsObjects) {}
    virtual ~TSectionBaseList();
    TSectionBaseList(const TSectionBaseList&) = delete;
    TSectionBaseList& operator=(const TSectionBaseList&) = delete;

    int Count() const { return int(FItems.size()); }
    TSectionBase* operator[](int I) const { return FItems[size_t(I)]; }
    TSectionBase* Items(int I) const;  // throws on a bad index
    void Append(TSectionBase* Item) { FItems.push_back(Item); }
    int IndexOf(const TSectionBase* Item) const;
    // Removes the entry; frees the section when the list owns it.
    void Delete(int I);
    void Clear();
    bool OwnsObjects() const { return FOwnsObjects; }

    virtual bool CursorToXY(QPainter* Canvas, int32_t Cursor, int32_t& X, int32_t& Y) const;
    virtual int32_t FindDocPos(int32_t SourcePos, bool Prev) const;
    void AddDocPosSections(std::vector<const TSection*>& Sections) const;
    bool PtInObject(int32_t X, int32_t Y, void*& Obj, int32_t& IX, int32_t& IY) const;

protected:
    // The cell of a leaf block mostly holds a single section: it then takes
    // no block of its own.
    TShortList<TSectionBase> FItems;
    bool FOwnsObjects;
};

// An id that names a character position only.
class TChPosObj : public TIDObject
{
public:
    TChPosObj(ThtDocument* ADocument, int32_t Pos);
    bool IsOwnedByIDList() const override { return true; }
    int32_t GetYPosition() const override;
    ThtDocument* Document() const { return FDocument; }
    int32_t ChPos() const { return FChPos; }
    void SetChPos(int32_t Value) { FChPos = Value; }

private:
    ThtDocument* FDocument;
    int32_t FChPos;
};

// Reads the clear value of a node: the property set first, then the clear
// attribute. Shared by line breaks and text sections.
bool GetClearFromStyleOrAttribute(const THtmlNode& Node, ThtClearStyle& Clr);

class TLineBreak : public TSectionBase
{
public:
    using TSectionBase::TSectionBase;
    std::unique_ptr<TSectionBase> CreateCopy(TCellBasic* Parent) const override;
    bool GetClear(ThtClearStyle& Clr) const override { return GetClearFromStyleOrAttribute(*this, Clr); }
};

// Creates a node and completes it (id registration, clear value).
template <class T, class... A> std::unique_ptr<T> MakeNode(A&&... Args)
{
    auto Node = std::make_unique<T>(std::forward<A>(Args)...);
    Node->AfterConstruction();
    return Node;
}
