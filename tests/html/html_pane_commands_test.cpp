// Viewer commands on parsed pages: reload, automatic size, elements by id.
#include "html/layout/form_controls.h"
#include "html/layout/html_document.h"
#include "html/layout/image_objects.h"
#include "html/style/style_types.h"
#include "html/viewer/html_pane.h"
#include "html/viewer/paint_panel.h"
#include "html/viewer/scroll_bars.h"
#include "html_pane_fixture.h"

#include <gtest/gtest.h>

namespace {

// Drives a shown 300 by 200 pane through its commands and checks the state they leave behind. The
// fixture builds a fresh pane for each test; the test loads a page, issues a command and reads the
// outcome back through the pane's getters. Reload works on a file in the fixture's temporary
// folder, the other tests on strings. The fixed size matters: it is far too small for the long
// pages, so there is something to scroll, and it gives the automatic size a known starting value.
class HtmlPaneCommands : public THtmlPaneFixture
{
protected:
    HtmlPaneCommands() : THtmlPaneFixture(QSize(300, 200)) {}
};

} // namespace

TEST_F(HtmlPaneCommands, ReloadReadsTheFileAgainAndKeepsThePlace)
{
    Pane->Reload();  // no current file: nothing happens
    EXPECT_TRUE(Pane->CurrentFile().isEmpty());

    QByteArray Page;
    for (int I = 0; I < 100; ++I)
        Page += "<p>line</p>";
    // Both writes use the default file name, so the later one replaces the content under the path
    // the pane has loaded. With another name Reload would read the old page again.
    const QString File = WriteFile(Page);
    Pane->LoadFromFile(File);
    Pane->ScrollTo(120);
    WriteFile(Page + "<p>added</p>");
    Pane->Reload();
    EXPECT_TRUE(Pane->Text().endsWith(QStringLiteral("<p>added</p>")));
    EXPECT_EQ(Pane->CurrentFile(), File);
    EXPECT_EQ(Pane->VScrollBarPosition(), 120);
}

TEST_F(HtmlPaneCommands, AutoSizeFitsTheControlToTheDocument)
{
    QString Lines;
    for (int I = 0; I < 30; ++I)
        Lines += QStringLiteral("<p>line %1</p>").arg(I);
    Pane->LoadFromString(Lines);
    EXPECT_EQ(Pane->size(), QSize(300, 200));  // off: the load leaves the size alone
    // Switching it on resizes at once, without a new load. The next load then has to shrink the
    // control again, so both directions are covered.
    Pane->SetAutoSize(true);
    EXPECT_EQ(Pane->height(), Pane->MaxVertical() + 2);
    Pane->LoadFromString(QStringLiteral("<p>short</p>"));
    EXPECT_EQ(Pane->height(), Pane->MaxVertical() + 2);
    EXPECT_FALSE(Pane->VScrollBar()->isVisibleTo(Pane.get()));
}

TEST_F(HtmlPaneCommands, ElementsByIdAreFoundAndToggled)
{
    Pane->LoadFromString(QStringLiteral(
        "<p id=\"intro\">intro</p>"
        "<div id=\"morePlus\" style=\"display:block\">shown</div>"
        "<div id=\"moreMinus\" style=\"display:none\">hidden</div>"
        "<p>text <img id=\"pic\" width=\"10\" height=\"10\"></p>"));

    EXPECT_NE(dynamic_cast<TImageObj*>(Pane->GetIDControl(QStringLiteral("pic"))), nullptr);
    // The id exists, as the display calls below show, but it belongs to a paragraph and not to a
    // control, so the answer is null.
    EXPECT_EQ(Pane->GetIDControl(QStringLiteral("intro")), nullptr);
    {
        // Every kind of form control is found under its id, as its own object.
        THtmlPane Forms;
        Forms.LoadFromString(QStringLiteral(
            "<form><input type=text id=t name=t><input type=checkbox id=c name=c><input type=radio id=r name=r>"
            "<input type=hidden id=h name=h><input type=submit id=s><select id=l name=l><option>a</select>"
            "<textarea id=a name=a>x</textarea><input type=file id=f name=f></form>"));
        for (const char* Id : {"t", "c", "r", "h", "s", "l", "a", "f"}) {
            auto* Ctrl = dynamic_cast<TFormControlObj*>(Forms.GetIDControl(QString::fromLatin1(Id)));
            ASSERT_NE(Ctrl, nullptr) << Id;
            // The cast alone would accept any control of the form; comparing the id catches a
            // lookup that returns the wrong one.
            EXPECT_EQ(Ctrl->ID(), QString::fromLatin1(Id));
        }
    }
    EXPECT_EQ(Pane->GetIDControl(QStringLiteral("nothing")), nullptr);
    EXPECT_EQ(Pane->GetIDDisplay(QStringLiteral("nothing")), ThtDisplayStyle::pdUnassigned);

    const ThtDisplayStyle Plus = Pane->GetIDDisplay(QStringLiteral("morePlus"));
    const ThtDisplayStyle Minus = Pane->GetIDDisplay(QStringLiteral("moreMinus"));
    // The swap below can only be seen if the two displays differ, so the test stops here if the
    // hidden one was not read as hidden.
    ASSERT_EQ(Minus, ThtDisplayStyle::pdNone);

    bool Handled = false;
    Pane->ToggleIDExpand(QStringLiteral("somewhere.htm"), Handled);
    EXPECT_FALSE(Handled);
    // The part after "idExpand_" is the stem: "more" names morePlus and moreMinus, and their
    // displays are exchanged. A name without that prefix leaves Handled as it was.
    Pane->ToggleIDExpand(QStringLiteral("idExpand_more"), Handled);
    EXPECT_TRUE(Handled);
    EXPECT_EQ(Pane->GetIDDisplay(QStringLiteral("morePlus")), Minus);
    EXPECT_EQ(Pane->GetIDDisplay(QStringLiteral("moreMinus")), Plus);

    // Setting the display it has already changes nothing.
    Pane->SetIDDisplay(QStringLiteral("intro"), Pane->GetIDDisplay(QStringLiteral("intro")));
    Pane->SetIDDisplay(QStringLiteral("intro"), ThtDisplayStyle::pdNone);
    EXPECT_EQ(Pane->GetIDDisplay(QStringLiteral("intro")), ThtDisplayStyle::pdNone);
}
