// Small pages whose text, as the viewer shows it and copies it, against the
// text headless Chromium copies from the same page after selecting all.
// Chromium's text is noted at each case; its blank lines between blocks are
// not compared.
#include "html_pane_fixture.h"

#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

class ReferenceText : public THtmlPaneFixture
{
protected:
    ReferenceText() : THtmlPaneFixture(QSize(800, 600)) {}

    // The non-empty lines that select-all copies from the page.
    QStringList CopiedLines(const QByteArray& Body)
    {
        LoadFile("<!DOCTYPE html><html><body>" + Body + "</body></html>");
        Pane->SelectAll();
        QStringList Lines;
        for (const QString& L : Pane->SelText().split(QRegularExpression(QStringLiteral("[\r\n]+"))))
            if (!L.isEmpty())
                Lines << L;
        return Lines;
    }
};

// "<!-->" and "<!--->" are empty comments: the text after them stays.
// Chromium: "ab\n\ncd\n\nef".
TEST_F(ReferenceText, EmptyCommentsEndAtOnce)
{
    EXPECT_EQ(CopiedLines("<p>a<!-->b</p><p>c<!--->d</p><p>e<!-- x -->f</p>"),
              QStringList({QStringLiteral("ab"), QStringLiteral("cd"), QStringLiteral("ef")}));
}

// Text under visibility:hidden keeps its room but is not copied; a visible
// element inside a hidden one is. Chromium: "a  c\n\n\nf\ng".
TEST_F(ReferenceText, HiddenTextIsNotCopied)
{
    EXPECT_EQ(CopiedLines("<p>a <span style=\"visibility:hidden\">b</span> c</p>"
                          "<p style=\"visibility:hidden\">d</p>"
                          "<div style=\"visibility:hidden\">e <span style=\"visibility:visible\">f</span></div><p>g</p>"),
              QStringList({QStringLiteral("a  c"), QStringLiteral("f"), QStringLiteral("g")}));
}

// A NUL byte ends nothing: the rest of a style sheet after one in a comment
// applies, text after one in body text or in an attribute stays; in text the
// NUL itself is dropped. Chromium: "one", "beforeafter\n\nmore",
// "text\n\nmore" (and the title reads "x\uFFFDy").
TEST_F(ReferenceText, NulBytesEndNothing)
{
    auto Nul = [](QByteArray S) { return S.replace('~', '\0'); };
    EXPECT_EQ(CopiedLines(Nul("<style>/* a ~ b */ .h { display: none }</style><p>one</p><p class=h>two</p>")),
              QStringList({QStringLiteral("one")}));
    EXPECT_EQ(CopiedLines(Nul("<p>before~after</p><p>more</p>")),
              QStringList({QStringLiteral("beforeafter"), QStringLiteral("more")}));
    EXPECT_EQ(CopiedLines(Nul("<p title=\"x~y\">text</p><p>more</p>")),
              QStringList({QStringLiteral("text"), QStringLiteral("more")}));
}

} // namespace
