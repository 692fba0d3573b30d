// A large page is built in heap memory advised for huge pages; a small page
// leaves the heap as it was.
#include "html_pane_fixture.h"
#include "html/layout/html_document.h"
#include "html/layout/text_canvas.h"
#include "html/layout/text_premeasure.h"
#include "html/layout/text_section.h"
#include "platform/heap_growth.h"
#include "common/process_mappings.h"
#include "common/process_threads.h"

#include <QImage>
#include <QPainter>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Bytes of the brk heap that are advised for huge pages.
uint64_t AdvisedHeapBytes()
{
    uint64_t Total = 0;
    ForEachProcessMapping([&](std::uintptr_t Lo, std::uintptr_t Hi, const std::string& Header, const std::string& Flags) {
        if (Header.find("[heap]") != std::string::npos && Flags.find(" hg ") != std::string::npos)
            Total += Hi - Lo;
    });
    return Total;
}

QByteArray Paragraphs(int aCount)
{
    QByteArray Page("<html><body>\n");
    for (int I = 0; I < aCount; ++I)
        Page += "<p>Paragraph " + QByteArray::number(I) +
                " of a long page: the same few words again and again, so that measuring them costs little, and"
                " the text takes room in the heap as any page's text does, with <b>bold</b> words in it.</p>\n";
    return Page + "</body></html>\n";
}

// A page with what line breaking meets: fonts changing inside words, links,
// code blocks with trailing spaces, long words and URLs, hyphens before
// letters and digits, soft hyphens, no-wrap text, a table, accented and
// East Asian text, and words of many lengths.
QByteArray VariedPage(int aCount)
{
    QByteArray Page("<html><body>\n");
    for (int I = 0; I < aCount; ++I) {
        const QByteArray N = QByteArray::number(I);
        Page += "<h2 id=\"s" + N + "\">Section " + N + ": <code>fs.read" + N + "(path[, options])</code></h2>\n"
                "<p>Word" + N + " pre<b>fix</b>ed and <i>slanted text</i> with a <a href=\"#s" + N +
                "\">link to section " + N + "</a>, a path /usr/share/doc/node" + N + "/api?x=" + N +
                " and well-known long-ish hyphen-separated words, numbers -" + N + " and 1-" + N +
                ", a soft&shy;hyphen&shy;ated word, "
                "Averyveryveryveryveryveryveryveryveryveryveryverylongword" + N +
                " caf\xc3\xa9 na\xc3\xafve \xe6\x96\x87\xe5\xad\x97\xe5\x88\x97 and then"
                " <span style=\"white-space: nowrap\">some text that does not wrap " + N + "</span>"
                " before the end.</p>\n"
                "<pre><code><span>const</span> x" + N + " = <span>require</span>('node:fs');   \n"
                "  <span>// a comment line that runs on for quite a while to be long " + N + "</span>\n"
                "x" + N + ".read(fd, buf, 0, 16);</code></pre>\n"
                "<ul><li>One <em>item</em></li><li>Two items with more words in them than one</li></ul>\n"
                "<table><tr><td>cell " + N + "</td><td>another cell with several words</td></tr></table>\n";
    }
    return Page + "</body></html>\n";
}

// What layout made of the page: the height and every line of every section.
struct TLaidOut
{
    int32_t Height = 0;
    std::vector<std::vector<int32_t>> Lines;
    bool operator==(const TLaidOut&) const = default;
};

class HtmlPaneLargePage : public THtmlPaneFixture
{
protected:
    HtmlPaneLargePage() : THtmlPaneFixture(QSize(800, 600)) {}
    void TearDown() override
    {
        TTextPremeasure::MinPageSize() = FMinPageSize;
        THtmlPaneFixture::TearDown();
    }

    TLaidOut LaidOut() const
    {
        TLaidOut R;
        R.Height = Pane->MaxVertical();
        std::vector<const TSection*> Sections;
        Pane->SectionList()->AddDocPosSections(Sections);
        for (const TSection* S : Sections) {
            std::vector<int32_t> L{S->SectionHeight, S->TextWidth};
            for (const auto& LR : S->Lines)
                L.insert(L.end(), {LR->Start, LR->Ln, LR->LineHt, LR->LineIndent, LR->DrawWidth});
            R.Lines.push_back(std::move(L));
        }
        return R;
    }

    // The middle of the page as it paints.
    QImage MiddleSlice()
    {
        QImage Image(800, 600, QImage::Format_RGB32);
        Image.fill(Qt::white);
        Pane->ScrollTo(Pane->MaxVertical() / 2);
        QPainter Canvas(&Image);
        Pane->PaintDocument(Canvas, QRect(0, 0, 800, 600));
        return Image;
    }

    const int64_t FMinPageSize = TTextPremeasure::MinPageSize();
};

} // namespace

TEST_F(HtmlPaneLargePage, OnlyALargePageIsBuiltInHugePageHeap)
{
    if (!HeapGrowthWorks)
        GTEST_SKIP() << "the sanitizer's allocator has no brk heap";
#if !defined(__linux__) || !defined(__GLIBC__)
    GTEST_SKIP() << "glibc's heap only";
#endif
    if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled").good())
        GTEST_SKIP() << "the kernel has no huge pages";

    const uint64_t Before = AdvisedHeapBytes();
    const QByteArray Small = Paragraphs(400);
    ASSERT_LT(size_t(Small.size()), THeapGrowthScope::LargeFrom);
    LoadFile(Small);
    EXPECT_GT(Pane->MaxVertical(), 0);
    EXPECT_LE(AdvisedHeapBytes(), Before);

    const QByteArray Large = Paragraphs(12000);
    ASSERT_GT(size_t(Large.size()), THeapGrowthScope::LargeFrom);
    LoadFile(Large, QStringLiteral("large.htm"));
    EXPECT_GT(Pane->MaxVertical(), 12000 * 20);
    EXPECT_GT(AdvisedHeapBytes(), Before + (uint64_t(8) << 20));
}

TEST_F(HtmlPaneLargePage, TextMeasuredAheadOnAWorkerLaysOutAsTextMeasuredInLayout)
{
    const QByteArray Page = VariedPage(300);
    // Each load is of another file, so that it starts with no widths known.
    TTextPremeasure::MinPageSize() = INT64_MAX;
    LoadFile(Page, QStringLiteral("inline.htm"));
    const TLaidOut InLayout = LaidOut();
    const int MeasuredInLayout = CachedTextWidths();
    ASSERT_GT(InLayout.Height, 300 * 100);
    ASSERT_GT(InLayout.Lines.size(), size_t(300 * 8));

    TTextPremeasure::MinPageSize() = 1;
    // Each width the worker measured, words and longer texts, is the one
    // this thread measures: checked when the parse has ended, before layout.
    int Wrong = -1, Known = 0;
    Pane->SetOnParseEnd([&](QObject*) {
        QImage Scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
        const int Dpm = qRound(Pane->PixelsPerInch() / 0.0254);
        Scratch.setDotsPerMeterX(Dpm);
        Scratch.setDotsPerMeterY(Dpm);
        QPainter Canvas(&Scratch);
        Wrong = CountWrongTextWidths(&Canvas);
        Known = CachedTextWidths();
    });
    LoadFile(Page, QStringLiteral("ahead.htm"));
    Pane->SetOnParseEnd(nullptr);
    EXPECT_TRUE(LaidOut() == InLayout);
    EXPECT_EQ(Wrong, 0);
    // The workers measured a good share of the texts before layout (the
    // runs and lines, not the words of the long paragraphs), and texts
    // layout had no need of, too.
    EXPECT_GT(Known, MeasuredInLayout / 4);
    EXPECT_GT(CachedTextWidths(), MeasuredInLayout);

    // Loading the page again, with its widths known, changes nothing either.
    LoadFile(Page, QStringLiteral("ahead.htm"));
    EXPECT_TRUE(LaidOut() == InLayout);
}

TEST_F(HtmlPaneLargePage, ParagraphsOfAPageWidenedByCodeAreMeasuredAheadWhole)
{
    // A block far wider than the view, with a code line as wide, and each
    // paragraph there then fits in one line: layout measures it whole.
    QByteArray Page("<html><body><div style=\"width:4000px\">\n<pre>" + QByteArray(500, 'x') + "</pre>\n");
    for (int I = 0; I < 20; ++I) {
        Page += "<p>Paragraph " + QByteArray::number(I) + ":";
        for (int W = 0; W < 40; ++W)
            Page += " word" + QByteArray::number(I * 40 + W);
        Page += "</p>\n";
    }
    Page += "</div></body></html>\n";

    TTextPremeasure::MinPageSize() = INT64_MAX;
    int64_t Before = LongTextsShaped();
    LoadFile(Page, QStringLiteral("wide.htm"));
    const TLaidOut InLayout = LaidOut();
    ASSERT_GT(Pane->ScrollWidth(), 2000);
    ASSERT_EQ(InLayout.Lines.size(), size_t(21));
    for (const std::vector<int32_t>& L : InLayout.Lines)
        ASSERT_EQ(L.size(), size_t(2 + 5));  // one line each
    EXPECT_GE(LongTextsShaped() - Before, 20);

    // Less than a batch of text: the worker is never behind, and layout
    // shapes no long text itself.
    TTextPremeasure::MinPageSize() = 1;
    int64_t AtParseEnd = -1;
    Pane->SetOnParseEnd([&](QObject*) { AtParseEnd = LongTextsShaped(); });
    LoadFile(Page, QStringLiteral("wide-ahead.htm"));
    Pane->SetOnParseEnd(nullptr);
    EXPECT_TRUE(LaidOut() == InLayout);
    EXPECT_EQ(LongTextsShaped(), AtParseEnd);
}

TEST_F(HtmlPaneLargePage, APageLeftWhileBeingMeasuredAheadStopsItsWorker)
{
    // A parse that ends early (a document cleared mid-way) drops the worker
    // and what it measured; the next page is laid out as always.
    TTextPremeasure::MinPageSize() = 1;
    auto Early = std::make_unique<TTextPremeasure>(3780, 3780, 800);
    Early.reset();
    ThtDocument* Doc = Pane->SectionList();
    Doc->StartPremeasure(std::make_unique<TTextPremeasure>(3780, 3780, 800));
    Doc->Clear();
    EXPECT_EQ(Doc->Premeasure(), nullptr);
    LoadFile(VariedPage(20), QStringLiteral("after.htm"));
    EXPECT_EQ(Doc->Premeasure(), nullptr);
    EXPECT_GT(Pane->MaxVertical(), 20 * 100);
}

TEST_F(HtmlPaneLargePage, FaultingInAheadLeavesTheDocumentAsItWasAndEndsWithTheLoad)
{
    const QByteArray Large = Paragraphs(12000);
    ASSERT_GT(size_t(Large.size()), THeapGrowthScope::LargeFrom);
    THeapGrowthScope::SetFillAhead(false);
    LoadFile(Large, QStringLiteral("plain.htm"));
    THeapGrowthScope::SetFillAhead(true);
    const int Height = Pane->MaxVertical();
    const QImage Middle = MiddleSlice();
    EXPECT_GT(Height, 12000 * 20);

    LoadFile(Large, QStringLiteral("filled.htm"));
    EXPECT_EQ(Pane->MaxVertical(), Height);
    EXPECT_TRUE(MiddleSlice() == Middle);
    EXPECT_TRUE(ThreadsNamedBecome("heap fill", 0));
}
