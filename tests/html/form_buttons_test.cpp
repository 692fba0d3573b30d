// Push buttons, file inputs and image buttons on a real viewer: captions,
// what a click submits or resets, browsing, click points and printing.
#include "fixed_text_metrics.h"
#include "form_pane_fixture.h"
#include "html/layout/form_buttons.h"
#include "html/layout/form_checks.h"
#include "html/layout/html_document.h"
#include "html/layout/html_forms.h"
#include "html/layout/image_objects.h"
#include "html/layout/section_cells.h"
#include "html/layout/text_section.h"
#include "html/viewer/html_pane.h"
#include "html/viewer/paint_panel.h"

#include <QApplication>
#include <QBitmap>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The text section of the cell that holds Obj in its lists.
TSection* SectionOf(const TFloatingObj* Obj)
{
    TCellBasic* Cell = Obj->OwnerCell();
    // An object without an owner cell ends the loop before it starts and yields null, as does one
    // that is in no section's lists.
    for (int I = 0; Cell && I < Cell->Count(); ++I)
        if (auto* S = dynamic_cast<TSection*>((*Cell)[I])) {
            for (TFloatingObj* O : S->FormControls())
                if (O == Obj)
                    return S;
            for (TFloatingObj* O : S->Images())
                if (O == Obj)
                    return S;
        }
    return nullptr;
}

class FormButtons : public TFormPaneFixture
{
protected:
    void Loaded() override
    {
        // The handlers write into the fixture's members. Results holds just the latest submission,
        // while Submits and Clicks add up over the whole test, so the expected counts below
        // include earlier steps.
        Doc()->SubmitForm = [this](QObject*, const QString&, const QString&, const QString&, const QString&,
                                   const QStringList& R) {
            ++Submits;
            Results = R;
        };
        Doc()->ObjectClick = [this](QObject*, TFormControlObj*, const QString& M) { Clicks << M; };
    }
    QPushButton* ButtonWidget(const QString& Caption) const
    {
        // Searches the real widgets by the text Qt holds, in which an ampersand is doubled. The
        // first match wins, so captions have to be unique on the page.
        for (QPushButton* B : Pane->PaintPanel()->findChildren<QPushButton*>())
            if (B->text() == Caption)
                return B;
        return nullptr;
    }

    int Submits = 0;
    QStringList Results;
    QStringList Clicks;
};

TEST_F(FormButtons, SubmitResetAndPlainButtonsDoWhatTheirTypeSays)
{
    Load(QStringLiteral("<form action=a><input name=t value=v>"
                        "<input type=SUBMIT name=go><input type=submit value='Save &amp; go'>"
                        "<input type=reset onclick=R><input type=button value=B onclick=X></form>"
                        "<form><input name=other value=o></form>"));
    // Controls are numbered in source order within their form: the edit is 0, the named submit 1,
    // the unnamed one 2, reset 3 and the plain button 4.
    auto* Go = Ctrl<TButtonFormControlObj>(0, 1);
    auto* Reset = Ctrl<TButtonFormControlObj>(0, 3);
    auto* Plain = Ctrl<TButtonFormControlObj>(0, 4);
    ASSERT_TRUE(Go && Reset && Plain);
    EXPECT_EQ(Go->Which, TButtonFormControlObj::TWhichType::Submit);
    EXPECT_EQ(Reset->Which, TButtonFormControlObj::TWhichType::ResetB);
    EXPECT_EQ(Plain->Which, TButtonFormControlObj::TWhichType::Button);
    // Captions: default values, and an ampersand shown as written.
    for (const char* Caption : {"Submit", "Reset", "B"})
        EXPECT_TRUE(ButtonWidget(QString::fromLatin1(Caption))) << Caption;
    // Qt takes a single ampersand in a button text as a shortcut mark, so the widget needs it
    // doubled. Text() on the control still gives the caption as written in the page.
    QPushButton* Unnamed = ButtonWidget(QStringLiteral("Save && go"));
    ASSERT_TRUE(Unnamed);
    EXPECT_EQ(Ctrl<TButtonFormControlObj>(0, 2)->TheControl()->Text(), "Save & go");
    EXPECT_TRUE(Go->TheControl()->Visible());

    // Buttons add no strings of their own; a named submit button adds its
    // string after the other controls, an unnamed one nothing.
    EXPECT_EQ(Form(0).GetFormSubmission(), QStringList{"t=v"});
    QTest::mouseClick(ButtonWidget(QStringLiteral("Submit")), Qt::LeftButton);
    EXPECT_EQ(Submits, 1);
    // The button has no value attribute, so its default caption is what gets sent.
    EXPECT_EQ(Results, (QStringList{"t=v", "go=Submit"}));
    Unnamed->click();
    EXPECT_EQ(Submits, 2);
    EXPECT_EQ(Results, QStringList{"t=v"});

    // Reset touches only its own form.
    Ctrl<TEditFormControlObj>(0, 0)->SetText(QStringLiteral("typed"));
    // The second form is changed as well, since a reset that reached too far could not be noticed
    // on an untouched field.
    Ctrl<TEditFormControlObj>(1, 0)->SetText(QStringLiteral("kept"));
    ButtonWidget(QStringLiteral("Reset"))->click();
    // Back to the value from the page, not to an empty field.
    EXPECT_EQ(Ctrl<TEditFormControlObj>(0, 0)->Text(), "v");
    EXPECT_EQ(Ctrl<TEditFormControlObj>(1, 0)->Text(), "kept");

    // A plain button only reports the click (Space on the focused button too).
    Clicks.clear();
    QPushButton* B = ButtonWidget(QStringLiteral("B"));
    // QPushButton reacts to Space when the key is released, and keyClick sends both press and
    // release.
    B->setFocus();
    QTest::keyClick(B, Qt::Key_Space);
    EXPECT_EQ(Clicks, QStringList{"X"});
    // Still the two submissions from above, so neither the reset nor the plain button sent the
    // form.
    EXPECT_EQ(Submits, 2);
}

TEST_F(FormButtons, EveryInputTypeGetsItsClassInTextAndPre)
{
    // The type is lower-cased, never trimmed.
    Load(QStringLiteral("<form><input type=Submit><input type=reset><input type=button><input type=CheckBox>"
                        "<input type=radio><input type=hidden><input type=password><input type=' radio'>"
                        "<input type=text><input><input type=image><input type=file></form>"
                        "<form><pre>a <input type=checkbox> b <input type=image src=x.gif>\n"
                        "<input type=file> <input type=radio></pre></form>"));
    // Turns a form into one line of class names in control order. The number after "button" is the
    // value of Which: 0 submit, 1 reset, 2 plain, 3 browse.
    auto Kinds = [this](int FormIndex) {
        QStringList K;
        for (int I = 0; I < Form(FormIndex).Count(); ++I) {
            const TFormControlObj* C = Form(FormIndex).Control(I);
            if (auto* B = dynamic_cast<const TButtonFormControlObj*>(C))
                K << QStringLiteral("button%1").arg(int(B->Which));
            else if (dynamic_cast<const TImageFormControlObj*>(C))
                K << QStringLiteral("image");
            else if (dynamic_cast<const TRadioButtonFormControlObj*>(C))
                K << QStringLiteral("radio");
            else if (dynamic_cast<const TCheckBoxFormControlObj*>(C))
                K << QStringLiteral("check");
            else if (dynamic_cast<const THiddenFormControlObj*>(C))
                K << QStringLiteral("hidden");
            else if (dynamic_cast<const TEditFormControlObj*>(C))
                K << QStringLiteral("edit");
            else
                K << QStringLiteral("?");
        }
        return K.join(u' ').toStdString();
    };
    // Twelve inputs give thirteen controls, because the file input makes an edit and a browse
    // button. The type ' radio' keeps its space, matches no known type and falls back to an edit,
    // as does the input with no type.
    EXPECT_EQ(Kinds(0), "button0 button1 button2 check radio hidden edit edit edit edit image edit button3");
    EXPECT_EQ(Kinds(1), "check image edit button3 radio");
    // Every control of the page lays out and paints with the real widgets.
    Pane->PaintPanel()->repaint();
    QApplication::processEvents();
    for (int F = 0; F < 2; ++F)
        for (int I = 0; I < Form(F).Count(); ++I)
            if (!dynamic_cast<THiddenFormControlObj*>(Form(F).Control(I))
                && !dynamic_cast<TImageFormControlObj*>(Form(F).Control(I))) {
                EXPECT_TRUE(Form(F).Control(I)->ShowIt) << F << ":" << I;
            }
}

TEST_F(FormButtons, FileInputIsAnEmptyFieldAndABrowseButton)
{
    Load(QStringLiteral("<form><input type=file name=up id=f1 value='/etc/secret'> after</form>"));
    THtmlForm& F = Form(0);
    // One file input counts as two controls, the field first and its button second.
    ASSERT_EQ(F.Count(), 2);
    auto* Field = Ctrl<TEditFormControlObj>(0, 0);
    auto* Browse = Ctrl<TButtonFormControlObj>(0, 1);
    ASSERT_TRUE(Field && Browse);
    EXPECT_EQ(Browse->Which, TButtonFormControlObj::TWhichType::Browse);
    EXPECT_EQ(Browse->MyEdit, Field);
    // Without a name the button adds no string, so the pair submits a single entry under the
    // field's name.
    EXPECT_TRUE(Browse->Name().isEmpty());
    EXPECT_TRUE(ButtonWidget(QStringLiteral("Browse...")));
    // The value attribute from the page is dropped, so a page can't choose the file to send.
    EXPECT_EQ(Field->Text(), "");
    EXPECT_EQ(Pane->GetIDControl(QStringLiteral("f1")), Field);
    // The pair never breaks apart: both markers are no-break characters.
    TSection* Section = SectionOf(Field);
    ASSERT_TRUE(Section);
    const qsizetype At = Section->BuffS.indexOf(QChar(cFormControlMarker));
    ASSERT_GE(At, 0);
    // The two markers must be direct neighbours, as a character between them would offer a place
    // to break.
    EXPECT_EQ(Section->BuffS.mid(At, 2), QString(2, QChar(cFormControlMarker)));
    EXPECT_EQ(Section->Brk.at(size_t(At)), ThtTextWrap::twNo);
    EXPECT_EQ(Section->Brk.at(size_t(At + 1)), ThtTextWrap::twNo);
    // A named field is submitted even when empty, with nothing after the equals sign.
    EXPECT_EQ(F.GetFormSubmission(), QStringList{"up="});

    // Without a browse handler a click is only a click.
    QPushButton* B = ButtonWidget(QStringLiteral("Browse..."));
    B->click();
    EXPECT_EQ(Clicks.size(), 1);
    EXPECT_EQ(Field->Text(), "");

    // The handler gets the field's text and its answer becomes the text;
    // an answer left alone leaves the field alone.
    QString Seen;
    QString Answer = QStringLiteral("/home/u/a b.txt");
    // S carries the text both ways: the field's text comes in, and what it holds on return goes
    // into the field. The handler refers to the locals Seen and Answer, so no browse click may
    // come after this test ends.
    Doc()->FileBrowse = [&](QObject* Sender, TFormControlObj* Obj, QString& S) {
        EXPECT_EQ(Sender, Pane.get());
        EXPECT_EQ(Obj, Field);
        Seen = S;
        if (!Answer.isEmpty())
            S = Answer;
    };
    B->click();
    EXPECT_EQ(Field->Text(), "/home/u/a b.txt");
    // With Answer empty the handler leaves S alone. Seen then holds the path from the first click,
    // which shows that the handler was given the field's current text.
    Answer.clear();
    B->click();
    EXPECT_EQ(Seen, "/home/u/a b.txt");
    EXPECT_EQ(Field->Text(), "/home/u/a b.txt");
    F.SubmitTheForm(QString());
    EXPECT_EQ(Results, QStringList{"up=/home/u/a b.txt"});
    // Reset empties the field again.
    F.ResetControls();
    EXPECT_EQ(Field->Text(), "");
}

TEST_F(FormButtons, ImageButtonSubmitsTheClickPointOnce)
{
    // Width and height are set in the tags, so the click points lie within the 50 x 40 picture
    // whatever becomes of the image file.
    Load(QStringLiteral("<form><input name=a value=1>"
                        "<input type=image name=map src=none.gif width=50 height=40 onclick=I></form>"
                        "<form><input type=image src=none.gif width=50 height=40></form>"
                        "<form><input name=b value=2><input type=image name=off disabled src=none.gif width=50 height=40>"
                        "</form>"));
    auto* Named = Ctrl<TImageFormControlObj>(0, 1);
    auto* Unnamed = Ctrl<TImageFormControlObj>(1, 0);
    auto* Disabled = Ctrl<TImageFormControlObj>(2, 1);
    ASSERT_TRUE(Named && Unnamed && Disabled);
    ASSERT_TRUE(Named->MyImage);
    // Button and picture point at each other: the hit test gets from the picture to the button,
    // and the button passes its focus state to the picture.
    EXPECT_EQ(Named->MyImage->MyFormControl, Named);
    // The picture stands in the text; the button is in no section's list.
    TSection* Section = SectionOf(Named->MyImage);
    ASSERT_TRUE(Section);
    for (TFloatingObj* O : Section->FormControls())
        EXPECT_FALSE(dynamic_cast<TImageFormControlObj*>(O));
    EXPECT_EQ(Named->MyImage->ClientWidth(), 50);
    // Without a click the image button adds nothing, even though it has a name.
    EXPECT_EQ(Form(0).GetFormSubmission(), QStringList{"a=1"});

    // A hit test over the picture finds the button and the point on it.
    auto ClickAt = [this](TImageFormControlObj* Button, int IX, int IY) {
        const TImageObj& Img = *Button->MyImage;
        TUrlTarget* Url = nullptr;
        TIDObject* Found = nullptr;
        QString Title;
        // The canvas only supplies a painter for the call. Its size has no bearing on the hit
        // test, which works in document coordinates.
        QImage Canvas(10, 10, QImage::Format_RGB32);
        QPainter P(&Canvas);
        // DrawXX and DrawYY include the space around the picture, so HSpaceL and VSpaceT are added
        // to reach its top left corner. IX and IY are then offsets within the picture itself.
        const auto R = Doc()->GetURL(&P, Img.DrawXX + Img.HSpaceL + IX, Img.DrawYY + Img.VSpaceT + IY, Url, Found,
                                     Title);
        // The target is handed over to the caller, who has to free it. Over a button it may still
        // be null, and deleting null does nothing.
        delete Url;
        EXPECT_TRUE(R & guControl);
        EXPECT_EQ(Found, Button);
        // ImageClick takes no point. It relies on the one that the hit test has just left in XTmp
        // and YTmp, so GetURL has to come first.
        Button->ImageClick();
    };
    ClickAt(Named, 12, 7);
    EXPECT_EQ(Named->XTmp, 12);
    EXPECT_EQ(Named->YTmp, 7);
    EXPECT_EQ(Submits, 1);
    // The name becomes a prefix of both coordinates, which follow the strings of the other
    // controls. The unnamed button further down sends bare x and y.
    EXPECT_EQ(Results, (QStringList{"a=1", "map.x=12", "map.y=7"}));
    EXPECT_EQ(Clicks, QStringList{"I"});
    // Collected once: the next submission has no point.
    Form(0).SubmitTheForm(QString());
    EXPECT_EQ(Results, QStringList{"a=1"});

    ClickAt(Unnamed, 3, 30);
    EXPECT_EQ(Results, (QStringList{"x=3", "y=30"}));

    // Disabled: the click is reported, nothing is submitted.
    ClickAt(Disabled, 1, 1);
    // The three submissions are the named click, the direct SubmitTheForm and the unnamed click.
    // The three reported clicks are the ones made through ClickAt, the disabled button's included.
    EXPECT_EQ(Submits, 3);
    EXPECT_EQ(Clicks.size(), 3);
}

TEST_F(FormButtons, ImageButtonFocusShowsOnItsPicture)
{
    Load(QStringLiteral("<form><input type=image name=m src=none.gif width=20 height=20></form>"));
    auto* Button = Ctrl<TImageFormControlObj>(0, 0);
    ASSERT_TRUE(Button && Button->MyImage);
    // The focus handlers are called directly, so the test needs no active window.
    Button->TheControl()->OnEnter();
    EXPECT_TRUE(Button->Active);
    EXPECT_TRUE(Button->MyImage->MyFormControlActive);
    Button->TheControl()->OnExit();
    EXPECT_FALSE(Button->MyImage->MyFormControlActive);
    // The windowed button is a 1 x 1 stand-in that never shows.
    EXPECT_EQ(Button->TheControl()->Width(), 1);
    EXPECT_FALSE(Button->ShowIt);
}

TEST_F(FormButtons, SizeFollowsCaptionUnlessTheStyleSetsIt)
{
    // Has to exist before Load, because the page is measured while it is laid out.
    TFixedTextMetricsScope Metrics;  // 10 px per character
    Load(QStringLiteral("<form style='font-size:13px'><input type=button value=Test>"
                        "<input type=button value=Test style='width:9px;height:12px'>"
                        "<input type=button value=Test style='width:10px;height:13px'>"
                        "<input type=button value=Test style='width:50%'></form>"));
    struct TCase
    {
        int Index, Width, Height;
    } Cases[] = {{0, 60, 21}, {1, 60, 21}, {2, 10, 13}, {3, 60, 21}};
    // The caption Test takes 4 * 10 = 40 px, and the button is 20 px wider. A style of 9 x 12 is
    // too small and is ignored, while 10 x 13, one pixel more each way, is taken as it stands. The
    // percentage width also leaves the caption's size in force.
    for (const TCase& C : Cases) {
        auto* B = Ctrl<TButtonFormControlObj>(0, C.Index);
        ASSERT_TRUE(B);
        B->SetHeightWidth(nullptr);
        EXPECT_EQ(B->GetClientWidth(), C.Width) << C.Index;
        EXPECT_EQ(B->GetClientHeight(), C.Height) << C.Index;
    }
}

TEST_F(FormButtons, PrintedButtonIsTheScreenPictureOrAMonochromeBox)
{
    Load(QStringLiteral("<form><input type=submit value=Print></form>"));
    auto* B = Ctrl<TButtonFormControlObj>(0, 0);
    ASSERT_TRUE(B);
    // Remembered to show that drawing the copy does not move the button on the screen.
    const int32_t Left = B->GetLeft();
    std::unique_ptr<TSectionBase> Copy = B->CreateCopy(B->OwnerCell());
    // C only borrows the object. Copy owns it and keeps it alive to the end of the test.
    auto* C = dynamic_cast<TButtonFormControlObj*>(Copy.get());
    ASSERT_TRUE(C);
    const int W = C->GetClientWidth(), H = C->GetClientHeight();
    ASSERT_GT(W, 10);

    // Colour device: the screen button's picture, the screen button stays.
    QImage Page(W + 20, H + 20, QImage::Format_RGB32);
    // Magenta stands for paper that nothing was drawn on, so any other colour inside the box must
    // come from the button.
    Page.fill(Qt::magenta);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter P(&Page);
        C->DrawInline1(&P, 10, 10);
    }
    EXPECT_EQ(Page.pixelColor(5, 5), QColor(Qt::magenta));
    EXPECT_NE(Page.pixelColor(10 + W / 2, 10 + 2), QColor(Qt::magenta));
    // The button is drawn at (10, 10), so page pixel (10 + W / 2, 12) has to equal pixel (W / 2,
    // 2) of the screen picture.
    EXPECT_EQ(Page.pixel(10 + W / 2, 10 + 2), B->TheControl()->Picture().pixel(W / 2, 2));
    EXPECT_EQ(B->GetLeft(), Left);

    // One-bit device with mono printing: a white box with a black frame.
    Doc()->PrintMonoBlack = true;
    QBitmap Mono(W + 20, H + 20);
    // Starting from black proves that the white inside was painted and was not simply left over.
    Mono.fill(Qt::color1);  // black
    {
        QPainter P(&Mono);
        C->DrawInline1(&P, 10, 10);
    }
    // In RGB the one-bit pixels read as plain black and white, whatever colour table the bitmap
    // carries.
    const QImage Img = Mono.toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(Img.pixelColor(10, 10 + H / 2), QColor(Qt::black));  // left edge
    EXPECT_EQ(Img.pixelColor(12, 12), QColor(Qt::white));           // inside
    int Dark = 0;
    // The scan keeps 2 px away from each edge of the box: it starts at 12, with the box at 10, and
    // ends before 8 + W, with the box ending at 10 + W. The black frame is therefore not counted,
    // and dark pixels can only be caption.
    for (int X = 12; X < 8 + W; ++X)
        for (int Y = 12; Y < 8 + H; ++Y)
            Dark += Img.pixelColor(X, Y) == QColor(Qt::black);
    EXPECT_GT(Dark, 0);  // the caption
}

}  // namespace
