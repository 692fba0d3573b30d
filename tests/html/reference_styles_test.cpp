// Style sheets of the kinds found in outside documentation (Sphinx's
// compound class rules, browser hacks, declarations without units) on small
// pages, against what headless Chromium gives for the same page at 800
// pixels. Chromium's values are noted at each case.
#include "html_pane_fixture.h"

#include "html/foundation/attributes.h"
#include "html/layout/block_box.h"
#include "html/layout/html_document.h"
#include "html/layout/text_section.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

class ReferenceStyles : public THtmlPaneFixture
{
protected:
    ReferenceStyles() : THtmlPaneFixture(QSize(800, 600)) {}

    // Standards mode from the doctype, or quirks mode for a page without one,
    // as the viewer that detects the mode reads them.
    void Load(const QByteArray& Html, bool Standards = true)
    {
        Pane->SetQuirksMode(THtQuirksMode::qmDetect);
        LoadFile((Standards ? "<!DOCTYPE html><html>" : "<html>") + Html + "</html>");
        EXPECT_EQ(Pane->GetUseQuirksMode(), !Standards);
    }

    // The block of the element with the id (a text takes its element's id).
    TBlock* Block(const char* Id) const
    {
        int Index = -1;
        TIDObjectList* Ids = Pane->SectionList()->IDNameList();
        if (!Ids->Find(QString::fromLatin1(Id), Index))
            return nullptr;
        auto* S = dynamic_cast<TSectionBase*>(Ids->GetObject(Index));
        if (auto* B = dynamic_cast<TBlock*>(S))
            return B;
        return S ? S->OwnerBlock() : nullptr;
    }

    QImage Render() const
    {
        QImage Image(800, 600, QImage::Format_RGB32);
        Image.fill(Qt::white);
        QPainter Canvas(&Image);
        Pane->PaintDocument(Canvas, QRect(0, 0, 800, 600));
        return Image;
    }

    // The colour behind the right end of the block's first line.
    QRgb Background(const char* Id) const
    {
        const TBlock* B = Block(Id);
        if (!B)
            return 0x123456;
        return Render().pixel(700, B->ContentTop + 4) & 0xFFFFFF;
    }
};

// A compound class selector matches an element that has those classes
// among others, in any order.
TEST_F(ReferenceStyles, CompoundClassesMatchWithinLongerLists)
{
    struct TCase
    {
        const char* Css;
        const char* Html;
        QRgb Expected;
    };
    const TCase Cases[] = {
        // Chromium: rgb(0, 0, 255) for "a b c", "b c", "c b" and "c a b d";
        // rgb(255, 0, 0) for "a b", which .b.c does not match.
        {"p.a{background:#f00} .b.c{background:#00f}", "<p id=x class='a b c'>x</p>", 0x0000FF},
        {"p.a{background:#f00} .b.c{background:#00f}", "<p id=x class='b c'>x</p>", 0x0000FF},
        {"p.a{background:#f00} .b.c{background:#00f}", "<p id=x class='c b'>x</p>", 0x0000FF},
        {"p.a{background:#f00} .b.c{background:#00f}", "<p id=x class='c a b d'>x</p>", 0x0000FF},
        {"p.a{background:#f00} .b.c{background:#00f}", "<p id=x class='a b'>x</p>", 0xFF0000},
        // Sphinx's signature rules on "sig sig-object cpp". Chromium:
        // rgb(0, 0, 255).
        {"dt.sig{background:#f00} .sig.cpp{background:#00f}",
         "<dl><dt id=x class='sig sig-object cpp'>x</dt><dd>y</dd></dl>", 0x0000FF},
        // As the subject of a descendant rule. Chromium: rgb(0, 255, 0).
        {"p.w{background:#f00} div .x.y{background:#0f0}", "<div><p id=x class='w x y'>x</p></div>", 0x00FF00},
    };
    for (const TCase& C : Cases) {
        Load(QByteArray("<style>") + C.Css + "</style>" + C.Html);
        EXPECT_EQ(Background("x"), C.Expected) << C.Css << " " << C.Html;
    }
}

// A declaration that browsers find invalid is dropped whole and leaves the
// one before it in force.
TEST_F(ReferenceStyles, InvalidDeclarationsAreDropped)
{
    // "#12" is no colour. Chromium: rgb(0, 255, 0) in either mode.
    for (const bool Standards : {true, false}) {
        Load("<style>#a{background:#0f0} #a{background:#12}</style><div id=a>a</div>", Standards);
        EXPECT_EQ(Background("a"), 0x00FF00u) << Standards;
    }

    // Chromium: 200 wide for "!ie" and for "!important junk", 150 for
    // "! important", in either mode.
    for (const bool Standards : {true, false}) {
        Load("<style>#b{width:200px} #b{width:100px !ie} #c{width:200px} #c{width:100px !important junk} "
             "#d{width:200px} #d{width:150px ! important}</style><div id=b>b</div><div id=c>c</div>"
             "<div id=d>d</div><div id=e style='width:200px; width:100px !ie'>e</div>",
             Standards);
        ASSERT_NE(Block("b"), nullptr);
        EXPECT_EQ(Block("b")->ContentWidth, 200) << Standards;
        EXPECT_EQ(Block("c")->ContentWidth, 200) << Standards;
        EXPECT_EQ(Block("d")->ContentWidth, 150) << Standards;
        EXPECT_EQ(Block("e")->ContentWidth, 200) << Standards;
    }

    // A width without a unit: Chromium 200 wide in standards mode, 300 in
    // quirks mode (no doctype); the same in a style attribute.
    const QByteArray Unitless = "<style>#f{width:200px} #f{width:300}</style><div id=f>f</div>"
                                "<div id=g style='width:200px; width:300'>g</div>";
    Load(Unitless);
    ASSERT_NE(Block("f"), nullptr);
    EXPECT_EQ(Block("f")->ContentWidth, 200);
    EXPECT_EQ(Block("g")->ContentWidth, 200);
    Load(Unitless, false);
    ASSERT_NE(Block("f"), nullptr);
    EXPECT_EQ(Block("f")->ContentWidth, 300);
    EXPECT_EQ(Block("g")->ContentWidth, 300);
}

} // namespace
