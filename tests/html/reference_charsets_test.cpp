// Pages whose charset is named by a label browsers know, and Shift_JIS pairs
// that make no character, against the text headless Chromium shows for the
// same bytes. Chromium's text is noted at each case.
#include "html_pane_fixture.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>
#include <QString>

#include <gtest/gtest.h>

namespace {

class ReferenceCharsets : public THtmlPaneFixture
{
protected:
    ReferenceCharsets() : THtmlPaneFixture(QSize(800, 600)) {}

    // The text of a page whose paragraph holds Bytes, under the charset Head declares.
    QString PageText(const QByteArray& Head, const QByteArray& Bytes)
    {
        LoadFile("<!DOCTYPE html><html><head>" + Head + "</head><body><p>" + Bytes + "</p></body></html>");
        Pane->SelectAll();
        return Pane->SelText().trimmed();
    }
    QString PageText(const char* Label, const QByteArray& Bytes)
    {
        return PageText(QByteArray("<meta charset=\"") + Label + "\">", Bytes);
    }
};

// Japanese and Chinese pages name Shift_JIS "sjis" or "windows-31j" and GBK
// "gb_2312"; the other labels browsers take lead to the same decoders.
TEST_F(ReferenceCharsets, LabelsBrowsersKnow)
{
    struct TCase
    {
        const char* Label;
        const char* Bytes;
        const char16_t* Text;  // Chromium's
    };
    const TCase Cases[] = {
        {"sjis", "[\x82\xA0\x82\xA2]", u"[あい]"},
        {"windows-31j", "[\x82\xA0\x82\xA2]", u"[あい]"},
        {"Windows-31J", "[\x82\xA0\x82\xA2]", u"[あい]"},
        {"gb_2312", "[\xB0\xA1\x81\x40]", u"[啊丂]"},
        {"x-gbk", "[\xB0\xA1\x81\x40]", u"[啊丂]"},
        {"windows-949", "[\x81\x41\xB0\xA1]", u"[갂가]"},
        {"iso88591", "[\x93\xE9\x94]", u"[“é”]"},
        {"x-cp1252", "[\x80]", u"[€]"},
        {"iso88599", "[\x80\xFD]", u"[€ı]"},
        {"iso885911", "[\x80\xA1]", u"[€ก]"},
        {"csisolatin9", "[\xA4]", u"[€]"},
        {"sun_eu_greek", "[\xE1]", u"[α]"},
        {"iso-8859-8-i", "[\xE0\xE1]", u"[אב]"},
        {"koi8_r", "[\xC1\xC2]", u"[аб]"},
        {"x-mac-roman", "[\x80\xA5]", u"[Ä•]"},
        {"unicode20utf8", "[\xC3\xA9]", u"[é]"},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(PageText(C.Label, C.Bytes), QString::fromUtf16(C.Text)) << C.Label;

    // The same label in a content type.
    EXPECT_EQ(PageText(QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=sjis\">"),
                       "[\x82\xA0\x82\xA2]"),
              QStringLiteral(u"[あい]"));
}

// A page of bytes that declares UTF-16 in any of its names, in a meta, a
// content type or an XML declaration, is read as UTF-8, as browsers read
// it. Chromium: "[é あ]" for each.
TEST_F(ReferenceCharsets, Utf16DeclaredOnBytesIsUtf8)
{
    const QByteArray Bytes = "[\xC3\xA9 \xE3\x81\x82]";
    const QString Text = QStringLiteral(u"[\u00E9 \u3042]");
    for (const char* Label : {"utf-16", "UTF-16LE", "utf-16be", "unicode", "unicodefffe", "unicodefeff", "csunicode",
                              "ucs-2", "iso-10646-ucs-2"})
        EXPECT_EQ(PageText(Label, Bytes), Text) << Label;
    EXPECT_EQ(PageText(QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-16\">"), Bytes),
              Text);
    LoadFile("<?xml version=\"1.0\" encoding=\"utf-16\"?><html><body><p>" + Bytes + "</p></body></html>");
    Pane->SelectAll();
    EXPECT_EQ(Pane->SelText().trimmed(), Text);
}

// Labels whose own code page decodes otherwise than browsers: ASCII names
// are Windows-1252, "asmo-708" is ISO 8859-6, "iso-8859-1" Windows-1252,
// "gb2312" GBK, "euc-kr" Unified Hangul; the unassigned bytes of ISO 8859-3
// and -7 are U+FFFD. Chromium's text is noted at each case.
TEST_F(ReferenceCharsets, LabelsDecodeAsInBrowsers)
{
    struct TCase
    {
        const char* Label;
        const char* Bytes;
        const char16_t* Text;  // Chromium's
    };
    const TCase Cases[] = {
        {"us-ascii", "[\x80\xE9\x93]", u"[€é“]"},
        {"ascii", "[\x80\xE9]", u"[€é]"},
        {"ANSI_X3.4-1968", "[\x80\xE9]", u"[€é]"},
        {"asmo-708", "[\xC7\xE4]", u"[\u0627\u0644]"},
        {"iso-8859-1", "[\x80\x93\xE9]", u"[€“é]"},
        {"latin1", "[\x80]", u"[€]"},
        {"iso-8859-9", "[\x80\xFD]", u"[€ı]"},
        {"iso-8859-11", "[\x80\xA1]", u"[€ก]"},
        {"gb2312", "[\xB0\xA1\x81\x40]", u"[啊丂]"},
        {"euc-kr", "[\x81\x41\xB0\xA1]", u"[갂가]"},
        {"x-mac-cyrillic", "[\xA2\xB6]", u"[\u0490\u0491]"},
        {"x-user-defined", "[\x80\xE9]", u"[€é]"},
        {"iso-8859-3", "[\xA1\xA5]", u"[\u0126\uFFFD]"},
        {"iso-8859-7", "[\xC1\xAE\xD2]", u"[\u0391\uFFFD\uFFFD]"},
        {"windows-874", "[\x85\x93\x94]", u"[…“”]"},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(PageText(C.Label, C.Bytes), QString::fromUtf16(C.Text)) << C.Label;
}

// A charset label counts only whole, as the Encoding Standard lists it,
// around ASCII white space: a name that holds a known label, or one no
// browser knows, declares nothing, so the page's next declaration decides,
// and without one the page is read undeclared (Windows-1252, as Chromium
// does with this text). UTF-7 is never obeyed: its "+ADw-" stays text and
// makes no tag. Chromium's text is noted at each case.
TEST_F(ReferenceCharsets, LabelsCountOnlyWhole)
{
    const QByteArray Latin = "Caf\xE9 \x93quoted\x94 costs \x80 5\x85";
    const QString LatinText = QStringLiteral(u"Café “quoted” costs € 5…");
    struct TCase
    {
        QByteArray Head;
        QByteArray Bytes;
        QString Text;  // Chromium's
    };
    const TCase Cases[] = {
        {"<meta charset=\"windows-1251x\"><meta charset=\"koi8-r\">", "[\xE0\xE1]", QStringLiteral(u"[ЮА]")},
        {"<meta charset=\"koi8-r;\"><meta charset=\"windows-1251\">", "[\xE0\xE1]", QStringLiteral(u"[аб]")},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251x\"><meta charset=\"koi8-r\">",
         "[\xE0\xE1]", QStringLiteral(u"[ЮА]")},
        {"<meta charset=\"latin-1\">", Latin, LatinText},
        {"<meta charset=\" iso-8859-1 \">", Latin, LatinText},
        {"<meta charset=\"us-ascii\">", Latin, LatinText},
        {"<meta charset=\"utf-7\">", "+ADw-b+AD4-x+ADw-/b+AD4-", QStringLiteral("+ADw-b+AD4-x+ADw-/b+AD4-")},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(PageText(C.Head, C.Bytes), C.Text) << C.Head.constData();
}

// The GB 18030 four-byte codes 83 36 C8 33, 83 36 CA 30 and 83 36 CE 34
// are characters of the Private Use Area. Chromium: "[\uE7E9\uE81F\uE852]".
TEST_F(ReferenceCharsets, Gb18030FourByteCodesOfThePrivateUseArea)
{
    EXPECT_EQ(PageText("gb18030", "[\x83\x36\xC8\x33\x83\x36\xCA\x30\x83\x36\xCE\x34]"),
              QStringLiteral(u"[\uE7E9\uE81F\uE852]"));
}

// ISO-2022-KR, ISO-2022-CN and HZ: browsers show what follows such a
// declaration as one U+FFFD (Chromium: the page's text is "\uFFFD").
TEST_F(ReferenceCharsets, EncodingsBrowsersRefuseShowOneReplacement)
{
    for (const char* Label : {"iso-2022-kr", "csiso2022kr", "iso-2022-cn", "iso-2022-cn-ext", "hz-gb-2312", "replacement"})
        EXPECT_EQ(PageText(Label, "abc <b>def</b>"), QStringLiteral(u"\uFFFD")) << Label;
}

// A Shift_JIS lead of the empty rows EB, EC and EF with a trail is one
// U+FFFD, as for the other leads: an ASCII trail stays a character of its
// own, any other is taken with the lead. Chromium: "[�A][�A][�B]x".
TEST_F(ReferenceCharsets, ShiftJisLeadsOfEmptyRowsTakeTheirTrail)
{
    EXPECT_EQ(PageText("shift_jis", "[\xEB\x81\x41][\xEC\x41][\xEF\xFC\x42]x"),
              QStringLiteral(u"[\uFFFDA][\uFFFDA][\uFFFDB]x"));
}

// The non-empty lines of what the page shows.
QStringList ShownLines(THtmlPane& aPane)
{
    aPane.SelectAll();
    QStringList Lines;
    for (const QString& L : aPane.SelText().split(QRegularExpression(QStringLiteral("[\r\n]+"))))
        if (!L.trimmed().isEmpty())
            Lines << L.trimmed();
    return Lines;
}

// A page is read in one charset from start to end: the first declaration
// found where browsers look for it (anywhere in the first 1024 bytes, and
// further on while only the head's elements have come) decides, for the
// text before it too; a later one changes nothing.
TEST_F(ReferenceCharsets, FirstDeclarationDecidesForTheWholePage)
{
    const QByteArray Far = "<p>" + QByteArray(1100, 'x') + "</p>";
    const QString FarText = QString(1100, u'x');
    struct TCase
    {
        const char* What;
        QByteArray Page;
        QStringList Lines;  // Chromium's
    };
    const TCase Cases[] = {
        {"two metas", "<meta charset=\"windows-1251\"><meta charset=\"iso-8859-7\"><p>[\xE0\xE1]</p>",
         {QStringLiteral(u"[аб]")}},
        {"a second meta late in the body",
         "<head><meta charset=\"windows-1251\"></head><body><p>[\xE0\xE1]</p>" + Far +
             "<meta charset=\"iso-8859-7\"><p>[\xE0\xE1]</p>",
         {QStringLiteral(u"[аб]"), FarText, QStringLiteral(u"[аб]")}},
        {"a meta in the first kilobyte after text", "<p>[\xE0]</p><meta charset=\"windows-1251\"><p>[\xE0]</p>",
         {QStringLiteral(u"[а]"), QStringLiteral(u"[а]")}},
        // Undeclared, the page is read in the default Windows-1252 (Chromium
        // guesses a charset from the text, here one that gives "[ā]" twice).
        {"the only meta late in the body", "<p>[\xE0]</p>" + Far + "<meta charset=\"windows-1251\"><p>[\xE0]</p>",
         {QStringLiteral(u"[à]"), FarText, QStringLiteral(u"[à]")}},
        {"a late replacement label", "<p>[x]</p>" + Far + "<meta charset=\"iso-2022-kr\"><p>[y]</p>",
         {QStringLiteral("[x]"), FarText, QStringLiteral("[y]")}},
    };
    for (const TCase& C : Cases) {
        LoadFile(C.Page);
        EXPECT_EQ(ShownLines(*Pane), C.Lines) << C.What;
    }

    // Past a long head, the meta still decides, for the title before it too.
    LoadFile("<html><head><title>[\xE0]</title><!--" + QByteArray(1100, '-') +
             "--><meta charset=\"windows-1251\"></head><body><p>[\xE0]</p></body></html>");
    EXPECT_EQ(Pane->DocumentTitle(), QStringLiteral(u"[а]"));
    EXPECT_EQ(ShownLines(*Pane), QStringList{QStringLiteral(u"[а]")});
}

// An ISO-2022-JP page, found by its escape sequences or declared, shows the
// text before a broken two-byte run as it is, the run's odd byte as one
// U+FFFD and the text after it as it is: the document is drawn from a read
// that starts in ASCII, whatever an earlier read of the page ended in.
// Chromium: "Plain ASCII text before." "[x\uFFFDy]" "And after.".
TEST_F(ReferenceCharsets, Iso2022JpBrokenRunSpoilsNothingAround)
{
    const QByteArray Body = "<p>Plain ASCII text before.</p><p>[x\x1B$B0\x1B(By]</p><p>And after.</p>";
    const QStringList Chromium = {QStringLiteral("Plain ASCII text before."), QStringLiteral(u"[x\uFFFDy]"),
                                  QStringLiteral("And after.")};
    LoadFile("<html><body>" + Body + "</body></html>");
    EXPECT_EQ(ShownLines(*Pane), Chromium);
    LoadFile("<html><head><meta charset=\"iso-2022-jp\"></head><body>" + Body + "</body></html>");
    EXPECT_EQ(ShownLines(*Pane), Chromium);
}

// An escape pair of ISO-2022-JP somewhere in a page (here in a comment) is
// only a guess: the charset the page declares decides.
// Chromium: "[é€]" and "[аб]".
TEST_F(ReferenceCharsets, Iso2022JpEscapesDoNotOverrideADeclaredCharset)
{
    LoadFile("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><!-- \x1B$B0!\x1B(B --></head>"
             "<body><p>[\xC3\xA9\xE2\x82\xAC]</p></body></html>");
    EXPECT_EQ(ShownLines(*Pane), QStringList({QStringLiteral(u"[é€]")}));
    LoadFile("<!DOCTYPE html><html><head><meta charset=\"windows-1251\"></head>"
             "<body><!-- \x1B$B0!\x1B(B --><p>[\xE0\xE1]</p></body></html>");
    EXPECT_EQ(ShownLines(*Pane), QStringList({QStringLiteral(u"[аб]")}));
}

// Half-width katakana (ESC ( I), JIS X 0201 Roman, and the bytes that start
// no sequence: a lone ESC, SO and SI are each one U+FFFD, the text after
// them stays. Chromium: "[\uFF71\uFF72]" "[\u00A5\u203E]" "[a\uFFFDb\uFFFDc\uFFFDd]" "[\uFFFD$A]".
TEST_F(ReferenceCharsets, Iso2022JpKatakanaAndStrayShifts)
{
    LoadFile("<html><head><meta charset=\"iso-2022-jp\"></head><body><p>[\x1B(I12\x1B(B]</p>"
             "<p>[\x1B(J\\~\x1B(B]</p><p>[a\x1B" "b\x0E" "c\x0F" "d]</p><p>[\x1B$A]</p></body></html>");
    EXPECT_EQ(ShownLines(*Pane), QStringList({QStringLiteral(u"[\uFF71\uFF72]"), QStringLiteral(u"[\u00A5\u203E]"),
                                              QStringLiteral(u"[a\uFFFDb\uFFFDc\uFFFDd]"),
                                              QStringLiteral(u"[\uFFFD$A]")}));
}

// Invalid UTF-8 is shown and copied as U+FFFD, one per maximal part of a
// broken sequence, also on a page that names UTF-16 and is read as UTF-8.
// Chromium: "caf\uFFFD na\uFFFDve" and "[\uFFFD\uFFFD\uFFFD|\uFFFDA]".
TEST_F(ReferenceCharsets, InvalidUtf8ShowsReplacementCharacters)
{
    for (const char* Label : {"utf-8", "utf-16"}) {
        EXPECT_EQ(PageText(Label, "caf\xE9 na\xEFve"), QStringLiteral(u"caf\uFFFD na\uFFFDve")) << Label;
        EXPECT_EQ(PageText(Label, "[\xE0\x80\x80|\xE3\x81\x41]"), QStringLiteral(u"[\uFFFD\uFFFD\uFFFD|\uFFFDA]"))
            << Label;
    }
}

} // namespace
