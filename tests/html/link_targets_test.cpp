// Link targets, image maps, text collectors and the UTF-16 searches.
#include "html/foundation/attributes.h"
#include "html/foundation/char_collection.h"
#include "html/foundation/link_targets.h"
#include "html/foundation/wide_strings.h"
#include "html/layout/image_maps.h"
#include "html/layout/sel_text.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(UrlTarget, AssignNumbersLinksAndCopies)
{
    TAttributeList L;
    L.Add(TAttrSymb::HrefSy, 0, "href", "a.htm");
    L.Add(TAttrSymb::TargetSy, 0, "target", "_top");
    TUrlTarget A, B;
    EXPECT_EQ(A.Start(), -1);
    EXPECT_EQ(A.Last(), -1);
    A.TabIndex = 4;
    // Assign sets Start from its last argument, while Last and TabIndex keep what they held. Both
    // get a value here so that a reset would show.
    A.utText.Last = 9;
    A.Assign("a.htm", "_top", &L, 17);
    B.Assign("b.htm", "", nullptr, 3);
    // IDs come from a counter that other tests in the same process also advance, so the first is
    // checked against a lower bound and the second against the first.
    EXPECT_GE(A.ID, 10);
    EXPECT_EQ(B.ID, A.ID + 1);
    EXPECT_EQ(A.URL, "a.htm");
    EXPECT_EQ(A.Target, "_top");
    EXPECT_EQ(A.Attr, "href=a.htm\ntarget=_top\n");
    EXPECT_EQ(A.Start(), 17);
    EXPECT_EQ(A.Last(), 9);  // untouched
    EXPECT_EQ(A.TabIndex, 4);
    EXPECT_EQ(B.Attr, "");

    TUrlTarget C;
    C.Assign(A);
    EXPECT_EQ(C.ID, A.ID);
    EXPECT_EQ(C.Attr, A.Attr);
    EXPECT_EQ(C.Start(), 17);
    EXPECT_EQ(C.Last(), 9);
    EXPECT_EQ(C.TabIndex, 4);
    C.Clear();
    EXPECT_EQ(C.ID, 0);
    EXPECT_EQ(C.URL, "");
    EXPECT_EQ(C.TabIndex, 0);
    EXPECT_EQ(C.Start(), -1);
    EXPECT_EQ(C.Last(), -1);
}

// Runs outside links share one empty target: writing one run's link must
// leave every other run's empty, and clearing keeps Attr as TUrlTarget does.
TEST(UrlTarget, RunsWriteTheirOwnLinkOnly)
{
    TFontObjBase Plain, Link;
    TUrlTarget A;
    A.Assign("a.htm", "_top", nullptr, 3);
    A.Attr = "href=a.htm\n";
    Link.UrlTarget.Assign(A);
    EXPECT_EQ(Link.Link().URL, "a.htm");
    EXPECT_EQ(Plain.Link().URL, "");
    EXPECT_EQ(Plain.Link().ID, 0);
    EXPECT_EQ(Plain.Link().Start(), -1);
    // The temporary lives until the end of the whole expression, so both addresses are valid when
    // compared. Equal addresses show that an unwritten run answers with the common empty target.
    EXPECT_EQ(&Plain.Link(), &TFontObjBase().Link());  // nothing of its own
    Link.UrlTarget.Clear();
    EXPECT_EQ(Link.Link().ID, 0);
    EXPECT_EQ(Link.Link().Attr, "href=a.htm\n");
    Link.UrlTarget.Assign(TUrlTarget());
    EXPECT_EQ(Link.Link().Attr, "");
    EXPECT_EQ(Plain.Link().Attr, "");
}

TEST(UrlTarget, SetLastReachesTheLinksTrailingRuns)
{
    TFontObjBaseList List;
    const int Ids[] = {5, 7, 5, 5};
    for (int Id : Ids) {
        auto F = std::make_unique<TFontObjBase>();
        F->UrlTarget->ID = Id;
        List.Add(std::move(F));
    }
    TUrlTarget T;
    T.ID = 5;
    // Only the unbroken series of matching IDs at the end of the list is updated, along with T
    // itself. With 5, 7, 5, 5 that is places 2 and 3; the 7 ends the series.
    T.SetLast(List, 99);
    EXPECT_EQ(T.Last(), 99);
    EXPECT_EQ(List[3]->UrlTarget->Last(), 99);
    EXPECT_EQ(List[2]->UrlTarget->Last(), 99);
    EXPECT_EQ(List[1]->UrlTarget->Last(), -1);
    EXPECT_EQ(List[0]->UrlTarget->Last(), -1);  // behind another link
    TFontObjBaseList Empty;
    T.SetLast(Empty, 3);
    EXPECT_EQ(T.Last(), 3);
}

// The runs that continue a link share its target: where the link ends
// reaches all of them, and a write to one run's link leaves the others'.
TEST(UrlTarget, RunsOfOneLinkShareUntilOneIsWritten)
{
    TFontObjBaseList List;
    TUrlTarget T;
    T.Assign("a.htm", "_top", nullptr, 3);
    List.Add(std::make_unique<TFontObjBase>());
    List[0]->UrlTarget.Assign(T);
    for (int I = 1; I < 3; ++I) {
        List.Add(std::make_unique<TFontObjBase>());
        // Each run shares with the one before it, and the chain leads back to one object, the copy
        // of T made for the first run.
        List[I]->UrlTarget.Share(List[I - 1]->UrlTarget);
    }
    EXPECT_EQ(&List[0]->Link(), &List[2]->Link());
    T.SetLast(List, 40);
    for (int I = 0; I < 3; ++I)
        EXPECT_EQ(List[I]->Link().Last(), 40) << I;

    List[1]->UrlTarget->URL = "b.htm";
    EXPECT_EQ(List[1]->Link().URL, "b.htm");
    EXPECT_EQ(List[1]->Link().Last(), 40);  // the rest is copied
    EXPECT_EQ(List[0]->Link().URL, "a.htm");
    EXPECT_EQ(List[2]->Link().URL, "a.htm");
    List[2]->UrlTarget.Clear();
    EXPECT_EQ(List[2]->Link().ID, 0);
    EXPECT_EQ(List[0]->Link().ID, T.ID);
    List.Delete(0);  // the last run holding the first target frees it
    // Run 1 has moved up to place 0, so the URL written to it is expected here.
    EXPECT_EQ(List[0]->Link().URL, "b.htm");

    // Sharing an empty target shares nothing.
    TFontObjBase Plain, Next;
    Next.UrlTarget.Share(Plain.UrlTarget);
    EXPECT_EQ(&Next.Link(), &Plain.Link());
    Next.UrlTarget->ID = 8;
    EXPECT_EQ(Plain.Link().ID, 0);
}

// A referring list (the link list) finds its items through an index: it
// must give the same places as a scan after removals, deletions, a
// duplicate and a clear.
TEST(FontObjList, ReferringListFindsItemsAfterRemovals)
{
    std::vector<std::unique_ptr<TFontObjBase>> Runs;
    for (int I = 0; I < 6; ++I)
        Runs.push_back(std::make_unique<TFontObjBase>());
    // Runs owns the items and the list is told not to, so a run taken from the list stays alive
    // and can be looked up again or added back.
    TFontObjBaseList List(false);
    for (int I = 0; I < 5; ++I)
        EXPECT_EQ(List.Add(Runs[size_t(I)].get()), I);
    auto Places = [&] {
        std::vector<int> P;
        for (const auto& R : Runs)
            P.push_back(List.IndexOf(R.get()));
        return P;
    };
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments. Run 5 was not added yet, hence the -1.
    EXPECT_EQ(Places(), (std::vector<int>{0, 1, 2, 3, 4, -1}));
    EXPECT_EQ(List.Remove(Runs[1].get()), 1);
    EXPECT_EQ(List.Remove(Runs[1].get()), -1);
    EXPECT_EQ(Places(), (std::vector<int>{0, -1, 1, 2, 3, -1}));
    List.Delete(2);  // Runs[3]; the list does not own it
    EXPECT_EQ(Places(), (std::vector<int>{0, -1, 1, -1, 2, -1}));
    List.Add(Runs[1].get());
    List.Add(Runs[5].get());
    EXPECT_EQ(Places(), (std::vector<int>{0, 3, 1, -1, 2, 4}));
    // A second entry of an item: the first one is its place, as a scan finds.
    List.Add(Runs[2].get());
    EXPECT_EQ(List.IndexOf(Runs[2].get()), 1);
    // Remove takes out the first entry alone. Runs 0, 2, 4, 1, 5, 2 become 0, 4, 1, 5, 2, so the
    // index must now lead to the second entry, at 4.
    EXPECT_EQ(List.Remove(Runs[2].get()), 1);
    EXPECT_EQ(List.IndexOf(Runs[2].get()), 4);
    EXPECT_EQ(Places(), (std::vector<int>{0, 2, 4, -1, 1, 3}));
    List.Clear();
    EXPECT_EQ(Places(), (std::vector<int>(6, -1)));
    List.Add(Runs[4].get());
    EXPECT_EQ(Places(), (std::vector<int>{-1, -1, -1, -1, 0, -1}));
}

// A section's list holds its first run in place and moves to a block of its
// own with the second: order, removal and freeing hold across that step.
TEST(FontObjList, OwningListKeepsOrderFromOneRunToMany)
{
    TFontObjBaseList List;
    std::vector<TFontObjBase*> Runs;
    // Names the list's items by their index in Runs. A match at reverse iterator R has index rend
    // - R - 1: with 8 runs the last is found at rbegin, so 8 - 1 = 7. Runs may hold pointers to
    // freed items; they are compared and not followed.
    auto Order = [&] {
        std::vector<int> P;
        for (int I = 0; I < List.Count(); ++I)
            // From the back: a freed run's address may come again.
            P.push_back(int(Runs.rend() - std::find(Runs.rbegin(), Runs.rend(), List[I])) - 1);
        return P;
    };
    auto Add = [&] {
        auto R = std::make_unique<TFontObjBase>();
        Runs.push_back(R.get());
        return List.Add(std::move(R));
    };
    EXPECT_EQ(Add(), 0);
    EXPECT_EQ(Order(), (std::vector<int>{0}));
    List.Delete(0);
    EXPECT_EQ(List.Count(), 0);
    for (int I = 1; I <= 7; ++I)
        EXPECT_EQ(Add(), I - 1);
    EXPECT_EQ(Order(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    // Remove gives up the item without freeing it, unlike Delete, so Taken owns it from here and
    // frees it at the end of the test. Run 0 is gone, so run 4 stands at place 3.
    std::unique_ptr<TFontObjBase> Taken(Runs[4]);
    EXPECT_EQ(List.Remove(Taken.get()), 3);
    List.Delete(0);
    List.Delete(List.Count() - 1);
    EXPECT_EQ(Order(), (std::vector<int>{2, 3, 5, 6}));
    EXPECT_EQ(List.IndexOf(Runs[5]), 2);
    List.Clear();
    EXPECT_EQ(List.Count(), 0);
    EXPECT_EQ(Add(), 0);
    EXPECT_EQ(Order(), (std::vector<int>{8}));
}

// Builds the attributes of one map area. The name is "x" for each item, as AddArea goes by the
// symbol.
std::unique_ptr<TAttributeList> Area(std::initializer_list<std::pair<TAttrSymb, const char*>> Items)
{
    auto L = std::make_unique<TAttributeList>();
    for (const auto& [Sy, V] : Items)
        L->Add(Sy, 0, "x", QString::fromUtf8(V));
    return L;
}

TEST(ImageMaps, CoordinatesAreReadLikeBrowsersWrite)
{
    using V = std::vector<int32_t>;
    EXPECT_EQ(ParseMapCoords("1, 2, 3"), V({1, 2, 3}));
    EXPECT_EQ(ParseMapCoords("  1 2   3 "), V({1, 2, 3}));
    EXPECT_EQ(ParseMapCoords("1,2 ,3"), V({1, 2, 3}));
    EXPECT_EQ(ParseMapCoords("1,x,3"), V({1, 0, 3}));
    EXPECT_EQ(ParseMapCoords("1,,2"), V({1, 2}));  // separators run together
    EXPECT_EQ(ParseMapCoords(",1,2"), V());        // empty first piece ends it
    EXPECT_EQ(ParseMapCoords(""), V());
    QString Many;
    for (int I = 0; I < 1000; ++I)
        Many += QString::number(I) + u',';
    const V Read = ParseMapCoords(Many);
    // Reading stops at 301 numbers, 0 to 300, although 1000 are given. The size is asserted
    // because back() on an empty vector is undefined.
    ASSERT_EQ(Read.size(), 301u);
    EXPECT_EQ(Read.back(), 300);
}

TEST(ImageMaps, ShapesAndHitTests)
{
    TMapItem M;
    M.AddArea(*Area({{TAttrSymb::CoordsSy, "0, 0, 10, 10"}, {TAttrSymb::HrefSy, "rect.htm"},
                     {TAttrSymb::TitleSy, "R"}, {TAttrSymb::TargetSy, "main"}}));
    M.AddArea(*Area({{TAttrSymb::ShapeSy, "CIRCLE"}, {TAttrSymb::CoordsSy, "50 50 10"}, {TAttrSymb::HrefSy, "c.htm"}}));
    // A triangle; the seventh number is ignored.
    M.AddArea(*Area({{TAttrSymb::ShapeSy, "polygon"}, {TAttrSymb::CoordsSy, "100,0,200,0,100,100,999"},
                     {TAttrSymb::HrefSy, "p.htm"}}));
    // These three are dropped for too few numbers: five make only two points of a polygon, a
    // circle needs three numbers and a rectangle four.
    M.AddArea(*Area({{TAttrSymb::ShapeSy, "poly"}, {TAttrSymb::CoordsSy, "1,2,3,4,5"}, {TAttrSymb::HrefSy, "x"}}));
    M.AddArea(*Area({{TAttrSymb::ShapeSy, "circ"}, {TAttrSymb::CoordsSy, "1,2"}, {TAttrSymb::HrefSy, "x"}}));
    M.AddArea(*Area({{TAttrSymb::CoordsSy, "1,2,3"}, {TAttrSymb::HrefSy, "x"}}));
    // "square" keeps the previous shape: the rectangle.
    M.AddArea(*Area({{TAttrSymb::ShapeSy, "square"}, {TAttrSymb::CoordsSy, "300,300,310,310"}, {TAttrSymb::HrefSy, "sq"}}));
    ASSERT_EQ(M.AreaCount(), 4);
    EXPECT_EQ(M.Area(1).Shape(), TMapArea::TShape::Circle);
    EXPECT_EQ(M.Area(2).Shape(), TMapArea::TShape::Poly);
    EXPECT_EQ(M.Area(3).Shape(), TMapArea::TShape::Rect);

    struct Case { int X, Y; const char* Url; };
    // The rectangle and the circle include their edges: (10, 10) is a corner and (50, 60) lies
    // exactly 10 from the centre. (58, 58) is within the circle's bounding box but about 11.3
    // away. The triangle's slanted side is x + y = 200, so (110, 10) is in and (190, 90) out.
    const Case Cases[] = {
        {0, 0, "rect.htm"}, {10, 10, "rect.htm"}, {11, 5, nullptr}, {-1, 0, nullptr},
        {50, 50, "c.htm"}, {50, 60, "c.htm"}, {40, 50, "c.htm"}, {50, 62, nullptr}, {58, 58, nullptr},
        {110, 10, "p.htm"}, {190, 90, nullptr}, {100, 98, "p.htm"},
        {305, 305, "sq"},
    };
    for (const Case& C : Cases) {
        std::unique_ptr<TUrlTarget> T;
        QString Title = "unchanged";
        EXPECT_EQ(M.GetURL(C.X, C.Y, T, Title), C.Url != nullptr) << C.X << "," << C.Y;
        if (C.Url) {
            ASSERT_TRUE(T);
            EXPECT_EQ(T->URL, C.Url);
            EXPECT_EQ(T->ID, 0);
        } else {
            EXPECT_FALSE(T);
            EXPECT_EQ(Title, "unchanged");
        }
    }
    std::unique_ptr<TUrlTarget> T;
    QString Title;
    ASSERT_TRUE(M.GetURL(5, 5, T, Title));
    EXPECT_EQ(Title, "R");
    EXPECT_EQ(T->Target, "main");
}

TEST(ImageMaps, NohrefHidesLaterAreasAndHugeCoordinatesAreHarmless)
{
    TMapItem M;
    // Nohref wins although an href comes first in the list. The first area that covers a point
    // decides, so at (5, 5) the search ends here without a link; (15, 15) lies outside and reaches
    // the next area.
    M.AddArea(*Area({{TAttrSymb::HrefSy, "first"}, {TAttrSymb::NoHrefSy, ""}, {TAttrSymb::CoordsSy, "0,0,10,10"}}));
    M.AddArea(*Area({{TAttrSymb::CoordsSy, "0,0,20,20"}, {TAttrSymb::HrefSy, "under"}}));
    M.AddArea(*Area({{TAttrSymb::ShapeSy, "circle"}, {TAttrSymb::CoordsSy, "2147483647,-2147483648,2147483647"},
                     {TAttrSymb::HrefSy, "huge"}}));
    M.AddArea(*Area({{TAttrSymb::CoordsSy, "-2147483648,-2147483648,2147483647,2147483647"}, {TAttrSymb::HrefSy, "all"}}));
    // Starts filled, because a lookup without a link has to empty the pointer rather than leave an
    // old target in it.
    std::unique_ptr<TUrlTarget> T = std::make_unique<TUrlTarget>();
    QString Title;
    EXPECT_FALSE(M.GetURL(5, 5, T, Title));
    EXPECT_FALSE(T);
    ASSERT_TRUE(M.GetURL(15, 15, T, Title));
    EXPECT_EQ(T->URL, "under");
    // The vertical distance to the circle's centre is 4294967295, more than a signed 32-bit number
    // can hold. It exceeds the radius, so the circle is passed over and the rectangle, whose far
    // corner this is, answers.
    ASSERT_TRUE(M.GetURL(2147483647, 2147483647, T, Title));
    EXPECT_EQ(T->URL, "all");
}

TEST(TextCollectors, CharCollectionGrowsAndKeepsPositions)
{
    TCharCollection C;
    EXPECT_EQ(C.Capacity(), 300);
    C.Add(u'a', 5);
    // The characters of a string all get the one position given, so b, c and d are at 9. Index
    // counts characters from 1.
    C.Add(QStringLiteral("bcd"), 9);
    C.Add(QString(), 1);
    EXPECT_EQ(C.Size(), 4);
    EXPECT_EQ(C.AsString(), "abcd");
    EXPECT_EQ(C.Index(1), 5);
    EXPECT_EQ(C.Index(4), 9);
    C.Add(QString(400, u'x'), 2);
    EXPECT_EQ(C.Size(), 404);
    // A string that does not fit sets the capacity to the new size plus 50: 404 + 50. Single
    // characters add 50 to the old capacity instead, 0 to 50 and 50 to 100 below.
    EXPECT_EQ(C.Capacity(), 454);
    C.Clear();
    EXPECT_EQ(C.Capacity(), 0);
    C.Add(u'z', 1);
    EXPECT_EQ(C.Capacity(), 50);
    for (int I = 2; I <= 50; ++I)
        C.Add(u'z', I);
    EXPECT_EQ(C.Capacity(), 100);
    EXPECT_EQ(C.Index(50), 50);
    C.SetCapacity(10);  // cuts the characters past it
    EXPECT_EQ(C.Size(), 10);
    EXPECT_EQ(C.AsString(), QString(10, u'z'));
}

TEST(TextCollectors, TokenObject)
{
    TTokenObj T;
    EXPECT_EQ(T.Capacity(), 300);
    for (int I = 1; I <= 300; ++I)
        T.AddUnicodeChar(u'a', I);
    EXPECT_EQ(T.Capacity(), 300);
    T.AddUnicodeChar(u'b', 301);
    EXPECT_EQ(T.Capacity(), 350);
    EXPECT_EQ(T.Count(), 301);
    // A token made for a few characters still grows by the same steps.
    TTokenObj Small(1);
    EXPECT_EQ(Small.Capacity(), 1);
    Small.AddUnicodeChar(u'x', 4);
    Small.AddUnicodeChar(u'y', 6);
    EXPECT_EQ(Small.Capacity(), 51);
    EXPECT_EQ(Small.S(), "xy");
    EXPECT_EQ(Small.I[2], 6);
    EXPECT_EQ(T.S().size(), 301);
    EXPECT_EQ(T.S().back(), u'b');

    TCharCollection C;
    C.Add(QStringLiteral("xyz"), 7);
    C.Add(u'!', 8);
    T.Clear();
    EXPECT_EQ(T.S(), "");
    T.AddUnicodeChar(u'>', 1);
    T.AddString(C);
    EXPECT_EQ(T.S(), ">xyz!");
    EXPECT_EQ(T.I[1], 1);
    EXPECT_EQ(T.I[2], 7);
    EXPECT_EQ(T.I[5], 8);
    EXPECT_EQ(T.C[5], u'!');
    // S() was called just before, so its text is already cached with five characters; a cut that
    // missed the cache would still return all of them.
    T.SetCapacity(2);
    EXPECT_EQ(T.Count(), 2);
    EXPECT_EQ(T.S(), ">x");  // the cached text is cut with it

    TCharCollection Big;
    Big.Add(QString(500, u'q'), 3);
    T.AddString(Big);
    EXPECT_EQ(T.Count(), 502);
    EXPECT_EQ(T.Capacity(), 552);
    EXPECT_EQ(T.I[502], 3);

    // Characters appended at once end as many single ones would: the same
    // text, capacity steps and room for their positions.
    for (const int N : {1, 49, 50, 51, 400}) {
        // Both start at 3 and are expected to step by 50. With N = 400 they hold 401 characters,
        // which takes eight steps, to 403.
        TTokenObj One(3), Many(3);
        One.AddUnicodeChar(u'<', 1);
        Many.AddUnicodeChar(u'<', 1);
        const QString Text(N, u'w');
        for (int K = 0; K < N; ++K)
            One.AddUnicodeChar(u'w', 10 + K);
        // AppendChars stores the characters and returns where their N positions belong; the caller
        // has to fill them in. The pointer leads into the token's storage, which a later append
        // may move.
        int32_t* Positions = Many.AppendChars(reinterpret_cast<const char16_t*>(Text.constData()), N);
        for (int K = 0; K < N; ++K)
            Positions[K] = 10 + K;
        EXPECT_EQ(Many.S(), One.S()) << N;
        EXPECT_EQ(Many.Capacity(), One.Capacity()) << N;
        EXPECT_EQ(std::vector<int32_t>(Many.I.begin() + 1, Many.I.begin() + N + 2),
                  std::vector<int32_t>(One.I.begin() + 1, One.I.begin() + N + 2)) << N;
    }
}

TEST(TextCollectors, SelectedTextCountAndCopy)
{
    const char16_t Text[] = {u'a', 2, u'b', 4, u'c', 8, u'd'};
    TSelTextCount Count;
    Count.AddText(Text, 7);
    Count.AddTextCR(Text, 1);
    EXPECT_EQ(Count.Terminate(), 5 + 3);  // #8 is counted

    char16_t Buf[16];
    TSelTextBuf Copy(Buf, Count.Terminate() + 1);
    Copy.AddText(Text, 7);
    Copy.AddTextCR(Text, 1);
    // The copy leaves out the 8 that the count included, so it writes seven characters, and
    // Terminate adds the closing zero: 8 again.
    EXPECT_EQ(Copy.Terminate(), 8);
    EXPECT_EQ(QString::fromUtf16(Buf), QString::fromUtf16(u"abcda\r\n"));

    // Ten characters into five: four and the terminator.
    char16_t Small[6] = {9, 9, 9, 9, 9, 9};
    TSelTextBuf S(Small, 5);
    S.AddText(u"0123456789", 10);
    EXPECT_EQ(S.Terminate(), 5);
    EXPECT_EQ(QString::fromUtf16(Small), "0123");
    // The sixth element lies past the stated size of 5 and has to keep its 9.
    EXPECT_EQ(Small[5], 9);

    TSelTextBuf None(nullptr, 0);
    None.AddText(u"abc", 3);
    EXPECT_EQ(None.Terminate(), 1);
}

TEST(TextCollectors, WideSearches)
{
    const char16_t* S = u"abcabc";
    EXPECT_EQ(WideStrPos(S, u"ca"), S + 2);
    EXPECT_EQ(WideStrPos(S, u"abcabcd"), nullptr);
    EXPECT_EQ(WideStrPos(S, u""), nullptr);
    EXPECT_EQ(WideStrScan(S, u'b'), S + 1);
    EXPECT_EQ(WideStrRScan(S, u'b'), S + 4);
    EXPECT_EQ(WideStrScan(S, 0), S + 6);
    EXPECT_EQ(WideStrRScan(S, 0), S + 6);
    EXPECT_EQ(WideStrScan(S, u'z'), nullptr);
    EXPECT_EQ(WideStrRScan(S, u'z'), nullptr);
    // Places count from 1 here and 0 means not found, unlike the pointers above. The sought text
    // comes first, the reverse of WideStrPos.
    EXPECT_EQ(WidePos("bc", "abcabc"), 2);
    EXPECT_EQ(WidePos("BC", "abcabc"), 0);
    EXPECT_EQ(WidePos("", "abc"), 0);
}

}  // namespace
