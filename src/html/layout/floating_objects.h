#pragma once
// Objects that sit at one buffer position of a text section (images, panels,
// frames, meters, form controls) or float beside it: alignment against the
// line, the space around them, sizes from attributes and styles, hit tests.
#include "html/foundation/lazy_vector.h"
#include "html/layout/section_base.h"

#include <cstdint>
#include <memory>
#include <vector>

class TFontObj;
class TImageObj;
class TMapItem;

// The largest width or height an object in the flow takes (pixels).
constexpr int32_t cMaxObjectSize = 1 << 24;

class TFloatingObj : public TBlockBase
{
    static int32_t SaturatedSum(int64_t A, int64_t B, int64_t C)
    {
        const int64_t S = A + B + C;
        return int32_t(S > INT32_MAX ? INT32_MAX : (S < INT32_MIN ? INT32_MIN : S));
    }

public:
    // The object stands at buffer position Position; it aligns with the bottom
    // of its line until told otherwise.
    TFloatingObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L, const TProperties* Prop);
    TFloatingObj(TCellBasic* Parent, const TFloatingObj& Source);

    // A copy made by the object's own class.
    std::unique_ptr<TFloatingObj> Clone(TCellBasic* Parent) const;

    int32_t GetYPosition() const override { return DrawYY; }
    int32_t DrawLogic1(QPainter* Canvas, int32_t X, int32_t Y, int32_t XRef, int32_t YRef, int32_t AWidth,
                       int32_t AHeight, int32_t BlHt, TIndentManager& IMgr, int32_t& MaxWidth,
                       int32_t& Curs) override;
    int32_t Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager& IMgr, int32_t X, int32_t XRef,
                  int32_t YRef) override;

    virtual int32_t GetClientHeight() const = 0;
    virtual int32_t GetClientWidth() const = 0;
    virtual void SetClientHeight(int32_t Value) = 0;
    virtual void SetClientWidth(int32_t Value) = 0;
    // Sizes the object for the room it has in its line.
    virtual void DrawLogicInline(QPainter* Canvas, TFontObj* FO, int32_t AvailableWidth, int32_t AvailableHeight) = 0;
    // Paints the object in its line; X, Y and YBaseline are document coordinates.
    virtual void DrawInline(QPainter* Canvas, int32_t X, int32_t Y, int32_t YBaseline, TFontObj* FO) = 0;

    int32_t ClientHeight() const { return GetClientHeight(); }
    int32_t ClientWidth() const { return GetClientWidth(); }
    // Saturating: a page may ask for sizes near the integer limit.
    int32_t TotalWidth() const { return SaturatedSum(GetClientWidth(), HSpaceL, HSpaceR); }
    int32_t TotalHeight() const { return SaturatedSum(GetClientHeight(), VSpaceT, VSpaceB); }
    // Floated left or right of the text rather than standing in a line.
    bool IsFloating() const
    {
        return FFloating == ThtAlignmentStyle::aLeft || FFloating == ThtAlignmentStyle::aRight;
    }
    void SetFloating(ThtAlignmentStyle Value) { FFloating = Value; }

    ThtAlignmentStyle VertAlign;
    int32_t HSpaceL = 0;
    int32_t HSpaceR = 0;
    int32_t VSpaceT = 0;
    int32_t VSpaceB = 0;
    bool PercentWidth = false;
    bool PercentHeight = false;
    int32_t DrawYY = 0;
    int32_t DrawXX = 0;
};

// The inline objects of a text section, in ascending buffer position.
class TFloatingObjList
{
public:
    explicit TFloatingObjList(bool AOwnsObjects = true) : FOwnsObjects(AOwnsObjects) {}
    // Clones of every object of T, for Parent (the new list owns them).
    TFloatingObjList(TCellBasic* Parent, const TFloatingObjList& T);
    ~TFloatingObjList();
    TFloatingObjList(const TFloatingObjList&) = delete;
    TFloatingObjList& operator=(const TFloatingObjList&) = delete;

    int Count() const { return int(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }
    TFloatingObj* operator[](int I) const { return FItems[size_t(I)]; }
    // Appends; the object's position must not be below the last one's.
    void Add(std::unique_ptr<TFloatingObj> Obj);
    void Add(TFloatingObj* Obj);
    void Clear();

    // A character at position N went away: later objects move up one.
    void Decrement(int32_t N);
    // The first object at or after Posn and its distance; 99999999 without one.
    int32_t GetObjectAt(int32_t Posn, TFloatingObj*& Obj) const;
    TFloatingObj* FindObject(int32_t Posn) const;
    // The first image under the point, with what its maps say. MapItem means
    // nothing unless UMap comes back true.
    bool PtInImage(int32_t X, int32_t Y, int32_t& IX, int32_t& IY, int32_t& Posn, bool& AMap, bool& UMap,
                   TMapItem*& MapItem, TImageObj*& ImageObj) const;
    bool PtInObject(int32_t X, int32_t Y, TFloatingObj*& Obj, int32_t& IX, int32_t& IY) const;

    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    TLazyVector<TFloatingObj*> FItems;  // most sections hold no inline object
    bool FOwnsObjects;
};
using TSizeableObjList = TFloatingObjList;

// An object with a size of its own: attributes and styles give the size,
// the room in the line and the natural size fit it.
class TSizeableObj : public TFloatingObj
{
public:
    TSizeableObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L, const TProperties* Prop);
    // Background pictures and the like: no attributes, no styles, no border.
    explicit TSizeableObj(TCellBasic* Parent);
    TSizeableObj(TCellBasic* Parent, const TSizeableObj& Source);

    std::unique_ptr<TSectionBase> CreateCopy(TCellBasic* Parent) const override;

    // Styles over attributes; the text section calls it after creation.
    void ProcessProperties(const TProperties* Prop);
    // Drops trailing line ends; the code page is not needed for a QString.
    void SetAlt(int32_t CodePage, const QString& Value);
    const QString& Alt() const { return FAlt; }
    // SizeIsFinal: NaturalWidth x NaturalHeight is the real picture's size.
    void FitClientSize(int32_t AvailableWidth, int32_t AvailableHeight, int32_t NaturalWidth, int32_t NaturalHeight,
                       bool SizeIsFinal);

    bool PtInDrawRect(int32_t X, int32_t Y, int32_t& IX, int32_t& IY) const override;
    int32_t GetClientHeight() const override { return FClientHeight; }
    int32_t GetClientWidth() const override { return FClientWidth; }
    void SetClientHeight(int32_t Value) override { FClientHeight = Value; }
    void SetClientWidth(int32_t Value) override { FClientWidth = Value; }
    void DrawLogicInline(QPainter*, TFontObj*, int32_t, int32_t) override {}
    void DrawInline(QPainter* Canvas, int32_t X, int32_t Y, int32_t YBaseline, TFontObj* FO) override;

    bool ClientSizeKnown = false;
    int32_t SpecWidth = -1;   // pixels, or percent with PercentWidth; -1 = not given
    int32_t SpecHeight = -1;
    QString Title;
    bool NoBorder = false;
    int32_t BorderWidth = 0;
    ThtMarginArray MargArray{};

protected:
    QString FAlt;
    int32_t FClientHeight = 0;
    int32_t FClientWidth = 0;

private:
    // The style's box values as given, kept for every fit (null without styles).
    std::shared_ptr<const ThtVMarginArray> FVMargins;
};
