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
        // The painter's brush is the page's own background.
        Canvas.setBrush(Qt::white);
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

// An important declaration wins over ordinary ones whatever their order,
// also those of the same selector or the same style attribute; of two
// important ones the later wins.
TEST_F(ReferenceStyles, ImportantWinsOverLaterOrdinaryDeclarations)
{
    // Chromium: 100, 150, 120, 150, 100 and 120 wide.
    Load("<style>#i1{width:100px !important} #i1{width:150px} #i2{width:100px !important} #i2{width:150px !important} "
         ".c{width:120px !important} #i3{width:150px} #i4{width:150px} p#i4{width:180px !important}</style>"
         "<div id=i1>a</div><div id=i2>b</div><div id=i3 class=c>c</div><div id=i4>d</div>"
         "<div id=i5 style='width:100px !important; width:150px'>e</div><div id=i6 class=c style='width:150px'>f</div>");
    const struct
    {
        const char* Id;
        int Width;
    } Cases[] = {{"i1", 100}, {"i2", 150}, {"i3", 120}, {"i4", 150}, {"i5", 100}, {"i6", 120}};
    for (const auto& C : Cases) {
        ASSERT_NE(Block(C.Id), nullptr) << C.Id;
        EXPECT_EQ(Block(C.Id)->ContentWidth, C.Width) << C.Id;
    }
}

// A background shorthand with a word that is no part of a background is
// dropped whole, and the background before it stays; hexadecimal digits
// without "#" are a colour only for background-color in quirks mode.
TEST_F(ReferenceStyles, InvalidBackgroundShorthandKeepsTheEarlierOne)
{
    struct TCase
    {
        const char* Second;
        QRgb Standards, Quirks;  // Chromium's
    };
    const TCase Cases[] = {
        {"background:#123456789", 0x00FF00, 0x00FF00},
        {"background:ff0000", 0x00FF00, 0x00FF00},
        {"background:ff0000 no-repeat", 0x00FF00, 0x00FF00},
        {"background:#12345", 0x00FF00, 0x00FF00},
        {"background:red foo", 0x00FF00, 0x00FF00},
        {"background:red blue", 0x00FF00, 0x00FF00},
        {"background:red 10 20", 0x00FF00, 0x00FF00},
        {"background-color:ff0000", 0x00FF00, 0xFF0000},
        {"background-color:ff00", 0x00FF00, 0x00FF00},
        {"background:red 10px 20px", 0xFF0000, 0xFF0000},
        {"background:red left 5%", 0xFF0000, 0xFF0000},
        {"background:url(none.png) center / cover no-repeat red", 0xFF0000, 0xFF0000},
    };
    for (const bool Standards : {true, false})
        for (const TCase& C : Cases) {
            Load(QByteArray("<style>#a{background:#0f0} #a{") + C.Second + "}</style><div id=a>a</div>", Standards);
            EXPECT_EQ(Background("a"), Standards ? C.Standards : C.Quirks) << C.Second << " " << Standards;
        }
}

// Class names match case-sensitively in standards mode and without regard
// to case in quirks mode; tag names in either. A class named twice counts
// twice.
TEST_F(ReferenceStyles, ClassNamesMatchByMode)
{
    const QByteArray Page =
        "<style>.Foo{background:#0f0} .foo{background:#f00} .BAR{background:#00f} .a.a{background:#0f0} "
        ".a{background:#f00} DIV.Q{background:#ff0} p.x.x{background:#0f0} p.x.y{background:#f00} "
        "p.u.v{background:#f00} p.u.u{background:#0f0}</style>"
        "<div id=c1 class=Foo>a</div><div id=c2 class=foo>b</div><div id=c3 class=bar>c</div>"
        "<div id=c4 class=a>d</div><div id=c5 class=Q>e</div><div id=c6 class=q>f</div>"
        "<p id=c7 class='y x'>g</p><p id=c8 class='v u'>h</p>";
    const struct
    {
        const char* Id;
        QRgb Standards, Quirks;  // Chromium's
    } Cases[] = {
        {"c1", 0x00FF00, 0xFF0000}, {"c2", 0xFF0000, 0xFF0000}, {"c3", 0xFFFFFF, 0x0000FF},
        {"c4", 0x00FF00, 0x00FF00}, {"c5", 0xFFFF00, 0xFFFF00}, {"c6", 0xFFFFFF, 0xFFFF00},
        {"c7", 0xFF0000, 0xFF0000}, {"c8", 0x00FF00, 0x00FF00},
    };
    for (const bool Standards : {true, false}) {
        Load(Page, Standards);
        for (const auto& C : Cases)
            EXPECT_EQ(Background(C.Id), Standards ? C.Standards : C.Quirks) << C.Id << " " << Standards;
    }
}

// Four and eight hexadecimal digits end in an alpha: #ffff is opaque white,
// an alpha of 0 is transparent (the blue behind shows), ff opaque.
TEST_F(ReferenceStyles, HexColoursWithAlpha)
{
    // Chromium: white, transparent, green, transparent, transparent; a
    // percentage alpha of 0 is transparent too, 100 % opaque.
    Load("<style>#h1{background:#ffff} #h2{background:#ff000000} #h3{background:#00ff00ff} "
         "#h4{background:#f00; background-color:#f000} #h5{background:#f00; background-color:rgba(255,0,0,0)}"
         "#h6{background:#f00; background-color:rgba(255,0,0,0%)} #h7{background:hsla(0,100%,50%,0%)}"
         "#h8{background:rgba(0,255,0,100%)}"
         "</style><div style='background:#00f'><div id=h1>a</div><div id=h2>b</div><div id=h3>c</div>"
         "<div id=h4>d</div><div id=h5>e</div><div id=h6>f</div><div id=h7>g</div><div id=h8>h</div></div>");
    EXPECT_EQ(Background("h1"), 0xFFFFFFu);
    EXPECT_EQ(Background("h2"), 0x0000FFu);
    EXPECT_EQ(Background("h3"), 0x00FF00u);
    EXPECT_EQ(Background("h4"), 0x0000FFu);
    EXPECT_EQ(Background("h5"), 0x0000FFu);
    EXPECT_EQ(Background("h6"), 0x0000FFu);
    EXPECT_EQ(Background("h7"), 0x0000FFu);
    EXPECT_EQ(Background("h8"), 0x00FF00u);
}

} // namespace
