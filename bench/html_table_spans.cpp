// links: vesk_html Qt6::Core Qt6::Gui Qt6::Widgets
// Pages of random nested tables whose cells span far more rows than there
// are (rowspan=65535, as pages made by programs have them), loaded and laid
// out by the viewer at 800 pixels in a process of its own (this program
// started once more with the case's name):
//  - "rowspans": 700 KB of tables up to four deep, a third of their cells
//    spanning 65535 rows, some with column elements (up to 1000 columns);
//  - "wide-spans": 300 KB of the same whose cells also span up to 1000
//    columns, so that the tables are thousands of columns wide.
// Targets per page: at most 3 s of CPU time and 150 MB peak memory for the
// whole process (the grid with an object per spanned place and the builder
// with a text per spanned row took 8.4 s and 363 MB for "rowspans", 7.3 s
// and 267 MB for "wide-spans"). Checks that every table was built and laid out, that no
// row span outlasts its table and that the text after the tables shows;
// exits non-zero when a page fails or a target is missed.
#include "html/layout/html_document.h"
#include "html/layout/section_cells.h"
#include "html/layout/table_blocks.h"
#include "html/layout/table_model.h"
#include "html/viewer/html_pane.h"

#include "bench_measures.h"
#include "bench_targets.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <functional>

namespace {

constexpr double kCpuSeconds = 3;
constexpr double kPeakMB = 150;

class TPageMaker
{
public:
    TPageMaker(uint32_t aSeed, bool aWide) : FSeed(aSeed), FWide(aWide) {}

    QByteArray Page(int aBytes, int& aTables)
    {
        QByteArray B = "<!DOCTYPE html><html><body>";
        while (B.size() < aBytes)
            B += Table(0);
        B += "<p>after the tables</p></body></html>";
        aTables = FTables;
        return B;
    }

private:
    uint32_t Next(uint32_t aBelow)
    {
        FSeed = FSeed * 1103515245u + 12345u;
        return (FSeed >> 8) % aBelow;
    }
    QByteArray Table(int aDepth)
    {
        ++FTables;
        QByteArray T = "<table border=1>";
        // Column elements, some for a thousand columns: the builder keeps
        // track of the declared columns the rows' cells start in.
        if (Next(10) < 3)
            for (uint32_t C = 1 + Next(6); C > 0; --C)
                T += Next(2) ? "<col width=\"10%\">" : "<col>";
        else if (Next(10) < 2)
            T += "<colgroup span=" + QByteArray::number(100 + Next(900)) + "></colgroup>";
        for (uint32_t R = 1 + Next(12); R > 0; --R) {
            T += "<tr>";
            for (uint32_t C = 1 + Next(8); C > 0; --C) {
                T += "<td";
                if (Next(10) < 3)
                    T += " rowspan=65535";
                if (Next(10) < 2)
                    T += " colspan=" + QByteArray::number(FWide && Next(3) == 0 ? 1000 : 2 + Next(4));
                if (Next(10) < 2)
                    T += Next(2) ? " width=\"40%\"" : " width=100";
                T += ">";
                if (aDepth < 4 && Next(100) < 12)
                    T += Table(aDepth + 1);
                else
                    T += QByteArray("word ").repeated(int(Next(5)));
                T += "</td>";
            }
            T += "</tr>";
        }
        return T + "</table>";
    }

    uint32_t FSeed;
    bool FWide;
    int FTables = 0;
};

// Every table of the document, nested ones included.
void ForEachTable(TCellBasic& aCell, const std::function<void(THtmlTable&)>& aVisit)
{
    for (int I = 0; I < aCell.Count(); ++I) {
        TSectionBase* S = aCell[I];
        if (auto* T = dynamic_cast<THtmlTable*>(S)) {
            aVisit(*T);
            for (const auto& Row : T->Rows)
                for (int C = 0; C < Row->Count(); ++C)
                    if (TCellObj* Cell = CellOf((*Row)[C]))
                        ForEachTable(*Cell->Cell(), aVisit);
        } else if (auto* B = dynamic_cast<TBlock*>(S)) {
            ForEachTable(*B->MyCell, aVisit);
        }
    }
}

// Loads the page of one case in this process and prints "cpu peak tables
// made laid-out-and-sound shown" on success.
int RunCase(const QString& aCase)
{
    int Tables = 0;
    const bool Wide = aCase == QLatin1String("wide-spans");
    const QByteArray Page = TPageMaker(Wide ? 7 : 3, Wide).Page(Wide ? 300 * 1024 : 700 * 1024, Tables);
    QTemporaryDir Dir;
    QFile Html(Dir.filePath(QStringLiteral("page.htm")));
    if (!Dir.isValid() || !Html.open(QIODevice::WriteOnly) || Html.write(Page) != Page.size())
        return 2;
    Html.close();

    THtmlPane Pane;
    Pane.resize(800, 600);
    const double Cpu0 = CpuSeconds();
    Pane.LoadFromFile(Html.fileName());
    const double Cpu = CpuSeconds() - Cpu0;
    int Made = 0;
    bool Sound = Pane.SectionList() != nullptr;
    if (Sound)
        ForEachTable(*Pane.SectionList(), [&](THtmlTable& T) {
            ++Made;
            const int RowCount = int(T.Rows.size());
            Sound = Sound && T.Initialized && T.Heights.size() == T.Rows.size();
            for (int R = 0; R < RowCount && Sound; ++R)
                for (int C = 0; C < T.Rows[size_t(R)]->Count(); ++C)
                    if (const TCellObjBase* E = (*T.Rows[size_t(R)])[C]; E && R + E->RowSpan() > RowCount)
                        Sound = false;
        });
    Pane.SelectAll();
    const bool Shown = Pane.SelText().contains(QLatin1String("after the tables"));
    std::printf("%.3f %.1f %d %d %d %d\n", Cpu, PeakMB(), Tables, Made, Sound ? 1 : 0, Shown ? 1 : 0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && QByteArray(argv[1]) == "--case") {
        QApplication App(argc, argv);
        return RunCase(QString::fromLatin1(argv[2]));
    }
    QCoreApplication App(argc, argv);
    TBenchTargets Targets;
    std::printf("Nested tables with cells spanning 65535 rows, laid out at 800 pixels, one process each:\n");
    std::printf("  %-12s %10s %10s %10s\n", "page", "CPU s", "peak MB", "tables");
    for (const char* Case : {"rowspans", "wide-spans"}) {
        QList<QByteArray> F;
        if (const QString Why = RunCaseProcess(Case, 6, F); !Why.isEmpty()) {
            Targets.Failed(Case, Why.toStdString());
            continue;
        }
        const double Cpu = F[0].toDouble(), Peak = F[1].toDouble();
        const int Tables = F[2].toInt(), Made = F[3].toInt();
        std::printf("  %-12s %10.2f %10.1f %10d\n", Case, Cpu, Peak, Made);
        if (Made != Tables || F[4] != "1" || F[5] != "1") {
            Targets.Failed(Case, "not every table was built and laid out soundly, or the text after them is lost");
            continue;
        }
        Targets.AtMost(std::string(Case) + " CPU", Cpu, kCpuSeconds, " s");
        Targets.AtMost(std::string(Case) + " peak memory", Peak, kPeakMB, " MB");
    }
    return Targets.Finish();
}
