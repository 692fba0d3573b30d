/*
 * Holds a list of points and reads them either as stored or shifted towards the centre. The shift
 * is worked out at each reading, so the stored points stay as added, and the search uses the same
 * reading.
 */
#include "design/snap_points.h"

#include <cmath>

TSnapPoints::TSnapPoints(int aHorizontalOffset, int aVerticalOffset)
    : fHorizontalOffset(aHorizontalOffset), fVerticalOffset(aVerticalOffset)
{
}

QPoint TSnapPoints::GetPoint(int aIndex, bool aUseOffsets) const
{
    // The index must lie in 0 to Count() - 1; the -1 of FindNearest is not allowed here.
    const QPoint p = fPoints.at(aIndex);
    return aUseOffsets ? p + CalcOffset(p) : p;
}

QPoint TSnapPoints::CalcOffset(const QPoint& aPoint) const
{
    if (fHorizontalOffset == 0 && fVerticalOffset == 0)
        return QPoint(0, 0);
    // With offsets 5 and 3 the point (20, 150) gives (5, -3) and is read as (25, 147).
    auto pull = [](int aValue, int aCenter, int aOffset) {
        if (aValue < aCenter)
            return aOffset;
        if (aValue > aCenter)
            return -aOffset;
        return 0;
    };
    return QPoint(pull(aPoint.x(), cCenterX, fHorizontalOffset), pull(aPoint.y(), cCenterY, fVerticalOffset));
}

bool TSnapPoints::Contains(const QPoint& aPoint) const
{
    return fPoints.contains(aPoint);
}

int TSnapPoints::FindNearest(const QPoint& aPoint, bool aUseOffsets, double& aMinDistance) const
{
    aMinDistance = 2147483647.0;
    int result = -1;
    for (int i = 0; i < fPoints.size(); ++i) {
        const QPoint p = GetPoint(i, aUseOffsets);
        // Converting before subtracting keeps far apart coordinates from overflowing int.
        const double dx = double(p.x()) - aPoint.x();
        const double dy = double(p.y()) - aPoint.y();
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d < aMinDistance) {
            aMinDistance = d;
            result = i;
        }
    }
    return result;
}

bool TSnapPoints::operator==(const TSnapPoints& aOther) const
{
    return fPoints.constData() == aOther.fPoints.constData() && fHorizontalOffset == aOther.fHorizontalOffset &&
           fVerticalOffset == aOther.fVerticalOffset;
}
