// Real documents: a slice of the HTML pages that Debian's documentation
// packages install (scripts/install-deps.sh installs a few) loads, lays out
// at 800 pixels and paints a first and a middle slice. The benchmark
// bench_html_large_pages runs every page of the corpus.
#include "html/viewer/html_pane.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

QStringList DocumentationPages()
{
    QStringList Files;
    QDirIterator It(QStringLiteral("/usr/share/doc"), {QStringLiteral("*.htm"), QStringLiteral("*.html")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (It.hasNext()) {
        const QFileInfo F(It.next());
        // The slice keeps to pages of ordinary size; the benchmark takes the large ones.
        if (F.size() <= 300'000)
            Files << F.canonicalFilePath();
    }
    Files.removeDuplicates();
    Files.sort();
    return Files;
}

TEST(DocumentationCorpus, SliceOfInstalledPagesLoadsLaysOutAndPaints)
{
    if (!THtmlPane::HasParser())
        GTEST_SKIP() << "the parser's document builders are not linked in";
    const QStringList All = DocumentationPages();
    ASSERT_GE(All.size(), 20) << "scripts/install-deps.sh installs documentation packages with HTML pages";
    // Every n-th page: about 16, spread over the packages.
    const qsizetype Step = std::max<qsizetype>(1, All.size() / 16);
    THtmlPane Pane;
    Pane.resize(800, 600);
    Pane.show();
    for (qsizetype I = 0; I < All.size(); I += Step) {
        const QString& File = All[I];
        SCOPED_TRACE(File.toStdString());
        QElapsedTimer T;
        T.start();
        Pane.LoadFromFile(File);
        EXPECT_GT(Pane.MaxVertical(), 0);
        QImage Image(800, 600, QImage::Format_RGB32);
        for (const int32_t Y : {0, Pane.MaxVertical() / 2}) {
            Pane.ScrollTo(Y);
            QPainter Canvas(&Image);
            Pane.PaintDocument(Canvas, QRect(0, 0, 800, 600));
        }
        QApplication::processEvents();
        // A bound against hangs, far above the usual fraction of a second.
        EXPECT_LT(T.elapsed(), 60'000);
    }
}

}  // namespace
