// What a style sheet holds that the viewer cannot wholly read (media
// queries, a "<" in a style element, selectors it does not support, values
// it does not know) leaves out only what it cannot read: small pages against
// the text headless Chromium shows for them at 400, 800 and 1,200 pixels
// (document.body.innerText without its white space, noted at each case).
#include "html_pane_fixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

class ReferenceSheets : public THtmlPaneFixture
{
protected:
    ReferenceSheets() : THtmlPaneFixture(QSize(800, 600)) {}

    // The page's text as select-all copies it, without white space.
    std::string ShownText(const QByteArray& Html, int Width)
    {
        Pane->resize(Width, 600);
        LoadFile("<!DOCTYPE html><html>" + Html + "</html>");
        Pane->SelectAll();
        return Pane->SelText().remove(QRegularExpression(QStringLiteral("\\s"))).toStdString();
    }
};

struct TWidthCase
{
    int Width;
    const char* Chromium;
};

// A query that cannot be read (an unknown media type, "width > 0px" before
// the viewer read ranges) matches nothing, each query of a list on its own;
// an em is 16 pixels there; ranges read as browsers read them.
TEST_F(ReferenceSheets, MediaQueriesJudgedOneByOne)
{
    const QByteArray Page =
        "<head><style>\n"
        "@media print and (width > 0px) { .a { display: none } }\n"
        "@media (width > 5000px), print { .b { display: none } }\n"
        "@media (width > 2000px) { .c { display: none } }\n"
        "@media (max-width: 60em) { .d { display: none } }\n"
        "@media (width < 600px) { .e { display: none } }\n"
        "@media screen and (min-width: 0), foo bar { .f { display: none } }\n"
        "@media foo bar, print { .g { display: none } }\n"
        "@media not screen and (max-width: 100px) { .h { display: none } }\n"
        "@media (400px <= width <= 700px) { .i { display: none } }\n"
        "@media (min-width: 50em) { .j { display: none } }\n"
        "@media (bogus: 1), not (bogus: 1) { .k { display: none } }\n"
        "@media (width >= 600px) and (width < 1000px) { .m { display: none } }\n"
        "@media (1000px < width) { .n { display: none } }\n"
        "@media screen and (max-width: 40rem) { .o { display: none } }\n"
        "</style></head><body><p class=a>a</p><p class=b>b</p><p class=c>c</p><p class=d>d</p><p class=e>e</p>"
        "<p class=f>f</p><p class=g>g</p><p class=h>h</p><p class=i>i</p><p class=j>j</p><p class=k>k</p>"
        "<p class=m>m</p><p class=n>n</p><p class=o>o</p>";
    const TWidthCase Cases[] = {{400, "abcgjkmn"}, {800, "abcegikno"}, {1200, "abcdegikmo"}};
    for (const TWidthCase& C : Cases)
        EXPECT_EQ(ShownText(Page, C.Width), C.Chromium) << C.Width;
}

// The media attribute of a style element and of a linked sheet.
TEST_F(ReferenceSheets, MediaAttributesOfStyleAndLink)
{
    WriteFile(".e { display: none }", QStringLiteral("hide_e.css"));
    WriteFile(".f { display: none }", QStringLiteral("hide_f.css"));
    WriteFile(".g { display: none }", QStringLiteral("hide_g.css"));
    const QByteArray Page =
        "<head><style media=\"print and (width > 0px)\">.a { display: none }</style>"
        "<style media=\"(width > 2000px)\">.b { display: none }</style>"
        "<style media=\"(max-width: 60em)\">.c { display: none }</style>"
        "<style media=\"screen, print\">.d { display: none }</style>"
        "<link rel=stylesheet href=\"hide_e.css\" media=\"(width > 5000px), print\">"
        "<link rel=stylesheet href=\"hide_f.css\" media=\"(width < 600px)\">"
        "<link rel=stylesheet href=\"hide_g.css\" media=\"not print\">"
        "</head><body><p class=a>a</p><p class=b>b</p><p class=c>c</p><p class=d>d</p><p class=e>e</p>"
        "<p class=f>f</p><p class=g>g</p>";
    const TWidthCase Cases[] = {{400, "abe"}, {800, "abef"}, {1200, "abcef"}};
    for (const TWidthCase& C : Cases)
        EXPECT_EQ(ShownText(Page, C.Width), C.Chromium) << C.Width;
}

// A "<" inside a style element (a range query, a string, a comment, a stray
// tag) ends neither the sheet nor a block: only the end tag does. A rule
// whose selector holds the "<" is dropped alone.
TEST_F(ReferenceSheets, LessThanSignKeepsTheSheet)
{
    const QByteArray Page = "<head><style>\n"
                            "@media (width < 600px) { .a { display: none } }\n"
                            ".b { display: none }\n"
                            "@container (width < 400px) { .c { display: none } }\n"
                            ".d { display: none }\n"
                            ".e::after { content: \"<\" } /* a < b */\n"
                            ".f { display: none }\n"
                            "<b> .g { display: none }\n"
                            ".h { display: none }\n"
                            "</style></head><body><p class=a>a</p><p class=b>b</p><p class=c>c</p><p class=d>d</p>"
                            "<p class=e>e</p><p class=f>f</p><p class=g>g</p><p class=h>h</p><p>z</p>";
    const TWidthCase Cases[] = {{400, "cegz"}, {800, "acegz"}};
    for (const TWidthCase& C : Cases)
        EXPECT_EQ(ShownText(Page, C.Width), C.Chromium) << C.Width;
}

// Selectors: escapes decoded, a group with an invalid selector dropped
// whole, one the viewer does not support (siblings, a universal selector in
// a chain, pseudo-elements) dropped alone and never applied to another
// element; a value through var() leaves the value before it.
TEST_F(ReferenceSheets, SelectorsLandOnTheirOwnElements)
{
    const QByteArray Page = "<head><style>\n"
                            ".x ~ .y { display: none }\n"
                            ".md\\:hidden { display: none }\n"
                            ".w-1\\/2 { display: none }\n"
                            ".p + .q { display: none }\n"
                            ".lg:hidden { display: none }\n"
                            ".r, .s:unknown-state { display: none }\n"
                            ".t, .u::after { display: none }\n"
                            "div > * { display: none }\n"
                            ".\\31 0 { display: none }\n"
                            ":root { --c: #00f }\n"
                            ".v { color: #00f; color: var(--c) }\n"
                            "</style></head><body><p class=x>x</p><p class=y>y</p><p class=md>md</p>"
                            "<p class=\"md:hidden\">mdh</p><p class=w-1>w1</p><p class=\"w-1/2\">w12</p><p class=p>p</p>"
                            "<p class=q>q</p><p class=lg>lg</p><p class=r>r</p><p class=s>s</p><p class=t>t</p>"
                            "<p class=u>u</p><div>dv<span>ds</span></div><p class=10>ten</p><p class=1>one</p>"
                            "<p class=v>v</p>";
    // Chromium: "xmdw1plgrsudvonev". The viewer knows no siblings and no
    // "*" within a chain: y, q and ds stay, where Chromium hides them.
    EXPECT_EQ(ShownText(Page, 800), "xymdw1pqlgrsudvdsonev");
}

// Small pages, one subject each (tests/data/css/pages): display values
// after "display: none", selector groups browsers reject, ids and classes
// in both modes, the "hidden" attribute, cascade layers, @supports, nested
// rules and what a sheet's errors leave, media features, rules guarded by
// ":not()". Each shows at 400, 800 and 1,200 pixels the text headless
// Chromium shows (NAME.txt, made by scripts/capture_page_text.py).
TEST_F(ReferenceSheets, PagesShowChromiumsText)
{
    const QDir Pages(QStringLiteral(VESK_TEST_DATA_DIR "/css/pages"));
    const QStringList Names = Pages.entryList({QStringLiteral("*.htm")}, QDir::Files, QDir::Name);
    ASSERT_GE(Names.size(), 8);
    Pane->SetQuirksMode(THtQuirksMode::qmDetect);
    for (const QString& Page : Names) {
        QFile Html(Pages.filePath(Page)), Text(Pages.filePath(Page.chopped(4) + QStringLiteral(".txt")));
        ASSERT_TRUE(Html.open(QIODevice::ReadOnly) && Text.open(QIODevice::ReadOnly)) << Page.toStdString();
        const QByteArray Source = Html.readAll();
        int Widths = 0;
        for (const QByteArray& Line : Text.readAll().split('\n')) {
            if (Line.isEmpty() || Line.startsWith('#'))
                continue;
            const qsizetype Blank = Line.indexOf(' ');
            const int Width = Line.left(Blank).toInt();
            Pane->resize(Width, 600);
            LoadFile(Source);
            Pane->SelectAll();
            const QString Shown = Pane->SelText().remove(QRegularExpression(QStringLiteral("\\s")));
            EXPECT_EQ(Shown.toStdString(), Line.mid(Blank + 1).toStdString()) << Page.toStdString() << " at " << Width;
            ++Widths;
        }
        EXPECT_EQ(Widths, 3) << Page.toStdString();
    }
}

// Ids keep their case for style sheets (standards mode) and punctuation
// for both; links find them as before, whatever the case.
TEST_F(ReferenceSheets, LinksFindIdsTheSheetNamesAsWritten)
{
    QByteArray Page = "<head><style>#Sec\\.2 { color: #00f } #Intro { color: #00f }</style></head><body>";
    for (int I = 0; I < 60; ++I)
        Page += "<p>filler " + QByteArray::number(I) + "</p>";
    Page += "<h2 id=\"Sec.2\">Two</h2><p id=Intro>intro</p>";
    for (int I = 0; I < 60; ++I)
        Page += "<p>filler " + QByteArray::number(I) + "</p>";
    ShownText(Page, 800);
    for (const char* Target : {"#Sec.2", "#sec.2", "#intro", "#INTRO"}) {
        Pane->SetPosition(0);
        EXPECT_TRUE(Pane->PositionTo(QString::fromLatin1(Target))) << Target;
        EXPECT_GT(Pane->Position(), 0) << Target;
    }
}

// Real style sheets (a CSS framework, a documentation theme; in
// tests/data/css/sheets with their licences), inline and linked, on a page
// with one marker paragraph per class they name and a print-only one: every
// marker Chromium shows at 400, 800 and 1,200 pixels stays shown. What
// Chromium shows was captured by scripts/capture_sheet_markers.py.
TEST_F(ReferenceSheets, RealSheetsKeepChromiumsMarkers)
{
    const QDir Sheets(QStringLiteral(VESK_TEST_DATA_DIR "/css/sheets"));
    const QStringList Names = Sheets.entryList({QStringLiteral("*.css")}, QDir::Files, QDir::Name);
    ASSERT_GE(Names.size(), 2);
    const auto Read = [&](const QString& File) {
        QFile F(Sheets.filePath(File));
        EXPECT_TRUE(F.open(QIODevice::ReadOnly)) << File.toStdString();
        return F.readAll();
    };
    for (const QString& Css : Names) {
        const QString Name = Css.chopped(4);
        const QByteArray Sheet = Read(Css);
        const QByteArray Body = Read(Name + QStringLiteral(".body.htm"));
        const int Markers = int(Body.count("<p "));
        ASSERT_GT(Markers, 100) << Name.toStdString();
        WriteFile(Sheet, Css);
        for (const QByteArray& Line : Read(Name + QStringLiteral(".hidden.txt")).split('\n')) {
            if (Line.isEmpty() || Line.startsWith('#'))
                continue;
            const QList<QByteArray> Words = Line.split(' ');
            ASSERT_GE(Words.size(), 2);
            const int Width = Words[0].toInt();
            const bool Linked = Words[1] == "linked";
            QSet<QByteArray> Hidden(Words.begin() + 2, Words.end());
            Hidden.remove(QByteArray());
            const QByteArray Head = Linked ? "<!DOCTYPE html><html><head><link rel=stylesheet href=\"" +
                                                 Css.toUtf8() + "\"></head>"
                                           : "<!DOCTYPE html><html><head><style>\n" + Sheet + "</style></head>";
            Pane->resize(Width, 600);
            LoadFile(Head + Body);
            Pane->SelectAll();
            const QStringList Shown = Pane->SelText().split(QRegularExpression(QStringLiteral("\\s+")));
            const QSet<QString> Ours(Shown.begin(), Shown.end());
            QStringList Lost, AlsoHidden;
            for (int M = 0; M < Markers; ++M) {
                const QByteArray Id = "m" + QByteArray::number(M);
                if (Ours.contains(QString::fromLatin1(Id)))
                    continue;
                (Hidden.contains(Id) ? AlsoHidden : Lost).append(QString::fromLatin1(Id));
            }
            EXPECT_TRUE(Lost.isEmpty()) << Name.toStdString() << " " << Line.left(12).toStdString() << " lost "
                                        << Lost.join(u' ').toStdString();
            // The sheet was read: some of what Chromium hides is hidden here too.
            EXPECT_GE(AlsoHidden.size(), 3) << Name.toStdString() << " " << Line.left(12).toStdString();
            // The print-only marker stays off the screen.
            EXPECT_FALSE(Ours.contains(QStringLiteral("m%1").arg(Markers - 1)) &&
                         Name == QLatin1String("bootstrap"))
                << Line.left(12).toStdString();
        }
    }
}

} // namespace
