// Attribute lists, element ids and width specifications.
#include "html/foundation/attributes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace {

// Builds a list in the given order with numeric value 0 throughout. Symbols other than class and
// id are named "title", which is enough for lookups by symbol.
std::unique_ptr<TAttributeList> ListWith(std::initializer_list<std::pair<TAttrSymb, QString>> Items)
{
    auto L = std::make_unique<TAttributeList>();
    for (const auto& [Sy, V] : Items)
        L->Add(Sy, 0, Sy == TAttrSymb::ClassSy ? "class" : Sy == TAttrSymb::IDSy ? "id" : "title", V);
    return L;
}

TEST(Attributes, ConstructionTruncatesAndKeepsText)
{
    // The integer is cut toward zero, so -7.9 gives -7 and not -8, while the double and the text
    // with its unit stay as given.
    const TAttribute A(TAttrSymb::WidthSy, -7.9, "width", "-7.9px", 65001);
    EXPECT_EQ(A.Which, TAttrSymb::WidthSy);
    EXPECT_EQ(A.WhichName, "width");
    EXPECT_EQ(A.AsInteger(), -7);
    EXPECT_DOUBLE_EQ(A.AsDouble(), -7.9);
    EXPECT_EQ(A.AsString(), "-7.9px");
    EXPECT_EQ(A.CodePage, 65001);

    // Numbers no integer holds saturate instead of being undefined.
    EXPECT_EQ(TAttribute(TAttrSymb::WidthSy, 1e30, "w", "", 0).Value, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(TAttribute(TAttrSymb::WidthSy, -1e30, "w", "", 0).Value, std::numeric_limits<int32_t>::min());
    // Not-a-number has no end of the range to saturate to, so it becomes 0.
    EXPECT_EQ(TAttribute(TAttrSymb::WidthSy, std::nan(""), "w", "", 0).Value, 0);
}

TEST(Attributes, CopiesAreIndependentAndFindIsExact)
{
    TAttributeList L;
    L.Add(TAttrSymb::IDSy, 0, "id", "Top");
    L.Add(TAttrSymb::OtherAttribute, 3, "data-x", "3", 1252);
    L.Add(TAttrSymb::IDSy, 0, "id", "second");
    // Of two id attributes the first counts, lower-cased. The call also makes the list remember
    // "top", which matters for the clone below.
    EXPECT_EQ(L.TheID(), "top");

    auto C = L.Clone();
    ASSERT_EQ(C->Count(), 3);
    (*C)[0]->Name = "changed";
    // The clone has attribute objects of its own, so renaming one there leaves the source alone.
    EXPECT_EQ(L[0]->Name, "Top");
    EXPECT_EQ((*C)[1]->CodePage, 1252);
    EXPECT_EQ((*C)[1]->Value, 3);
    EXPECT_EQ(C->TheID(), "changed");  // the cached id was not copied
    // Copying a null list gives an empty list, so the caller has no null to handle.
    EXPECT_EQ(TAttributeList::CreateCopy(nullptr)->Count(), 0);

    TAttribute* T = nullptr;
    // The lookup by name is case-sensitive, and a failed lookup leaves the caller's pointer as it
    // was: null here, the previous hit in the search for a title further down.
    EXPECT_FALSE(L.Find(QStringLiteral("ID"), T));
    EXPECT_EQ(T, nullptr);
    ASSERT_TRUE(L.Find(QStringLiteral("id"), T));
    EXPECT_EQ(T->Name, "Top");  // the first one
    ASSERT_TRUE(L.Find(TAttrSymb::OtherAttribute, T));
    EXPECT_EQ(T->WhichName, "data-x");
    EXPECT_FALSE(L.Find(TAttrSymb::TitleSy, T));
    EXPECT_EQ(T->WhichName, "data-x");

    EXPECT_EQ(L.CreateStringList(), QStringList({"id=Top", "data-x=3", "id=second"}));

    L.Clear();
    EXPECT_EQ(L.Count(), 0);
    EXPECT_EQ(L.TheID(), "");
    EXPECT_THROW(L.At(0), std::exception);
}

// Class names are trimmed, split at blanks, sorted, rid of duplicates and joined with dots, so
// "Note  Big" becomes "big.note" however the author ordered them. Sorting goes by character code:
// "a_b" comes before "ab-1" because "_" is below "b".
TEST(Attributes, ClassIdAndTitle)
{
    struct Case { const char* Value; const char* Expected; };
    const Case Cases[] = {
        {"  Big  ", "big"},
        {"Note  Big", "big.note"},
        {"b a", "a.b"},
        {"x x", "x"},
        {"\tOne\x01", "one"},
        {"ÄB", "Äb"},  // only A-Z are lowered
        {"Ab-1 a_b", "a_b.ab-1"},
        {"y \t x", "x.y"},  // the rest after a blank is trimmed
        {"", ""},
        // Asked again, and texts alike but for one character: the answers
        // kept for one text are not another's.
        {"Axcb", "axcb"}, {"Aycb", "aycb"}, {"Axcb", "axcb"}, {"b a", "a.b"}, {"b  a", "a.b"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(ListWith({{TAttrSymb::ClassSy, QString::fromUtf8(C.Value)}})->TheClass(), QString::fromUtf8(C.Expected))
            << C.Value;
    EXPECT_EQ(ListWith({})->TheClass(), "");
    // In standards mode classes keep their case: "A" and "a" are two.
    for (const Case& C : std::initializer_list<Case>{{"Note  Big", "Big.Note"}, {"b A a", "A.a.b"}, {"x X x", "X.x"}})
        EXPECT_EQ(ListWith({{TAttrSymb::ClassSy, QString::fromUtf8(C.Value)}})->TheClass(true),
                  QString::fromUtf8(C.Expected))
            << C.Value;

    // No id: empty and asked again next time.
    auto L = ListWith({{TAttrSymb::TitleSy, " A Title "}});
    EXPECT_EQ(L->TheID(), "");
    // The empty answer above must not be remembered, or an id added later would stay unseen.
    L->Add(TAttrSymb::IDSy, 0, "id", "LATE");
    EXPECT_EQ(L->TheID(), "late");
    // Index 1 is the id, since the title was added first.
    L->Delete(1);
    EXPECT_EQ(L->TheID(), "late");  // remembered once found
    EXPECT_EQ(L->TheTitle(), " A Title ");
}

TEST(Attributes, ReusedListGivesEachTagOnlyItsOwnAttributes)
{
    TReusedAttributeList L;
    // The first tag sets a fraction, a code page and a class, so that whatever Clear or the next
    // Add failed to reset would show in the checks on the second tag.
    L.Add(TAttrSymb::WidthSy, 12.7, "width", "12.7", 1252);
    L.Add(TAttrSymb::ClassSy, 0, "class", "B a");
    L.Add(TAttrSymb::IDSy, 0, "id", "First");
    EXPECT_EQ(L.TheID(), "first");
    L.Clear();
    EXPECT_TRUE(L.IsEmpty());
    EXPECT_EQ(L.TheID(), "");
    // Fewer attributes than the tag before: nothing of it shows through.
    L.Add(TAttrSymb::HeightSy, 3, "height", "3");
    ASSERT_EQ(L.Count(), 1);
    EXPECT_EQ(L[0]->Which, TAttrSymb::HeightSy);
    EXPECT_EQ(L[0]->WhichName, "height");
    EXPECT_EQ(L[0]->Value, 3);
    EXPECT_EQ(L[0]->DblValue, 3);
    EXPECT_EQ(L[0]->Name, "3");
    EXPECT_EQ(L[0]->CodePage, 0);
    // No class was added for this tag, so the "B a" of the tag before must not answer.
    EXPECT_EQ(L.TheClass(), "");
    // More than before: the kept objects and new ones, in source order.
    L.Clear();
    // Five attributes are more than the three of the first tag, so reused objects and freshly made
    // ones stand in the same list.
    for (int I = 0; I < 5; ++I)
        L.Add(TAttrSymb::OtherAttribute, I, QStringLiteral("a%1").arg(I), QString::number(I));
    ASSERT_EQ(L.Count(), 5);
    for (int I = 0; I < 5; ++I)
        EXPECT_EQ(L[I]->WhichName, QStringLiteral("a%1").arg(I));
    // A copy keeps its attributes when the reused list goes on to the next tag.
    std::unique_ptr<TAttributeList> Copy = L.Clone();
    L.Clear();
    // Writes over the first kept object. The copy would change here if it shared objects with the
    // reused list.
    L.Add(TAttrSymb::AltSy, 0, "alt", "x");
    ASSERT_EQ(Copy->Count(), 5);
    EXPECT_EQ((*Copy)[4]->Name, "4");
}

// An id object with a fixed position whose ownership answer can be chosen or made to fail. Its
// destructor counts into Freed, which may be null, so tests can tell whether the list deleted it.
class TTestIDObject : public TIDObject
{
public:
    TTestIDObject(const QString& Id, bool Owned, int* Freed) : TIDObject(Id), FOwned(Owned), FFreed(Freed) {}
    ~TTestIDObject() override
    {
        if (FFreed)
            ++*FFreed;
    }
    int32_t GetYPosition() const override { return 42; }
    bool IsOwnedByIDList() const override
    {
        // Makes the list's question about ownership fail, as a broken object would.
        if (FThrow)
            throw std::runtime_error("broken");
        return FOwned;
    }
    bool FThrow = false;

private:
    bool FOwned;
    int* FFreed;
};

TEST(IDObjects, IdIsTrimmed)
{
    TTestIDObject O(" \t anchor\r\n", false, nullptr);
    EXPECT_EQ(O.GetId(), "anchor");
    EXPECT_EQ(O.HtmlId(), "anchor");
    EXPECT_EQ(O.GlobalId(), "");
    EXPECT_EQ(O.YPosition(), 42);
}

TEST(IDObjects, ListReplacesSameIdAndFreesOnlyOwned)
{
    int Freed = 0;
    // Lives on the stack, so the list must not delete it, and it is declared before the list so
    // that it outlives the list's entries.
    TTestIDObject NotOwned("a", false, &Freed);
    TIDObjectList L;
    L.AddObject("c", &NotOwned);
    L.AddObject("Top", &NotOwned);
    // The list is sorted without regard to case and returns the insertion position: "b" goes
    // before "c" and "Top", so it gets 0.
    EXPECT_EQ(L.AddObject("b", &NotOwned), 0);
    EXPECT_EQ(L.Strings(0), "b");

    // Same id in another case: the old entry goes, the unowned object stays.
    auto* Owned = new TTestIDObject("x", true, &Freed);
    L.AddObject("TOP", Owned);
    EXPECT_EQ(L.Count(), 3);
    EXPECT_EQ(Freed, 0);
    int I = -1;
    ASSERT_TRUE(L.Find("top", I));
    EXPECT_EQ(L.GetObject(I), Owned);
    EXPECT_EQ(L.IndexOfObject(Owned), I);

    // Re-adding the same owned object under its id must not free it.
    L.AddObject("top", Owned);
    EXPECT_EQ(Freed, 0);
    EXPECT_EQ(L.GetObject(L.IndexOf("TOP")), Owned);

    // Replacing an owned object frees it; a throwing one is dropped all the same.
    auto* Thrower = new TTestIDObject("t", true, &Freed);
    L.AddObject("Top", Thrower);
    EXPECT_EQ(Freed, 1);
    // The list cannot learn whether it owns this object, so it drops the entry without deleting.
    // Freed stays at 1, and the test deletes the object itself.
    Thrower->FThrow = true;
    L.AddObject("top", &NotOwned);
    EXPECT_EQ(L.Count(), 3);
    EXPECT_EQ(L.GetObject(L.IndexOf("top")), &NotOwned);
    Thrower->FThrow = false;
    delete Thrower;
    EXPECT_EQ(Freed, 2);

    // With three entries the valid indexes are 0 to 2.
    EXPECT_THROW(L.GetObject(3), std::exception);
    EXPECT_THROW(L.GetObject(-1), std::exception);
    EXPECT_FALSE(L.Find("zz", I));
    // A failed Find still sets the index, to the place where the id would be inserted: "zz"
    // belongs after "b", "c" and "top".
    EXPECT_EQ(I, 3);

    auto* Owned2 = new TTestIDObject("y", true, &Freed);
    L.AddObject("y", Owned2);
    L.Clear();
    EXPECT_EQ(L.Count(), 0);
    // Clear deletes the owned "y" and leaves the stack object alone, so the count goes from 2 to
    // 3.
    EXPECT_EQ(Freed, 3);
}

// Ids added in no order, some deleted and some replaced in another case: the
// list reads back in id order, and each id finds its own object.
TEST(IDObjects, ListKeepsIdOrderThroughAddsAndDeletes)
{
    int Freed = 0;
    std::vector<std::unique_ptr<TTestIDObject>> Objects;
    // The expected content. For these ids a map sorted by lower-case key has the same order as the
    // list, so the two can be compared index by index.
    std::map<QString, TIDObject*> Want;  // by lower-case id
    TIDObjectList L;
    auto Add = [&](const QString& Id) {
        // The vector keeps even replaced objects alive until the end, so the list is free to drop
        // its pointers and an unexpected delete would be counted.
        Objects.push_back(std::make_unique<TTestIDObject>(Id, false, &Freed));
        const int I = L.AddObject(Id, Objects.back().get());
        Want[Id.toLower()] = Objects.back().get();
        EXPECT_EQ(L.GetObject(I), Objects.back().get()) << qPrintable(Id);
    };
    // 7919 shares no factor with 1000, so the 300 products give 300 different ids in scattered
    // order.
    for (int K = 0; K < 300; ++K)
        Add(QStringLiteral("id%1").arg((K * 7919) % 1000));
    for (int K = 0; K < 40; ++K) {
        const int I = L.IndexOf(QStringLiteral("ID%1").arg((K * 7919) % 1000));
        ASSERT_GE(I, 0);
        Want.erase(L.Strings(I).toLower());
        L.Delete(I);
    }
    // The new ids are spelled "Id", so where a number is still present the entry is replaced under
    // another case, and elsewhere a new one is inserted.
    for (int K = 0; K < 100; ++K)
        Add(QStringLiteral("Id%1").arg((K * 104729) % 1000));
    ASSERT_EQ(L.Count(), int(Want.size()));
    int I = 0;
    for (const auto& [Id, Object] : Want) {
        EXPECT_EQ(L.Strings(I).toLower(), Id);
        EXPECT_EQ(L.GetObject(I), Object);
        EXPECT_EQ(L.IndexOfObject(Object), I);
        EXPECT_EQ(L.IndexOf(Id.toUpper()), I);
        ++I;
    }
    EXPECT_EQ(L.IndexOf(QStringLiteral("id1000")), -1);
    L.Clear();
    EXPECT_EQ(L.Count(), 0);
    EXPECT_EQ(Freed, 0);
}

// Ids beyond ASCII (and ASCII ones beside them) are ordered and found as
// Qt's case-insensitive compare has them.
TEST(IDObjects, ListOrdersMixedIdsAsQtFoldsThem)
{
    int Freed = 0;
    // No two of these are equal when case is ignored, so the count must match. The two emoji share
    // their first UTF-16 unit and differ in the second, and "[", "^" and "_" lie between the
    // upper-case and lower-case letters.
    const QString Ids[] = {
        QStringLiteral("b"),      QStringLiteral("Ä"),         QStringLiteral("a_"),     QStringLiteral("abc\u00e9"),
        QStringLiteral("ABC"),    QStringLiteral("abcZ"),      QStringLiteral("[x]"),    QStringLiteral("\u00c9t\u00e9"),
        QStringLiteral("Zeta"),   QStringLiteral("\u03a3\u03c3"), QStringLiteral("x\U0001F600"), QStringLiteral("x\U0001F601"),
        QStringLiteral("x"),      QStringLiteral("^caret"),    QStringLiteral("_under"), QStringLiteral("ab\u00ff")};
    std::vector<std::unique_ptr<TTestIDObject>> Objects;
    TIDObjectList L;
    for (const QString& Id : Ids) {
        Objects.push_back(std::make_unique<TTestIDObject>(Id, false, &Freed));
        L.AddObject(Id, Objects.back().get());
    }
    ASSERT_EQ(L.Count(), int(std::size(Ids)));
    // Strictly less, so the loop proves both the order and that no id is in the list twice.
    for (int I = 1; I < L.Count(); ++I)
        EXPECT_LT(L.Strings(I - 1).compare(L.Strings(I), Qt::CaseInsensitive), 0)
            << qPrintable(L.Strings(I - 1)) << " / " << qPrintable(L.Strings(I));
    for (const QString& Id : Ids) {
        // The upper-case form of U+00FF is U+0178, outside Latin-1, so the lookup cannot rely on
        // folding single bytes.
        EXPECT_GE(L.IndexOf(Id.toUpper()), 0) << qPrintable(Id);
        EXPECT_GE(L.IndexOf(Id.toLower()), 0) << qPrintable(Id);
    }
    // Near misses: one id longer than an entry, and one that is merely the start of others.
    EXPECT_EQ(L.IndexOf(QStringLiteral("\u00c9t\u00e9x")), -1);
    EXPECT_EQ(L.IndexOf(QStringLiteral("ab")), -1);
}

TEST(IDObjects, DestroyFreesOwnedObjects)
{
    int Freed = 0;
    {
        TIDObjectList L;
        // Handed over to the list, which deletes it because it answers that it is owned.
        L.AddObject("a", new TTestIDObject("a", true, &Freed));
        L.AddObject("b", new TTestIDObject("b", true, &Freed));
    }
    EXPECT_EQ(Freed, 2);
}

TEST(SpecWidth, FromString)
{
    // Value is the number already parsed and Text the source that supplies the unit. Percentages
    // are kept in tenths: 50% becomes 500, and 250% is capped at 1000. For the smallest integer,
    // times ten would overflow, so it stops at -2147483640.
    struct Case { int32_t Value; const char* Text; int32_t Expected; TWidthType Type; };
    const Case Cases[] = {
        {250, "250%", 1000, TWidthType::wtPercent},
        {50, "50%", 500, TWidthType::wtPercent},
        {3, "3*", 3, TWidthType::wtRelative},
        {40, "40", 40, TWidthType::wtAbsolute},
        {5, "5*%", 50, TWidthType::wtPercent},  // "%" wins
        {std::numeric_limits<int32_t>::min(), "-%", std::numeric_limits<int32_t>::min() / 10 * 10,
         TWidthType::wtPercent},
    };
    for (const Case& C : Cases) {
        const TSpecWidth W = SpecWidthFromString(C.Value, C.Text);
        EXPECT_EQ(W.Value, C.Expected) << C.Text;
        EXPECT_EQ(W.VType, C.Type) << C.Text;
    }
    EXPECT_EQ(MakeSpecWidth(7, TWidthType::wtNone).Value, 7);
}

}  // namespace
