// Pages whose charset is named by a label browsers know, and Shift_JIS pairs
// that make no character, against the text headless Chromium shows for the
// same bytes. Chromium's text is noted at each case.
#include "html_pane_fixture.h"

#include <QByteArray>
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

// A Shift_JIS lead of the empty rows EB, EC and EF with a trail is one
// U+FFFD, as for the other leads: an ASCII trail stays a character of its
// own, any other is taken with the lead. Chromium: "[�A][�A][�B]x".
TEST_F(ReferenceCharsets, ShiftJisLeadsOfEmptyRowsTakeTheirTrail)
{
    EXPECT_EQ(PageText("shift_jis", "[\xEB\x81\x41][\xEC\x41][\xEF\xFC\x42]x"),
              QStringLiteral(u"[\uFFFDA][\uFFFDA][\uFFFDB]x"));
}

} // namespace
