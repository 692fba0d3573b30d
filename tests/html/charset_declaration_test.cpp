// Which charset declaration of a page's bytes decides its decoding: the
// first one found where browsers look for it. Each case notes what headless
// Chromium made of the same page (its text decoded in that charset).
#include "html/foundation/charset_declaration.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace {

int32_t Declared(const QByteArray& aPage)
{
    return FindDeclaredCodePage(reinterpret_cast<const uint8_t*>(aPage.constData()), size_t(aPage.size()));
}

const QByteArray kMeta1251 = "<meta charset=\"windows-1251\">";
// Over 1024 bytes of text that holds no tag.
const QByteArray kFar = QByteArray(1100, 'x');

} // namespace

TEST(CharsetDeclaration, FirstKnownDeclarationDecides)
{
    struct TCase
    {
        const char* What;
        QByteArray Page;
        int32_t CodePage;
    };
    const TCase Cases[] = {
        {"two metas", kMeta1251 + "<meta charset=\"iso-8859-7\">", 1251},
        {"content type", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">", 1251},
        {"content type, unquoted", "<meta http-equiv=content-type content=text/html;charset=windows-1251>", 1251},
        {"charset quoted in the content", "<meta http-equiv=content-type content=\"text/html; charset='koi8-r'\">",
         20866},
        {"content without http-equiv", "<meta content=\"text/html; charset=windows-1251\">", -1},
        {"charset beside a content type", "<meta http-equiv=content-type content=\"text/html; charset=iso-8859-7\" "
                                          "charset=windows-1251>",
         1251},
        // The first of a repeated attribute, as the HTML standard's prescan
        // (Chromium takes the last).
        {"a repeated attribute counts once", "<meta charset=windows-1251 charset=iso-8859-7>", 1251},
        {"blanks around the name", "<META CHARSET=\" Windows-1251 \">", 1251},
        {"slash after the name", "<meta/charset=windows-1251>", 1251},
        {"unknown name, then a known one", "<meta charset=\"no such set\">" + kMeta1251, 1251},
        // A label counts whole, as the Encoding Standard lists it: one that
        // only holds a known label declares nothing (Chromium takes the
        // next meta for each).
        {"a label with more after it", "<meta charset=\"windows-1251x\"><meta charset=\"koi8-r\">", 20866},
        {"a label with a semicolon", "<meta charset=\"koi8-r;\">" + kMeta1251, 1251},
        {"a content type with more after the label",
         "<meta http-equiv=content-type content=\"text/html; charset=windows-1251x\"><meta charset=koi8-r>", 20866},
        {"a name no browser knows", "<meta charset=\"latin-1\">" + kMeta1251, 1251},
        {"UTF-7", "<meta charset=\"utf-7\">", -1},
        {"UTF-7 in an XML declaration", "<?xml version=\"1.0\" encoding=\"utf-7\"?><p>", -1},
        {"empty name", "<meta charset=\"\">", -1},
        {"UTF-16 on bytes", "<meta charset=\"utf-16\">", 65001},
        {"private-use charset", "<meta charset=\"x-user-defined\">", 1252},
        {"replacement encoding", "<meta charset=\"iso-2022-kr\">", 65533},
        {"no declaration", "<html><head><title>t</title></head><body>text", -1},
        {"cut off inside the meta", "<meta charset=\"windows-1251", -1},
        {"empty page", "", -1},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(Declared(C.Page), C.CodePage) << C.What;
}

// A META that is no element (inside a comment, a script, a title, an
// attribute, another tag) declares nothing.
TEST(CharsetDeclaration, OnlyMetaElementsDeclare)
{
    const QByteArray Pages[] = {
        "<!-- " + kMeta1251 + " -->",
        "<script>document.write('" + kMeta1251 + "')</script>",
        "<style>/* " + kMeta1251 + " */</style>",
        "<title>" + kMeta1251 + "</title>",
        "<textarea>" + kMeta1251 + "</textarea>",
        "<p title=\"" + kMeta1251 + "\">",
        "</p " + kMeta1251 + ">",
        "<!x " + kMeta1251 + ">",
        "<? " + kMeta1251 + ">",
        "<metax charset=windows-1251>",
        "<plaintext>" + kMeta1251,
    };
    for (const QByteArray& Page : Pages)
        EXPECT_EQ(Declared(Page), -1) << Page.constData();
    // After the element's end tag the search goes on.
    EXPECT_EQ(Declared("<script>var s = '<meta charset=koi8-r>';</SCRIPT >" + kMeta1251), 1251);
    EXPECT_EQ(Declared("<!-->" + kMeta1251), 1251);  // a comment closed at once
}

// In the first 1024 bytes a declaration counts wherever it stands; past
// them only while nothing but the head's elements has appeared.
TEST(CharsetDeclaration, PastTheFirstKilobyteOnlyInTheHead)
{
    struct TCase
    {
        const char* What;
        QByteArray Page;
        int32_t CodePage;
    };
    const TCase Cases[] = {
        {"after body content, early", "<p>text</p>" + kMeta1251, 1251},
        {"after a long comment", "<html><head><!--" + kFar + "-->" + kMeta1251, 1251},
        {"after a long title", "<title>" + kFar + "</title>" + kMeta1251, 1251},
        {"after a long script", "<script>" + kFar + "</script>" + kMeta1251, 1251},
        {"after text and head elements", kFar + "<link rel=x><base href=x><object></object><noscript></noscript>"
                                                "<html lang=en><head><!DOCTYPE html><?pi?>" +
                                                kMeta1251,
         1251},
        {"a meta that begins in the first kilobyte", "<p>" + QByteArray(1000, 'x') + kMeta1251, 1251},
        {"after a body element", "<p>" + kFar + kMeta1251, -1},
        {"a body element past the kilobyte", kFar + "<b>" + kMeta1251, -1},
        {"the end of the head", kFar + "</head>" + kMeta1251, -1},
        {"a body tag", "<body>" + kFar + kMeta1251, -1},
        {"a long tag of the body", "<p title=\"" + kFar + "\">" + kMeta1251, -1},
        {"the first of two far apart", kMeta1251 + "<p>" + kFar + "</p><meta charset=\"iso-8859-7\">", 1251},
        {"a late replacement label", "<p>x</p><p>" + kFar + "</p><meta charset=\"iso-2022-kr\">", -1},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(Declared(C.Page), C.CodePage) << C.What;
}

// An XML declaration that opens the page names its encoding when no META
// does; a META found by the search wins over it.
TEST(CharsetDeclaration, LeadingXmlDeclaration)
{
    EXPECT_EQ(Declared("<?xml version=\"1.0\" encoding=\"windows-1251\"?><p>"), 1251);
    EXPECT_EQ(Declared("<?xml version='1.0' encoding='windows-1251'?><p>"), 1251);
    EXPECT_EQ(Declared("<?xml version=\"1.0\" encoding=\"utf-16\"?><p>"), 65001);
    EXPECT_EQ(Declared(" <?xml version=\"1.0\" encoding=\"windows-1251\"?><p>"), -1);
    EXPECT_EQ(Declared("<p>a</p><?xml version=\"1.0\" encoding=\"windows-1251\"?>"), -1);
    EXPECT_EQ(Declared("<?xml version=\"1.0\" encoding=\"windows-1251\"?><!--" + kFar +
                       "--><meta charset=\"iso-8859-7\">"),
              28597);
    EXPECT_EQ(Declared("<?xml version=\"1.0\" encoding=\"windows-1251\"?><p>" + kFar +
                       "</p><meta charset=\"iso-8859-7\">"),
              1251);
}
