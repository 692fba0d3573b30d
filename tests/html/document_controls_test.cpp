// Windowed controls of a page in a real viewer while it scrolls: form
// controls that are not drawn stay reachable with Tab (shown off screen),
// embedded panels that are not drawn are hidden, and both come back where
// they belong once painted again.
#include "html/layout/embedded_controls.h"
#include "html/layout/form_controls.h"
#include "html/layout/form_text_fields.h"
#include "html/layout/html_document.h"
#include "html/layout/html_forms.h"
#include "html/viewer/html_pane.h"
#include "html/viewer/paint_panel.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

constexpr int32_t cOffScreen = -4000;

// A field at the top, a spacer taller than the view, a field and a panel at the bottom.
const QString cPage = QStringLiteral("<body style='margin:0'><form><input name=top></form>"
                                     "<div style='height:3000px'></div>"
                                     "<form><input name=bottom></form><panel width=50 height=40></panel></body>");

class DocumentControls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!THtmlPane::HasParser())
            GTEST_SKIP() << "the parser's document builders are not linked in";
        Pane = std::make_unique<THtmlPane>();
        Pane->resize(400, 300);
    }
    void Load(const QString& Html)
    {
        Pane->LoadFromString(Html);
        QApplication::processEvents();
    }
    // One paint of the visible part, as the paint panel does it.
    void Paint()
    {
        QImage Screen(Pane->PaintPanel()->size(), QImage::Format_RGB32);
        Pane->PaintPanel()->render(&Screen);
    }
    ThtDocument* Doc() const { return Pane->SectionList(); }
    TFormControlObj* Field(int FormIndex) const { return Doc()->HtmlFormList.at(size_t(FormIndex))->Control(0); }
    TPanelObj* Panel() const
    {
        const auto& L = PanelList(Doc());
        return L.empty() ? nullptr : L.front();
    }
    static bool PanelShown(TPanelObj* P) { return P->Panel() && !P->Panel()->isHidden(); }

    std::unique_ptr<THtmlPane> Pane;
};

}  // namespace

TEST_F(DocumentControls, UndrawnFieldsStayReachableAndPanelsHideWhileScrolling)
{
    Pane->show();
    QApplication::processEvents();
    Load(cPage);
    Pane->LayoutDocument();
    Paint();
    TFormControlObj* Top = Field(0);
    TFormControlObj* Bottom = Field(1);
    TPanelObj* P = Panel();
    ASSERT_TRUE(Top && Bottom && P && Top->TheControl() && Bottom->TheControl());

    // Top drawn in place; bottom never drawn but shown off screen for Tab.
    EXPECT_TRUE(Top->ShowIt);
    EXPECT_GE(Top->TheControl()->Left(), 0);
    EXPECT_TRUE(Top->TheControl()->Visible());
    EXPECT_FALSE(Bottom->ShowIt);
    EXPECT_EQ(Bottom->TheControl()->Left(), cOffScreen);
    EXPECT_TRUE(Bottom->TheControl()->Visible());

    // Scrolling clears every ShowIt; the paint sets it for what it draws.
    Pane->ScrollTo(1000000);
    EXPECT_FALSE(Top->ShowIt);
    EXPECT_FALSE(P->ShowIt);
    Paint();
    EXPECT_TRUE(Bottom->ShowIt);
    EXPECT_GE(Bottom->TheControl()->Left(), 0);
    EXPECT_TRUE(P->ShowIt);
    EXPECT_TRUE(PanelShown(P));
    EXPECT_FALSE(Top->ShowIt);
    EXPECT_EQ(Top->TheControl()->Left(), cOffScreen);
    EXPECT_TRUE(Top->TheControl()->Visible());

    // Back at the top the panel is hidden and comes back when drawn again.
    Pane->ScrollTo(0);
    Paint();
    EXPECT_FALSE(P->ShowIt);
    EXPECT_FALSE(PanelShown(P));
    EXPECT_EQ(Bottom->TheControl()->Left(), cOffScreen);
    EXPECT_GE(Top->TheControl()->Left(), 0);
    Pane->ScrollTo(1000000);
    Paint();
    EXPECT_TRUE(PanelShown(P));
}

TEST_F(DocumentControls, HiddenViewerLeavesUndrawnFieldsAlone)
{
    Load(cPage);  // never shown
    Pane->LayoutDocument();
    Paint();
    TFormControlObj* Bottom = Field(1);
    ASSERT_TRUE(Bottom && Bottom->TheControl());
    EXPECT_FALSE(Bottom->ShowIt);
    EXPECT_FALSE(Bottom->TheControl()->Visible());
    // Explicit hiding reaches form controls and panels alike.
    Field(0)->ShowIt = true;
    Panel()->ShowIt = true;
    Doc()->HideControls();
    EXPECT_FALSE(Field(0)->ShowIt);
    EXPECT_FALSE(Panel()->ShowIt);
}

TEST_F(DocumentControls, PrintedCopyTouchesNoScreenControl)
{
    Pane->show();
    QApplication::processEvents();
    Load(cPage);
    Pane->LayoutDocument();
    Paint();
    TFormControlObj* Top = Field(0);
    TPanelObj* P = Panel();
    ASSERT_TRUE(Top && P);
    const int32_t TopLeft = Top->TheControl()->Left();
    ThtDocument Copy(*Doc());
    int32_t SW = 0, Curs = 0;
    Copy.DoLogic(nullptr, 0, 400, 300, 0, SW, Curs);
    Copy.SetYOffset(2000);
    QImage Page(400, 300, QImage::Format_RGB32);
    {
        QPainter Canvas(&Page);
        Copy.Draw(&Canvas, QRect(0, 0, 400, 300), 400, 0, 0, 0, 0);
    }
    EXPECT_EQ(Top->TheControl()->Left(), TopLeft);
    EXPECT_TRUE(Top->ShowIt);
    EXPECT_TRUE(Top->TheControl()->Visible());
}
