#pragma once
// Snap points of the switch display with an offset rule that pulls every point
// towards the display's centre.
#include <QList>
#include <QPoint>

class TSnapPoints
{
public:
    // Centre of the display, in display coordinates.
    static constexpr int cCenterX = 88;
    static constexpr int cCenterY = 92;

    TSnapPoints() = default;
    TSnapPoints(int aHorizontalOffset, int aVerticalOffset);
    static TSnapPoints Empty() { return TSnapPoints(0, 0); }

    void Add(const QPoint& aPoint) { fPoints.append(aPoint); }
    int Count() const { return int(fPoints.size()); }
    QPoint GetPoint(int aIndex, bool aUseOffsets) const;
    QPoint CalcOffset(const QPoint& aPoint) const;
    // True when a stored point (without offsets) equals aPoint.
    bool Contains(const QPoint& aPoint) const;
    // Index of the nearest point, the first of equal ones; -1 when there are none.
    // aMinDistance starts at 2^31 - 1 and keeps it when there are no points.
    int FindNearest(const QPoint& aPoint, bool aUseOffsets, double& aMinDistance) const;

    int HorizontalOffset() const { return fHorizontalOffset; }
    int VerticalOffset() const { return fVerticalOffset; }

    // Equal when both share the very same point array and have equal offsets.
    bool operator==(const TSnapPoints& aOther) const;
    bool operator!=(const TSnapPoints& aOther) const { return !(*this == aOther); }

private:
    QList<QPoint> fPoints; // shared on copy; a change gives the copy its own array
    int fHorizontalOffset = 0;
    int fVerticalOffset = 0;
};
