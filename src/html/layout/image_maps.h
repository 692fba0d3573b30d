#pragma once
// Client-side image maps: the clickable areas of an image and the hit test
// that turns a click on the image into a link.

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class TAttributeList;
class TUrlTarget;

// One area of a map. The area keeps its shape and answers the hit test from
// it, so that absurd coordinates in a page cost nothing to hold.
class TMapArea
{
public:
    enum class TShape : uint8_t { Rect, Circle, Poly };

    // The area an AREA element's attributes describe; null when its
    // coordinates are too few for its shape.
    static std::unique_ptr<TMapArea> FromAttributes(const TAttributeList& Attrib);

    bool PtInArea(int32_t X, int32_t Y) const;

    const QString& HRef() const { return FHRef; }
    const QString& Target() const { return FTarget; }
    const QString& Title() const { return FTitle; }
    TShape Shape() const { return FShape; }

private:
    QString FHRef;
    QString FTarget;
    QString FTitle;
    TShape FShape = TShape::Rect;
    // Rectangle and the circle's bounding box: [Left, Right) x [Top, Bottom).
    int64_t FLeft = 0, FTop = 0, FRight = 0, FBottom = 0;
    std::vector<int64_t> FPoints;  // polygon: x, y pairs
};

// Reads the numbers of a "coords" value: comma and/or blank separated, at most
// 301, pieces that are no integer count as 0. Stops at the first empty piece.
std::vector<int32_t> ParseMapCoords(const QString& Value);

class TMapItem
{
public:
    TMapItem() = default;
    TMapItem(const TMapItem&) = delete;
    TMapItem& operator=(const TMapItem&) = delete;

    // Adds the area of an AREA element; areas with too few coordinates are
    // dropped.
    void AddArea(const TAttributeList& Attrib);
    // The first area containing the point decides: a link gives True and a new
    // target (ID 0) that the caller owns; a "nohref" area gives False.
    bool GetURL(int32_t X, int32_t Y, std::unique_ptr<TUrlTarget>& URLTarg, QString& ATitle) const;

    int AreaCount() const { return int(FAreas.size()); }
    const TMapArea& Area(int Index) const { return *FAreas[size_t(Index)]; }

    QString MapName;

private:
    std::vector<std::unique_ptr<TMapArea>> FAreas;
};

// The maps of one document.
class ThtMap
{
public:
    int Count() const { return int(FItems.size()); }
    TMapItem* operator[](int Index) const { return FItems[size_t(Index)].get(); }
    int Add(std::unique_ptr<TMapItem> Item);
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TMapItem>> FItems;
};
