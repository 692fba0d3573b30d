// Design and icon libraries: pages and their order, loading and saving,
// sizes, snap points, data titles, searching, removal while in use.
#include "design_fixtures.h"
#include "library_fixtures.h"
#include "live_fixtures.h"
#include "design/design_library.h"
#include "model/switch_font.h"
#include "design/resource_library.h"
#include "design/resource_graphic_editable.h"
#include "model/global_repository.h"
#include "design/library_page_update_thread.h"
#include "design/library_services.h"
#include "design/symbol_library.h"
#include "design/symbol_link.h"
#include "model/document_reader.h"
#include "model/binding_refresher.h"
#include "quiet_bindings.h"
#include "model/document_writer.h"
#include "model/global_repository.h"
#include "model/library_search.h"
#include "model/model_classes.h"
#include "model/preview_images.h"
#include "model/project.h"
#include "model/project_nodes.h"
#include "model/repository.h"
#include "model/undo_recorder.h"
#include "platform/prompt_service.h"
#include "platform/vesk_error.h"
#include "common/event_pump.h"
#include <cstring>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <functional>
#include <mutex>
#include <set>

namespace
{
// Pages of a library in list order as "layout/content" or "category/kind" value names.
QStringList DesignPairs(const TDesignLibrary& aLibrary)
{
    // Both halves come from the enums' meta objects, so a failed check prints readable names
    // instead of numbers. A value without a name in its enum gives an empty half.
    QStringList pairs;
    for (int i = 0; i < aLibrary.Count(); ++i)
        pairs << QStringLiteral("%1/%2").arg(QString::fromLatin1(QMetaEnum::fromType<TTileType>().valueToKey(aLibrary.Get(i)->TileType())),
                                             QString::fromLatin1(QMetaEnum::fromType<TTileInfo>().valueToKey(aLibrary.Get(i)->TileInfo())));
    return pairs;
}

// The pages a search lists, as hints (kind names), for one library.
QStringList Found(TResourceLibrary& aLibrary, const QString& aSearchText, int* aCounted = nullptr)
{
    // Runs the same path as the library search: the text is split into words, then the library
    // puts its matching pages into the collection and counts its pages as it goes.
    TResourceItemCollection found;
    int counted = 0;
    aLibrary.CollectLibraryItems(SplitLibrarySearchWords(aSearchText), &found, counted);
    QStringList hints;
    for (TResourceItem* item : found.Items()) {
        // The hint is used rather than the name because it tells a page's kind even when the page
        // has no name of its own.
        QString name, hint;
        item->GetNameAndHint(name, hint);
        hints << hint;
    }
    // Clear only lets go of the items, it does not delete them. The pages still belong to their
    // library, which callers go on using afterwards. Each collection in these tests is emptied
    // this way before it goes out of scope.
    found.Clear();
    // The count covers the pages looked at, not the matches, so it can be 23 while the returned
    // list is empty.
    if (aCounted)
        *aCounted = counted;
    return hints;
}
} // namespace

TEST(DesignLibrary, NewLibraryHasTheTwentyThreePagesInOrder)
{
    // CreateManual hands over a raw pointer, so the caller owns the library here. Where a library
    // is added to a store's list instead, the tests keep no owning pointer.
    std::unique_ptr<TDesignLibrary> library(TDesignLibrary::CreateManual());
    ASSERT_EQ(library->Count(), 23);
    const QStringList pairs = DesignPairs(*library);
    EXPECT_EQ(pairs.first(), QStringLiteral("ttOneBigTile/tiNone"));
    EXPECT_EQ(pairs.at(2), QStringLiteral("ttOneBigTile/tiBottom"));
    EXPECT_EQ(pairs.at(16), QStringLiteral("ttFourTiles/tiNone"));
    EXPECT_EQ(pairs.at(18), QStringLiteral("ttFourTiles/tiCenterSmall"));
    EXPECT_EQ(pairs.last(), QStringLiteral("ttScreensaver/tiUser"));
    // Each page must compare strictly less than the next. That proves two things at once: the list
    // is already in sort order, and no two neighbours are equal, so no layout and content pair
    // occurs twice.
    for (int i = 1; i < library->Count(); ++i)
        EXPECT_LT(library->Compare(library->Get(i - 1), library->Get(i)), 0) << i;
    const TDesignLibraryPage* page = library->Get(0);
    EXPECT_EQ(page->TopAutoSymbolInfo(), siTop);
    EXPECT_EQ(page->CenterAutoSymbolInfo(), siBottom);
    EXPECT_EQ(page->BottomAutoSymbolInfo(), siBottom);
    EXPECT_FALSE(library->UserAddItemAllowed(nullptr));
    EXPECT_FALSE(page->UserOperationAllowed(uoRemove, nullptr));
    EXPECT_EQ(page->GetCaption(ctNameAndHintSingleLine), QStringLiteral("Eine einzige große Kachel (Keine)"));
}

TEST(DesignLibrary, TileContentsPerLayout)
{
    // GetValidTileInfos returns a set with one bit for each content a layout may have, and
    // GetDefaultTileInfo picks the content to start with. The default is not the same for all
    // layouts: ttScreensaver gives tiSimple, ttFourTiles gives tiNone.
    EXPECT_EQ(TDesignLibrary::GetDefaultTileInfo(TDesignLibrary::GetValidTileInfos(ttScreensaver)), tiSimple);
    EXPECT_EQ(TDesignLibrary::GetDefaultTileInfo(TDesignLibrary::GetValidTileInfos(ttFourTiles)), tiNone);
    // An empty set still has a default, tiNone, and a layout value outside the enum, such as 200,
    // gives an empty set. Callers can therefore chain the two functions for such a value and still
    // get a result.
    EXPECT_EQ(TDesignLibrary::GetDefaultTileInfo(0), tiNone);
    EXPECT_EQ(TDesignLibrary::GetValidTileInfos(TTileType(200)), 0);
    // Adds up the bits set over all layouts. The sum must equal the 23 pages of a new library, so
    // a content added to one layout's set changes this number and the page count in the tests
    // together.
    int pairs = 0;
    for (int t = 0; t < cTileTypeCount; ++t)
        pairs += std::popcount(unsigned(TDesignLibrary::GetValidTileInfos(TTileType(t))));
    EXPECT_EQ(pairs, 23);
}

TEST(SymbolLibrary, NewLibrarySizesAndPages)
{
    std::unique_ptr<TSymbolLibrary> library(TSymbolLibrary::CreateManual());
    EXPECT_EQ(library->SymbolWidth(), 84);
    EXPECT_EQ(library->SymbolHeight(), 76);
    EXPECT_EQ(library->TextWidth(), 84);
    EXPECT_EQ(library->TextHeight(), 12);
    // The 132 pages are 130 icons and the two title pages, which come last at 130 and 131.
    // Searches count only the 130.
    ASSERT_EQ(library->Count(), 132);
    EXPECT_EQ(library->Get(0)->SymbolSubType(), sstLightDefault);
    EXPECT_EQ(library->Get(130)->SymbolSubType(), sstTitleTop);
    EXPECT_EQ(library->Get(131)->SymbolSubType(), sstTitleBottom);
    // A set of the kinds with as many entries as there are pages shows that each kind has exactly
    // one page. The Compare check beside it shows that the pages are also in sort order.
    std::set<int> kinds;
    for (int i = 0; i < library->Count(); ++i) {
        kinds.insert(library->Get(i)->SymbolSubType());
        if (i > 0) {
            EXPECT_LT(library->Compare(library->Get(i - 1), library->Get(i)), 0) << i;
        }
    }
    EXPECT_EQ(kinds.size(), 132u);
    // The draw height is 2 more than the larger of icon height and text height: 76 + 2 = 78 here,
    // and 48 + 2 = 50 in SizeLimitsAndDrawAreas, where the text is the higher one.
    EXPECT_EQ(library->GetDrawHeight(), 78);
}

TEST(SymbolLibrary, LoadMakesTheMissingPagesOnly)
{
    std::unique_ptr<TSymbolLibrary> library(TSymbolLibrary::CreateManual());
    // A marker on a page that stays in the file. It tells a page that was really loaded from one
    // that was newly made to fill a gap.
    library->Get(5)->SetEditName(QStringLiteral("kept"));
    // Three pages gone from the file (the first, one within, the last title).
    const QList<int> gone { 0, 40, 131 };
    // The type and kind of the pages are noted before they are discarded, since afterwards the
    // pages can no longer be asked.
    QList<QPair<int, int>> missing;
    for (int i : gone)
        missing.append({ library->Get(i)->SymbolType(), library->Get(i)->SymbolSubType() });
    // The pointers are collected before the first removal. Discarding by index would go wrong,
    // because once page 0 is gone, index 40 names the page that was at 41.
    QList<TSymbolLibraryPage*> pages;
    for (int i : gone)
        pages.append(library->Get(i));
    {
        TUndoLockGuard lock;
        for (TSymbolLibraryPage* page : pages)
            library->Discard(page);
    }
    ASSERT_EQ(library->Count(), 129);
    TSymbolLibrary loaded;
    // Loading fills the gaps: 129 pages are in the text and 132 are in the library afterwards. The
    // set of pairs below makes sure the three added ones are the missing ones and not copies of
    // others.
    TDocumentReader().LoadFromJSONUtf8(loaded, TDocumentWriter::SaveToJSONUtf8(*library, 0));
    ASSERT_EQ(loaded.Count(), 132);
    std::set<std::pair<int, int>> pairs;
    for (int i = 0; i < loaded.Count(); ++i)
        pairs.insert({ loaded.Get(i)->SymbolType(), loaded.Get(i)->SymbolSubType() });
    EXPECT_EQ(pairs.size(), 132u); // every pair once
    for (const auto& [type, subType] : missing)
        EXPECT_NE(loaded.FindPage(TSymbolType(type), TSymbolSubType(subType)), nullptr) << type << "/" << subType;
    // The marked page was at 5 and is now at 4, because page 0 in front of it was discarded. The
    // other two gaps lie behind it and do not move it.
    const TSymbolLibraryPage* kept = loaded.FindPage(library->Get(4)->SymbolType(), library->Get(4)->SymbolSubType());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->EditName(), QStringLiteral("kept"));
}

TEST(SymbolKeywords, TablesHaveTheListedShape)
{
    // Row lengths in value order.
    const int lengths[cSymbolSubTypeCount] = {
        0, 0, 6, 6, 6, 6, 6, 6, 8, 8, 6, 6, 6, 6, 8, 8, 4, 8, 8, 6, 6, 4, 4, 6,          // titles, light
        10, 10, 6, 2, 6, 6,                                                                // shading
        10, 10, 10, 10, 8, 12, 12, 8,                                                      // climate
        4, 4, 4, 4, 2, 2, 10, 8, 10, 6, 6,                                                 // doors and windows
        6, 6, 2, 10, 10, 24, 24, 24, 24, 25, 25, 24, 24,                                   // multimedia
        6, 4, 8, 8, 8, 12, 6, 16, 16,                                                      // scenes
        2, 12, 4, 6, 8, 12, 10, 8, 10,                                                     // energy
        8, 8, 8, 8,                                                                        // weather
        8, 8, 8, 6, 8, 8, 8, 6, 8, 8, 8, 6, 8, 8, 8, 6, 8, 8, 8, 6, 8, 8, 8, 6, 2, 2, 2,   // symbols
        10, 10, 10, 8, 8, 8, 8, 4, 4, 6, 4, 4, 4, 12, 10, 4, 6, 2, 2, 10, 10,            // other
    };
    // Lists are told apart by address, so a list shared by several kinds goes in once and its
    // words are added to the sum once. Empty lists are left out of both numbers.
    std::set<const QStringList*> lists;
    int words = 0;
    for (int i = 0; i < cSymbolSubTypeCount; ++i) {
        const QStringList& own = SymbolSubTypeOwnKeywords(TSymbolSubType(i));
        EXPECT_EQ(own.size(), lengths[i]) << QMetaEnum::fromType<TSymbolSubType>().valueToKey(i);
        if (!own.isEmpty() && lists.insert(&own).second)
            words += int(own.size());
        // Kinds with measurands search the 39 common measurand words in addition to their own, so
        // the full list is longer by exactly that number. For the other kinds the full list is as
        // long as their own.
        const int measurands = SymbolSubTypeHasMeasurands(TSymbolSubType(i)) ? 39 : 0;
        EXPECT_EQ(SymbolSubTypeKeywords(TSymbolSubType(i)).size(), lengths[i] + measurands);
    }
    // These two totals guard the sharing itself. If a group's list were copied instead of shared,
    // the row lengths above would still be right, but there would be more than 78 lists and more
    // than 557 words.
    EXPECT_EQ(lists.size(), 78u);
    EXPECT_EQ(words, 557);
    EXPECT_EQ(MeasurandKeywords().size(), 39);
    EXPECT_EQ(MeasurandKeywords().at(10), QStringLiteral("PM2.5"));

    // Kinds of one group share one list; neighbours outside a group do not.
    const std::initializer_list<std::initializer_list<TSymbolSubType>> groups = {
        {sstLightWallHorizontalModern, sstLightWallVerticalModern, sstLightWallClassic, sstLightWallRetro},
        {sstLightCeilingModern, sstLightCeilingClassic},
        {sstShadingBlind, sstShadingShutter},
        {sstClimateHeatingModern, sstClimateHeatingClassic, sstsstClimateHeatingRetro},
        {sstMultimediaPlay, sstMultimediaPause, sstMultimediaPlayPause, sstMultimediaStop, sstMultimediaVolume, sstMultimediaMute},
        {sstMultimediaPrev, sstMultimediaNext},
        {sstWeatherState, sstWeatherWindSpeed, sstWeatherWindDirection, sstWeatherStation},
        {sstSymbolArrowClassicBigUp, sstSymbolArrowClassicSmallUp, sstSymbolArrowModernUp, sstSymbolArrowRetroUp,
         sstSymbolArrowAnimatedUp, sstSymbolArrowBackUp},
        {sstOtherPlugModern, sstOtherPlugClassic, sstOtherSocketModern, sstOtherSocketClassic},
    };
    // Compares addresses, not contents: two lists with equal words would fail. Each kind is
    // checked against the first of its group.
    for (const auto& group : groups)
        for (TSymbolSubType kind : group)
            EXPECT_EQ(&SymbolSubTypeOwnKeywords(kind), &SymbolSubTypeOwnKeywords(*group.begin()));
    // The retro ceiling light stands outside the group of the two other ceiling lights and must
    // have a list of its own.
    EXPECT_NE(&SymbolSubTypeOwnKeywords(sstLightCeilingRetro), &SymbolSubTypeOwnKeywords(sstLightCeilingModern));
    EXPECT_EQ(SymbolSubTypeOwnKeywords(sstDoorAndWindowDoorSensor).first(), QStringLiteral("Türsensor"));
    EXPECT_EQ(SymbolSubTypeName(sstDoorAndWindowDoorSensor), QStringLiteral("Türsensor"));
    EXPECT_EQ(SymbolSubTypeName(sstDoorAndWindowWindowSensor), QStringLiteral("Fenstersensor"));
    EXPECT_TRUE(SymbolTypeKeywords(stTitle).isEmpty());
}

TEST(SymbolKeywords, SearchesFindWhatTheKeywordsPromise)
{
    std::unique_ptr<TSymbolLibrary> library(TSymbolLibrary::CreateManual());
    // The name must not contain a word searched for below. A library whose name holds a search
    // word lists all its pages, and then the checks for kinds that must not be found would fail.
    library->SetEditName(QStringLiteral("Icons"));
    // Runs one search and returns the kinds found as a set, so the checks do not depend on page
    // order. Each call also checks that the count is 130, whatever the text: the count says how
    // many pages were looked at, not how many matched.
    auto kinds = [&](const QString& aText) {
        std::set<TSymbolSubType> found;
        TResourceItemCollection collection;
        int counted = 0;
        library->CollectLibraryItems(SplitLibrarySearchWords(aText), &collection, counted);
        // The cast from the general item is valid because a symbol library lists only its own
        // pages, and these are TSymbolLibraryPage objects.
        for (TResourceItem* item : collection.Items())
            found.insert(static_cast<TSymbolLibraryPage*>(item)->SymbolSubType());
        collection.Clear();
        EXPECT_EQ(counted, 130); // the two title pages are no library items
        return found;
    };
    const std::set<TSymbolSubType> sensors{sstOtherSensor, sstOtherSensorHumidity, sstOtherSensorTemperature};
    // A search word matches inside a keyword, in any position: "5" is no keyword of its own but is
    // found through "PM2.5". The measurand words are shared, so the three sensor kinds all answer.
    for (const char* text : {"co2", "PM2.5", "5"}) {
        const auto found = kinds(QString::fromUtf8(text));
        for (TSymbolSubType s : sensors)
            EXPECT_TRUE(found.count(s)) << text;
    }
    // The unit belongs to the temperature sensor alone and not to the shared measurand words.
    // Otherwise the humidity sensor would be found as well.
    const auto celsius = kinds(QStringLiteral("°C"));
    EXPECT_TRUE(celsius.count(sstOtherSensorTemperature));
    EXPECT_FALSE(celsius.count(sstOtherSensorHumidity));

    const auto door = kinds(QStringLiteral("Tür"));
    // Counts through the enum values, so it relies on the door and window kinds lying next to each
    // other from the first to the last one named here. A kind inserted between them must answer to
    // "Tür" too.
    for (int s = sstDoorAndWindowWindow; s <= sstDoorAndWindowWindowSensor; ++s)
        EXPECT_TRUE(door.count(TSymbolSubType(s))) << s;
    EXPECT_FALSE(door.count(sstLightDefault));

    const auto up = kinds(QStringLiteral("up"));
    for (TSymbolSubType s : {sstSymbolArrowClassicBigUp, sstSymbolArrowClassicSmallUp, sstSymbolArrowModernUp, sstSymbolArrowRetroUp,
                             sstSymbolArrowAnimatedUp, sstSymbolArrowBackUp})
        EXPECT_TRUE(up.count(s)) << s;
    EXPECT_FALSE(up.count(sstSymbolArrowModernDown));

    // Title pages never match, not even through an empty word list.
    EXPECT_FALSE(kinds(QString()).count(sstTitleTop));
    // An empty text gives an empty word list, which sets no filter: all 130 icon pages are listed.
    // The title pages stay out even then, as they are left out before words are compared.
    EXPECT_EQ(kinds(QString()).size(), 130u);
    // A word longer than every keyword finds nothing; an empty word matches nothing.
    EXPECT_TRUE(kinds(QStringLiteral("Wandlampenschirm")).empty());
    // Matching goes one way only: the search word must lie inside a keyword. "Wand" finds 4 pages,
    // as many as there are wall light kinds, while the longer "Wandlampenschirm" finds none
    // although it begins with "Wand".
    EXPECT_EQ(kinds(QStringLiteral("Wand")).size(), 4u);
    // A lone comma is not the same as an empty text. It leaves a word list that is not empty but
    // holds nothing to look for, so no page matches, where an empty list would let all pages
    // through.
    EXPECT_TRUE(kinds(QStringLiteral(",")).empty());
    // Asks the title page directly with a one-letter word, which would match almost any keyword.
    // It has no keywords for its type or its kind, so both answers must be no.
    TSymbolLibraryPage* title = library->FindPage(stTitle, sstTitleTop);
    EXPECT_FALSE(title->MatchSymbolTypeKeywords({QStringLiteral("a")}));
    EXPECT_FALSE(title->MatchSubTypeKeywords({QStringLiteral("a")}));
}

// Answers kept for a search's shared texts (categories, keyword texts) never
// stand in for another search's words or for a page's own name.
TEST(LibrarySearch, SharedTextsAnswerPerSearchAndOwnNamesPerPage)
{
    // The names "Eins" and "Zwei" contain none of the words searched below, so a match can come
    // only from a category, a keyword text or a page's own name.
    std::unique_ptr<TSymbolLibrary> icons(TSymbolLibrary::CreateManual());
    icons->SetEditName(QStringLiteral("Eins"));
    std::unique_ptr<TDesignLibrary> designs(TDesignLibrary::CreateManual());
    designs->SetEditName(QStringLiteral("Zwei"));
    // This page has the same type and kind as the owned one but stands in no library. The two
    // share their keyword texts and differ in the category, which shows whether an answer for one
    // text is wrongly used for the other.
    std::unique_ptr<TSymbolLibraryPage> loose(TSymbolLibraryPage::CreateManual(stLight, sstLightDefault));
    TSymbolLibraryPage* owned = icons->FindPage(stLight, sstLightDefault);
    TDesignLibraryPage* tile = designs->Get(0);
    ASSERT_TRUE(owned && tile);
    EXPECT_EQ(owned->GetLibrary(), icons.get());
    EXPECT_EQ(tile->GetLibrary(), designs.get());
    EXPECT_EQ(loose->GetLibrary(), nullptr); // no library, no category

    const struct
    {
        const char* words;
        bool loose, owned, tile;
    } cases[] = {
        {"iconbib", false, true, false}, // the icon libraries' category
        {"HINTERGRUNDDESIGN", false, false, true},
        {"iconbib", false, true, false}, // the same words again after others
        {"xyz;iconbib", false, true, false},
        {"licht", true, true, false}, // the kind's keyword text, with or without a library
        {"iconbibliothek\nx", false, false, false},
        {"zauber", false, false, false},
        {",", false, false, false},
    };
    // The three pages are asked in turn with one word list, the loose page first. For "iconbib" it
    // says no, and the owned page must then still say yes: an answer may be kept for a text, but
    // not for a kind of page.
    for (const auto& c : cases) {
        // One matching word is enough, as "xyz;iconbib" shows, and a semicolon separates words. A
        // line break does not: "iconbibliothek\nx" stays one word, which no text contains. If it
        // were split, its first half would match the category as "iconbib" does.
        const QStringList words = SplitLibrarySearchWords(QString::fromUtf8(c.words));
        EXPECT_EQ(loose->MatchesFilter(words), c.loose) << c.words;
        EXPECT_EQ(owned->MatchesFilter(words), c.owned) << c.words;
        EXPECT_EQ(tile->MatchesFilter(words), c.tile) << c.words;
    }
    // The page's own name, changed between two searches for the same word.
    const QStringList zauber{QStringLiteral("zauber")};
    // The word list stays the same while the name changes from empty to "Zauberstab" and back. An
    // answer remembered for the word alone would be out of date after either change, so the page's
    // own name has to be looked at afresh.
    owned->SetEditName(QStringLiteral("Zauberstab"));
    EXPECT_TRUE(owned->MatchesFilter(zauber));
    EXPECT_FALSE(loose->MatchesFilter(zauber));
    owned->SetEditName(QString());
    EXPECT_FALSE(owned->MatchesFilter(zauber));
}

TEST(DesignLibrary, SearchByKeywordsAndLibraryName)
{
    std::unique_ptr<TDesignLibrary> library(TDesignLibrary::CreateManual());
    library->SetEditName(QStringLiteral("Standard"));
    EXPECT_EQ(Found(*library, QStringLiteral("Wetter")), QStringList{QStringLiteral("Wetter")});
    EXPECT_EQ(Found(*library, QStringLiteral("uhrzeit")), QStringList{QStringLiteral("Uhrzeit & Datum")});
    QStringList two;
    {
        TResourceItemCollection found;
        int counted = 0;
        library->CollectLibraryItems({QStringLiteral("two")}, &found, counted);
        for (TResourceItem* item : found.Items())
            two << QString::fromLatin1(QMetaEnum::fromType<TTileType>().valueToKey(static_cast<TDesignLibraryPage*>(item)->TileType()));
        found.Clear();
    }
    // Each layout has a page for each of its contents, so its name comes up several times in a
    // row. Only the layouts matter here.
    two.removeDuplicates();
    EXPECT_EQ(two, (QStringList{QStringLiteral("ttOneTileLeftOneTileRight"), QStringLiteral("ttOneTileTopOneTileBottom")}));
    EXPECT_EQ(Found(*library, QStringLiteral("four")).size(), 3);

    // A library whose name holds a word lists all its pages; disabled, none, but they still count.
    int counted = 0;
    // A space separates words too. "nothing" matches no page, but "stand" lies in the library's
    // name "Standard" regardless of case, and one word is enough to list all 23 pages.
    EXPECT_EQ(Found(*library, QStringLiteral("nothing stand"), &counted).size(), 23);
    EXPECT_EQ(counted, 23);
    library->SetDisabledInLibraryManager(true);
    EXPECT_TRUE(Found(*library, QStringLiteral("stand"), &counted).isEmpty());
    EXPECT_EQ(counted, 23);
}

namespace
{
// A store with colours and a list that holds libraries and switch pages.
struct LibraryStore
{
    // Declared before the list pointer below, which is initialised from it. Members are set up in
    // the order they are declared, so the two must not change places.
    TTestDesignStore store;
    TResourceItemList* items = store.fVariables;
    template<class T> T* Add(T* aItem)
    {
        // The store's list takes the item, and the caller gets the same pointer back with its own
        // type. Tests must not delete it while it is in the list; they take it out with Remove
        // first.
        items->AddToEnd(aItem);
        return aItem;
    }
};

// A switch page stand-in whose background is a design page.
class TBackgroundPage : public TResourcePage
{
public:
    // A symbol link on this page reaches the design page through UsedDesignLibraryPage. Null means
    // that the page has no background, a case the link has to handle. The design page belongs to
    // its library, not to this page.
    TResourcePage* fBackground = nullptr;
    TResourcePage* UsedDesignLibraryPage() const override { return fBackground; }
};
} // namespace

TEST(LibraryPage, DataTitlesDefaultsSaveAndUndo)
{
    std::unique_ptr<TDesignLibrary> design(TDesignLibrary::CreateManual());
    std::unique_ptr<TSymbolLibrary> icons(TSymbolLibrary::CreateManual());
    TSymbolLibraryPage loose;
    const struct
    {
        TResourceLibraryPage* page;
        const char* title;
        const char* value0;
    } cases[] = {
        {design->Get(0), "Zusatzinfo", "Iconzustand"},
        {icons->Get(0), "Icontitel", "Iconzustand"},
        {&loose, "Unknown", "Unknown"},
    };
    // An unset title falls back to a default that depends on the page's class, while value 0 is
    // named the same for both classes. The further values are numbered, "Wert #1" to "Wert #9". A
    // page without a library has no such names and answers "Unknown" throughout.
    for (const auto& c : cases) {
        EXPECT_EQ(c.page->UsedDataTitle(rdaTitle), QString::fromUtf8(c.title));
        EXPECT_EQ(c.page->UsedDataTitle(rdaValue0), QString::fromUtf8(c.value0));
        EXPECT_EQ(c.page->UsedDataTitle(rdaValue9), c.page == &loose ? QStringLiteral("Unknown") : QStringLiteral("Wert #9"));
    }
    TSymbolLibraryPage* page = icons->Get(0);
    EXPECT_EQ(page->UsedDataTitle(rdaValue1), QStringLiteral("Wert #1"));
    page->SetDataTitle(QStringLiteral("   "));
    EXPECT_EQ(page->UsedDataTitle(rdaTitle), QStringLiteral("Icontitel")); // blanks count as empty
    // Blanks around a title are cut off only when it is used. The stored text keeps them, as the
    // saved and reloaded copy below shows with " Helligkeit ".
    page->SetDataValue3(QStringLiteral(" Helligkeit "));
    EXPECT_EQ(page->UsedDataTitle(rdaValue3), QStringLiteral("Helligkeit"));

    // All eleven keys are written, empty ones too; a missing key reads empty.
    const std::string text = TDocumentWriter::SaveToJSONUtf8(*icons->Get(1), 0);
    EXPECT_NE(text.find(R"j("DataTitle(rdaTitle)":"","DataTitle(rdaValue0)":"")j"), std::string::npos) << text;
    EXPECT_NE(text.find(R"j("DataTitle(rdaValue9)":"")j"), std::string::npos);
    TSymbolLibraryPage copy;
    TDocumentReader().LoadFromJSONUtf8(copy, TDocumentWriter::SaveToJSONUtf8(*page, 0));
    EXPECT_EQ(copy.DataValue3(), QStringLiteral(" Helligkeit "));
    EXPECT_EQ(copy.SymbolSubType(), page->SymbolSubType());
    TSymbolLibraryPage partial;
    // The text holds only one of the eleven keys. Loading must accept that, so that the keys can
    // be left out of a file without an error.
    TDocumentReader().LoadFromJSONUtf8(partial, R"j({"Object":{"Classname":"TSymbolLibraryPage","SymbolType":"stOther","SymbolSubType":"sstOtherTimer","DataTitle(rdaValue2)":"x"}})j");
    EXPECT_EQ(partial.DataValue2(), QStringLiteral("x"));
    EXPECT_TRUE(partial.DataTitle().isEmpty());

    // The same title again records nothing and flags nothing.
    TRecordingUndo undo;
    // Set-up has already raised flags. They are cleared so that the checks below see only what the
    // next setter does.
    page->fAnimationUpdateFlags = 0;
    page->SetDataValue3(QStringLiteral(" Helligkeit "));
    EXPECT_TRUE(undo.fRecords.isEmpty());
    EXPECT_EQ(page->fAnimationUpdateFlags.load(), 0);
    // A real change does both things that the repeated title did not: it records the property
    // under its name and raises the content flag, on which the thumbnail is rebuilt.
    page->SetDataValue3(QStringLiteral("Dimmwert"));
    EXPECT_EQ(undo.fRecords, QStringList{QStringLiteral("DataValue3")});
    EXPECT_TRUE(page->fAnimationUpdateFlags.load() & gufContentChange);
}

TEST(SymbolLibrary, SizeLimitsAndDrawAreas)
{
    std::unique_ptr<TSymbolLibrary> library(TSymbolLibrary::CreateManual());
    // An odd width is brought down to the next even one when it is set: 33 is stored as 32. The
    // upper limit works differently, as the next step shows.
    library->SetSymbolWidth(33);
    EXPECT_EQ(library->StoredSymbolWidth(), 32);
    // The limit of 84 applies on reading, not on setting, so 100 stays stored and SymbolWidth
    // returns 84. Code that needs the size in effect has to use the getter and not the stored
    // value.
    library->SetSymbolWidth(100);
    EXPECT_EQ(library->StoredSymbolWidth(), 100);
    EXPECT_EQ(library->SymbolWidth(), 84);
    // Icon and text together may be 88 high. With an icon of 76, only 12 of the 60 asked for are
    // left.
    library->SetTextHeight(60);
    EXPECT_EQ(library->TextHeight(), 12); // 88 - 76
    // The stored 60 was kept, so the text grows by itself when the icon shrinks: 88 - 40 = 48. If
    // the limit had been applied on setting, the text would still be 12 high.
    library->SetSymbolHeight(40);
    EXPECT_EQ(library->TextHeight(), 48);
    EXPECT_EQ(library->GetDrawHeight(), 50);
    library->SetSymbolWidth(60);
    // The text is at least as wide as the icon, so 40 reads as 60.
    library->SetTextWidth(40);
    EXPECT_EQ(library->TextWidth(), 60);
    // The smallest icon width in effect is 16, so a width of zero cannot give an empty drawing
    // area.
    library->SetSymbolWidth(0);
    EXPECT_EQ(library->SymbolWidth(), 16);

    std::unique_ptr<TSymbolLibrary> fresh(TSymbolLibrary::CreateManual());
    // The area is centred on the 176 x 184 display: (176 - 84) / 2 = 46 and (184 - 76) / 2 = 54
    // for the icon, (184 - 12) / 2 = 86 for the title. Without a library there are no sizes, and
    // the page may use the whole display.
    EXPECT_EQ(fresh->FindPage(stLight, sstLightDefault)->GetUsableDrawArea(), QRect(46, 54, 84, 76));
    EXPECT_EQ(fresh->FindPage(stTitle, sstTitleTop)->GetUsableDrawArea(), QRect(46, 86, 84, 12));
    TSymbolLibraryPage loose;
    EXPECT_EQ(loose.GetUsableDrawArea(), QRect(0, 0, 176, 184));
    EXPECT_EQ(TSymbolLibrary::GetDefaultSymbolSubType(TSymbolLibrary::GetValidSymbolSubTypes(stOther)), sstOtherBarometerHorizontal);
    // With no kinds to choose from, the answer is still a valid kind, sstLightDefault.
    EXPECT_EQ(TSymbolLibrary::GetDefaultSymbolSubType(TSymbolSubTypes()), sstLightDefault);
    EXPECT_EQ(TSymbolLibrary::GetValidSymbolSubTypes(stTitle).count(), 2u);

    // A title page takes one text; icons take anything.
    TSymbolLibraryPage* title = fresh->FindPage(stTitle, sstTitleBottom);
    EXPECT_TRUE(title->CanAddText());
    EXPECT_FALSE(title->CanAddAnimation());
    // One graphic uses up what the title page may hold, so the answer depends on the page's
    // contents and has to be asked again after each change.
    title->ResourceGraphics()->AddToEnd(TTestGraphic::Make(QRect(50, 90, 20, 8)));
    EXPECT_FALSE(title->CanAddText());
    EXPECT_TRUE(fresh->Get(0)->CanAddAnimation());
}

TEST(SymbolLibrary, SaveClampsSizesAndDropsEmptySettings)
{
    LibraryStore s;
    TSymbolLibrary* library = s.Add(TSymbolLibrary::CreateManual());
    TDesignLibrary* design = s.Add(TDesignLibrary::CreateManual());
    library->SetSymbolWidth(100);
    // The second argument asks for the entry to be created when there is none. That gives two
    // entries: one with no design library and no colours, and one with a text colour for the given
    // design library.
    library->SettingsList()->FindByDesignLibrary(nullptr, true);                  // references nothing
    library->SettingsList()->FindByDesignLibrary(design, true)->SetTextInfoColor(s.store.fColors->Get(1));
    EXPECT_EQ(library->SettingsList()->Count(), 2);
    EXPECT_EQ(library->StoredPreviewBackgroundColor(), nullptr);
    // Saving is not a pure read. It writes the sizes in effect, so 84 and not the stored 100,
    // drops the settings entry that refers to nothing, and fills in the preview background colour.
    const std::string text = TDocumentWriter::SaveToJSONUtf8(*library, 0);
    EXPECT_NE(text.find(R"j("SymbolWidth":84,"SymbolHeight":76,"TextWidth":84,"TextHeight":12)j"), std::string::npos) << text;
    EXPECT_EQ(library->SettingsList()->Count(), 1);
    // Saved through the getter: the store's transparent colour.
    ASSERT_NE(library->StoredPreviewBackgroundColor(), nullptr);
    EXPECT_TRUE(library->StoredPreviewBackgroundColor()->Transparent());
    EXPECT_EQ(library->StoredSymbolWidth(), 100); // the stored value stays until written

    // The drawing colours are looked up by the design library the icon is drawn on. The entry made
    // above supplies the text colour, and what it does not set stays null.
    TDrawParamData text1 = TDrawParamData::CreateText(library, design, nullptr);
    EXPECT_EQ(text1.fDrawColor, s.store.fColors->Get(1));
    EXPECT_EQ(text1.fDrawBackgroundColor, nullptr);
    // No entry is left for a missing design library, since saving dropped it. Drawing must live
    // with null colours and must not create an entry, which the count afterwards confirms.
    TDrawParamData text2 = TDrawParamData::CreateText(library, nullptr, nullptr);
    EXPECT_EQ(text2.fDrawColor, nullptr);
    EXPECT_EQ(library->SettingsList()->Count(), 1); // looked up, not created
}

TEST(DesignLibrary, LoadCompletesPagesAndRejectsUnknownTiles)
{
    std::unique_ptr<TDesignLibrary> library(TDesignLibrary::CreateManual());
    // A value that differs from the default, to show later that the good pages come from the text
    // and are not made anew along with the spoiled one.
    library->Get(3)->SetTopSymbolVerticalOffset(7);
    std::string text = TDocumentWriter::SaveToJSONUtf8(*library, 0);
    // The page of ttFourTiles/tiCenterSmall gets an unknown layout.
    const auto cut = [&](const std::string& aFrom) {
        // The exact text has to be present, or the replacement would do nothing and the checks
        // below would pass or fail for the wrong reason. The ASSERT leaves only this lambda, not
        // the whole test.
        const size_t at = text.find(aFrom);
        ASSERT_NE(at, std::string::npos) << aFrom;
        text.replace(at, aFrom.size(), "\"TileType\":\"ttNoSuchLayout\",\"TileInfo\":\"tiCenterSmall\"");
    };
    cut(R"j("TileType":"ttFourTiles","TileInfo":"tiCenterSmall")j");
    TDesignLibrary loaded;
    TDocumentReader reader;
    reader.LoadFromJSONUtf8(loaded, text);
    // A page that cannot be read costs the library one reported problem and not the whole load.
    // The page is skipped, and the step that completes missing pages then makes a fresh one for
    // its pair, so there are 23 again.
    ASSERT_EQ(reader.LoadProblems().size(), 1);
    EXPECT_NE(reader.LoadProblems().first().Reason.indexOf(QStringLiteral("TDesignLibraryPage.LoadFromJSON(Unknown TileType ttNoSuchLayout)")), -1)
        << reader.LoadProblems().first().Reason.toStdString();
    EXPECT_EQ(loaded.Count(), 23);
    EXPECT_NE(loaded.FindPage(ttFourTiles, tiCenterSmall), nullptr);
    EXPECT_EQ(loaded.Get(3)->TopSymbolVerticalOffset(), 7);

    // Loaded directly, outside a library, the same kind of fault is not collected but thrown: here
    // the TileInfo key is absent. The pair identifies the page, so there is no default for it.
    TDesignLibraryPage page;
    EXPECT_THROW(TDocumentReader().LoadFromJSONUtf8(page, R"j({"Object":{"Classname":"TDesignLibraryPage","TileType":"ttFourTiles"}})j"),
                 EVeskError);
    // An unknown automatic placement reads as none.
    TDocumentReader().LoadFromJSONUtf8(page, R"j({"Object":{"Classname":"TDesignLibraryPage","TileType":"ttFourTiles","TileInfo":"tiNone","TopAutoSymbolInfo":"siSideways","BottomAutoSymbolInfo":"siAuto"}})j");
    EXPECT_EQ(page.TopAutoSymbolInfo(), siNone);
    EXPECT_EQ(page.BottomAutoSymbolInfo(), siAuto); // read without the setter's check

    // A library with an extra page keeps it.
    library->AddToEnd(TDesignLibraryPage::CreateManual(ttOneBigTile, tiNone));
    TDesignLibrary extra;
    TDocumentReader().LoadFromJSONUtf8(extra, TDocumentWriter::SaveToJSONUtf8(*library, 0));
    EXPECT_EQ(extra.Count(), 24);
}

TEST(DesignLibrary, SettersOffsetsAndColour)
{
    LibraryStore s;
    TDesignLibrary* library = s.Add(TDesignLibrary::CreateManual());
    TDesignLibraryPage* page = library->Get(0);
    TRecordingUndo undo;
    // siAuto on a link means "take what the design page says", so a design page must not say
    // siAuto itself. The setter ignores it: the value stays siTop and no undo record is made.
    page->SetTopAutoSymbolInfo(siAuto);
    EXPECT_EQ(page->TopAutoSymbolInfo(), siTop);
    EXPECT_TRUE(undo.fRecords.isEmpty());
    page->SetTopAutoSymbolInfo(siNone);
    EXPECT_EQ(undo.fRecords, QStringList{QStringLiteral("TopAutoSymbolInfo")});

    // No colour yet: the transparent colour is created at the front of the colour list on first read.
    if (TResourceColor* old = s.store.fColors->FindByColor(clNone))
        s.store.fColors->Discard(old);
    EXPECT_EQ(s.store.fColors->FindByColor(clNone), nullptr);
    // This read has a side effect: with no transparent colour in the store it creates one and puts
    // it at index 0, which moves the other colours back by one. No undo record is made for it, as
    // the unchanged count of 1 shows.
    TResourceColor* colour = library->GetBackgroundColor();
    ASSERT_NE(colour, nullptr);
    EXPECT_TRUE(colour->Transparent());
    EXPECT_EQ(s.store.fColors->IndexOf(colour), 0);
    EXPECT_EQ(undo.fRecords.size(), 1);
    library->SetBackgroundColor(s.store.fColors->FindByColor(clWhite));
    EXPECT_EQ(page->GetBackgroundColor(), clWhite);
    // Without a library there is no colour to ask for, and the page falls back to black.
    TDesignLibraryPage loose;
    EXPECT_EQ(loose.GetBackgroundColor(), clBlack);
}

TEST(DesignLibrary, SnapPointsOfEveryLayout)
{
    std::unique_ptr<TDesignLibrary> library(TDesignLibrary::CreateManual());
    // An offset that the points themselves must not show. It travels with the snap points as a
    // separate value and is applied only when a link asks for its shift.
    library->SetHorizontalOffset(5);
    const struct
    {
        TTileType type;
        // The points are the tile centres on the 176 x 184 display: a half tile across has its
        // centre at 44 or 132, a half tile down at 46 or 138, and a full one at 88 or 92.
        // ttOneTileTopTwoTilesBottom therefore gives (88, 46), (44, 138) and (132, 138). The
        // screensaver has no tiles and no points.
        QList<QPoint> points;
    } cases[] = {
        {ttOneBigTile, {{88, 92}}},
        {ttOneTileLeftOneTileRight, {{44, 92}, {132, 92}}},
        {ttOneTileLeftTwoTilesRight, {{44, 92}, {132, 46}, {132, 138}}},
        {ttTwoTilesLeftOneTileRight, {{44, 46}, {44, 138}, {132, 92}}},
        {ttOneTileTopOneTileBottom, {{88, 46}, {88, 138}}},
        {ttOneTileTopTwoTilesBottom, {{88, 46}, {44, 138}, {132, 138}}},
        {ttTwoTilesTopOneTileBottom, {{44, 46}, {132, 46}, {88, 138}}},
        {ttFourTiles, {{44, 46}, {132, 46}, {44, 138}, {132, 138}}},
        {ttScreensaver, {}},
    };
    for (const auto& c : cases) {
        // The points depend on the layout alone, so one content is enough for each, and the
        // default is sure to have a page.
        TDesignLibraryPage* page = library->FindPage(c.type, TDesignLibrary::GetDefaultTileInfo(TDesignLibrary::GetValidTileInfos(c.type)));
        ASSERT_NE(page, nullptr);
        const TSnapPoints snaps = page->GetSnapPoints();
        QList<QPoint> points;
        for (int i = 0; i < snaps.Count(); ++i)
            points << snaps.GetPoint(i, false);
        EXPECT_EQ(points, c.points) << int(c.type);
        EXPECT_EQ(snaps.HorizontalOffset(), 5);
    }
    TDesignLibraryPage loose;
    EXPECT_EQ(loose.GetSnapPoints().HorizontalOffset(), 0);
    // Whether a design page has a top, left or centre symbol follows from the same points: four
    // tiles leave the centre empty, one big tile uses nothing else.
    const TDesignLibraryPage* four = library->FindPage(ttFourTiles, tiNone);
    EXPECT_TRUE(four->HasTopSymbol() && four->HasLeftSymbol() && !four->HasCenterSymbol());
    const TDesignLibraryPage* big = library->FindPage(ttOneBigTile, tiNone);
    EXPECT_TRUE(big->HasCenterSymbol() && !big->HasLeftSymbol() && !big->HasTopSymbol());
}

namespace
{
// An icon library whose light icon fills its area red and whose title pages fill theirs blue,
// a design library, and a switch page stand-in on the design page of aTileType.
struct LinkScene
{
    // Holds the lists that take the three objects below, so it has to be declared before them.
    LibraryStore s;
    TSymbolLibrary* icons = s.Add(TSymbolLibrary::CreateManual());
    TDesignLibrary* design = s.Add(TDesignLibrary::CreateManual());
    TBackgroundPage* switchPage = s.Add(new TBackgroundPage());

    explicit LinkScene(quint16 aSymbolHeight = 76, quint16 aTextHeight = 12)
    {
        icons->SetEditName(QStringLiteral("Icons"));
        // The sizes must be set before the areas are read, because the drawing areas are worked
        // out from them. The fills would otherwise be cut for the old sizes and leave gaps or
        // stick out.
        icons->SetSymbolHeight(aSymbolHeight);
        icons->SetTextHeight(aTextHeight);
        const QRect area = icons->FindPage(stLight, sstLightDefault)->GetUsableDrawArea();
        icons->FindPage(stLight, sstLightDefault)->ResourceGraphics()->AddToEnd(TTestGraphic::Make(area, 0xFFFF0000));
        for (TSymbolSubType t : {sstTitleTop, sstTitleBottom}) {
            TSymbolLibraryPage* title = icons->FindPage(stTitle, t);
            title->ResourceGraphics()->AddToEnd(TTestGraphic::Make(title->GetUsableDrawArea(), 0xFF0000FF));
        }
    }
    // Also serves to change the background in the middle of a test: the link asks its page each
    // time and keeps nothing.
    void UseBackground(TTileType aTileType, TTileInfo aTileInfo = tiNone) { switchPage->fBackground = design->FindPage(aTileType, aTileInfo); }
    TResourceGraphicSymbolLink* Place(TSymbolLibraryPage* aPage, QPoint aCentre)
    {
        // A link's position is the centre of the icon, stored as a rectangle of 1 x 1. The real
        // extent comes from the sizes in the icon library, so it changes with them while the
        // stored position stays. The page's list takes the link.
        auto* link = TResourceGraphicSymbolLink::CreateManual(aPage);
        link->SetPosAndSize(QRect(aCentre, QSize(1, 1)));
        switchPage->ResourceGraphics()->AddToEnd(link);
        return link;
    }
};
} // namespace

TEST(SymbolLink, AutomaticTitlePlacementAndExtent)
{
    LinkScene scene;
    scene.UseBackground(ttFourTiles);
    // The three places get three different values, so each result shows which of them was read.
    TDesignLibraryPage* background = scene.design->FindPage(ttFourTiles, tiNone);
    background->SetTopAutoSymbolInfo(siTop);
    background->SetCenterAutoSymbolInfo(siNone);
    background->SetBottomAutoSymbolInfo(siBottom);
    TResourceGraphicSymbolLink* link = scene.Place(scene.icons->FindPage(stLight, sstLightDefault), QPoint(88, 91));
    link->SetSymbolInfo(siAuto);
    const struct
    {
        int y;
        TSymbolInfo used;
    } cases[] = {{91, siTop}, {92, siNone}, {93, siBottom}};
    for (const auto& c : cases) {
        // Rows are compared with the display's middle row, 92: 91 counts as top, 92 as centre and
        // 93 as bottom. One pixel is enough to change the place.
        link->SetPosAndSize(QRect(88, c.y, 1, 1));
        EXPECT_EQ(link->GetUsedSymbolInfo(), c.used) << c.y;
    }
    // Without a design page there is nothing to look up, and an automatic title goes to the
    // bottom.
    scene.switchPage->fBackground = nullptr;
    EXPECT_EQ(link->GetUsedSymbolInfo(), siBottom);

    // With a title the extent grows by the text height and stays centred.
    link->SetSymbolInfo(siNone);
    link->SetPosAndSize(QRect(88, 92, 1, 1));
    EXPECT_EQ(link->GetExtent(gstAll), QRect(46, 54, 84, 76));
    // Icon and title together are 60 + 20 = 80 high. Centred on row 92 they start at 92 - 40 = 52,
    // so adding a title also moves the icon itself.
    scene.icons->SetSymbolHeight(60);
    scene.icons->SetTextHeight(20);
    link->SetSymbolInfo(siTop);
    EXPECT_EQ(link->GetExtent(gstAll), QRect(46, 52, 84, 80));
    EXPECT_EQ(link->GetTitleLibraryPage(), scene.icons->FindPage(stTitle, sstTitleTop));
    // Without a page for its kind: 16 x 16 around the centre.
    link->SetSymbolInfo(siNone);
    scene.icons->Discard(scene.icons->FindPage(stLight, sstLightDefault));
    // 88 - 8 = 80 and 92 - 8 = 84. The link keeps a visible extent although its icon page is gone.
    EXPECT_EQ(link->GetExtent(gstAll), QRect(80, 84, 16, 16));
}

TEST(SymbolLink, SnapPointOffsets)
{
    LinkScene scene;
    scene.UseBackground(ttFourTiles);
    scene.design->SetHorizontalOffset(5);
    TResourceGraphicSymbolLink* link = scene.Place(scene.icons->FindPage(stLight, sstLightDefault), QPoint(44, 46));
    QPoint offset;
    // The match must be exact: one pixel beside the point, as in the next step, the answer is no.
    // The offset is then set to zero and does not keep the value of the call before.
    ASSERT_TRUE(link->IsOnSnapPoint(offset));
    EXPECT_EQ(offset, QPoint(5, 0)); // toward the display centre
    link->SetPosAndSize(QRect(45, 46, 1, 1));
    EXPECT_FALSE(link->IsOnSnapPoint(offset));
    EXPECT_EQ(offset, QPoint(0, 0));

    // The side offsets of the design page move icons outward.
    TDesignLibraryPage* background = scene.design->FindPage(ttFourTiles, tiNone);
    background->SetLeftSymbolHorizontalOffset(2);
    background->SetTopSymbolVerticalOffset(3);
    // The two offsets add up per axis: 5 inward less 2 outward gives 3 across, and 0 less 3 gives
    // -3 down. Only the sides on which the icon lies count, here left and top.
    link->SetPosAndSize(QRect(44, 46, 1, 1));
    ASSERT_TRUE(link->IsOnSnapPoint(offset));
    EXPECT_EQ(offset, QPoint(3, -3));

    // Drawn shifted: the icon's left edge moves from 44 - 42 + 5 - 2 = 5 to 3 px further right.
    QImage canvas(176, 184, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    {
        // The painter lives in a block of its own, so that it has finished with the image before
        // the pixels are read.
        QPainter painter(&canvas);
        link->DoDraw(QPoint(0, 0), painter, zlBottom, scene.switchPage, nullptr);
    }
    // Row 20 lies well inside the icon, which is drawn from row 46 - 38 - 3 = 5 on. A black pixel
    // there can only mean that it is left of the icon.
    EXPECT_EQ(Pixel(canvas, 4, 20), 0x000000u);
    EXPECT_EQ(Pixel(canvas, 5, 20), 0xFF0000u);

    // On the centre lines no side offset applies.
    scene.UseBackground(ttOneBigTile);
    TDesignLibraryPage* big = scene.design->FindPage(ttOneBigTile, tiNone);
    // These offsets are large on purpose. The point (88, 92) lies on both centre lines, so it is
    // on neither the right nor the bottom side, and a 9 in the result would show at once that a
    // side was chosen wrongly.
    big->SetRightSymbolHorizontalOffset(9);
    big->SetBottomSymbolVerticalOffset(9);
    link->SetPosAndSize(QRect(88, 92, 1, 1));
    ASSERT_TRUE(link->IsOnSnapPoint(offset));
    EXPECT_EQ(offset, TSnapPoints(5, 0).CalcOffset(QPoint(88, 92)));
}

TEST(SymbolLink, DrawsIconAndTitleOnPixels)
{
    // Icon and title have different heights, 40 and 20, so that a swapped order or a wrong height
    // shows in the rows.
    LinkScene scene(40, 20);
    scene.UseBackground(ttFourTiles);
    TResourceGraphicSymbolLink* link = scene.Place(scene.icons->FindPage(stLight, sstLightDefault), QPoint(88, 92));
    auto render = [&] {
        QImage canvas(176, 184, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        link->DoDraw(QPoint(0, 0), painter, zlBottom, scene.switchPage, nullptr);
        return canvas;
    };
    // Icon 84 x 40 and title 84 x 20, 60 high in all, centred on (88, 92): rows 62 to 121.
    link->SetSymbolInfo(siTop);
    QImage top = render();
    EXPECT_EQ(Pixel(top, 88, 63), 0x0000FFu);  // title above
    EXPECT_EQ(Pixel(top, 88, 81), 0x0000FFu);
    EXPECT_EQ(Pixel(top, 88, 83), 0xFF0000u);  // icon below it
    EXPECT_EQ(Pixel(top, 88, 121), 0xFF0000u);
    EXPECT_EQ(Pixel(top, 88, 123), 0x000000u);
    link->SetSymbolInfo(siBottom);
    QImage bottom = render();
    EXPECT_EQ(Pixel(bottom, 88, 63), 0xFF0000u);
    EXPECT_EQ(Pixel(bottom, 88, 101), 0xFF0000u);
    EXPECT_EQ(Pixel(bottom, 88, 103), 0x0000FFu);
    EXPECT_EQ(Pixel(bottom, 88, 121), 0x0000FFu);
    // The left edge is 88 - 42 = 46, so column 45 is still background and 46 is the first red one.
    EXPECT_EQ(Pixel(bottom, 45, 80), 0x000000u);
    EXPECT_EQ(Pixel(bottom, 46, 80), 0xFF0000u);
}

TEST(SymbolLink, TypeChangeResetsTheKindInOneStepButNotWhileLoading)
{
    LinkScene scene;
    TResourceGraphicSymbolLink* link = scene.Place(scene.icons->FindPage(stLight, sstLightDefault), QPoint(88, 92));
    EXPECT_EQ(link->SymbolLibrary(), scene.icons);
    {
        TRecordingUndo undo;
        // A new type makes the old kind invalid, so the setter also puts in the type's default
        // kind. Both records belong to one undo step, so that a single undo brings back a matching
        // pair.
        link->SetSymbolType(stOther);
        EXPECT_EQ(link->SymbolSubType(), sstOtherBarometerHorizontal);
        EXPECT_EQ(undo.fSteps, 1);
        EXPECT_EQ(undo.fRecords, (QStringList{QStringLiteral("SymbolType"), QStringLiteral("SymbolSubType")}));
        // Under the lock the setter must not touch the kind. Loading and undoing set both values
        // one after the other, and a reset in between would overwrite the stored one.
        undo.Lock();
        link->SetSymbolType(stLight); // locked (loading, undoing): the kind stays
        EXPECT_EQ(link->SymbolSubType(), sstOtherBarometerHorizontal);
        undo.UnLock();
    }
    // Loading keeps the stored pair; a missing or unknown kind fails.
    const std::string text = TDocumentWriter::SaveToJSONUtf8(*link, 0);
    TResourceGraphicSymbolLink copy;
    TDocumentReader().LoadFromJSONUtf8(copy, text);
    EXPECT_EQ(copy.SymbolType(), stLight);
    EXPECT_EQ(copy.SymbolSubType(), sstOtherBarometerHorizontal);
    ASSERT_NE(copy.SymbolDatasetList(), nullptr);
    std::string broken = text;
    // 27 is the length of the name being replaced, so the quotes around it stay and the text
    // remains valid JSON.
    broken.replace(broken.find("sstOtherBarometerHorizontal"), 27, "sstNoSuchKind");
    try {
        TDocumentReader().LoadFromJSONUtf8(copy, broken);
        ADD_FAILURE() << "loaded an unknown kind";
    } catch (const EVeskError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TResourceGraphicSymbolLink.LoadFromJSON(Unknown SymbolSubType sstNoSuchKind)"));
    }

    TSymbolLibraryPage loose;
    // A link takes its library from the page it is made for. No page and a page without a library
    // are therefore refused alike, and nothing is created.
    for (TSymbolLibraryPage* page : {static_cast<TSymbolLibraryPage*>(nullptr), &loose}) {
        try {
            delete TResourceGraphicSymbolLink::CreateManual(page);
            ADD_FAILURE();
        } catch (const EVeskError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("TResourceGraphicSymbolLink.CreateManual: Invalid Parameter"));
        }
    }
}

TEST(SymbolLink, LibraryInUseCannotBeRemoved)
{
    LinkScene scene;
    EXPECT_TRUE(scene.icons->UserOperationAllowed(uoRemove, nullptr));
    // Placing the link is enough to put the library in use. Only removal is blocked by this;
    // editing stays allowed.
    TResourceGraphicSymbolLink* link = scene.Place(scene.icons->FindPage(stLight, sstLightDefault), QPoint(88, 92));
    EXPECT_FALSE(scene.icons->UserOperationAllowed(uoRemove, nullptr));
    EXPECT_TRUE(scene.icons->UserOperationAllowed(uoRemove, link)); // the only referrer is ignored
    EXPECT_TRUE(scene.icons->UserOperationAllowed(uoEdit, nullptr));

    // Dropping another icon library onto the link: asked, then taken.
    TSymbolLibrary* other = scene.s.Add(TSymbolLibrary::CreateManual());
    // The first argument tells whether to act. With false the call only answers whether the item
    // can be dropped, and the link must keep its library; with true it switches, which also frees
    // the old library for removal.
    EXPECT_TRUE(link->DoApply(false, other, nullptr));
    EXPECT_EQ(link->SymbolLibrary(), scene.icons);
    EXPECT_TRUE(link->DoApply(true, other, nullptr));
    EXPECT_EQ(link->SymbolLibrary(), other);
    EXPECT_TRUE(scene.icons->UserOperationAllowed(uoRemove, nullptr));

    // Removing the library clears the link's reference; the kind stays.
    scene.s.items->Remove(other);
    delete other;
    EXPECT_EQ(link->SymbolLibrary(), nullptr);
    EXPECT_EQ(link->SymbolSubType(), sstLightDefault);
    EXPECT_EQ(link->GetSymbolLibraryPage(), nullptr);
}

namespace
{
// The library viewer's side: the listed items and their lock.
class TTestViewer : public TLibraryViewerSource
{
public:
    TResourceItemCollection fItems;
    // Mutable because the accessor is const. Whoever reads or changes fItems while an update
    // thread is running has to hold this lock.
    mutable std::recursive_mutex fLock;
    // Lets go of the pages before the collection is destroyed; they belong to their libraries.
    ~TTestViewer() override { fItems.Clear(); }
    TResourceItemCollection* GetSourceItemCollection() const override { return const_cast<TResourceItemCollection*>(&fItems); }
    std::recursive_mutex& SourceItemCollectionLock() const override { return fLock; }
};

// Installs recording library services and preview image lists for a test.
struct ServicesScope : public TPreviewImages
{
    // Atomic, so that it can be counted up from any thread that triggers.
    std::atomic<int> fTriggers{0};
    QList<TItem*> fUpdated, fUnregistered;
    QList<TColor> fColors;
    ServicesScope()
    {
        // The hook captures this object, so it must not outlive it. The destructor puts back empty
        // services and removes the preview lists for that reason.
        LibraryServices().TriggerLibraryUpdateThread = [this] { ++fTriggers; };
        SetPreviewImages(this);
    }
    ~ServicesScope() override
    {
        SetPreviewImages(nullptr);
        LibraryServices() = TLibraryServices();
    }
    int RegisterReference(TItem*, const QImage*, TColor) override { return -1; }
    void UpdateReference(TItem* aItem, const QImage* aBitmap, TColor aColor) override
    {
        // An update without a picture is not counted as one, but its colour is noted all the same.
        // The two lists can therefore differ in length.
        if (aBitmap)
            fUpdated << aItem;
        fColors << aColor;
    }
    TImageListObject* UnregisterReference(TItem* aItem) override
    {
        fUnregistered << aItem;
        return nullptr;
    }
    void CopyImageToBitmap(int, TImageSize, QImage*) override {}
};
} // namespace

TEST(LibraryPage, ThumbnailHotStateAndTrigger)
{
    // Declared first and so destroyed last: the hooks are still in place while the store takes its
    // libraries and pages down.
    ServicesScope services;
    LibraryStore s;
    TSymbolLibrary* icons = s.Add(TSymbolLibrary::CreateManual());
    icons->SetPreviewBackgroundColor(s.store.fColors->FindByColor(clWhite));
    TSymbolLibraryPage* page = icons->FindPage(stLight, sstLightDefault);
    page->ResourceGraphics()->AddToEnd(TTestGraphic::Make(QRect(56, 64, 10, 10), 0xFFFF0000));
    const QImage* thumbnail = page->GetImageListBitmap();
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->size(), QSize(84, 76));
    // The corner is outside the red square and shows the background colour. The thumbnail's origin
    // is the corner of the drawing area, so the square at (56, 64) starts at (56 - 46, 64 - 54) =
    // (10, 10), and (12, 12) lies in it.
    EXPECT_EQ(Pixel(*thumbnail, 0, 0), 0xFFFFFFu); // the preview colour
    EXPECT_EQ(Pixel(*thumbnail, 12, 12), 0xFF0000u); // (56, 64) in the 46, 54 area
    QImage* drag = page->GetDragImage();
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(drag->size(), QSize(84, 76));
    // The drag image is made for the caller, who has to give it back through FreeBitmap. The
    // thumbnail above stays with the page and must not be freed.
    GetCountedObjects()->FreeBitmap(drag);

    // Adding the graphic and setting the colour may have triggered already, so counter and flags
    // start again from zero here.
    services.fTriggers = 0;
    page->fAnimationUpdateFlags = 0;
    page->SetIsHot(true);
    EXPECT_TRUE(page->GetIsHot());
    EXPECT_EQ(page->fAnimationUpdateFlags.load(), TGraphicUpdateFlags(gufRestartAnimation | gufIsHotChange));
    EXPECT_EQ(services.fTriggers.load(), 1);
    // Setting the same state again does nothing: no flag is raised and the thread is not woken.
    page->SetIsHot(true);
    EXPECT_EQ(services.fTriggers.load(), 1);
    // A content change is flagged once and wakes the thread once.
    page->fAnimationUpdateFlags = 0;
    // Two changes, one more trigger. The first raises the flag and wakes the thread, raising the
    // count from 1 to 2; the second finds the flag still set and leaves the thread alone, since
    // one rebuild will cover both.
    page->SetDataTitle(QStringLiteral("A"));
    page->SetDataTitle(QStringLiteral("B"));
    EXPECT_EQ(services.fTriggers.load(), 2);

    EXPECT_EQ(page->GetCategory(), QStringLiteral("Iconbibliothek"));
    icons->SetEditName(QStringLiteral("Meine Icons"));
    EXPECT_EQ(page->GetDetailText(), QStringLiteral("Meine Icons"));
    TSymbolLibraryPage loose;
    EXPECT_TRUE(loose.GetCategory().isEmpty());

    icons->Discard(page);
    // The page's pointer is only compared here, not followed, as the page has just been discarded.
    EXPECT_EQ(services.fUnregistered, QList<TItem*>{page});
}

namespace
{
// Leaves the painter changed in every way a drawing can (clip, transform,
// pen, brush, font, composition, hints, opacity, brush origin, background),
// a saved state too when asked, and draws under that state.
class TPainterStateGraphic : public TResourceGraphicBase
{
public:
    void DoDraw(const QPoint& aOffset, QPainter& aCanvas, TZLayer aZLayer, TResourcePage*, TDrawParamData*) override
    {
        // Draws on the bottom layer only, so the painter is changed on that layer and on no other.
        if (aZLayer != zlBottom)
            return;
        const QRect extent = GetExtent(gstAll).translated(aOffset);
        aCanvas.setClipRect(extent.adjusted(2, 2, -2, -2));
        aCanvas.translate(3, 1);
        aCanvas.scale(1.5, 1.25);
        aCanvas.setPen(QPen(Qt::red, 3));
        aCanvas.setBrush(QBrush(Qt::blue, Qt::Dense4Pattern));
        aCanvas.setFont(QFont(QStringLiteral("DejaVu Serif"), 19));
        aCanvas.setRenderHint(QPainter::Antialiasing);
        aCanvas.setOpacity(0.5);
        aCanvas.setBrushOrigin(5, 7);
        aCanvas.setBackground(Qt::green);
        aCanvas.setBackgroundMode(Qt::OpaqueMode);
        aCanvas.drawRect(extent);
        aCanvas.setCompositionMode(QPainter::CompositionMode_Xor);
        // Saves without a matching restore, and the ellipse after it is drawn under that extra
        // state. Whoever shares a painter between drawings has to bring the stack back to its
        // earlier depth, not just restore once.
        if (fLeaveSaved)
            aCanvas.save(); // a fault of the graphic, which the next thumbnail must not see either
        aCanvas.drawEllipse(extent);
    }
    bool fLeaveSaved = false;
};

} // namespace

// Thumbnails drawn in batches (one painter shared by a batch's thumbnails,
// the scratch images of several sizes) are byte for byte those a painter of
// their own draws: icons, titles showing their links, animations, design
// pages, texts in several switch fonts, backgrounds of every page colour, and
// pages whose graphics leave the painter changed.
TEST(LibraryPage, ThumbnailsDrawnInBatchesAreThoseDrawnAlone)
{
    RegisterModelClasses();
    std::unique_ptr<TGlobalRepository> shared(MakeSyntheticSharedLibrary());
    TResourceItemCollection libraries;
    shared->Notification(NotificationCode::CollectLibraryItems, nullptr, nullptr, &libraries);
    std::vector<TResourceLibraryPage*> pages;
    // Collects the different area sizes. There must be more than two, or the case of a scratch
    // image changing its size within a batch would not be covered.
    std::set<std::pair<int, int>> sizes;
    for (TResourceItem* item : libraries.Items())
        if (auto* library = dynamic_cast<TResourceLibrary*>(item))
            for (int i = 0; i < library->Count(); ++i) {
                pages.push_back(library->Get(i));
                const QRect r = library->Get(i)->GetUsableDrawArea();
                sizes.insert({r.width(), r.height()});
            }
    libraries.Clear();
    ASSERT_GT(pages.size(), 40u);
    EXPECT_GT(sizes.size(), 2u); // the scratch images change between thumbnails
    const int texts = GiveTextsSwitchFonts(*shared, pages);
    int changers = 0;
    for (size_t n = 0; n < pages.size(); ++n) {
        auto* graphics = pages[n]->ResourceGraphics();
        // Two of every five pages get the extra graphic, spread evenly, so that in each batch of
        // eight some pages follow a changed painter. Those with remainder 4 leave a saved state
        // behind as well.
        if (n % 5 == 2 || n % 5 == 4) {
            auto* changer = new TPainterStateGraphic();
            changer->fLeaveSaved = n % 5 == 4;
            const QRect area = pages[n]->GetUsableDrawArea();
            changer->SetPosAndSize(QRect(area.topLeft() + QPoint(4, 4), QSize(30, 20)));
            graphics->AddToEnd(changer);
            ++changers;
        }
    }
    ASSERT_GT(texts, 20);
    ASSERT_GT(changers, 5);
    // New thumbnails, then drawn again into the ones there are.
    for (int round = 0; round < 2; ++round) {
        for (size_t first = 0; first < pages.size(); first += 8) {
            // The shared painter is in use as long as this object lives, which is one pass of the
            // loop. The thumbnails are compared only after all batches have ended.
            const TThumbnailBatch batch;
            for (size_t n = first; n < std::min(first + 8, pages.size()); ++n)
                pages[n]->UpdateImageListBitmap();
        }
        for (TResourceLibraryPage* page : pages) {
            // Each thumbnail is compared byte by byte with one drawn by its own painter. In the
            // second round the image already holds the old drawing, so anything not cleared first
            // would show up as a difference.
            const QImage* thumbnail = page->GetImageListBitmap();
            ASSERT_NE(thumbnail, nullptr) << page->EditName().toStdString();
            EXPECT_TRUE(SameBytes(*thumbnail, ThumbnailDrawnAlone(page)))
                << "round " << round << ": " << page->EditName().toStdString();
        }
    }
    // Outside a batch each thumbnail has a painter of its own, as before.
    for (size_t n = 0; n < pages.size(); n += 7) {
        pages[n]->UpdateImageListBitmap();
        EXPECT_TRUE(SameBytes(*pages[n]->GetImageListBitmap(), ThumbnailDrawnAlone(pages[n])))
            << pages[n]->EditName().toStdString();
    }
}

TEST(LibraryPageUpdateThread, RebuildsChangedThumbnailsOnTheMainThread)
{
    ServicesScope services;
    LibraryStore s;
    TSymbolLibrary* icons = s.Add(TSymbolLibrary::CreateManual());
    TTestViewer viewer;
    TSymbolLibraryPage* first = icons->Get(0);
    TSymbolLibraryPage* second = icons->Get(1);
    viewer.fItems.AddToEnd(icons);  // not a page: skipped
    viewer.fItems.AddToEnd(first);
    // Of the three items only this one is both a page and flagged as changed. The first page has
    // its flags cleared and must stay without a thumbnail.
    viewer.fItems.AddToEnd(second);
    first->fAnimationUpdateFlags = 0;
    second->fAnimationUpdateFlags = gufContentChange;
    {
        // The thread starts on its own when it is created. It finds the changed pages, but the
        // thumbnails are made on the main thread, so the test has to keep the event loop going
        // with PumpUntil. A plain wait here would run into the time limit.
        TLibraryPageUpdateThread thread(&viewer);
        ASSERT_TRUE(PumpUntil([&] { return services.fUpdated.contains(second); }));
        EXPECT_TRUE(second->HasImageListBitmap());
        EXPECT_FALSE(first->HasImageListBitmap());
        EXPECT_EQ(services.fColors.last(), second->GetBackgroundColor());
        EXPECT_TRUE(PumpUntil([&] { return second->fAnimationUpdateFlags.load() == 0; }));
        // Nothing animates: the thread sleeps until triggered.
        const quint64 passes = thread.Passes();
        QThread::msleep(100);
        // One extra pass is allowed, because the thread may have been in the middle of one when
        // the number was read. A thread that did not sleep would make many more in 100 ms.
        EXPECT_LE(thread.Passes(), passes + 1);
        // A page that leaves the list before its hand-over is not rebuilt.
        first->fAnimationUpdateFlags = gufContentChange;
        {
            // The thread reads the list under this lock, so the page must be removed under it too.
            // The flag set just before wakes nobody by itself; the thread looks again only after
            // Trigger.
            std::lock_guard<std::recursive_mutex> lock(viewer.fLock);
            viewer.fItems.Remove(first);
        }
        const quint64 before = thread.Passes();
        thread.Trigger();
        // Waits for a full pass after the trigger. Without it the check below would hold simply
        // because the thread had not looked yet.
        ASSERT_TRUE(PumpUntil([&] { return thread.Passes() > before; }));
        EXPECT_FALSE(services.fUpdated.contains(first));
        // Ended explicitly while the viewer still exists, as the thread uses the viewer's list and
        // lock.
        thread.Terminate();
    }
}

namespace
{
// Installs scripted prompts for a test and hands them back.
struct PromptScope
{
    // A borrowed pointer for reading the records. The service itself belongs to the platform layer
    // once it is installed, so the pointer is good only until the destructor takes the service out
    // again.
    vesk::platform::TScriptedPromptService* fPrompts;
    explicit PromptScope(const QStringList& aAnswers)
    {
        auto prompts = std::make_unique<vesk::platform::TScriptedPromptService>(aAnswers);
        // The pointer has to be taken before the move, since the unique_ptr is empty afterwards.
        fPrompts = prompts.get();
        vesk::platform::SetPromptService(std::move(prompts));
    }
    ~PromptScope() { vesk::platform::SetPromptService(nullptr); }
};
} // namespace

TEST(LibraryImages, ReloadReportsFailuresAndProgress)
{
    TCountedObjects counter;
    SetCountedObjects(&counter);
    QList<TResourceItem*> images;
    // Owns the images; the list above and the table below only point to them.
    std::vector<std::unique_ptr<TResourceItem>> owned;
    QHash<TResourceItem*, int> number;
    for (int i = 0; i < 30; ++i) {
        owned.push_back(std::make_unique<TResourceItem>());
        owned.back()->SetEditName(QStringLiteral("bild%1.png").arg(i));
        images << owned.back().get();
        number.insert(owned.back().get(), i);
    }
    QStringList progress;
    int reloaded = 0;
    // Stands in for the real loading of one image. It notes the progress text shown at that
    // moment, hands back the file name that a failure report will show, and returns whether it
    // worked.
    auto reload = [&](TResourceItem* aImage, QString& aFileName) {
        progress << counter.ProgressInfo();
        ++reloaded;
        aFileName = aImage->EditName();
        return number.value(aImage) >= 25; // the first 25 fail
    };
    {
        // The answers are used up in order: Yes to the question, OK to the report.
        PromptScope scope({QStringLiteral("Yes"), QStringLiteral("OK")});
        ReloadLibraryImages(images, reload);
        const auto& records = scope.fPrompts->Records();
        ASSERT_EQ(records.size(), 2);
        EXPECT_EQ(records[0].text, QStringLiteral("Es wurden 30 Bilder gefunden.\rWollen Sie alle Bilder aus dem Dateisystem neu laden?"));
        const QString report = records[1].text;
        EXPECT_TRUE(report.startsWith(QStringLiteral("Von den insgesamt 30 Bildern konnten 25 Bilder NICHT aktualisiert werden!\rbild0.png\r")));
        // The report is cut to 19 names, bild0.png to bild18.png, with one line break before each,
        // although 25 images failed. The number in its heading is still the full 25.
        EXPECT_EQ(report.count(QLatin1Char('\r')), 19);
        EXPECT_TRUE(report.endsWith(QStringLiteral("\rbild18.png")));
        EXPECT_EQ(records[1].kind, vesk::platform::TPromptKind::pkWarning);
    }
    EXPECT_EQ(reloaded, 30);
    // The text counts the images already done, so the second call says 1 of 30. The percentage is
    // rounded down: 100 / 30 gives 3, and 15 of 30 gives 50.
    EXPECT_EQ(progress.at(1), QStringLiteral("3% abgeschlossen, aktualisiere Bild 1 von 30."));
    EXPECT_EQ(progress.at(15), QStringLiteral("50% abgeschlossen, aktualisiere Bild 15 von 30."));
    EXPECT_TRUE(counter.ProgressInfo().isEmpty());

    // Without failures a confirmation; after No nothing is reloaded; without images only a warning.
    images = images.mid(25);
    {
        // Only the images numbered 25 to 29 are left, and these are the ones the callback reloads
        // without failure.
        PromptScope scope({QStringLiteral("Yes"), QStringLiteral("OK")});
        ReloadLibraryImages(images, reload);
        ASSERT_EQ(scope.fPrompts->Records().size(), 2);
        EXPECT_EQ(scope.fPrompts->Records()[1].text, QStringLiteral("Alle 5 Bilder wurden efoglreich aktualisiert."));
    }
    reloaded = 0;
    {
        PromptScope scope({QStringLiteral("No")});
        ReloadLibraryImages(images, reload);
        EXPECT_EQ(scope.fPrompts->Records().size(), 1);
    }
    EXPECT_EQ(reloaded, 0);
    {
        // No answers are scripted: the warning needs none, and an unexpected question would show
        // up as a second record.
        PromptScope scope({});
        ReloadLibraryImages({}, reload);
        ASSERT_EQ(scope.fPrompts->Records().size(), 1);
        EXPECT_EQ(scope.fPrompts->Records()[0].text, QStringLiteral("Es wurden keine Bilder gefunden!"));
    }
    // The counter is a local object, so it has to be taken out before the function ends.
    SetCountedObjects(nullptr);
}

namespace
{
// A binding refresher that only says a library viewer exists.
class TViewerBindings : public TQuietBindings
{
public:
    // Registers itself and takes itself out again in the destructor, so there can be only one such
    // object at a time.
    TViewerBindings() { SetBindingRefresher(this); }
    ~TViewerBindings() override { SetBindingRefresher(nullptr); }
    void UpdateLibraryViewer(TValueControlUpdateFlags) override { ++fViewerUpdates; }
    bool HasLibraryViewer() const override { return true; }
    int fViewerUpdates = 0;
};
} // namespace

TEST(SharedLibraries, DisabledLibrariesTravelWithTheProjectByFullGUID)
{
    TViewerBindings bindings;
    SetGlobalRepository(TGlobalRepository::CreateManual());
    TGlobalRepository* shared = GetGlobalRepository();
    TDesignLibrary* kept = TDesignLibrary::CreateManual();
    TSymbolLibrary* hidden = TSymbolLibrary::CreateManual();
    for (TResourceItem* library : {static_cast<TResourceItem*>(kept), static_cast<TResourceItem*>(hidden)})
        shared->Nodes()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(library));
    // Has to come before the second library is disabled. A project made afterwards would switch it
    // on again, and the searches and the saved list would see nothing disabled.
    TVeskIoTProject* project = TVeskIoTProject::New(); // a new project enables every shared library
    hidden->SetDisabledInLibraryManager(true);

    // The search lists only the enabled library's pages, but counts both.
    TResourceItemCollection listed;
    // An empty search sets no filter, so the 23 design pages are listed and the 130 icons are
    // missing only because their library is disabled. The status text gives both numbers, 23 of
    // 153.
    const TLibrarySearchResult all = RunLibrarySearch(QString(), &listed);
    EXPECT_EQ(all.Listed, 23);
    EXPECT_EQ(all.Counted, 23 + 130);
    EXPECT_EQ(all.StatusText, QStringLiteral("23 von 153 Bibliothekseinträgen sichtbar"));
    listed.Clear();

    const std::string text = TDocumentWriter::SaveToJSONUtf8(*project, 0);
    // The file writes GUIDs with braces and in capitals, so the text to look for is built the same
    // way.
    const std::string guid = hidden->GUID().toString(QUuid::WithBraces).toUpper().toStdString();
    ASSERT_NE(text.find("\"DisabledLibraries\""), std::string::npos) << text.substr(0, 400);
    ASSERT_NE(text.find(guid), std::string::npos);
    EXPECT_EQ(text.find(kept->GUID().toString(QUuid::WithBraces).toUpper().toStdString()), std::string::npos);

    // Loaded back: exactly the listed GUID is disabled; one changed byte enables it.
    hidden->SetDisabledInLibraryManager(false);
    kept->SetDisabledInLibraryManager(true);
    TDocumentReader().LoadFromJSONUtf8(*project, text);
    EXPECT_TRUE(hidden->DisabledInLibraryManager());
    EXPECT_FALSE(kept->DisabledInLibraryManager());
    std::string changed = text;
    // The last character of the GUID is the closing brace, so the last hex digit is at the end
    // less 2. It becomes 1 if it was 0 and otherwise 0, which makes it different in either case.
    const size_t at = changed.find(guid) + guid.size() - 2; // the last hex digit of the last byte
    changed[at] = changed[at] == '0' ? '1' : '0';
    TDocumentReader().LoadFromJSONUtf8(*project, changed);
    // The changed GUID belongs to no library here, so none is disabled. Comparing only part of the
    // GUID would still find this one.
    EXPECT_FALSE(hidden->DisabledInLibraryManager());

    // The project goes first, while the shared libraries still exist. The repository is then taken
    // out of its global place before it is deleted, so that nothing can reach it half destroyed.
    delete project;
    TGlobalRepository* library = GetGlobalRepository();
    SetGlobalRepository(nullptr);
    delete library;
}

TEST(SharedLibraries, SyntheticLibraryFileLoadsBack)
{
    RegisterModelClasses(); // the store's nodes and colours
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("Synthetic.veskiotlib"));
    QString error;
    ASSERT_TRUE(WriteSyntheticSharedLibrary(path, true, error)) << error.toStdString();
    std::unique_ptr<TGlobalRepository> shared(TGlobalRepository::LoadFromFile(path));
    ASSERT_NE(shared, nullptr);
    TResourceItemCollection libraries;
    shared->Notification(NotificationCode::CollectLibraryItems, nullptr, nullptr, &libraries);
    int designs = 0, iconLibraries = 0;
    for (TResourceItem* item : libraries.Items()) {
        // The collection mixes both kinds of library, and the cast tells them apart.
        if (auto* design = dynamic_cast<TDesignLibrary*>(item)) {
            ++designs;
            EXPECT_EQ(design->Count(), 23);
            EXPECT_EQ(design->Get(0)->ResourceGraphics()->Count(), 1);
        } else if (auto* icons = dynamic_cast<TSymbolLibrary*>(item)) {
            ++iconLibraries;
            EXPECT_EQ(icons->Count(), 132);
            EXPECT_EQ(icons->FindPage(stOther, sstOtherSensor)->UsedDataTitle(rdaValue0), QStringLiteral("Messwert"));
        }
    }
    // Emptied while the repository that owns the libraries is still there.
    libraries.Clear();
    EXPECT_EQ(designs, 2);
    EXPECT_EQ(iconLibraries, 2);
    // Searching the loaded file: the three sensors of each icon library.
    TResourceItemCollection found;
    int counted = 0;
    shared->CollectLibraryItems({QStringLiteral("co2")}, &found, counted);
    // 46 design pages and 260 icons are counted, 306 in all. Only the three sensor kinds know
    // "co2", and with two icon libraries that makes 6 pages.
    EXPECT_EQ(counted, 2 * 23 + 2 * 130);
    EXPECT_EQ(found.Count(), 6);
    found.Clear();
}

TEST(SharedLibraries, ReloadAllImagesOfALibrary)
{
    RegisterModelClasses();
    std::unique_ptr<TGlobalRepository> shared(MakeSyntheticSharedLibrary());
    TResourceItemCollection libraries;
    shared->Notification(NotificationCode::CollectLibraryItems, nullptr, nullptr, &libraries);
    TSymbolLibrary* icons = nullptr;
    TDesignLibrary* design = nullptr;
    for (TResourceItem* item : libraries.Items()) {
        // Keeps the first library of each kind and ignores later ones. Both stay usable after the
        // Clear below, since the repository owns them.
        if (!icons)
            icons = dynamic_cast<TSymbolLibrary*>(item);
        if (!design)
            design = dynamic_cast<TDesignLibrary*>(item);
    }
    libraries.Clear();
    ASSERT_TRUE(icons && design);
    // The generator's pictures are gone: every reload fails and is named.
    {
        PromptScope scope({QStringLiteral("Yes"), QStringLiteral("OK")});
        icons->ReloadAllImages();
        // Two prompts, the question and then the report. The callback is not scripted here: the
        // library collects its own images and tries to read the real files.
        ASSERT_EQ(scope.fPrompts->Records().size(), 2);
        EXPECT_EQ(scope.fPrompts->Records()[0].text,
                  QStringLiteral("Es wurden 9 Bilder gefunden.\rWollen Sie alle Bilder aus dem Dateisystem neu laden?"));
        EXPECT_TRUE(scope.fPrompts->Records()[1].text.startsWith(
            QStringLiteral("Von den insgesamt 9 Bildern konnten 9 Bilder NICHT aktualisiert werden!\r")));
        EXPECT_TRUE(scope.fPrompts->Records()[1].text.contains(QStringLiteral("frame2.png")));
    }
    {
        PromptScope scope({});
        design->ReloadAllImages();
        ASSERT_EQ(scope.fPrompts->Records().size(), 1);
        EXPECT_EQ(scope.fPrompts->Records()[0].text, QStringLiteral("Es wurden keine Bilder gefunden!"));
    }
    // The simple animation still draws its kept pictures in its thumbnail.
    TSymbolLibraryPage* play = icons->FindPage(stMultimedia, sstMultimediaPlay);
    ASSERT_NE(play->GetImageListBitmap(), nullptr);
    EXPECT_NE(Pixel(*play->GetImageListBitmap(), 40, 60), 0x000000u);
}

TEST(SymbolLink, AnimatedSymbolsStartOnTheirLastImage)
{
    RegisterModelClasses();
    std::unique_ptr<TGlobalRepository> shared(MakeSyntheticSharedLibrary());
    TResourceItemCollection libraries;
    shared->Notification(NotificationCode::CollectLibraryItems, nullptr, nullptr, &libraries);
    TSymbolLibrary* icons = nullptr;
    for (TResourceItem* item : libraries.Items())
        if (!icons)
            icons = dynamic_cast<TSymbolLibrary*>(item);
    libraries.Clear();
    ASSERT_NE(icons, nullptr);
    // The animated arrow is a symbol: its value dataset shows the last-and-on image.
    std::unique_ptr<TResourceGraphicSymbolLink> arrow(TResourceGraphicSymbolLink::CreateManual(icons->FindPage(stSymbol, sstSymbolArrowAnimatedUp)));
    // Looks for the dataset that is not the title. If there were several, the last would be taken.
    TResourceDataset* value = nullptr;
    for (int i = 0; i < arrow->SymbolDatasetList()->Count(); ++i)
        if (arrow->SymbolDatasetList()->Get(i)->DataAssignment() != rdaTitle)
            value = arrow->SymbolDatasetList()->Get(i);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->GetResourceMode(), rmStaticImageType);
    EXPECT_EQ(value->GetStaticImageType(), aitAnimationLastAndOn);
    // Other categories keep their datasets as the animations made them.
    std::unique_ptr<TResourceGraphicSymbolLink> dimmer(TResourceGraphicSymbolLink::CreateManual(icons->FindPage(stLight, sstLightDimmerModern)));
    // A dimmer belongs to the lights and not to the symbols. Its datasets must not be switched to
    // a fixed image, or it would no longer follow its value.
    for (int i = 0; i < dimmer->SymbolDatasetList()->Count(); ++i)
        EXPECT_NE(dimmer->SymbolDatasetList()->Get(i)->GetResourceMode(), rmStaticImageType);
}
