// Parsed forms with real widgets: values, reset, submission strings, saved
// data, sizes and the printed copy.
#include "form_pane_fixture.h"
#include "html/layout/form_text_fields.h"
#include "html/layout/html_document.h"
#include "html/layout/html_forms.h"
#include "html/viewer/html_pane.h"
#include "html/viewer/paint_panel.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Loads small HTML pages into a real viewer and checks what the parsed controls hold, submit,
// reset, restore, measure and print. Loaded() hooks the document's SubmitForm callback after every
// load. The callback stores the latest submission and a running call count in Sent, so a test
// triggers a submission and then compares Sent with the text it expects. The fixture is built
// without painting, so a test that needs widget positions repaints first, and one that needs
// layout results lets the event loop run.
struct TSubmitted
{
    int Calls = 0;
    QString Action, Target, EncType, Method;
    QStringList Results;
};

class FormControls : public TFormPaneFixture
{
protected:
    // Unpainted: the tests paint where they need to.
    FormControls() : TFormPaneFixture(QSize(500, 400), false) {}
    void Loaded() override
    {
        Doc()->SubmitForm = [this](QObject*, const QString& A, const QString& T, const QString& E, const QString& M,
                                   const QStringList& R) {
            ++Sent.Calls;
            // The whole record is replaced, so the count is raised first and then passed through
            // the braces. Leaving it out would shift the strings and lose the number of calls so
            // far.
            Sent = {Sent.Calls, A, T, E, M, R};
        };
    }

    TSubmitted Sent;
};

TEST_F(FormControls, FieldsSubmitTheirTextUnescapedInDocumentOrder)
{
    // The source mixes the cases that change text on the way in: an entity, odd letter case in a
    // type and an end tag, a disabled field, a field without a name, and a text area holding
    // markup. In the text area the line end becomes CR LF, the entity is decoded, the tags stay as
    // text and the comment disappears.
    Load(QStringLiteral("<form action='/go' method=post target=_top enctype='text/plain'>"
                        "<input name=a value='x &amp; y=z'> <input type=PassWord name=pw value=s3>"
                        "<input type=hidden name=h value=hv><input name=dis value=d disabled>"
                        "<textarea name=t>one\nb &amp; <b>c</b><!-- gone --></TEXTAREA>"
                        "<input value=noname></form>"));
    ASSERT_EQ(Doc()->HtmlFormList.size(), 1u);
    THtmlForm& F = Form(0);
    ASSERT_EQ(F.Count(), 6);
    // Six controls less the one hidden field.
    EXPECT_EQ(F.NonHiddenCount, 5);
    auto* Pw = Ctrl<TEditFormControlObj>(0, 1);
    ASSERT_TRUE(Pw);
    // The hidden field has no line edit, so index 1 is the password field. value() gives null when
    // there are too few, which the next check catches.
    auto* PwEdit = Pane->PaintPanel()->findChildren<QLineEdit*>().value(1);
    ASSERT_TRUE(PwEdit);
    EXPECT_EQ(PwEdit->echoMode(), QLineEdit::Password);
    auto* Area = Ctrl<TTextAreaFormControlObj>(0, 4);
    ASSERT_TRUE(Area);
    EXPECT_EQ(Area->TheText, QStringLiteral("one\r\nb & <b>c</b>"));

    // GetFormSubmission includes disabled controls; submitting leaves them out.
    EXPECT_EQ(F.GetFormSubmission(), (QStringList{"a=x & y=z", "pw=s3", "h=hv", "dis=d",
                                                   "t=one\r\nb & <b>c</b>", "=noname"}));
    // The argument stands for the pressed button's own pair and goes behind the controls' pairs,
    // whatever the order in the page.
    F.SubmitTheForm(QStringLiteral("go=Send"));
    EXPECT_EQ(Sent.Calls, 1);
    EXPECT_EQ(Sent.Action, "/go");
    EXPECT_EQ(Sent.Method, "post");
    EXPECT_EQ(Sent.Target, "_top");
    EXPECT_EQ(Sent.EncType, "text/plain");
    EXPECT_EQ(Sent.Results, (QStringList{"a=x & y=z", "pw=s3", "h=hv", "t=one\r\nb & <b>c</b>", "=noname",
                                         "go=Send"}));
}

TEST_F(FormControls, ControlsOutsideAFormGetTheirOwnDefaultForm)
{
    // Three forms result: one made for the field a, the written one with b, and a new one shared
    // by c and d, because the written form has ended by then.
    Load(QStringLiteral("<input name=a><form action=x><input name=b></form><p><input name=c><input name=d>"));
    ASSERT_EQ(Doc()->HtmlFormList.size(), 3u);
    EXPECT_EQ(Form(0).Method, "Get");
    EXPECT_EQ(Form(1).Action, "x");
    EXPECT_EQ(Form(2).Count(), 2);
    EXPECT_TRUE(Form(2).Action.isEmpty());
    EXPECT_EQ(Form(2).Method, "Get");
    Form(1).SubmitTheForm(QString());
    // A named field without text still sends its name, with nothing after the equals sign.
    EXPECT_EQ(Sent.Results, QStringList{"b="});
    // No callback: nothing is collected or sent.
    Doc()->SubmitForm = nullptr;
    Form(0).SubmitTheForm(QString());
    EXPECT_EQ(Sent.Calls, 1);
}

TEST_F(FormControls, ResetRestoresInitialTextAndSavedDataAppliesByName)
{
    Load(QStringLiteral("<form><input name=x value=v0><textarea name=T>init</textarea>"
                        "<input type=hidden name=h value=hv></form>"));
    THtmlForm& F = Form(0);
    auto* Edit = Ctrl<TEditFormControlObj>(0, 0);
    auto* Area = Ctrl<TTextAreaFormControlObj>(0, 1);
    ASSERT_TRUE(Edit && Area);
    // Both fields must differ from the page's text before the reset, or the checks below would
    // pass without it.
    Edit->SetText(QStringLiteral("typed"));
    Area->SetData(0, QStringLiteral("other"));
    F.ResetControls();
    EXPECT_EQ(Edit->Text(), "v0");
    EXPECT_EQ(Area->Text(), "init");

    // Names compare without case; the last line of a name wins; lines
    // without "=" are skipped.
    F.SetFormData({"x=1", "y=2", "X=3", "t=new", "junk", "H=saved"});
    EXPECT_EQ(Edit->Text(), "3");
    EXPECT_EQ(Area->Text(), "new");
    // The saved lines supply only the values. The names come out as the page spells them, so
    // "t=new" returns as "T=new" and "H=saved" as "h=saved", and "y=2" leaves no trace.
    EXPECT_EQ(F.GetFormSubmission(), (QStringList{"x=3", "T=new", "h=saved"}));
    // Round trip through the document.
    const TFormData Saved = Doc()->GetFormControlData();
    // Going back to v0 in between makes sure that the 3 below can only come from the saved data.
    F.ResetControls();
    Doc()->SetFormControlData(Saved);
    EXPECT_EQ(Edit->Text(), "3");
}

TEST_F(FormControls, AttributesDisabledReadonlyAndTabOrder)
{
    Load(QStringLiteral("<form><input name=a disabled><input name=b disabled=no><input name=c disabled=0>"
                        "<input name=d disabled=yes readonly=false tabindex=2><input name=e tabindex=2>"
                        "<input name=f tabindex=1><input name=g tabindex=x maxlength=3 placeholder=hint "
                        "spellcheck=FALSE></form>"));
    // For disabled the value matters: a bare attribute and "yes" disable, "no" and "0" do not. For
    // readonly the presence alone counts, so "readonly=false" on the fourth field still makes it
    // read-only.
    const bool Want[] = {true, false, false, true, false, false, false};
    for (int I = 0; I < 7; ++I)
        EXPECT_EQ(Form(0).Control(I)->Disabled, Want[I]) << I;
    EXPECT_TRUE(Form(0).Control(3)->Readonly);
    // The next layout numbers them by tabindex, then in document order.
    QApplication::processEvents();
    // The field f has tabindex 1 and comes first. The fields d and e share tabindex 2 and keep
    // their document order, and d gets its number although it is disabled.
    EXPECT_EQ(Form(0).Control(5)->GetTabOrder(), 0);
    EXPECT_EQ(Form(0).Control(3)->GetTabOrder(), 1);
    EXPECT_EQ(Form(0).Control(4)->GetTabOrder(), 2);
    auto* G = Ctrl<TEditFormControlObj>(0, 6);
    EXPECT_FALSE(G->SpellCheck());
    EXPECT_EQ(G->Placeholder(), "hint");
    // The maxlength of 3 also cuts text set by the program, not just typed text.
    G->SetText(QStringLiteral("abcdef"));
    EXPECT_EQ(G->Text(), "abc");
}

TEST_F(FormControls, SizesFollowAttributesAndCss)
{
    Load(QStringLiteral("<form><input name=a size=20><input name=b style='width:5px'>"
                        "<textarea rows=2 cols=10></textarea>"
                        "<input name=c style='border:2px solid;height:30px'>"
                        "<input name=d style='width:50%'><input name=e style='width:150%'></form>"));
    QApplication::processEvents();
    auto* A = Ctrl<TEditFormControlObj>(0, 0);
    auto* B = Ctrl<TEditFormControlObj>(0, 1);
    // The width is the size attribute times the average character width, plus a fixed 23 pixels.
    // Without a usable size or width the count is 15 characters.
    EXPECT_EQ(A->GetClientWidth(), A->tmAveCharWidth * 20 + 23);
    EXPECT_EQ(B->GetClientWidth(), B->tmAveCharWidth * 15 + 23);  // below 10 pixels: ignored
    auto* Area = Ctrl<TTextAreaFormControlObj>(0, 2);
    // The text area is measured with the font its widget really uses, so the expected numbers hold
    // whatever font the machine supplies.
    const QFontMetrics FM(Pane->PaintPanel()->findChildren<QPlainTextEdit*>().value(0)->font());
    EXPECT_EQ(Area->GetClientHeight(), FM.height() * 2 + 5);
    EXPECT_EQ(Area->GetClientWidth(), FM.horizontalAdvance(u's') * 10 + 5);
    auto* C = Ctrl<TEditFormControlObj>(0, 3);
    EXPECT_EQ(C->BordT, 2);
    EXPECT_EQ(C->VSpaceT, 3);
    EXPECT_EQ(C->HSpaceL, 2);
    // The styled height of 30 includes the border: 30 less 2 above and 2 below leaves 26.
    EXPECT_EQ(C->GetClientHeight(), 26);
    auto* D = Ctrl<TEditFormControlObj>(0, 4);
    EXPECT_TRUE(D->PercentWidth);
    // Half of 400 is 200. Half of 15 would be 7, so the lower limit of 10 pixels applies.
    for (auto [Avail, Want] : {std::pair{400, 200}, {15, 10}}) {
        D->DrawLogicInline(nullptr, nullptr, Avail, 0);
        EXPECT_EQ(D->GetClientWidth(), Want) << Avail;
    }
    // Space beside the control reduces what it may take: of 400 pixels 250 are gone, so the 200
    // that the percentage asks for shrink to 150.
    D->HSpaceL = 250;
    D->DrawLogicInline(nullptr, nullptr, 400, 0);
    EXPECT_EQ(D->GetClientWidth(), 150);
    auto* E = Ctrl<TEditFormControlObj>(0, 5);
    // A percentage above 100 is not accepted, and the field falls back to its default of 15
    // characters.
    EXPECT_FALSE(E->PercentWidth);
    EXPECT_EQ(E->GetClientWidth(), E->tmAveCharWidth * 15 + 23);
}

TEST_F(FormControls, PaintShowsWidgetsAtTheirPlaceAndEnterSubmits)
{
    Load(QStringLiteral("<p>Name: <input name=n value=v> <input type=hidden name=h value=1></p>"));
    // Painting is what puts the widget in its place and shows it, and the fixture has not painted
    // here.
    Pane->PaintPanel()->repaint();
    QApplication::processEvents();
    auto* Edit = Ctrl<TEditFormControlObj>(0, 0);
    auto* Hidden = Ctrl<THiddenFormControlObj>(0, 1);
    ASSERT_TRUE(Edit && Hidden);
    EXPECT_TRUE(Edit->ShowIt);
    EXPECT_GT(Edit->GetLeft(), 0);
    EXPECT_TRUE(Edit->TheControl()->Visible());
    // A hidden field has no widget at all, so code that walks over controls must expect null from
    // TheControl().
    EXPECT_EQ(Hidden->TheControl(), nullptr);
    EXPECT_EQ(Hidden->GetClientWidth() + Hidden->GetClientHeight(), 0);
    auto* Line = Pane->PaintPanel()->findChild<QLineEdit*>();
    ASSERT_TRUE(Line);
    // The return key in the field submits the default form without a button pair, and the hidden
    // value goes along.
    QTest::keyClick(Line, Qt::Key_Return);
    EXPECT_EQ(Sent.Calls, 1);
    EXPECT_EQ(Sent.Results, (QStringList{"n=v", "h=1"}));
}

TEST_F(FormControls, EnterAndExitRaiseFocusChangeAndBlur)
{
    Load(QStringLiteral("<input name=n value=v onfocus=F onchange=C onblur=B>"));
    QStringList Events;
    // Kind is captured by value because each returned callback outlives this call, while Events is
    // shared by all three so that their relative order can be checked.
    auto Rec = [&Events](QString Kind) {
        return [&Events, Kind](QObject*, TFormControlObj*, const QString& M) { Events << Kind + M; };
    };
    Doc()->ObjectFocus = Rec("focus:");
    Doc()->ObjectChange = Rec("change:");
    Doc()->ObjectBlur = Rec("blur:");
    int Entered = 0;
    Doc()->ControlEnterEvent = [&Entered](TFormControlObj*) { ++Entered; };
    auto* Edit = Ctrl<TEditFormControlObj>(0, 0);
    Edit->EnterEvent();
    EXPECT_TRUE(Edit->Active);
    Edit->ExitEvent();  // unchanged: no change event
    Edit->EnterEvent();
    // The text now differs from what it was on entry, so leaving reports the change, and does so
    // before the blur.
    Edit->SetText(QStringLiteral("w"));
    Edit->ExitEvent();
    EXPECT_EQ(Entered, 2);
    EXPECT_EQ(Events, (QStringList{"focus:F", "blur:B", "focus:F", "change:C", "blur:B"}));
}

TEST_F(FormControls, TextAreaContentEdges)
{
    // A line end right after the start tag gives an empty first line; the
    // content may run to the end of input.
    Load(QStringLiteral("<form><textarea name=a>\nx</TextArea><textarea name=b wrap=off>open <br> end"));
    auto* A = Ctrl<TTextAreaFormControlObj>(0, 0);
    auto* B = Ctrl<TTextAreaFormControlObj>(0, 1);
    ASSERT_TRUE(A && B);
    // The first line end is kept as an empty line, and a tag inside the content, as in the second
    // area, is plain text.
    EXPECT_EQ(A->TheText, "\r\nx");
    EXPECT_EQ(B->TheText, "open <br> end");
    EXPECT_EQ(B->Wrap, TTextAreaFormControlObj::TWrapType::wrOff);
}

TEST_F(FormControls, PrintedCopyNeverMovesTheScreenWidget)
{
    Load(QStringLiteral("<p><input name=n value=v><textarea>t</textarea>"));
    Pane->PaintPanel()->repaint();
    QApplication::processEvents();
    auto* Edit = Ctrl<TEditFormControlObj>(0, 0);
    const int32_t Left = Edit->GetLeft();
    std::unique_ptr<TSectionBase> Copy = Edit->CreateCopy(Edit->OwnerCell());
    auto* C = dynamic_cast<TEditFormControlObj*>(Copy.get());
    ASSERT_TRUE(C);
    EXPECT_EQ(C->Text(), "v");
    QImage Img(200, 50, QImage::Format_RGB32);
    Img.fill(Qt::white);
    QPainter P(&Img);
    // The point lies far outside the image on purpose. If drawing the copy placed the shared
    // screen widget, the original's left edge would change.
    C->DrawInline1(&P, 900, 900);
    P.end();
    EXPECT_EQ(Edit->GetLeft(), Left);
    // The copy goes first, to show that its destruction does not take the original's widget along.
    Copy.reset();
    EXPECT_EQ(Edit->Text(), "v");  // the original keeps its widget
}

}  // namespace
