// links: vesk_design Qt6::Widgets
// The live road under load: 1,000 variables shown by texts on 10 pages of a
// page list whose window is open, 1,000 value changes per second in total.
// The page update thread steps the pages and has every changed preview
// re-rendered on the main thread. Prints the CPU time of the whole process
// (the value changes, the thread and its hand-overs) per wall second, and the
// resident memory after ten seconds and at the end. Target: below one core,
// memory flat after the first ten seconds. "--seconds N" shortens the run
// (default 60).
#include "design/page_update_thread.h"
#include "design/resource_graphic_editable.h"
#include "design/resource_page_list.h"
#include "live/resource_variable.h"
#include "model/clipboard_repository.h"
#include "model/colors.h"
#include "model/switch_font.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

#include "bench_measures.h"
#include "bench_targets.h"

namespace
{
constexpr int cPages = 10;
constexpr int cVariables = 1000;

// A variable with no calculation behind it: its parsed text becomes its value at once and is
// marked valid, so evaluating an expression adds nothing to the measured CPU time.
class TBenchVariable : public TResourceVariable
{
public:
    void CalcValue(TVariableValue& aValue, bool, bool) override
    {
        aValue.StrValue = aValue.Parsed;
        aValue.State = vvsValid;
    }
};

class TBenchStore : public TBaseRepository
{
public:
    TBenchStore()
        : fColors(TResourceColorList::CreateManualEx(this)), fFonts(TResourceFontList::CreateManualEx(this)),
          fVariables(new TResourceItemList(this)), fPages(new TResourcePageList(this))
    {
    }
    // Deletes the lists in the reverse order of their creation: the pages go first because their
    // texts were created on the variables, and the fonts and colors go last. Each list is detached
    // from this store before its deletion.
    ~TBenchStore() override
    {
        for (TItem* list : {static_cast<TItem*>(fPages), static_cast<TItem*>(fVariables), static_cast<TItem*>(fFonts),
                            static_cast<TItem*>(fColors)}) {
            list->SetOwner(nullptr);
            delete list;
        }
    }
    TBaseRepository* GetRepository() const override { return const_cast<TBenchStore*>(this); }
    TResourceItemList* GetListForClass(const QMetaObject* aClass) override
    {
        // Compares the class pointer itself, so a class derived from TResourceColor or
        // TResourceFont does not match. Variables and pages get nullptr here as well.
        if (aClass == &TResourceColor::staticMetaObject)
            return fColors;
        if (aClass == &TResourceFont::staticMetaObject)
            return fFonts;
        return nullptr;
    }
    TResourceColorList* fColors;
    TResourceFontList* fFonts;
    TResourceItemList* fVariables;
    TResourcePageList* fPages;
};

// Stands in for the page list's window without drawing anything itself; it counts the update
// calls, whatever their flags, for the report.
class TBenchWindow : public TDocumentWindow
{
public:
    void BringToFront() override {}
    void UpdateMDIForm(TMDIUpdateFlags) override { ++fUpdates; }
    long fUpdates = 0;
};

long ResidentKiB()
{
    // The second figure in statm is the resident size in memory pages, hence the scaling: with
    // pages of 4096 bytes, 2500 of them give 10000 KiB. A file that cannot be opened or parsed
    // gives 0.
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}
} // namespace

int main(int argc, char** argv)
{
    // Has to come before the QApplication, which picks its platform plugin while it is
    // constructed. A platform set from outside is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int seconds = 60;
    // Stops one short of the end, so a trailing "--seconds" without a number is ignored. Text that
    // is not a number counts as 0 and is raised to 1.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::max(1, std::atoi(argv[i + 1]));

    TBenchWindow* window = nullptr;
    // The callback writes to a local of main, so it is unregistered before main returns. The
    // pointer stays null until the page list asks for its window.
    TResourcePageList::SetMDIFormFactory([&window](TResourcePageList*) -> TDocumentWindow* {
        window = new TBenchWindow();
        return window;
    });
    auto* store = new TBenchStore();
    QList<TBenchVariable*> variables;
    for (int p = 0; p < cPages; ++p)
        store->fPages->AddToEnd(new TResourcePage());
    for (int v = 0; v < cVariables; ++v) {
        auto* variable = new TBenchVariable();
        store->fVariables->AddToEnd(variable);
        variables << variable;
        TResourcePage* page = store->fPages->Get(v % cPages);
        TResourceGraphicText* text = TResourceGraphicText::CreateManual(variable);
        // Each page takes every tenth variable, 100 in all, in two columns with rows 3 apart, so
        // neighboring texts overlap. Variable 437 goes to page 7 as slot 43, at x 88 and y 63.
        const int slot = v / cPages;
        text->SetPosAndSize(QRect((slot % 2) * 88, (slot / 2) * 3 % 168, 64, 16));
        page->ResourceGraphics()->AddToEnd(text);
    }
    store->fPages->SetActivePage(store->fPages->FirstPage());
    store->fPages->SetMDIFormVisible(true);

    // 1,000 changes per second: ten every 10 ms, round-robin over the variables.
    long changes = 0;
    QTimer driver;
    driver.setTimerType(Qt::PreciseTimer);
    QElapsedTimer wall;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        // One change is owed per elapsed millisecond, so a tick that comes 25 ms late makes up for
        // all the changes missed. Variable 5 receives 5, then 1005, then 2005: its text differs
        // each time.
        const qint64 due = wall.elapsed(); // changes owed so far
        while (changes < due) {
            variables[changes % cVariables]->DoValueChange(QString::number(changes), false);
            ++changes;
        }
    });
    long residentAt10 = 0;
    double cpuAt10 = 0;
    // In a run shorter than ten seconds this never fires; both figures are used only when the run
    // is longer than that.
    QTimer::singleShot(10000, [&] {
        residentAt10 = ResidentKiB();
        cpuAt10 = CpuSeconds();
    });
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    // Taken after the setup, so building the pages and opening the window do not count.
    const double cpuStart = CpuSeconds();
    wall.start();
    driver.start(10);
    app.exec();
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    const double cpu = CpuSeconds() - cpuStart;
    const long residentEnd = ResidentKiB();
    // Passes and refreshes are read while the window is still open; the window pointer is not used
    // after it is hidden.
    const quint64 passes = store->fPages->PageUpdateThread()->Passes();
    const long updates = window ? window->fUpdates : 0;
    store->fPages->SetMDIFormVisible(false);

    std::printf("page_update: %d variables on %d pages, %ld value changes in %.1f s (%.0f per second)\n", cVariables, cPages,
                changes, elapsed, changes / elapsed);
    std::printf("page_update: %llu passes of the update thread, %ld window refreshes\n", (unsigned long long)passes, updates);
    std::printf("page_update: CPU %.3f s per wall second\n", cpu / elapsed);
    if (seconds > 10) {
        std::printf("page_update: CPU after the first ten seconds %.3f s per wall second\n",
                    (CpuSeconds() - cpuAt10) / std::max(0.001, elapsed - 10));
        std::printf("page_update: resident memory %ld KiB after 10 s, %ld KiB at the end (%+ld KiB)\n", residentAt10,
                    residentEnd, residentEnd - residentAt10);
    } else {
        std::printf("page_update: resident memory %ld KiB at the end\n", residentEnd);
    }
    delete store;
    TResourcePageList::SetMDIFormFactory(nullptr);
    TBenchTargets targets;
    // A run in which nothing happened would use hardly any CPU and meet the target, so it is
    // reported as failed instead.
    if (changes == 0 || passes == 0)
        targets.Failed("page_update CPU per wall second", "no value changed or the update thread never ran");
    else
        targets.Below("page_update CPU per wall second", cpu / elapsed, 1.0, " s");
    return targets.Finish();
}
