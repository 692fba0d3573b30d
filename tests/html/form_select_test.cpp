// Selection lists from page source: which control a SELECT becomes, the
// options read from its body, reset, submission, saved data, sizes, change
// events, the printed picture, and the real Qt widgets behind them.
#include "fixed_text_metrics.h"
#include "form_pane_fixture.h"
#include "html/foundation/input_buffer.h"
#include "html/layout/box_borders.h"
#include "html/layout/form_select.h"
#include "html/layout/form_text_fields.h"
#include "html/layout/html_document.h"
#include "html/layout/html_forms.h"
#include "html/layout/section_cells.h"
#include "html/layout/table_blocks.h"
#include "html/layout/table_model.h"
#include "html/layout/text_canvas.h"
#include "html/parser/html_parser.h"
#include "html/viewer/html_pane.h"
#include "html/viewer/paint_panel.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

// A page parsed without a screen: the lists keep their state in memory.
class SelectLists : public ::testing::Test
{
protected:
    // The parser was given the document to fill, so it goes before the document does.
    void TearDown() override
    {
        Parser.reset();
        Doc.reset();
    }
    void Load(const QString& Html)
    {
        // The old parser was built on a raw pointer to the old buffer, so it must be gone before
        // the buffer and the document are replaced. This lets a test load several pages in turn.
        Parser.reset();
        Doc = std::make_unique<ThtDocument>(nullptr, nullptr);
        Doc->SetFonts(QStringLiteral("Serif"), QStringLiteral("Mono"), 12, 0, 0xFF0000, 0x800080, 0x0000FF,
                      0xFFFFFF, false, true, 1252, 1, 5, 10);
        Buffer = std::make_unique<TBuffer>(Html, QStringLiteral("t.htm"), 1252);
        Parser = std::make_unique<THtmlParser>(Buffer.get());
        Parser->ParseHtml(Doc.get(), Include, nullptr, Meta, Link, nullptr);
    }
    // at() throws on a missing form, so a page that made too few forms fails the test instead of
    // reading past the end.
    THtmlForm& Form(int I = 0) const { return *Doc->HtmlFormList.at(size_t(I)); }
    // The result is null when the control is of another type, which the tests use to tell list
    // boxes from drop-down lists. The default type is the base that both share.
    template <class T = TOptionsFormControlObj>
    T* Ctrl(int I, int FormIndex = 0) const
    {
        return dynamic_cast<T*>(Form(FormIndex).Control(I));
    }
    static QStringList Captions(const TOptionsFormControlObj& C)
    {
        QStringList R;
        for (int I = 0; I < C.TheOptions().Count(); ++I)
            R << C.TheOptions().Strings(I);
        return R;
    }
    static QStringList Values(const TOptionsFormControlObj& C)
    {
        QStringList R;
        for (int I = 0; I < C.TheOptions().Count(); ++I)
            R << C.TheOptions().GetValue(I);
        return R;
    }

    // Declared first, so it is in place before any document is made and outlives all of them. The
    // expected widths below rely on its ten pixels a character.
    TFixedTextMetricsScope Metrics;
    std::unique_ptr<TBuffer> Buffer;
    std::unique_ptr<ThtDocument> Doc;
    std::unique_ptr<THtmlParser> Parser;
    TIncludeType Include;
    TMetaType Meta;
    TLinkType Link;
};

TEST_F(SelectLists, MultipleOrSizeAboveOneMakesAListBox)
{
    // Only a size of 2 or more, or the multiple attribute, gives a list box. Zero, negative and
    // unreadable sizes count as no size and leave a drop-down list.
    struct TCase
    {
        const char* Tag;
        bool ListBox;
    } Cases[] = {
        {"<select>", false},          {"<select size=1>", false},       {"<select size=0>", false},
        {"<select size=2>", true},    {"<select multiple>", true},      {"<select size=1 multiple>", true},
        {"<select size=-3>", false},  {"<select size=x>", false},
    };
    for (const TCase& C : Cases) {
        Load(QString::fromLatin1(C.Tag) + QStringLiteral("<option>a</select>"));
        ASSERT_EQ(Form().Count(), 1) << C.Tag;
        // Both types are checked, so a control that is neither cannot pass as a drop-down list.
        EXPECT_EQ(Ctrl<TListBoxFormControlObj>(0) != nullptr, C.ListBox) << C.Tag;
        EXPECT_EQ(Ctrl<TComboFormControlObj>(0) != nullptr, !C.ListBox) << C.Tag;
    }
}

TEST_F(SelectLists, OptionsTakeTrimmedTextValuesAndAttributes)
{
    // Text outside an option and OPTGROUP tags are ignored; an option without
    // end tag ends at the next one; an empty value counts as absent.
    Load(QStringLiteral("<form><select name=s>lost<optgroup label=g>"
                        "<option>  a &amp;\n  b </option> between"
                        "<option value=''>cap<option VALUE=v2 Selected>x</optgroup>"
                        "<option></option><option id=z value=Q>q</select>after</form>"));
    auto* S = Ctrl(0);
    ASSERT_TRUE(S);
    // Runs of white space, line ends included, shrink to one space and the ends are trimmed. An
    // option without text gets a single space as its caption.
    EXPECT_EQ(Captions(*S), (QStringList{"a & b", "cap", "x", " ", "q"}));
    // An option without a value, or with an empty one, answers with its caption. That is why "cap"
    // appears in both lists.
    EXPECT_EQ(Values(*S), (QStringList{"a & b", "cap", "v2", " ", "Q"}));
    const ThtOptionStringList& O = S->TheOptions();
    // The page writes "id" and the question is "ID": attribute names are found whatever their
    // letter case.
    EXPECT_EQ(O.GetAttribute(4, QStringLiteral("ID")), "z");
    EXPECT_TRUE(O.GetSelected(2));
    EXPECT_FALSE(O.GetSelected(0));
    // Outside the list: neutral answers.
    EXPECT_EQ(O.GetValue(5), QString());
    EXPECT_EQ(O.GetValue(-1), QString());
    EXPECT_FALSE(O.GetSelected(9));
    EXPECT_EQ(O.GetAttribute(-1, QStringLiteral("id")), QString());
    EXPECT_EQ(O.Strings(7), QString());
}

TEST_F(SelectLists, ElementEndingAnOpenListIsNotLost)
{
    // An INPUT ends the list and still becomes a control.
    Load(QStringLiteral("<form><select name=a><option>1<input name=b value=x></form>"));
    ASSERT_EQ(Form().Count(), 2);
    // The option still open when the INPUT arrived is complete and submits its caption.
    EXPECT_EQ(Form().GetFormSubmission(), (QStringList{"a=1", "b=x"}));

    // A cell ends it and still opens a cell of its own.
    Load(QStringLiteral("<table><tr><td><form><select name=a><option>1<option>2<td>next</table>"));
    TTableBlock* Table = nullptr;
    // Looks through nested blocks for the first table. It is a std::function because the lambda
    // calls itself by name.
    std::function<void(const TCellBasic&)> Find = [&](const TCellBasic& Cell) {
        for (int K = 0; K < Cell.Count() && !Table; ++K) {
            // A failed cast sets Table back to null, which is harmless as the loop only goes on
            // while no table has been found.
            if ((Table = dynamic_cast<TTableBlock*>(Cell[K])))
                return;
            if (auto* B = dynamic_cast<TBlock*>(Cell[K]))
                Find(*B->MyCell);
        }
    };
    // The document is itself the outermost cell, so the search can begin with it.
    Find(*Doc);
    ASSERT_TRUE(Table);
    ASSERT_EQ(Table->Table->Rows.size(), 1u);
    // One cell holds the list, the other the word "next". A count of 1 would mean that the list
    // had swallowed the tag that ended it.
    EXPECT_EQ(Table->Table->Rows[0]->Count(), 2);
    EXPECT_EQ(Captions(*Ctrl(0)), (QStringList{"1", "2"}));

    // The end of input ends it too, with the option read so far.
    Load(QStringLiteral("<select name=a><option>1<option selected>last"));
    EXPECT_EQ(Captions(*Ctrl(0)), (QStringList{"1", "last"}));
    EXPECT_EQ(Form().GetFormSubmission(), QStringList{"a=last"});
}

TEST_F(SelectLists, ResetAndSubmissionFollowTheSelectedOptions)
{
    // Six lists cover the kinds of starting state. A multiple list sends one line for each
    // selected option, a single one at most one line, and neither a multiple list without
    // selection nor a list without options sends anything.
    Load(QStringLiteral("<form>"
                        "<select name=d><option>1<option selected>2<option selected>3</select>"
                        "<select name=e><option value=f>first<option>second</select>"
                        "<select name=m multiple><option>1<option selected>2<option>3<option selected>4</select>"
                        "<select name=n multiple><option>1<option>2</select>"
                        "<select name=l size=3><option>x<option selected>y<option selected>z</select>"
                        "<select name=empty></select></form>"));
    // The later of two selected options is current; without one the first.
    EXPECT_EQ(Form().GetFormSubmission(), (QStringList{"d=3", "e=f", "m=2", "m=4", "l=z"}));
    auto* N = Ctrl<TListBoxFormControlObj>(3);
    ASSERT_TRUE(N);
    // The current item and the selection are separate in a multiple list, so ItemIndex() cannot be
    // used to tell what will be submitted.
    EXPECT_EQ(N->TheControl()->ItemIndex(), 0);  // current, yet not selected
    EXPECT_FALSE(N->TheControl()->ItemSelected(0));

    // The user's choices go away on reset.
    Ctrl(0)->TheControl()->SetItemIndex(0);
    // Taking away item 1 and adding item 2 turns the selection 2, 4 into 3, 4. The reset then has
    // to undo both kinds of change.
    Ctrl(2)->TheControl()->SetItemSelected(1, false);
    Ctrl(2)->TheControl()->SetItemSelected(2, true);
    EXPECT_EQ(Form().GetFormSubmission(), (QStringList{"d=1", "e=f", "m=3", "m=4", "l=z"}));
    Form().ResetControls();
    EXPECT_EQ(Form().GetFormSubmission(), (QStringList{"d=3", "e=f", "m=2", "m=4", "l=z"}));
}

TEST_F(SelectLists, SavedDataRebuildsTheSelection)
{
    Load(QStringLiteral("<form><select name=m multiple><option value=A>a<option value=b selected>b"
                        "<option value=c>c<option value=a>a2</select>"
                        "<select name=d><option value=x>x<option value=y>y<option value=X>X2</select>"
                        "<select name=s size=3><option value=p>p<option value=q selected>q</select></form>"));
    // The values of one name in order; letter case is ignored, so both "a"s match.
    Form().SetFormData({"m=a", "m=C", "d=x", "s=nothing"});
    // In the list d both "x" and "X" match the saved "x", and the later one becomes current. The
    // list s finds no match and goes to its first item, although the page selected the second.
    EXPECT_EQ(Form().GetFormSubmission(), (QStringList{"m=A", "m=c", "m=a", "d=X", "s=p"}));
    // Without a match a drop-down list keeps its item.
    Form().SetFormData({"d=y"});
    Form().SetFormData({"d=zzz"});
    // Index 3 also shows that the multiple list still sends its three lines, although neither call
    // had a line for it.
    EXPECT_EQ(Form().GetFormSubmission().value(3), "d=y");

    // The document's saved form data round trip.
    Ctrl(0)->TheControl()->SetItemSelected(2, false);
    // The state is saved after one more change, so it differs from the page's own selection in all
    // three lists.
    const TFormData Saved = Doc->GetFormControlData();
    Form().ResetControls();
    // The reset brings back the page's state, with the first item for the list that marks none.
    // What follows can therefore only come from the saved data.
    EXPECT_EQ(Form().GetFormSubmission(), (QStringList{"m=b", "d=x", "s=q"}));
    Doc->SetFormControlData(Saved);
    EXPECT_EQ(Form().GetFormSubmission(), (QStringList{"m=A", "m=a", "d=y", "s=p"}));
}

TEST_F(SelectLists, SizesFollowRowsCaptionsAndStyle)
{
    // The row height is that of one letter in the list's own font, so the expected heights need no
    // fixed number.
    const auto RowH = [this](const TOptionsFormControlObj& C) {
        return GetTextSize(nullptr, C.TheFont(), u"A", 1).height();
    };
    QString Many;
    for (int I = 0; I < 20; ++I)
        Many += QStringLiteral("<option>o");
    Load(QStringLiteral("<form><select multiple><option>a<option>bb<option>ccc</select>"
                        "<select multiple>%1</select><select multiple></select><select size=5 multiple></select>"
                        "<select><option>12345678<option>1</select>"
                        "<select style='width:150px;height:40px'><option>a</select>"
                        "<select size=4 style='width:50%'><option>a</select></form>")
             .arg(Many));
    // Sizes exist only after this call, and without a canvas it still works. The checks below read
    // the results.
    for (int I = 0; I < Form().Count(); ++I)
        Ctrl(I)->SetHeightWidth(nullptr);

    struct TRows
    {
        int Index, Rows;
    } Rows[] = {{0, 3}, {1, 8}, {2, 1}, {3, 5}};
    // Without a size the rows follow the options: three give 3, twenty stop at 8 and none still
    // gives 1. A written size of 5 holds even for an empty list.
    for (const TRows& R : Rows) {
        auto* L = Ctrl<TListBoxFormControlObj>(R.Index);
        ASSERT_TRUE(L);
        EXPECT_EQ(L->LBSize, R.Rows) << R.Index;
        EXPECT_EQ(L->GetClientHeight(), R.Rows * RowH(*L)) << R.Index;
    }
    // Scroll bar (17 without a screen) + widest caption (10 pixels a character) + 10.
    EXPECT_EQ(Ctrl(0)->Longest, 30);
    EXPECT_EQ(Ctrl(0)->GetClientWidth(), 17 + 30 + 10);
    EXPECT_EQ(Ctrl(2)->GetClientWidth(), 17 + 3 + 10);  // no caption: at least 3
    // The widest caption has eight characters, so 17 + 80 + 10 makes 107.
    EXPECT_EQ(Ctrl(4)->GetClientWidth(), 107);
    EXPECT_EQ(Ctrl(4)->GetClientHeight(), 21);  // as the control makes it
    EXPECT_EQ(Ctrl(5)->GetClientWidth(), 150);
    EXPECT_EQ(Ctrl(5)->GetClientHeight(), 40);
    // A percentage waits off screen until the line width is known.
    auto* P = Ctrl(6);
    EXPECT_EQ(P->GetLeft(), cOffScreenLeft);
    EXPECT_EQ(P->GetClientWidth(), 10);
    // The line offers 400 pixels, and half of that replaces the provisional width of 10.
    P->DrawLogicInline(nullptr, nullptr, 400, 0);
    EXPECT_EQ(P->GetClientWidth(), 200);
}

TEST_F(SelectLists, ChangeEventsCompareWithTheStateOnEntry)
{
    QString Many;
    for (int I = 0; I < 60; ++I)
        Many += QStringLiteral("<option>o%1").arg(I);
    Load(QStringLiteral("<form><select name=d onchange=D><option>1<option>2</select>"
                        "<select name=m multiple onchange=M>%1</select></form>")
             .arg(Many));
    QStringList Events;
    Doc->ObjectChange = [&Events](QObject*, TFormControlObj*, const QString& M) { Events << M; };
    auto* D = Ctrl(0);
    auto* M = Ctrl(1);
    // Entering records the state that leaving compares with, so each step below is a pair of the
    // two calls.
    D->EnterEvent();
    D->ExitEvent();  // unchanged
    D->EnterEvent();
    D->TheControl()->SetItemIndex(1);
    D->ExitEvent();
    M->EnterEvent();
    // Item 50 is still among the items compared, so this change is reported. The same change on
    // item 51 in the next pair is not, which is why M appears only once in the result.
    M->TheControl()->SetItemSelected(50, true);
    M->ExitEvent();
    M->EnterEvent();
    M->TheControl()->SetItemSelected(51, true);  // beyond the items watched
    M->ExitEvent();
    EXPECT_EQ(Events, (QStringList{"D", "M"}));
}

// Dark pixels inside R.
int Ink(const QImage& Img, const QRect& R)
{
    int N = 0;
    // bottom() and right() of a QRect lie inside it, so both loops include them.
    for (int Y = R.top(); Y <= R.bottom(); ++Y)
        for (int X = R.left(); X <= R.right(); ++X)
            N += qGray(Img.pixel(X, Y)) < 128;
    return N;
}

TEST_F(SelectLists, PrintedListShowsTheRowsFromTheTopItem)
{
    // Items 5 to 12 carry text; the rest are blank.
    QString Options;
    for (int I = 0; I < 13; ++I)
        Options += I < 5 ? QStringLiteral("<option>") : QStringLiteral("<option>WWW");
    // The box is far taller than its four rows, which leaves empty space below them to check. The
    // second list has one visible and one blank caption.
    Load(QStringLiteral("<form><select size=4 style='height:300px'>%1</select>"
                        "<select><option>WWW<option> </select></form>")
             .arg(Options));
    auto* L = Ctrl<TListBoxFormControlObj>(0);
    auto* C = Ctrl<TComboFormControlObj>(1);
    ASSERT_TRUE(L && C);
    // The copies are drawn at the sizes worked out here, and the test areas below are computed
    // from them, so this comes first.
    L->SetHeightWidth(nullptr);
    C->SetHeightWidth(nullptr);
    // The font height can carry a sign, and only its amount counts as the distance between printed
    // rows.
    const int32_t H = std::abs(L->TheFont().Height);
    ASSERT_GT(H, 0);

    // Draws a copy of the control ten pixels in from the corner of a white image that is twenty
    // pixels larger each way, so the control has a margin all round.
    auto Print = [](const TFormControlObj& Ctl) {
        std::unique_ptr<TSectionBase> Copy = Ctl.CreateCopy(Ctl.OwnerCell());
        QImage Img(Ctl.GetClientWidth() + 20, Ctl.GetClientHeight() + 20, QImage::Format_RGB32);
        Img.fill(Qt::white);
        QPainter P(&Img);
        dynamic_cast<TFormControlObj&>(*Copy).DrawInline1(&P, 10, 10);
        // The painter must let go of the image before it is returned.
        P.end();
        return Img;
    };
    // Four pixels in from the control's edge keeps the frame out of the count, as its dark lines
    // would pass for text.
    const int32_t Left = 10 + 4, Right = 10 + L->GetClientWidth() - 6;
    // Row R ends one pixel above the start of row R + 1, since both corner points belong to the
    // rectangle.
    auto Row = [&](int R) { return QRect(QPoint(Left, 14 + R * H), QPoint(Right, 14 + (R + 1) * H - 1)); };

    QImage Top0 = Print(*L);
    // From the top the picture shows items 0 to 3, which are all blank.
    EXPECT_EQ(Ink(Top0, Row(0)) + Ink(Top0, Row(3)), 0);
    // Now the rows show items 5 to 8, which all carry text. The copy has to take over the scroll
    // position for this to hold.
    L->TheControl()->SetTopIndex(5);
    QImage Top5 = Print(*L);
    for (int R = 0; R < 4; ++R)
        EXPECT_GT(Ink(Top5, Row(R)), 0) << R;
    // Only LBSize rows, however tall the box.
    EXPECT_EQ(Ink(Top5, QRect(QPoint(Left, Row(4).top()), QPoint(Right, 10 + L->GetClientHeight() - 6))), 0);
    EXPECT_EQ(L->TheControl()->TopIndex(), 5);  // printing leaves the list alone

    const QRect Inside(QPoint(14, 14), QPoint(10 + C->GetClientWidth() - 6, 10 + C->GetClientHeight() - 6));
    EXPECT_GT(Ink(Print(*C), Inside), 0);
    // The second caption is blank, so an empty picture proves that the current item is printed and
    // not the first.
    C->TheControl()->SetItemIndex(1);
    EXPECT_EQ(Ink(Print(*C), Inside), 0);
}

TEST(FormControlFrame, SunkenFrameAndFill)
{
    QImage Img(20, 20, QImage::Format_RGB32);
    Img.fill(Qt::white);
    QPainter P(&Img);
    // Replaces the two frame colours by pure blue and green and passes other colours through. The
    // pixels then tell which edge was drawn with which colour, and that the theme function was
    // asked.
    const auto Themed = [](ThtColor C, ThtStyleElement) {
        return C == clBtnShadow ? RGBColor(0, 0, 255) : C == clBtnHighlight ? RGBColor(0, 255, 0) : C;
    };
    // The right and bottom edges are exclusive: the frame covers 2 to 17, so the pixel at 18, 18
    // has to stay white.
    DrawFormControlFrame(P, 2, 2, 18, 18, false, true, false, RGBColor(255, 0, 0), Themed);
    FillColorRect(P, 0, 0, 0, 5, RGBColor(0, 0, 0));  // empty: nothing
    P.end();
    // Sunken on a colour device (MonoBlack needs a one-bit device): shadow
    // top-left, highlight bottom-right, the colour inside, nothing outside.
    EXPECT_EQ(Img.pixel(2, 10), qRgb(0, 0, 255));
    EXPECT_EQ(Img.pixel(10, 2), qRgb(0, 0, 255));
    EXPECT_EQ(Img.pixel(16, 10), qRgb(0, 255, 0));
    EXPECT_EQ(Img.pixel(10, 16), qRgb(0, 255, 0));
    EXPECT_EQ(Img.pixel(10, 10), qRgb(255, 0, 0));
    EXPECT_EQ(Img.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(Img.pixel(18, 18), qRgb(255, 255, 255));
}

// The same lists on a real viewer.
class SelectWidgets : public TFormPaneFixture
{
};

TEST_F(SelectWidgets, ListBoxIsAQtListWithExtendedSelection)
{
    Load(QStringLiteral("<form><select name=m size=4 multiple><option>a<option selected>b<option>c"
                        "<option>d<option>e<option>f</select></form>"));
    auto* List = Pane->PaintPanel()->findChild<QListWidget*>();
    ASSERT_TRUE(List);
    EXPECT_TRUE(List->isVisible());
    EXPECT_EQ(List->count(), 6);
    EXPECT_EQ(List->selectionMode(), QAbstractItemView::ExtendedSelection);
    // The page selects the second option, yet the first row stays current, as in the lists kept in
    // memory.
    EXPECT_EQ(List->currentRow(), 0);
    EXPECT_EQ(List->selectedItems().size(), 1);
    // Four rows fit the inside.
    const int Row = List->visualItemRect(List->item(0)).height();
    EXPECT_GE(List->viewport()->height(), 4 * Row);
    EXPECT_LT(List->viewport()->height(), 5 * Row);

    // A control click adds to the selection; the submission follows.
    QTest::mouseClick(List->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      List->visualItemRect(List->item(3)).center());
    EXPECT_EQ(Form().GetFormSubmission(), (QStringList{"m=b", "m=d"}));
    // The reset must reach the Qt widget as well: the row added by the click is deselected and the
    // list stands at its top.
    Form().ResetControls();
    EXPECT_EQ(Form().GetFormSubmission(), QStringList{"m=b"});
    EXPECT_EQ(List->verticalScrollBar()->value(), 0);
}

TEST_F(SelectWidgets, DropDownListPicksOnlyAndOpeningCountsAsAClick)
{
    // The second list has no options, so Qt has no current item and its placeholder can show.
    Load(QStringLiteral("<form><select name=d onclick=K placeholder='Pick'><option>a<option selected>b</select>"
                        "<select name=e placeholder='None'></select></form>"));
    const QList<QComboBox*> Boxes = Pane->PaintPanel()->findChildren<QComboBox*>();
    ASSERT_EQ(Boxes.size(), 2);
    QComboBox* Box = Boxes[0];
    EXPECT_FALSE(Box->isEditable());
    EXPECT_EQ(Box->count(), 2);
    EXPECT_EQ(Box->currentText(), "b");
    EXPECT_EQ(Boxes[1]->placeholderText(), "None");
    EXPECT_EQ(Boxes[1]->currentIndex(), -1);

    QStringList Clicks;
    Doc()->ObjectClick = [&Clicks](QObject*, TFormControlObj*, const QString& M) { Clicks << M; };
    // Opening reports one click with the onclick text, and closing adds none.
    Box->showPopup();
    Box->hidePopup();
    EXPECT_EQ(Clicks, QStringList{"K"});

    // The choice is made on the Qt widget alone, so the submission must read it from there.
    Box->setCurrentIndex(0);
    EXPECT_EQ(Form().GetFormSubmission(), QStringList{"d=a"});
}

TEST_F(SelectWidgets, OddListsLayOutPaintAndPrint)
{
    // The page collects unusual and broken lists. The directory comes from the build as a macro,
    // and the check below stops the test when the file cannot be opened.
    QFile F(QStringLiteral(VESK_TEST_DATA_DIR "/fuzz/html_document/select.htm"));
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    Load(QString::fromUtf8(F.readAll().mid(1)));  // the first byte is the fuzz target's mode
    const int Lists = Pane->PaintPanel()->findChildren<QListWidget*>().size();
    const int Boxes = Pane->PaintPanel()->findChildren<QComboBox*>().size();
    EXPECT_EQ(Lists, 4);
    // A SELECT inside an open list is ignored, as is "/>"; lists ended by
    // table symbols outside a table, a paragraph or an INPUT neither hang nor
    // swallow the list after them.
    EXPECT_EQ(Boxes, 29);
    const QStringList Sent = Form().GetFormSubmission();
    EXPECT_TRUE(Sent.contains("a=three"));  // an empty value submits the caption
    EXPECT_TRUE(Sent.contains("f=v"));
    EXPECT_TRUE(Sent.contains("h=p2"));
    // The pattern is anchored at the start, so just the lines of the control named m are counted,
    // one for each selected option.
    EXPECT_EQ(Sent.filter(QRegularExpression("^m=")).size(), 3);

    // The positions are taken after the page has been laid out and painted, and before the picture
    // is made, to have something to compare with.
    std::vector<int32_t> Lefts;
    for (const TFormControlObj* C : *Doc()->FormControlList)
        Lefts.push_back(C->GetLeft());
    std::unique_ptr<QImage> Picture;
    // The assignment stands inside the macro, while Picture is declared outside it so that the
    // result is still there for the next check.
    EXPECT_NO_THROW(Picture = Pane->MakeBitmap(0, 480, 480, 1500));
    EXPECT_TRUE(Picture);
    // Positions are paired by index, which relies on printing leaving the control list in the same
    // order and length.
    size_t K = 0;
    for (const TFormControlObj* C : *Doc()->FormControlList)
        EXPECT_EQ(C->GetLeft(), Lefts[K++]);  // printing never moves the screen's lists
}

}  // namespace
