#include "app_fixtures.h"
#include "../design/library_fixtures.h"

#include "app/library_preview_work.h"
#include "design/resource_graphic_base.h"
#include "design/resource_library.h"
#include "model/colors.h"
#include "model/counted_objects.h"
#include "model/resource_item_collection.h"
#include "platform/vesk_error.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <set>

namespace
{
// The synthetic library's pages, their texts in three switch fonts (and the
// fallback font), in one list that goes back and forth between libraries as
// a sorted list does, with a few entries that are no library page.
struct TPreviewScene
{
    std::unique_ptr<TGlobalRepository> Shared { MakeSyntheticSharedLibrary() };
    std::vector<TResourceLibraryPage*> Pages;
    std::vector<std::unique_ptr<TResourceColor>> Others;
    QList<TResourceItem*> Entries;

    TPreviewScene()
    {
        TResourceItemCollection libraries;
        Shared->Notification(NotificationCode::CollectLibraryItems, nullptr, nullptr, &libraries);
        std::vector<std::vector<TResourceLibraryPage*>> perLibrary;
        for (TResourceItem* item : libraries.Items())
            if (auto* library = dynamic_cast<TResourceLibrary*>(item)) {
                perLibrary.emplace_back();
                for (int i = 0; i < library->Count(); ++i)
                    perLibrary.back().push_back(library->Get(i));
            }
        libraries.Clear();
        std::vector<TResourceLibraryPage*> all;
        for (const auto& pages : perLibrary)
            all.insert(all.end(), pages.begin(), pages.end());
        GiveTextsSwitchFonts(*Shared, all);
        // Runs of 5 pages from each library in turn, an entry of another kind between.
        for (size_t first = 0, left = 1; left > 0; first += 5) {
            left = 0;
            for (const auto& pages : perLibrary)
                for (size_t n = first; n < std::min(first + 5, pages.size()); ++n) {
                    Pages.push_back(pages[n]);
                    Entries.append(pages[n]);
                    left += n + 1 < pages.size();
                }
            Others.push_back(std::make_unique<TResourceColor>());
            Entries.append(Others.back().get());
        }
    }
};

// Raises where it is drawn.
class TFailingGraphic : public TResourceGraphicBase
{
public:
    void DoDraw(const QPoint&, QPainter&, TZLayer, TResourcePage*, TDrawParamData*) override
    {
        throw EVeskError(QStringLiteral("TFailingGraphic.DoDraw: drawing failed"));
    }
};
} // namespace

// Several threads, started before the list is there, draw every page once,
// byte for byte as a painter of its own draws it, and the counted bitmaps are
// one per page.
TEST(LibraryPreviewWork, ThreadsDrawEveryPageOnceAsAloneDrawsIt)
{
    TPreviewScene scene;
    ASSERT_GT(scene.Pages.size(), 40u);
    ASSERT_GT(scene.Entries.size(), scene.Pages.size());
    FillInLibraryPreviewReferences(scene.Entries);
    const quint32 bitmapsBefore = GetCountedObjects()->Bitmaps();
    std::vector<std::pair<int, int>> runs;
    {
        TLibraryPreviewWork work;
        work.StartThreads(3);
        work.Begin(scene.Entries, 8);
        int first = 0, count = 0;
        while (work.DrawNextRun(first, count, false))
            runs.emplace_back(first, count);
        work.Finish();
        const auto recorded = work.TakeRecordedRuns();
        EXPECT_FALSE(recorded.empty()); // the threads drew
        runs.insert(runs.end(), recorded.begin(), recorded.end());
    }
    std::vector<int> drawn(size_t(scene.Entries.size()), 0);
    for (const auto& [first, count] : runs) {
        EXPECT_GE(count, 1);
        EXPECT_LE(count, 8);
        for (int i = first; i < first + count; ++i)
            ++drawn[size_t(i)];
    }
    EXPECT_TRUE(std::all_of(drawn.begin(), drawn.end(), [](int n) { return n == 1; }));
    EXPECT_EQ(GetCountedObjects()->Bitmaps(), bitmapsBefore + quint32(scene.Pages.size()));
    for (TResourceLibraryPage* page : scene.Pages) {
        ASSERT_EQ(page->NewImageListBitmapBytes(), 0u) << page->EditName().toStdString();
        EXPECT_TRUE(SameBytes(*page->GetImageListBitmap(), ThumbnailDrawnAlone(page))) << page->EditName().toStdString();
    }
}

// Threads that wait for a list that never comes end with the work.
TEST(LibraryPreviewWork, ThreadsWaitingForTheListEndWithTheWork)
{
    TLibraryPreviewWork work;
    work.StartThreads(3);
    int first = 0, count = 0;
    EXPECT_FALSE(work.DrawNextRun(first, count, false));
    work.Stop();
    work.Finish();
    EXPECT_TRUE(work.TakeRecordedRuns().empty());
    TLibraryPreviewWork dropped;
    dropped.StartThreads(2);
}

// A run's entries share one library: the list's runs end where it changes library.
TEST(LibraryPreviewWork, RunsStayInOneLibrary)
{
    TPreviewScene scene;
    FillInLibraryPreviewReferences(scene.Entries);
    TLibraryPreviewWork work(scene.Entries, 8);
    int first = 0, count = 0;
    int runs = 0;
    while (work.DrawNextRun(first, count, true)) {
        ++runs;
        const TItem* owner = scene.Entries[first]->Owner();
        for (int i = first; i < first + count; ++i)
            EXPECT_EQ(scene.Entries[i]->Owner(), owner) << i;
    }
    work.Finish();
    EXPECT_EQ(int(work.TakeRecordedRuns().size()), runs);
}

// A thread that meets an exception stops the drawing; the caller gets it once.
TEST(LibraryPreviewWork, ExceptionOfAThreadReachesTheCaller)
{
    TPreviewScene scene;
    for (size_t n = 3; n < scene.Pages.size(); n += 17) {
        auto* failing = new TFailingGraphic();
        const QRect area = scene.Pages[n]->GetUsableDrawArea();
        failing->SetPosAndSize(QRect(area.topLeft(), QSize(10, 10)));
        scene.Pages[n]->ResourceGraphics()->AddToEnd(failing);
    }
    FillInLibraryPreviewReferences(scene.Entries);
    for (int threads : { 0, 3 }) {
        TLibraryPreviewWork work(scene.Entries, 8);
        work.StartThreads(threads);
        int raised = 0;
        try {
            int first = 0, count = 0;
            while (work.DrawNextRun(first, count, false)) {
            }
        } catch (const EVeskError& e) {
            ++raised;
            EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("TFailingGraphic.DoDraw: drawing failed"));
            work.Stop();
        }
        try {
            work.Finish();
        } catch (const EVeskError&) {
            ++raised;
        }
        EXPECT_GE(raised, 1) << threads;
        // Once stopped, nothing more is taken.
        int first = 0, count = 0;
        EXPECT_FALSE(work.DrawNextRun(first, count, false));
    }
}

// The start-up's preview stage draws the shared library's pages on several
// threads; the batch observer hears of every entry once, on the main thread,
// also when the application quits during the stage.
TEST_F(AppTest, LibraryPreviewsOnSeveralThreadsDrawEveryEntryOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + QStringLiteral("/TessaroRepository.vesklib");
    QString error;
    ASSERT_TRUE(WriteSyntheticSharedLibrary(path, true, error)) << error.toStdString();
    vesk::platform::SetCommandLineArguments({ QStringLiteral("-GlobalRepositoryFile"), path });
    for (bool quit : { false, true }) {
        SetStageObserver([quit](const QString& aStage) {
            if (quit && aStage == QStringLiteral("Initialisiere Vorschaugrafiken.."))
                QCoreApplication::quit();
        });
        std::vector<int> drawn;
        bool offMainThread = false;
        SetLibraryBatchObserver([&](int aFirst, int aCount) {
            offMainThread = offMainThread || QThread::currentThread() != QCoreApplication::instance()->thread();
            if (drawn.size() < size_t(aFirst + aCount))
                drawn.resize(size_t(aFirst + aCount));
            for (int i = aFirst; i < aFirst + aCount; ++i)
                ++drawn[size_t(i)];
        });
        ExecuteSplash();
        EXPECT_EQ(GetProgramExitCode(), 0);
        EXPECT_FALSE(offMainThread);
        ASSERT_NE(GetGlobalRepository(), nullptr);
        TResourceItemCollection collected;
        int counted = 0;
        GetGlobalRepository()->CollectLibraryItems(QStringList(), &collected, counted);
        int pages = 0;
        for (TResourceItem* item : collected.Items())
            if (auto* page = dynamic_cast<TResourceLibraryPage*>(item)) {
                ++pages;
                EXPECT_EQ(page->NewImageListBitmapBytes(), 0u) << page->EditName().toStdString();
            }
        collected.Clear();
        EXPECT_GT(pages, 40);
        EXPECT_GE(drawn.size(), size_t(pages));
        EXPECT_TRUE(std::all_of(drawn.begin(), drawn.end(), [](int n) { return n == 1; })) << quit;
        EXPECT_FALSE(GetUIManager()->IsLocked());
        delete GetMainForm();
        FreeSplash();
        delete GetProject();
        FreeGlobalRepository();
    }
}
