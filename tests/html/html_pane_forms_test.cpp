// Form controls inside the viewer control: submission reaching the
// application, titles under the mouse, and focus scrolling the control or
// link into view.
#include "html/foundation/link_targets.h"
#include "html/layout/font_runs.h"
#include "html/layout/form_buttons.h"
#include "html/layout/form_controls.h"
#include "html/layout/html_document.h"
#include "html/layout/html_forms.h"
#include "html/layout/image_objects.h"
#include "html/viewer/html_pane.h"
#include "html/viewer/paint_panel.h"
#include "html_pane_fixture.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Checks how form controls and links on a page work together with the viewer around them. Show
// loads, lays out and paints a page so that its widgets exist; the tests then reach them as
// children of the paint panel or through the document's lists, and drive them with sent events or
// direct calls. Handlers set on the pane record what comes back, while titles and scroll positions
// are read from the pane. Submissions arrive only when the event loop runs, so a test has to call
// processEvents before it counts them.
struct TSubmission
{
    QObject* Sender = nullptr;
    QString Action, Target, EncType, Method;
    QStringList Results;
};

class HtmlPaneForms : public THtmlPaneFixture
{
protected:
    // The handler belongs to the pane and not to a page, so it can be set before Show and goes on
    // collecting into Submitted over later loads.
    void RecordSubmissions()
    {
        Pane->SetOnFormSubmit([this](QObject* Sender, const QString& Action, const QString& Target,
                                     const QString& EncType, const QString& Method, const QStringList& Results) {
            Submitted.push_back({Sender, Action, Target, EncType, Method, Results});
        });
    }

    // Lays the page out and paints it once, so the controls take their places.
    void Show(const QString& Html)
    {
        Pane->LoadFromString(Html);
        Pane->LayoutDocument();
        QImage Screen(Pane->PaintPanel()->size(), QImage::Format_RGB32);
        Pane->PaintPanel()->render(&Screen);
    }

    ThtDocument* Doc() const { return Pane->SectionList(); }
    THtmlForm* Form(size_t I = 0) const { return Doc()->HtmlFormList.at(I).get(); }

    template <class W>
    W* Widget(int I = 0) const
    {
        // Only direct children count, which leaves out the inner widgets of compound controls. An
        // index beyond the last match gives null, so callers have to test the result.
        return Pane->PaintPanel()->findChildren<W*>(QString(), Qt::FindDirectChildrenOnly).value(I);
    }

    static void MoveMouse(QWidget* W, QPoint At)
    {
        // No button is pressed, so this is a hover and not a drag. The event is handled before the
        // function returns.
        QMouseEvent E(QEvent::MouseMove, At, W->mapToGlobal(At), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(W, &E);
    }

    std::vector<TSubmission> Submitted;
};

// Three kinds of field: a visible one, a hidden one and a disabled one. The disabled field must
// not appear in a submission, which leaves "q=red car" and "h=1".
const char* const cSearchForm =
    "<form action=\"find.cgi\" target=\"results\" method=\"post\" enctype=\"text/plain\">"
    "<input type=text name=q value=\"red car\"><input type=hidden name=h value=1>"
    "<input type=text name=off value=x disabled></form>";

} // namespace

TEST_F(HtmlPaneForms, SubmissionReachesTheApplicationAfterTheInputThatCausedIt)
{
    RecordSubmissions();
    Show(QString::fromLatin1(cSearchForm));

    Form()->SubmitTheForm(QString());
    EXPECT_TRUE(Submitted.empty());  // not from inside the click or key
    // The submission was only queued; this lets it through to the handler.
    QApplication::processEvents();
    ASSERT_EQ(Submitted.size(), 1u);
    const TSubmission& S = Submitted[0];
    EXPECT_EQ(S.Sender, Pane.get());
    EXPECT_EQ(S.Action, QStringLiteral("find.cgi"));
    EXPECT_EQ(S.Target, QStringLiteral("results"));
    EXPECT_EQ(S.EncType, QStringLiteral("text/plain"));
    EXPECT_EQ(S.Method.toLower(), QStringLiteral("post"));
    // The values come in the order of the page, and the disabled field adds no entry.
    EXPECT_EQ(S.Results, (QStringList{QStringLiteral("q=red car"), QStringLiteral("h=1")}));

    // Typing into the field and pressing Enter submits what was typed.
    QLineEdit* Edit = Widget<QLineEdit>();
    ASSERT_NE(Edit, nullptr);
    // The typed letter goes behind the initial value, so "red car" becomes "red cars".
    QTest::keyClicks(Edit, QStringLiteral("s"));
    QTest::keyClick(Edit, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(Submitted.size(), 2u);
    EXPECT_EQ(Submitted[1].Results.value(0), QStringLiteral("q=red cars"));
}

TEST_F(HtmlPaneForms, WithoutAHandlerNothingIsSubmitted)
{
    Show(QString::fromLatin1(cSearchForm));
    // The document gets a submit callback only while the application has a handler, so it is empty
    // here and the submission below has nowhere to go.
    EXPECT_FALSE(Doc()->SubmitForm);
    Form()->SubmitTheForm(QString());
    QApplication::processEvents();

    // A handler set before a load serves every later page; a copy of the
    // viewer routes its own document's submissions too.
    RecordSubmissions();
    Show(QStringLiteral("<form action=second.cgi><input name=z value=9></form>"));
    Form()->SubmitTheForm(QString());
    QApplication::processEvents();
    ASSERT_EQ(Submitted.size(), 1u);
    EXPECT_EQ(Submitted[0].Action, QStringLiteral("second.cgi"));
    // The copy has a document of its own, which needs its own connection to the handler. The
    // unique_ptr deletes the copy at the end of the test.
    std::unique_ptr<THtmlPane> Copy(THtmlPane::CreateCopy(nullptr, *Pane));
    EXPECT_TRUE(Copy->SectionList()->SubmitForm);

    // Removed before the event loop ran: the submission is dropped.
    Form()->SubmitTheForm(QString());
    Pane->SetOnFormSubmit(nullptr);
    EXPECT_FALSE(Doc()->SubmitForm);
    QApplication::processEvents();
    // The count is still that of the page before: the handler was gone when the queued submission
    // came up.
    EXPECT_EQ(Submitted.size(), 1u);
}

TEST_F(HtmlPaneForms, MouseOverAControlGivesItsTitleOrTheOneBelowIt)
{
    Show(QStringLiteral("<p><input name=a title=\"own tip\"> <a href=\"x.htm\" title=\"link tip\"><input name=b></a> "
                        "<input name=c></p><textarea name=t title=\"memo tip\">text</textarea>"));
    QLineEdit* A = Widget<QLineEdit>(0);
    QLineEdit* B = Widget<QLineEdit>(1);
    QLineEdit* C = Widget<QLineEdit>(2);
    QPlainTextEdit* T = Widget<QPlainTextEdit>();
    ASSERT_TRUE(A && B && C && T);

    // Every move reaches the viewer once, in the control's own coordinates.
    const auto Viewer = Doc()->ControlMouseMoveEvent;
    std::vector<std::pair<TFormControlObj*, QPoint>> Moves;
    // The viewer's own callback is wrapped and not replaced. Without passing the call on, the pane
    // would never update the title checked below.
    Doc()->ControlMouseMoveEvent = [&](TFormControlObj* Obj, Qt::KeyboardModifiers Shift, int32_t X, int32_t Y) {
        Moves.emplace_back(Obj, QPoint(X, Y));
        Viewer(Obj, Shift, X, Y);
    };

    MoveMouse(A, QPoint(3, 4));
    ASSERT_EQ(Moves.size(), 1u);
    EXPECT_EQ(Moves[0].first->Name(), QStringLiteral("a"));
    EXPECT_EQ(Moves[0].second, QPoint(3, 4));
    EXPECT_EQ(Pane->TitleAttr(), QStringLiteral("own tip"));

    // A text area gets its mouse events on its viewport, the inner widget, so the move has to be
    // sent there.
    MoveMouse(T->viewport(), QPoint(3, 4));
    ASSERT_EQ(Moves.size(), 2u);
    EXPECT_EQ(Moves[1].first->Name(), QStringLiteral("t"));
    // The viewport lies inside the frame of the text area. The viewer expects the point relative
    // to the whole control, so the expected value is mapped outwards.
    EXPECT_EQ(Moves[1].second, T->viewport()->mapTo(T, QPoint(3, 4)));
    EXPECT_EQ(Pane->TitleAttr(), QStringLiteral("memo tip"));

    // Without a title of its own the title at that place of the page counts.
    const QPoint Middle(3, B->height() / 2 + 2);
    // This field lies inside the link, so the link's title is the one found below it.
    MoveMouse(B, Middle);
    EXPECT_EQ(Pane->TitleAttr(), QStringLiteral("link tip"));
    // This field has no title and lies outside the link. The title must become empty and not keep
    // the one from the move before.
    MoveMouse(C, Middle);
    EXPECT_EQ(Pane->TitleAttr(), QString());
}

TEST_F(HtmlPaneForms, FocusScrollsAControlOrLinkIntoView)
{
    QString Page;
    // The same sixty lines are used twice: above the field, to push it out of view, and below it,
    // to leave room for scrolling it to the middle and to put the link out of view again.
    for (int I = 0; I < 60; ++I)
        Page += QStringLiteral("<p>line %1</p>").arg(I);
    Show(Page + QStringLiteral("<p><input name=far></p>") + Page + QStringLiteral("<p><a href=\"x.htm\">end</a></p>"));
    ASSERT_EQ(Pane->VScrollBarPosition(), 0);
    const int ClientHeight = Pane->PaintPanel()->height();

    TFormControlObj* Far = Doc()->FormControlList->GetItem(0);
    ASSERT_GT(Far->DrawYY, ClientHeight);
    Far->TheControl()->OnEnter();  // what the widget's focus-in does
    // The control is brought to the middle of the view: with a view 300 pixels high and a control
    // at 1500, the position becomes 1350.
    EXPECT_EQ(Pane->VScrollBarPosition(), Far->DrawYY - ClientHeight / 2);

    // The link's focus control sits on its first run.
    TLinkList& Links = Doc()->Links.LinkList();
    TFontObj* Link = nullptr;
    // Not every run of a link has a focus control. The loop ends at the first one that does.
    for (int I = 0; I < Links.Count() && !Link; ++I)
        if (Links.GetFont(I)->TabControl)
            Link = Links.GetFont(I);
    ASSERT_NE(Link, nullptr);
    // The link must still be below the view after the first scroll, otherwise focusing it would
    // prove nothing.
    ASSERT_GT(Link->YValue(), Pane->VScrollBarPosition() + ClientHeight);
    Link->FocusGained();
    const int32_t Pos = Pane->VScrollBarPosition();
    // For a link only visibility is required, not an exact place: its top has to lie between the
    // upper and the lower edge of the view.
    EXPECT_LE(Pos, Link->YValue());
    EXPECT_GT(Pos + ClientHeight, Link->YValue());

    // Already in view: nothing moves.
    Link->FocusGained();
    EXPECT_EQ(Pane->VScrollBarPosition(), Pos);
}

TEST_F(HtmlPaneForms, ControlScriptEventsReachTheApplication)
{
    std::vector<QString> Events;
    // Makes one handler for each kind of event. All of them append to the same list, so the order
    // between kinds is checked too; a focus with the script f() is stored as "focus:f()".
    auto Record = [&](const char* Kind) {
        return [&Events, Kind, this](QObject* Sender, void* Obj, const QString& Text) {
            EXPECT_EQ(Sender, Pane.get());
            EXPECT_EQ(Obj, Doc()->FormControlList->GetItem(0));
            Events.push_back(QString::fromLatin1(Kind) + u':' + Text);
        };
    };
    // The handlers are set before the page is loaded, so they must be carried into the document
    // that the load fills.
    Pane->SetOnObjectFocus(Record("focus"));
    Pane->SetOnObjectBlur(Record("blur"));
    Pane->SetOnObjectClick(Record("click"));
    Show(QStringLiteral("<input name=a onfocus=\"f()\" onblur=\"b()\" onclick=\"c()\">"));
    TFormControlObj* A = Doc()->FormControlList->GetItem(0);
    A->EnterEvent();
    A->FormControlClick();
    A->ExitEvent();
    EXPECT_EQ(Events, (std::vector<QString>{QStringLiteral("focus:f()"), QStringLiteral("click:c()"),
                                            QStringLiteral("blur:b()")}));

    // Cleared in the viewer, cleared in the document.
    Pane->SetOnObjectFocus(nullptr);
    EXPECT_FALSE(Doc()->ObjectFocus);
    std::unique_ptr<THtmlPane> Copy(THtmlPane::CreateCopy(nullptr, *Pane));
    // A copy takes over the handlers set at that moment: click is still there, focus was cleared
    // just before.
    EXPECT_TRUE(Copy->SectionList()->ObjectClick);
    EXPECT_FALSE(Copy->SectionList()->ObjectFocus);
}

TEST_F(HtmlPaneForms, MoveOverAControlIsNotAlsoAMoveOverThePage)
{
    Show(QStringLiteral("<p><a href=\"x.htm\" title=\"link tip\">a long link text below a control</a></p>"));
    QStringList Covered;
    Pane->SetOnHotSpotCovered([&](QObject*, const QString& Url) { Covered << Url; });
    // A control window that lets mouse moves pass, lying over the link.
    QWidget Control(Pane->PaintPanel());
    // The window covers the point used below, so the same place can be tried with the window in
    // front and without it.
    Control.setGeometry(0, 0, 200, 60);
    Control.setMouseTracking(true);  // as the form controls have it
    Control.show();
    // A plain widget ignores the move, and Qt then offers it to the parent, which is the page's
    // panel. The panel must not take it for a move over the link.
    MoveMouse(&Control, QPoint(30, 20));
    EXPECT_TRUE(Covered.isEmpty());
    EXPECT_EQ(Pane->TitleAttr(), QString());
    // The page itself still reacts.
    Control.hide();
    MoveMouse(Pane->PaintPanel(), QPoint(30, 20));
    // This also proves that the link really lies at that point, so the empty list above was not
    // due to a missed link.
    EXPECT_EQ(Covered, QStringList{QStringLiteral("x.htm")});
}

TEST_F(HtmlPaneForms, ClickedLinkTakesTheFocusWithoutScrolling)
{
    QString Page;
    // Eight lines put the link a little way down the page. The same lines after it make the page
    // longer than the view, since without room to scroll the last check would always hold.
    for (int I = 0; I < 8; ++I)
        Page += QStringLiteral("<p>line %1</p>").arg(I);
    Show(Page + QStringLiteral("<p><a href=\"x.htm\">the link</a></p>") + Page);
    TLinkList& Links = Doc()->Links.LinkList();
    ASSERT_GT(Links.Count(), 0);
    TFontObj* Link = Links.GetFont(0);
    ASSERT_TRUE(Link->TabControl);

    // The link lies in the bottom strip where focusing it from the keyboard
    // would scroll.
    Pane->resize(400, Link->YValue() + 20);
    // Lets the new size take effect before the positions are used.
    QApplication::processEvents();
    ASSERT_EQ(Pane->VScrollBarPosition(), 0);
    // A negative x means that no point has been found yet; both loops watch it and stop at the
    // first hit.
    QPoint At(-1, -1);
    // Searches the strip from the link's top downwards, every row and every fourth column. The
    // page is not scrolled, so document positions and panel positions are the same here.
    for (int Y = Link->YValue(); Y < Link->YValue() + 20 && At.x() < 0; ++Y)
        for (int X = 0; X < 200 && At.x() < 0; X += 4) {
            std::unique_ptr<TUrlTarget> U;
            TIDObject* F = nullptr;
            QString T;
            // GetURL returns a set of flags, so the link's flag is tested by itself and others may
            // be set beside it.
            if (Pane->GetURL(X, Y, U, F, T) & guUrl)
                At = QPoint(X, Y);
        }
    ASSERT_GE(At.x(), 0);
    // Marks the click as dealt with, so the test is about the focus alone and not about following
    // the link.
    Pane->SetOnHotSpotClick([](QObject*, const QString&, bool& Handled) { Handled = true; });
    QTest::mouseClick(Pane->PaintPanel(), Qt::LeftButton, Qt::NoModifier, At);
    EXPECT_TRUE(Link->Active);
    // The focus belongs to a small widget of the link's own, which is a child of the panel.
    EXPECT_EQ(QApplication::focusWidget()->parentWidget(), Pane->PaintPanel());
    EXPECT_EQ(Pane->VScrollBarPosition(), 0);
}

TEST_F(HtmlPaneForms, ClickOnAnImageButtonSubmitsThePointOnIt)
{
    RecordSubmissions();
    Show(QStringLiteral("<form action=map.cgi><input name=a value=1>"
                        "<input type=image name=map src=none.gif width=50 height=40></form>"));
    TImageFormControlObj* Button = nullptr;
    for (TFormControlObj* C : *Doc()->FormControlList)
        if (auto* B = dynamic_cast<TImageFormControlObj*>(C))
            Button = B;
    ASSERT_TRUE(Button && Button->MyImage);
    const TImageObj& Img = *Button->MyImage;
    // The picture starts behind its left and top spacing. Adding both and then 12 and 7 gives a
    // point whose expected submission is map.x=12 and map.y=7; a button that counted the spacing
    // would report more.
    const QPoint At(Img.DrawXX + Img.HSpaceL + 12, Img.DrawYY + Img.VSpaceT + 7);
    QTest::mouseClick(Pane->PaintPanel(), Qt::LeftButton, Qt::NoModifier, At);
    QApplication::processEvents();
    ASSERT_EQ(Submitted.size(), 1u);
    EXPECT_EQ(Submitted[0].Action, QStringLiteral("map.cgi"));
    EXPECT_EQ(Submitted[0].Results, (QStringList{"a=1", "map.x=12", "map.y=7"}));
}

TEST_F(HtmlPaneForms, BrowseButtonAsksTheViewersFileBrowseEvent)
{
    // The handler answers in place of a file dialog by writing the chosen path into S.
    Pane->SetOnFileBrowse([](QObject*, TFormControlObj*, QString& S) { S = QStringLiteral("/tmp/chosen.txt"); });
    Show(QStringLiteral("<form><input type=file name=up></form>"));
    EXPECT_TRUE(Pane->OnFileBrowse());
    // The form has no other button, so the first one on the panel is the file field's.
    QPushButton* Browse = Widget<QPushButton>();
    ASSERT_NE(Browse, nullptr);
    Browse->click();
    // The path has to reach the field itself, as the submission is built from the field's content.
    EXPECT_EQ(Form()->GetFormSubmission(), QStringList{QStringLiteral("up=/tmp/chosen.txt")});
    Pane->SetOnFileBrowse(nullptr);
    EXPECT_FALSE(Doc()->FileBrowse);
}
