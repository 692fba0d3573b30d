// A large page is built in heap memory advised for huge pages; a small page
// leaves the heap as it was.
#include "html_pane_fixture.h"
#include "platform/heap_growth.h"
#include "common/process_mappings.h"
#include "common/process_threads.h"

#include <QImage>
#include <QPainter>

#include <cstdint>
#include <string>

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

class HtmlPaneLargePage : public THtmlPaneFixture
{
protected:
    HtmlPaneLargePage() : THtmlPaneFixture(QSize(800, 600)) {}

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
