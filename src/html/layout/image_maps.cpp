/*
 * Turns the attributes of image map areas into shapes and finds the link under a point.
 * FromAttributes reads the coordinates through ParseMapCoords and builds a box or a point list, or
 * returns null when there are too few numbers. TMapItem keeps the resulting areas in the order
 * they were added, and GetURL asks them in that order through PtInArea, so an earlier area lies in
 * front of a later one.
 */
#include "html/layout/image_maps.h"

#include "html/foundation/attributes.h"
#include "html/foundation/link_targets.h"

#include <algorithm>

namespace {

constexpr int cMaxCoords = 301;

bool IsSeparator(QChar C)
{
    return C == u',' || C == u' ';
}

}  // namespace

// Commas and blanks both separate, and a run of them counts as one: "10, 20,,x" gives 10, 20, 0.
std::vector<int32_t> ParseMapCoords(const QString& Value)
{
    std::vector<int32_t> R;
    const QString S = TrimControls(Value);
    const int N = int(S.size());
    int P = 0;
    // Index based, so that a huge value is read in one pass.
    while (P < N) {
        const int Comma = int(S.indexOf(u',', P));
        const int Blank = int(S.indexOf(u' ', P));
        int End;
        if (Comma >= 0 && (Blank < 0 || Comma < Blank))
            End = Comma;
        else if (Blank >= 0)
            End = Blank;
        else
            End = N;
        const QStringView Piece = QStringView(S).mid(P, End - P);
        if (Piece.isEmpty())
            break;
        if (R.size() < size_t(cMaxCoords)) {
            bool Ok = false;
            const int32_t V = Piece.toInt(&Ok);
            // A piece that is no integer is stored as 0 rather than dropped, so the numbers after
            // it keep their places as x or y.
            R.push_back(Ok ? V : 0);
        } else {
            break;  // nothing more would be stored
        }
        P = End + 1;
        while (P < N && IsSeparator(S[P]))
            ++P;
    }
    return R;
}

std::unique_ptr<TMapArea> TMapArea::FromAttributes(const TAttributeList& Attrib)
{
    auto A = std::unique_ptr<TMapArea>(new TMapArea());
    std::vector<int32_t> Coords;
    // The shape may follow the coordinates, so they are kept aside and interpreted after the loop.
    // Of href and nohref the later one decides.
    for (int I = 0; I < Attrib.Count(); ++I) {
        const TAttribute* T = Attrib[I];
        switch (T->Which) {
        case TAttrSymb::CoordsSy:
            Coords = ParseMapCoords(T->Name);
            break;
        case TAttrSymb::HrefSy:
            A->FHRef = T->Name;
            break;
        case TAttrSymb::NoHrefSy:
            A->FHRef.clear();
            break;
        case TAttrSymb::ShapeSy: {
            // Four letters are compared, so "circle" and "circ" are the same; an unknown word
            // leaves FShape as it was.
            const QString K = LowerCaseAscii(T->Name.left(4));
            if (K == u"circ")
                A->FShape = TShape::Circle;
            else if (K == u"poly")
                A->FShape = TShape::Poly;
            else if (K == u"rect")
                A->FShape = TShape::Rect;
            break;
        }
        case TAttrSymb::TargetSy:
            A->FTarget = T->Name;
            break;
        case TAttrSymb::TitleSy:
            A->FTitle = T->Name;
            break;
        default:
            break;
        }
    }
    const size_t N = Coords.size();
    switch (A->FShape) {
    case TShape::Rect: {
        if (N < 4)
            return nullptr;
        // Right and bottom edges included; reversed corners are put in order.
        const int64_t X1 = Coords[0], Y1 = Coords[1], X2 = int64_t(Coords[2]) + 1, Y2 = int64_t(Coords[3]) + 1;
        A->FLeft = std::min(X1, X2);
        A->FRight = std::max(X1, X2);
        A->FTop = std::min(Y1, Y2);
        A->FBottom = std::max(Y1, Y2);
        break;
    }
    case TShape::Circle: {
        if (N < 3)
            return nullptr;
        // 64-bit sums cannot overflow here. X = 50, R = 5 gives the box 45 to 56, whose middle
        // 50.5 is the centre of pixel 50. The width is the absolute value of 2R + 1, never 0, so
        // PtInArea can divide by its half.
        const int64_t X = Coords[0], Y = Coords[1], R = Coords[2];
        A->FLeft = std::min(X - R, X + R + 1);
        A->FRight = std::max(X - R, X + R + 1);
        A->FTop = std::min(Y - R, Y + R + 1);
        A->FBottom = std::max(Y - R, Y + R + 1);
        break;
    }
    case TShape::Poly:
        if (N < 6)
            return nullptr;
        // An odd last number is dropped: 7 numbers make 3 points.
        A->FPoints.assign(Coords.begin(), Coords.begin() + (N / 2) * 2);
        break;
    }
    return A;
}

bool TMapArea::PtInArea(int32_t X, int32_t Y) const
{
    switch (FShape) {
    case TShape::Rect:
        return X >= FLeft && X < FRight && Y >= FTop && Y < FBottom;
    case TShape::Circle: {
        if (!(X >= FLeft && X < FRight && Y >= FTop && Y < FBottom))
            return false;
        // The ellipse inscribed in the box, tested at the pixel's centre.
        const double Rx = double(FRight - FLeft) / 2, Ry = double(FBottom - FTop) / 2;
        const double Dx = (X + 0.5 - (FLeft + Rx)) / Rx, Dy = (Y + 0.5 - (FTop + Ry)) / Ry;
        return Dx * Dx + Dy * Dy <= 1.0;
    }
    case TShape::Poly: {
        // Winding rule at the pixel's centre.
        const double Px = X + 0.5, Py = Y + 0.5;
        const size_t N = FPoints.size() / 2;
        int Winding = 0;
        for (size_t I = 0; I < N; ++I) {
            const double X0 = double(FPoints[2 * I]), Y0 = double(FPoints[2 * I + 1]);
            // The last point is joined to the first, which closes the outline.
            const size_t J = (I + 1) % N;
            const double X1 = double(FPoints[2 * J]), Y1 = double(FPoints[2 * J + 1]);
            // The sign tells on which side of the edge the point lies. In the square 0,0 10,0
            // 10,10 0,10 pixel (5, 5) is tested at 5.5, 5.5: the edge from 10,0 to 10,10 gives 45
            // and counts +1, the edge back up at x = 0 gives 55 and does not count, so Winding is
            // 1 and the pixel is inside.
            const double Cross = (X1 - X0) * (Py - Y0) - (Px - X0) * (Y1 - Y0);
            if (Y0 <= Py) {
                if (Y1 > Py && Cross > 0)
                    ++Winding;
            } else if (Y1 <= Py && Cross < 0) {
                --Winding;
            }
        }
        return Winding != 0;
    }
    }
    return false;
}

void TMapItem::AddArea(const TAttributeList& Attrib)
{
    // An area with too few coordinates comes back null and is left out.
    if (auto A = TMapArea::FromAttributes(Attrib))
        FAreas.push_back(std::move(A));
}

bool TMapItem::GetURL(int32_t X, int32_t Y, std::unique_ptr<TUrlTarget>& URLTarg, QString& ATitle) const
{
    // Cleared first, so URLTarg is null whenever the result is false; ATitle is then left
    // unchanged.
    URLTarg.reset();
    for (const auto& A : FAreas) {
        if (!A->PtInArea(X, Y))
            continue;
        if (A->HRef().isEmpty())
            return false;  // a "nohref" area hides the areas behind it
        URLTarg = std::make_unique<TUrlTarget>();
        URLTarg->URL = A->HRef();
        URLTarg->Target = A->Target();
        ATitle = A->Title();
        return true;
    }
    return false;
}

int ThtMap::Add(std::unique_ptr<TMapItem> Item)
{
    FItems.push_back(std::move(Item));
    // The index of the item just added.
    return Count() - 1;
}
