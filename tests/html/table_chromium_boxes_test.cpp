// Small table pages against the boxes headless Chromium gives them in windows
// 400, 800 and 1,200 pixels wide (tests/data/html_pages/tables/
// chromium_boxes.json, made by scripts/capture_table_boxes.py): fixed and
// automatic layout, column elements and their spans, percent and pixel
// widths, spans (over percent columns too), min-width and max-width, spacing,
// padding, collapsed borders (of cells, rows, row groups and columns),
// nested tables, row heights, the order of head, body and foot groups,
// captions below. Every element with an id is compared by its border
// box. Pages without text hold only boxes of given sizes, so no font decides
// a number there: each must come out within a couple of pixels. On pages
// whose cells wrap lines of pictures the lines' heights are the fonts', so
// only the places across and the widths are compared.
#include "html_pane_fixture.h"

#include "html/layout/block_box.h"
#include "html/layout/html_document.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct TTableCase
{
    std::string Name;
    QByteArray Page;
    bool WithoutText = true;
    QJsonObject Boxes;  // window width -> id -> [left, top, width, height]
    // Pages of collapsed borders: window width -> "rows" or "columns" -> the
    // line's place -> the runs of dark pixels along it, [first, last].
    QJsonObject Ink;
};

void PrintTo(const TTableCase& Case, std::ostream* Os)
{
    *Os << Case.Name;
}

std::vector<TTableCase> TableCases()
{
    std::vector<TTableCase> Cases;
    QFile F(QStringLiteral(VESK_TEST_DATA_DIR "/html_pages/tables/chromium_boxes.json"));
    if (!F.open(QIODevice::ReadOnly))
        return Cases;
    const QJsonObject Root = QJsonDocument::fromJson(F.readAll()).object();
    const QByteArray Head = Root.value(QLatin1String("head")).toString().toUtf8();
    for (const QJsonValue& V : Root.value(QLatin1String("cases")).toArray()) {
        const QJsonObject C = V.toObject();
        Cases.push_back({C.value(QLatin1String("name")).toString().toStdString(),
                         QByteArray(C.value(QLatin1String("quirks")).toBool() ? "" : "<!DOCTYPE html>") + "<html><head>" + Head + "</head><body>" +
                             C.value(QLatin1String("body")).toString().toUtf8() + "</body></html>",
                         C.value(QLatin1String("withoutText")).toBool(), C.value(QLatin1String("boxes")).toObject(),
                         C.value(QLatin1String("ink")).toObject()});
    }
    return Cases;
}

// Chromium's boxes are in fractions of a pixel, ours in whole ones.
constexpr double cTolerance = 2;

class TableBoxes : public THtmlPaneFixture, public ::testing::WithParamInterface<TTableCase>
{
protected:
    TableBoxes() : THtmlPaneFixture(QSize(800, 600)) {}

    // The block of the element with the id: a div, or the table's block.
    TBlock* Block(const QString& Id) const
    {
        int Index = -1;
        TIDObjectList* Ids = Pane->SectionList()->IDNameList();
        if (!Ids->Find(Id, Index))
            return nullptr;
        auto* S = dynamic_cast<TSectionBase*>(Ids->GetObject(Index));
        if (auto* B = dynamic_cast<TBlock*>(S))
            return B;
        return S ? S->OwnerBlock() : nullptr;
    }

    // Lays the page out in a window Window wide and paints it, which places
    // the boxes on the screen.
    QImage Show(const QByteArray& Page, int Window)
    {
        // The body's margin as browsers have it (the viewer's own is 10 by 5).
        Pane->SetMarginWidth(8);
        Pane->SetMarginHeight(8);
        Pane->resize(Window, 600);
        QApplication::processEvents();
        LoadFile(Page);
        QImage Image(Window, 1500, QImage::Format_RGB32);
        Image.fill(Qt::white);
        QPainter Canvas(&Image);
        Canvas.setBrush(Qt::white);
        Canvas.setPen(Qt::black);
        Pane->PaintDocument(Canvas, QRect(0, 0, Window, 1500));
        Canvas.end();
        return Image;
    }

    // The runs of pixels darker than a light grey along row or column At, as
    // the fixture writes them.
    static std::string InkRuns(const QImage& Image, bool Row, int At)
    {
        QJsonArray Runs;
        const int Length = Row ? Image.width() : Image.height();
        int Start = -1;
        for (int I = 0; I <= Length; ++I) {
            const bool Dark = I < Length && qGray(Row ? Image.pixel(I, At) : Image.pixel(At, I)) < 224;
            if (Dark && Start < 0)
                Start = I;
            if (!Dark && Start >= 0) {
                Runs.append(QJsonArray{Start, I - 1});
                Start = -1;
            }
        }
        return Text(Runs);
    }
    static std::string Text(const QJsonArray& A) { return QJsonDocument(A).toJson(QJsonDocument::Compact).toStdString(); }
};

TEST_P(TableBoxes, MatchChromium)
{
    const TTableCase& Case = GetParam();
    ASSERT_FALSE(Case.Boxes.isEmpty());
    for (auto W = Case.Boxes.begin(); W != Case.Boxes.end(); ++W) {
        const int Window = W.key().toInt();
        SCOPED_TRACE("window " + std::to_string(Window));
        const QImage Image = Show(Case.Page, Window);
        double Largest = 0;
        const QJsonObject Boxes = W.value().toObject();
        for (auto B = Boxes.begin(); B != Boxes.end(); ++B) {
            const std::string Id = B.key().toStdString();
            const TBlock* Ours = Block(B.key());
            ASSERT_NE(Ours, nullptr) << Id;
            const QJsonArray Theirs = B.value().toArray();
            const QRect R = Ours->MyRect;
            const int Mine[4] = {R.left(), R.top(), R.width(), R.height()};
            static const char* const What[4] = {"left", "top", "width", "height"};
            for (int I = 0; I < 4; ++I) {
                // Without text, heights and tops are the layout's too.
                if (!Case.WithoutText && (I == 1 || I == 3))
                    continue;
                const double D = std::abs(Mine[I] - Theirs[I].toDouble());
                Largest = std::max(Largest, D);
                EXPECT_LE(D, cTolerance) << Id << " " << What[I] << ": ours " << Mine[I] << ", Chromium's "
                                         << Theirs[I].toDouble();
            }
        }
        RecordProperty("largest_difference_" + std::to_string(Window), std::to_string(int(std::ceil(Largest))));
        // Collapsed borders: the lines where Chromium paints them, as wide.
        const QJsonObject Ink = Case.Ink.value(W.key()).toObject();
        for (const bool Row : {true, false}) {
            const QJsonObject Lines = Ink.value(QLatin1String(Row ? "rows" : "columns")).toObject();
            for (auto L = Lines.begin(); L != Lines.end(); ++L)
                EXPECT_EQ(InkRuns(Image, Row, L.key().toInt()), Text(L.value().toArray()))
                    << (Row ? "row " : "column ") << L.key().toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, TableBoxes, ::testing::ValuesIn(TableCases()),
                         [](const ::testing::TestParamInfo<TTableCase>& Info) { return Info.param.Name; });

}  // namespace
