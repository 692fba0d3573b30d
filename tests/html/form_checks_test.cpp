// Check boxes and radio buttons: submission, groups at parse time and on
// click, saved data, arrow keys, sizes and printed pictures.
#include "form_pane_fixture.h"
#include "parsed_page.h"
#include "html/foundation/input_buffer.h"
#include "html/layout/form_checks.h"
#include "html/layout/html_document.h"
#include "html/layout/html_forms.h"
#include "html/parser/html_parser.h"
#include "html/viewer/html_pane.h"
#include "html/viewer/paint_panel.h"

#include <QApplication>
#include <QBitmap>
#include <QCheckBox>
#include <QPainter>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class FormChecks : public TFormPaneFixture
{
protected:
    FormChecks() : TFormPaneFixture(QSize(500, 300)) {}
    void Loaded() override
    {
        Doc()->SubmitForm = [this](QObject*, const QString&, const QString&, const QString&, const QString&,
                                   const QStringList& R) { Results = R; };
        Doc()->ObjectClick = [this](QObject*, TFormControlObj* Obj, const QString&) { Clicks << Obj->Value(); };
        Doc()->ObjectChange = [this](QObject*, TFormControlObj* Obj, const QString& M) {
            Changes << Obj->Value() + u':' + M;
        };
    }
    TRadioButtonFormControlObj* Radio(int FormIndex, int I) const
    {
        return Ctrl<TRadioButtonFormControlObj>(FormIndex, I);
    }
    TCheckBoxFormControlObj* Check(int FormIndex, int I) const
    {
        return Ctrl<TCheckBoxFormControlObj>(FormIndex, I);
    }
    // Checked state and tab stop of each radio button of a form.
    std::string States(int FormIndex) const
    {
        QString S;
        for (int I = 0; I < Form(FormIndex).Count(); ++I)
            if (auto* R = Radio(FormIndex, I))
                S += QString(R->Checked() ? u'x' : u'-') + (R->GetTabStop() ? u'T' : u'.') + u' ';
        return S.trimmed().toStdString();
    }

    QStringList Results;
    QStringList Clicks;
    QStringList Changes;
};

TEST_F(FormChecks, CheckBoxSubmitsOnlyWhenCheckedAndClicksOnEveryChange)
{
    Load(QStringLiteral("<form><input type=checkbox name=a><input type=checkbox name=b value=B checked=false>"
                        "<input type=checkbox name=c value=C></form>"));
    auto* A = Check(0, 0);
    auto* B = Check(0, 1);
    ASSERT_TRUE(A && B);
    EXPECT_EQ(A->Value(), "on");
    EXPECT_FALSE(A->Checked());
    EXPECT_TRUE(B->Checked());  // the attribute's presence counts, not its value
    EXPECT_TRUE(Clicks.isEmpty());  // the initial state is no click
    EXPECT_EQ(Form(0).GetFormSubmission(), QStringList{"b=B"});

    auto* Box = Pane->PaintPanel()->findChildren<QCheckBox*>().value(0);
    ASSERT_TRUE(Box);
    EXPECT_TRUE(Box->isVisible());
    EXPECT_EQ(Box->size(), QSize(13, 13));
    QTest::mouseClick(Box, Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_TRUE(A->Checked());
    EXPECT_EQ(Clicks, QStringList{"on"});
    Form(0).SubmitTheForm(QString());
    EXPECT_EQ(Results, (QStringList{"a=on", "b=B"}));

    // Reset goes back to the attributes, reporting each change as a click.
    Form(0).ResetControls();
    EXPECT_FALSE(A->Checked());
    EXPECT_TRUE(B->Checked());
    EXPECT_EQ(Clicks, (QStringList{"on", "on"}));
}

TEST_F(FormChecks, RadioGroupsAtParseTime)
{
    Load(QStringLiteral("<form><input type=radio name=size value=s><input type=radio name=size value=m checked>"
                        "<input type=radio name=SIZE value=l checked></form>"
                        "<form><input type=radio name=c value=1><input type=radio name=c value=2>"
                        "<input type=radio name=C value=3><input type=radio value=n1><input type=radio value=n2>"
                        "</form>"));
    // The last checked member wins and is the group's tab stop.
    EXPECT_EQ(States(0), "-. -. xT");
    EXPECT_EQ(Form(0).GetFormSubmission(), QStringList{"SIZE=l"});
    // No checked member: the first is the tab stop; nameless ones stand alone.
    EXPECT_EQ(States(1), "-T -. -. -T -T");
    EXPECT_TRUE(Form(1).GetFormSubmission().isEmpty());
    EXPECT_TRUE(Clicks.isEmpty());
}

TEST_F(FormChecks, ClickingARadioUnchecksItsGroupInItsFormOnly)
{
    Load(QStringLiteral("<form><input type=radio name=r value=1 checked onchange=C1>"
                        "<input type=radio name=R value=2><input type=radio name=q value=3 checked></form>"
                        "<form><input type=radio name=r value=4 checked></form>"));
    QList<QRadioButton*> Buttons = Pane->PaintPanel()->findChildren<QRadioButton*>();
    ASSERT_EQ(Buttons.size(), 4);
    QRadioButton* Second = nullptr;
    for (QRadioButton* B : Buttons)
        if (Radio(0, 1)->TheControl()->Left() == B->x() && Radio(0, 1)->TheControl()->Top() == B->y())
            Second = B;
    ASSERT_TRUE(Second);
    EXPECT_EQ(Second->size(), QSize(13, 14));
    QTest::mouseClick(Second, Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_EQ(States(0), "-. xT xT");
    EXPECT_EQ(States(1), "xT");
    EXPECT_EQ(Clicks, QStringList{"2"});
    EXPECT_EQ(Changes, QStringList{"1:C1"});  // it lost its initial state
    // Clicking a checked radio button leaves it checked and reports nothing.
    QTest::mouseClick(Second, Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_EQ(States(0), "-. xT xT");
    EXPECT_EQ(Clicks, QStringList{"2"});
    // Reset restores the attributes; the program's check clicks as a user's.
    Form(0).ResetControls();
    EXPECT_EQ(States(0), "xT -. xT");
}

TEST_F(FormChecks, SavedDataClearsCheckBoxesThenChecksMatches)
{
    Load(QStringLiteral("<form><input type=checkbox name=k value=a checked><input type=checkbox name=k value=b>"
                        "<input type=checkbox name=x checked><input type=radio name=r value=1 checked>"
                        "<input type=radio name=r value=2></form>"));
    Form(0).SetFormData({QStringLiteral("K=B"), QStringLiteral("r=2"), QStringLiteral("zz=1")});
    EXPECT_FALSE(Check(0, 0)->Checked());
    EXPECT_TRUE(Check(0, 1)->Checked());
    EXPECT_FALSE(Check(0, 2)->Checked());  // no saved line: cleared
    EXPECT_EQ(States(0), "-. xT");
    // Round trip through the document.
    const TFormData Saved = Doc()->GetFormControlData();
    ASSERT_EQ(Saved.size(), 1u);
    EXPECT_EQ(Saved[0], (QStringList{"k=b", "r=2"}));
    Form(0).ResetControls();
    Doc()->SetFormControlData(Saved);
    EXPECT_EQ(Form(0).GetFormSubmission(), (QStringList{"k=b", "r=2"}));
    // A value matching nothing leaves radio buttons as they were; check
    // boxes without a line are cleared all the same.
    Form(0).SetFormData({QStringLiteral("r=9")});
    EXPECT_EQ(States(0), "-. xT");
    EXPECT_EQ(Form(0).GetFormSubmission(), QStringList{"r=2"});
}

TEST_F(FormChecks, ArrowKeysMoveWithinARadioGroupOnly)
{
    QString Page = QStringLiteral("<form><input type=checkbox name=c><input type=radio name=g value=1 checked>"
                                  "<input type=radio name=x value=other><input type=radio name=G value=2>"
                                  "<input type=radio name=g value=3></form>");
    for (int I = 0; I < 80; ++I)
        Page += QStringLiteral("<p>line %1</p>").arg(I);
    Load(Page);
    auto Widget = [this](TFormControlObj* C) -> QAbstractButton* {
        for (QAbstractButton* B : Pane->PaintPanel()->findChildren<QAbstractButton*>())
            if (B->pos() == QPoint(C->GetLeft(), C->GetTop()))
                return B;
        return nullptr;
    };
    QAbstractButton* First = Widget(Radio(0, 1));
    ASSERT_TRUE(First);
    First->setFocus();
    QTest::keyClick(First, Qt::Key_Down);
    EXPECT_EQ(States(0), "-. -T xT -.");
    QAbstractButton* Second = Widget(Radio(0, 3));
    EXPECT_TRUE(Second->hasFocus());
    QTest::keyClick(Second, Qt::Key_Right);
    EXPECT_EQ(States(0), "-. -T -. xT");
    // The last one: no wrap-around, the key is used up (the view stays).
    const int32_t Before = Pane->VScrollBarPosition();
    QAbstractButton* Third = Widget(Radio(0, 4));
    QTest::keyClick(Third, Qt::Key_Down);
    EXPECT_EQ(States(0), "-. -T -. xT");
    EXPECT_EQ(Pane->VScrollBarPosition(), Before);
    QTest::keyClick(Third, Qt::Key_Up);
    EXPECT_EQ(States(0), "-. -T xT -.");
    // A check box leaves the arrows to the viewer, which scrolls.
    QAbstractButton* Box = Widget(Check(0, 0));
    ASSERT_TRUE(Box);
    Box->setFocus();
    QTest::keyClick(Box, Qt::Key_Down);
    EXPECT_GT(Pane->VScrollBarPosition(), Before);
    EXPECT_TRUE(Box->hasFocus());
}

// Without a screen: sizes by display resolution, and the model alone.
TEST(FormChecksHeadless, RadioSizeFollowsResolutionAndGroupsWork)
{
    const QByteArray Html = "<input type=radio name=a value=1 checked><input type=radio name=a value=2>"
                            "<input type=checkbox name=c>";
    for (auto [Ppi, W, H] : {std::tuple{96, 13, 14}, {100, 13, 14}, {120, 16, 16}}) {
        TParsedPage Page(Html, 5, 10, Ppi);
        auto* R = dynamic_cast<TRadioButtonFormControlObj*>(Page.Control(0));
        ASSERT_TRUE(R);
        EXPECT_EQ(R->GetClientWidth(), W) << Ppi;
        EXPECT_EQ(R->GetClientHeight(), H) << Ppi;
        EXPECT_EQ(Page.Control(2)->GetClientWidth(), 13);
        // The in-memory controls follow the same rules as the widgets.
        auto* R2 = dynamic_cast<TRadioButtonFormControlObj*>(Page.Control(1));
        R2->SetChecked(true);
        EXPECT_FALSE(R->Checked());
        EXPECT_FALSE(R->GetTabStop());
        EXPECT_TRUE(R2->GetTabStop());
    }
}

TEST_F(FormChecks, PrintedPicturesOnColourAndOneBitDevices)
{
    Load(QStringLiteral("<form><input type=checkbox name=c checked><input type=checkbox name=d>"
                        "<input type=radio name=r checked><input type=radio name=r></form>"));
    std::vector<std::unique_ptr<TSectionBase>> Copies;
    for (int I = 0; I < 4; ++I)
        Copies.push_back(Form(0).Control(I)->CreateCopy(Form(0).Control(I)->OwnerCell()));
    auto Paint = [&Copies](QPaintDevice& Device) {
        QPainter P(&Device);
        for (int I = 0; I < 4; ++I)
            dynamic_cast<TFormControlObj*>(Copies[size_t(I)].get())->DrawInline1(&P, 10 + 30 * I, 10);
    };
    auto Black = [](const QImage& Img, int X0, int Y0, int X1, int Y1) {
        int N = 0;
        for (int X = X0; X < X1; ++X)
            for (int Y = Y0; Y < Y1; ++Y)
                N += Img.pixelColor(X, Y) == QColor(Qt::black);
        return N;
    };

    Doc()->PrintMonoBlack = true;
    QBitmap Mono(140, 40);
    Mono.fill(Qt::color0);  // white
    Paint(Mono);
    const QImage M = Mono.toImage().convertToFormat(QImage::Format_RGB32);
    // Check boxes: white inside, the tick only when checked.
    EXPECT_EQ(M.pixelColor(10, 16), QColor(Qt::black));  // frame
    EXPECT_GT(Black(M, 12, 12, 21, 21), 3);
    EXPECT_EQ(Black(M, 42, 12, 51, 21), 0);
    // Radio buttons: a black ring, a dot only when checked.
    EXPECT_EQ(M.pixelColor(70, 17), QColor(Qt::black));  // left of the ring
    EXPECT_EQ(M.pixelColor(77, 17), QColor(Qt::black));  // the dot
    EXPECT_EQ(M.pixelColor(100, 17), QColor(Qt::black));
    EXPECT_EQ(M.pixelColor(107, 17), QColor(Qt::white));

    // A colour device keeps the 3D frame: no black ring.
    QImage Colour(140, 40, QImage::Format_RGB32);
    Colour.fill(Qt::white);
    Paint(Colour);
    EXPECT_NE(Colour.pixelColor(100, 17), QColor(Qt::black));
    EXPECT_EQ(Colour.pixelColor(77, 17), QColor(Qt::black));
    EXPECT_GT(Black(Colour, 12, 12, 21, 21), 3);
}

TEST_F(FormChecks, FocusFrameOnScreenAndPrintedPageOfTheViewer)
{
    Load(QStringLiteral("<form><input type=checkbox name=c checked> <input type=radio name=r checked> "
                        "<input type=submit></form>"));
    // On screen the focused control gets a dotted frame around it.
    auto* Box = Check(0, 0);
    auto* R = Radio(0, 1);
    auto Frame = [](TFormControlObj* C, bool Active) {
        QImage Canvas(60, 60, QImage::Format_RGB32);
        Canvas.fill(Qt::white);
        C->Active = Active;
        QPainter P(&Canvas);
        C->DrawInline1(&P, 20, 20);
        P.end();
        C->Active = false;
        int Dark = 0;
        for (int X = 0; X < 60; ++X)
            Dark += Canvas.pixelColor(X, 17) != QColor(Qt::white) || Canvas.pixelColor(X, 18) != QColor(Qt::white);
        return Dark;
    };
    EXPECT_GT(Frame(Box, true), 4);
    EXPECT_EQ(Frame(Box, false), 0);
    EXPECT_GT(Frame(R, true), 4);
    EXPECT_EQ(Frame(R, false), 0);
    Pane->PaintPanel()->repaint();
    QApplication::processEvents();

    // A page picture draws printed copies: the screen controls stay put.
    std::vector<QPoint> Places;
    for (int I = 0; I < Form(0).Count(); ++I)
        Places.emplace_back(Form(0).Control(I)->GetLeft(), Form(0).Control(I)->GetTop());
    std::unique_ptr<QImage> Picture;
    EXPECT_NO_THROW(Picture = Pane->MakeBitmap(0, 480, 480, 100));
    ASSERT_TRUE(Picture);
    for (int I = 0; I < Form(0).Count(); ++I)
        EXPECT_EQ(QPoint(Form(0).Control(I)->GetLeft(), Form(0).Control(I)->GetTop()), Places[size_t(I)]);
    int Dark = 0;
    for (int X = 0; X < Picture->width(); ++X)
        for (int Y = 0; Y < Picture->height(); ++Y)
            Dark += qGray(Picture->pixel(X, Y)) < 60;
    EXPECT_GT(Dark, 10);  // tick, dot and caption
}

}  // namespace
