// The image list view of an animation: columns, widths kept by the holding form, clicks.
#include "design/animation_list_view.h"
#include "controls/vesk_list_view.h"
#include "design/resource_graphic_animation.h"
#include "live_fixtures.h"

#include <QFontMetrics>
#include <QMap>
#include <QHeaderView>
#include <QPainter>
#include <QTreeView>
#include <gtest/gtest.h>

namespace
{
// A holding form's settings: "section/name" to value; records what is stored.
struct TFormValues
{
    QMap<QString, int> fValues;
    int fLoads = 0;
    TFormValues()
    {
        FormValueServices().LoadValue = [this](QObject*, const QString& aSection, const QString& aName, int aDefault) {
            ++fLoads;
            return fValues.value(aSection + '/' + aName, aDefault);
        };
        FormValueServices().StoreValue = [this](QObject*, const QString& aSection, const QString& aName, int aValue) {
            fValues[aSection + '/' + aName] = aValue;
        };
    }
    ~TFormValues() { FormValueServices() = {}; }
};

struct ImageListViewFixture : ::testing::Test
{
    TTestDesignStore fStore;
    TResourcePage* fPage = new TResourcePage();
    TResourceGraphicAnimation* fAnimation = new TResourceGraphicAnimation();
    TFormValues fForm;
    // The panel's control: an owner-data, owner-drawn report list whose rows carry their image.
    TVeskListView fView;
    TAnimationColumnSettings fSettings;

    ImageListViewFixture()
    {
        fStore.fPages->AddToEnd(fPage);
        fPage->ResourceGraphics()->AddToEnd(fAnimation);
        for (int i = 0; i < 2; ++i)
            fAnimation->Images()->AddToEnd(new TResourceAnimationImage());
        fAnimation->SetAnimationStyle(rasSimpleAnimation);
        fView.setObjectName(QStringLiteral("ListViewImages"));
        fView.SetViewStyle(vsReport);
        fView.SetOwnerData(true);
        fView.SetOwnerDraw(true);
        fView.Header()->setStretchLastSection(false);
        fView.OnData = [this](TListItem* aItem) {
            aItem->SetData(static_cast<TItem*>(fAnimation->Images()->Get(aItem->Index())));
        };
        fView.resize(1200, 200);
        fView.show();
    }
    QTreeView* Report() const { return fView.ReportView(); }
    int ColumnCount() const { return fView.Columns().Count(); }
    int ColumnWidth(int aColumn) const { return fView.ReportedColumnWidth(aColumn); }
    QStringList Titles() const
    {
        QStringList titles;
        for (int i = 0; i < ColumnCount(); ++i)
            titles << fView.Columns()[i]->Caption();
        return titles;
    }
    int Column(const QString& aTitle) const { return int(Titles().indexOf(aTitle)); }
    void FillRows() { fView.Items().SetCount(fAnimation->Images()->Count()); }
    // A point in a cell, aX pixels from its left, in the viewport.
    QPoint At(int aRow, int aColumn, int aX) const
    {
        const QRect r = Report()->visualRect(Report()->model()->index(aRow, aColumn));
        return QPoint(r.left() + aX, r.center().y());
    }
};
} // namespace

TEST_F(ImageListViewFixture, ColumnsOfASimpleAnimationStartAtTheirTextsOr50Wide)
{
    fAnimation->ListViewInitColumns(&fView, fSettings);
    EXPECT_EQ(Titles(), (QStringList{"Nr.", "Datei", "Startbild", "Endbild", "Stoppbild", "Sonderpause", "Horizontal spiegeln",
                                     "Vertikal spiegeln", "Drehen", "Eigenschaften", "Letzte Aktualisierung"}));
    // The number column as wide as its title needs; without file names the
    // file column keeps 50, as do the others.
    const QFontMetrics metrics(Report()->font());
    EXPECT_GE(ColumnWidth(0), metrics.horizontalAdvance("Nr.") + 4);
    EXPECT_LT(ColumnWidth(0), 50);
    for (int i = 1; i < ColumnCount(); ++i)
        EXPECT_EQ(ColumnWidth(i), 50) << i;
    EXPECT_TRUE(fSettings.Loaded);

    // Widths go back to the form and come from it next time.
    // As the user drags the divider: only the header knows the new width.
    fView.Header()->resizeSection(Column("Endbild"), 77);
    fAnimation->ListViewDoneColumns(&fView, fSettings);
    EXPECT_EQ(ColumnCount(), 0);
    EXPECT_EQ(fForm.fValues.value("ListViewImages/aitAnimationLastAndOn"), 77);
    EXPECT_LT(fForm.fValues.value("ListViewImages/aefIndex"), 50);
    TAnimationColumnSettings fresh;
    fAnimation->ListViewInitColumns(&fView, fresh);
    EXPECT_EQ(ColumnWidth(Column("Endbild")), 77);

    // Another style shows other columns, without the extra break.
    fAnimation->SetAnimationStyle(rasStaticImage);
    fAnimation->ListViewInitColumns(&fView, fresh);
    EXPECT_FALSE(Titles().contains("Sonderpause"));
    EXPECT_FALSE(Titles().contains("Endbild"));
}

TEST_F(ImageListViewFixture, FileColumnStartsWideEnoughForTheFileNamesUnlessAWidthIsStored)
{
    const QString longest = QStringLiteral("Wetter_Sonne_Morgen_01.png");
    fAnimation->Images()->Get(0)->SetFilename(QStringLiteral("/bilder/a.png"));
    fAnimation->Images()->Get(1)->SetFilename(QStringLiteral("/bilder/") + longest);
    fAnimation->ListViewInitColumns(&fView, fSettings);
    const int file = Column("Datei");
    // Drawn 2 pixels inset on each side, so the whole name shows.
    EXPECT_GE(ColumnWidth(file), QFontMetrics(Report()->font()).horizontalAdvance(longest) + 4);
    EXPECT_LT(ColumnWidth(file), QFontMetrics(Report()->font()).horizontalAdvance(longest) + 20);

    // What the user set wins over the fitted start.
    fForm.fValues["ListViewImages/aefFilename"] = 64;
    TAnimationColumnSettings stored;
    fAnimation->ListViewInitColumns(&fView, stored);
    EXPECT_EQ(ColumnWidth(Column("Datei")), 64);
}

TEST_F(ImageListViewFixture, ClicksOnTheSquaresSetAndClearSpecialImages)
{
    fAnimation->ListViewInitColumns(&fView, fSettings);
    FillRows();
    TResourceAnimationImage* last = fAnimation->Images()->Get(1);
    const int endColumn = Column("Endbild");
    ASSERT_EQ(fAnimation->GetAnimationImageIndex(aitAnimationLastAndOn), 1); // the implied default
    ASSERT_EQ(fAnimation->AnimationLastAndOnImage(), nullptr);

    fAnimation->ListViewMouseDown(&fView, Qt::LeftButton, 0, At(1, endColumn, 3));
    EXPECT_EQ(fAnimation->AnimationLastAndOnImage(), last);
    // The same square again clears it; the last row is the implied default again.
    fAnimation->ListViewMouseDown(&fView, Qt::LeftButton, 0, At(1, endColumn, 3));
    EXPECT_EQ(fAnimation->AnimationLastAndOnImage(), nullptr);
    EXPECT_EQ(fAnimation->GetAnimationImageIndex(aitAnimationLastAndOn), 1);

    // Right of the square: nothing.
    const int height = Report()->visualRect(Report()->model()->index(1, endColumn)).height();
    fAnimation->ListViewMouseDown(&fView, Qt::LeftButton, 0, At(1, endColumn, height + 4));
    EXPECT_EQ(fAnimation->AnimationLastAndOnImage(), nullptr);

    // The flag columns toggle the image's flags.
    fAnimation->ListViewMouseDown(&fView, Qt::LeftButton, 0, At(0, Column("Drehen"), 3));
    EXPECT_TRUE(fAnimation->Images()->Get(0)->Rotated());
    EXPECT_FALSE(last->Rotated());
}

TEST_F(ImageListViewFixture, RowsShowTheImpliedDefaultGreyed)
{
    fAnimation->ListViewInitColumns(&fView, fSettings);
    FillRows();
    TResourceAnimationImage* last = fAnimation->Images()->Get(1);
    const int endColumn = Column("Endbild");
    auto cell = [&](TResourceAnimationImage* aImage) {
        const int height = 20;
        QImage row(1200, height, QImage::Format_ARGB32_Premultiplied);
        row.fill(Qt::white);
        {
            QPainter canvas(&row);
            fAnimation->DrawListViewItem(&fView, &canvas, aImage, QRect(0, 0, 1200, height), false, false);
        }
        int left = 0;
        for (int i = 0; i < endColumn; ++i)
            left += ColumnWidth(i);
        return row.copy(left, 0, ColumnWidth(endColumn), height);
    };
    const QImage implied = cell(last);
    const QImage empty = cell(fAnimation->Images()->Get(0));
    fAnimation->SetAnimationLastAndOnImage(last);
    const QImage set = cell(last);
    EXPECT_NE(implied, empty);
    EXPECT_NE(implied, set);
    EXPECT_NE(set, empty);
}
