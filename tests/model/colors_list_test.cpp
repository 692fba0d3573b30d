// Colour resources: the standard list, its order, hints, fallbacks and storage.
#include "model/colors.h"
#include "model/document_reader.h"
#include "model/document_writer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <memory>

namespace
{
// Frees through TItem::Free instead of delete. It takes a TItem, so it serves the single colours
// as well as the lists.
struct ListDeleter
{
    void operator()(TItem* aItem) const { TItem::Free(aItem); }
};
using ColorListPtr = std::unique_ptr<TResourceColorList, ListDeleter>;

// The hints in list order, which lets a test compare content and order in one step.
QStringList hints(const TResourceColorList& aList)
{
    QStringList result;
    for (int i = 0; i < aList.Count(); ++i)
        result << aList.Get(i)->GetHint();
    return result;
}
} // namespace

// Transparent comes first and the rest follows by name. The hex text of the transparent entry is
// that of white, so it cannot be used to tell the two apart.
TEST(ColorsList, NewListIsSortedWithTransparentFirst)
{
    ColorListPtr list(TResourceColorList::CreateManualEx(nullptr));
    EXPECT_EQ(list->MinCount(), 2);
    EXPECT_EQ(hints(*list), (QStringList{"Transparent", "Black (#000000)", "Blue (#0000FF)", "Lime (#00FF00)",
                                         "Red (#FF0000)", "White (#FFFFFF)"}));
    EXPECT_TRUE(list->Get(0)->Transparent());
    EXPECT_EQ(list->Get(0)->GetHexText(), QStringLiteral("#FFFFFF"));
}

// A colour holds red in its lowest byte, while the hex text starts with red: 0x123456 reads
// #563412 and 0x0000FF is Red.
TEST(ColorsList, HintsAndNames)
{
    std::unique_ptr<TResourceColor, ListDeleter> silver(TResourceColor::CreateManual(0xC0C0C0));
    EXPECT_EQ(silver->GetHint(), QStringLiteral("Silver (#C0C0C0)"));
    // An edit name takes the place of the standard name, so the hint shrinks to the hex text.
    silver->SetEditName(QStringLiteral("Hell"));
    EXPECT_EQ(silver->GetHint(), QStringLiteral("#C0C0C0"));
    std::unique_ptr<TResourceColor, ListDeleter> odd(TResourceColor::CreateManual(0x123456));
    EXPECT_EQ(odd->GetColorName(), QString());
    EXPECT_EQ(odd->GetHint(), QStringLiteral("#563412"));
    std::unique_ptr<TResourceColor, ListDeleter> red(TResourceColor::CreateManual(0x0000FF));
    EXPECT_EQ(red->GetColorName(), QStringLiteral("Red"));
}

TEST(ColorsList, NamedColoursSortBeforeUnnamed)
{
    ColorListPtr list(TResourceColorList::CreateManualEx(nullptr));
    TResourceColor* mine = TResourceColor::CreateManual(0x123456);
    mine->SetEditName(QStringLiteral("Zebra"));
    // AddToEnd does not decide the place here: the list sorts the entry in, and having an edit
    // name outweighs "Zebra" being last in the alphabet.
    list->AddToEnd(mine);
    EXPECT_EQ(list->IndexOf(mine), 1); // after transparent, before every unnamed colour
}

TEST(ColorsList, FallbackTextColourAndTransparentColour)
{
    ColorListPtr list(TResourceColorList::CreateManualEx(nullptr));
    // Leave only transparent and black.
    while (list->Count() > 2)
    {
        // Index 2 every time, because the later entries move up after each removal. Remove just
        // takes the entry out, so it has to be freed separately.
        TResourceColor* c = list->Get(2);
        list->Remove(c);
        TItem::Free(c);
    }
    ASSERT_EQ(list->Get(1)->Color(), clBlack);
    // Black alone is not enough, so the call adds white to the list, which grows from 2 to 3. The
    // second call must find that same object and not add another.
    TResourceColor* fallback = list->GetFallbackTextColor();
    EXPECT_EQ(fallback->Color(), clWhite);
    EXPECT_EQ(list->Count(), 3);
    EXPECT_EQ(list->GetFallbackTextColor(), fallback);

    TResourceColor* transparent = list->Get(0);
    list->Remove(transparent);
    TItem::Free(transparent);
    EXPECT_EQ(list->FindByColor(clNone), nullptr);
    // With its entry gone, the transparent colour is made anew and put back in first place.
    TResourceColor* again = list->GetTransparentColor();
    EXPECT_EQ(list->Get(0), again);
    EXPECT_TRUE(again->Transparent());
}

// The transparent colour cannot be edited, renamed, removed or exported, and it can be selected
// just where the flag allows it. White shows that an ordinary standard colour has no such
// protection.
TEST(ColorsList, TransparentColourIsProtected)
{
    ColorListPtr list(TResourceColorList::CreateManualEx(nullptr));
    TResourceColor* transparent = list->GetTransparentColor();
    for (TUserOperation op : {uoEdit, uoRename, uoRemove})
        EXPECT_FALSE(transparent->UserOperationAllowed(op, nullptr)) << int(op);
    EXPECT_FALSE(transparent->CanExport());
    EXPECT_FALSE(transparent->IsSelectable(0));
    EXPECT_TRUE(transparent->IsSelectable(uicfTransparentColorAllowed));
    TResourceColor* white = list->FindByColor(clWhite);
    EXPECT_TRUE(white->UserOperationAllowed(uoRemove, nullptr));
    EXPECT_TRUE(white->CanExport());
}

// FindEquivalent answers with the object itself when the other one matches, else with nullptr. The
// colour and the edit name both have to agree.
TEST(ColorsList, EquivalentColours)
{
    std::unique_ptr<TResourceColor, ListDeleter> a(TResourceColor::CreateManual(0x0000FF));
    std::unique_ptr<TResourceColor, ListDeleter> b(TResourceColor::CreateManual(0x0000FF));
    std::unique_ptr<TResourceColor, ListDeleter> t1(TResourceColor::CreateManual(clNone));
    std::unique_ptr<TResourceColor, ListDeleter> t2(TResourceColor::CreateManual(clNone));
    EXPECT_EQ(a->FindEquivalent(b.get()), a.get());
    EXPECT_EQ(t1->FindEquivalent(t2.get()), t1.get());
    b->SetEditName(QStringLiteral("Rot"));
    EXPECT_EQ(a->FindEquivalent(b.get()), nullptr);
    EXPECT_EQ(a->FindEquivalent(t1.get()), nullptr);
}

TEST(ColorsList, SaveAndLoadKeepValuesAndOrder)
{
    ColorListPtr list(TResourceColorList::CreateManualEx(nullptr));
    QString text;
    ASSERT_TRUE(TDocumentWriter::SaveToJSONString(*list, text, jspFormatted));
    // The transparent colour is stored by name like the others, so it does not turn into white on
    // loading.
    EXPECT_TRUE(text.contains(QStringLiteral("\"Color\": \"clNone\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"Color\": \"clRed\"")));
    ColorListPtr loaded(new TResourceColorList());
    TDocumentReader().LoadFromJSONString(*loaded, text);
    EXPECT_EQ(hints(*loaded), hints(*list));

    // Entries written out of order load sorted, as if added one by one.
    QJsonObject document = QJsonDocument::fromJson(text.toUtf8()).object();
    // Qt returns the inner object and array by value, so the changed items must be inserted into
    // the object and that into the document, in this order.
    QJsonObject object = document.value(QStringLiteral("Object")).toObject();
    QJsonArray items = object.value(QStringLiteral("Items")).toArray();
    ASSERT_GT(items.size(), 2);
    QJsonArray reversed;
    for (qsizetype i = items.size() - 1; i >= 0; --i)
        reversed.append(items.at(i));
    object.insert(QStringLiteral("Items"), reversed);
    document.insert(QStringLiteral("Object"), object);
    ColorListPtr fromReversed(new TResourceColorList());
    TDocumentReader().LoadFromJSONString(*fromReversed, QString::fromUtf8(QJsonDocument(document).toJson()));
    EXPECT_EQ(hints(*fromReversed), hints(*list));

    // A colour without "Color" reads as white.
    std::unique_ptr<TResourceColor, ListDeleter> missing(new TResourceColor());
    TDocumentReader().LoadFromJSONString(*missing, QStringLiteral(R"({"Object":{"Classname":"TResourceColor","EditName":"x"}})"));
    EXPECT_EQ(missing->Color(), clWhite);
    std::unique_ptr<TResourceColor, ListDeleter> hex(new TResourceColor());
    // The text form is "$" and hex digits in the same byte order as the number, not that of the
    // "#" hint.
    TDocumentReader().LoadFromJSONString(*hex, QStringLiteral(R"({"Object":{"Classname":"TResourceColor","Color":"$00123456"}})"));
    EXPECT_EQ(hex->Color(), 0x123456u);
}
