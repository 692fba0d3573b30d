// URL and file-name routines.
#include "html/foundation/url_routines.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlRoutines, Schemes)
{
    // A single letter before the colon reads as a drive, so a scheme needs at least two
    // characters.
    EXPECT_FALSE(HasUrlScheme("C:\\x"));
    EXPECT_FALSE(HasUrlScheme("x"));
    EXPECT_TRUE(HasUrlScheme("ab:x"));
    // The position counts from 1 and is moved on success: in "file:a" it ends at 5, the colon. On
    // failure it stays where it was.
    int P = 1;
    EXPECT_TRUE(ScanUrlScheme("file:a", P));
    EXPECT_EQ(P, 5);
    P = 1;
    EXPECT_FALSE(ScanUrlScheme("a:b", P));
    EXPECT_EQ(P, 1);
    QString S, R;
    SplitUrlScheme("http://h/p", S, R);
    EXPECT_EQ(S, "http");
    EXPECT_EQ(R, "//h/p");
    EXPECT_TRUE(IsAbsoluteDosPath("C:"));
    EXPECT_TRUE(IsAbsoluteDosPath("\\\\srv\\x"));
    EXPECT_FALSE(IsAbsoluteDosPath("\\x"));
}

TEST(UrlRoutines, CombineAndConvert)
{
    struct Case { const char* Base; const char* Rel; const char* Expected; };
    // CombineUrl appends to the base as it stands: "b.htm" is kept like a folder, so a page URL
    // has to go through GetUrlBase first. For "//s/x" an https base passes on its scheme, while a
    // file base gives http. Steps above the root stop at the host.
    const Case Cases[] = {
        {"http://h/a/b.htm", "c.htm", "http://h/a/b.htm/c.htm"},
        {"http://h/a/", "../c.htm", "http://h/c.htm"},
        {"http://h/a/", "/c.htm", "http://h/c.htm"},
        {"file:///C|/d/", "//s/x", "http://s/x"},
        {"https://h/a/", "//s/x", "https://s/x"},
        {"http://h/a/b/", "./x/../y.htm", "http://h/a/b/y.htm"},
        {"http://h", "x.htm", "http://h/x.htm"},
        {"http://h/", "../../x", "http://h/x"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(CombineUrl(C.Base, C.Rel), C.Expected) << C.Base << " + " << C.Rel;
    EXPECT_EQ(UrlToDosPath("file:///C|/dir/a%20b.htm"), "C:\\dir\\a b.htm");
    EXPECT_EQ(UrlToDosPath("a%20b.htm"), "a b.htm");
    // Exactly one backslash joins the parts, whether both, one or neither bring it; an empty base
    // still gives "\x".
    EXPECT_EQ(CombineDosPath("C:\\d\\", "\\x"), "C:\\d\\x");
    EXPECT_EQ(CombineDosPath("C:\\d", "x"), "C:\\d\\x");
    EXPECT_EQ(CombineDosPath("", "x"), "\\x");
    EXPECT_EQ(DosPathToUrl("C:\\d\\x.htm"), "C|/d/x.htm");
    EXPECT_EQ(DosPathToUrl("http://h\\x"), "http://h/x");
    EXPECT_EQ(UrlToServerPath("/x/y.htm", "C:\\root"), "C:\\root\\x\\y.htm");
}

TEST(UrlRoutines, PartsOfAUrl)
{
    // The slash inside the query does not count, so the cut comes after "/a/".
    EXPECT_EQ(GetUrlBase("http://h/a/b.htm?x=/y"), "http://h/a/");
    EXPECT_EQ(GetUrlProtocol("HTTP://h/x"), "http");
    EXPECT_EQ(GetUrlExtension("a/b.html?x.y"), "html");
    EXPECT_EQ(GetUrlExtension("a/b.toolongext"), "");
    EXPECT_EQ(GetUrlExtension("x.gif#a.b"), "gif");
    QString U, A;
    SplitUrlAnchor("p.htm#sec", U, A);
    EXPECT_EQ(U, "p.htm");
    EXPECT_EQ(A, "#sec");
    QString Q = "p.htm?a=1";
    // The query is returned and also removed from the argument, which is why Q is checked
    // afterwards.
    EXPECT_EQ(ExtractUrlQuery(Q), "?a=1");
    EXPECT_EQ(Q, "p.htm");
    QString Ext;
    EXPECT_EQ(SplitResourceUrl("res:///logo.png", Ext), "logo");
    EXPECT_EQ(Ext, "png");

    QString Proto, User, Pass, Host, Port, Path;
    ParseUrl("http://u:pw@host:8080/p/q", Proto, User, Pass, Host, Port, Path);
    EXPECT_EQ(Proto, "http");
    EXPECT_EQ(User, "u");
    EXPECT_EQ(Pass, "pw");
    EXPECT_EQ(Host, "host");
    EXPECT_EQ(Port, "8080");
    EXPECT_EQ(Path, "/p/q");
    ParseUrl("/local/x", Proto, User, Pass, Host, Port, Path);
    EXPECT_EQ(Proto, "http");
    EXPECT_EQ(Path, "/local/x");
    // The variables still come from the calls before, so the empty port also shows that no "8080"
    // is left over.
    ParseUrl("ftp://h", Proto, User, Pass, Host, Port, Path);
    EXPECT_EQ(Proto, "ftp");
    EXPECT_EQ(Host, "h");
    EXPECT_EQ(Port, "");
}

TEST(UrlRoutines, PercentDecoding)
{
    EXPECT_EQ(PercentDecode("%41"), "A");
    EXPECT_EQ(PercentDecode("%C3%A9"), QString::fromUtf8("é"));
    EXPECT_EQ(PercentDecode("%E2%82%AC"), QString::fromUtf8("€"));
    EXPECT_EQ(PercentDecode("%zz"), "%zz");
    EXPECT_EQ(PercentDecode("%C3"), "%C3");
    // %C3 opens a two-byte UTF-8 sequence, but %41 cannot continue it. The first stays as written
    // and the second is decoded by itself, giving "a%C3A".
    EXPECT_EQ(PercentDecode("a%C3%41"), "a%C3A");
    EXPECT_EQ(PercentDecode("100%"), "100%");
}

} // namespace
