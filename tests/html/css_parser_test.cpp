// The style-sheet parser, style attributes, shorthands and media queries.
#include "html/foundation/input_buffer.h"
#include "html/style/media_queries.h"
#include "html/style/style_attributes.h"
#include "html/style/style_list.h"
#include "html/style/style_parser.h"
#include "html/style/style_properties.h"

#include "style_list_fixture.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// What Parse hands back: the filled style list and the character DoStyle left in C. Tests ask for
// one property with Value, or compare the whole sheet through Rules when they must also show that
// nothing else was filed.
struct TSheet
{
    TTestStyleList Styles;
    QChar C;
    // Key -> property name -> value, for easy comparison.
    std::map<QString, std::map<QString, QString>> Rules() const
    {
        std::map<QString, std::map<QString, QString>> R;
        for (const auto& [Key, P] : Styles)
            for (int I = 0; I < cStoredPropertyCount; ++I)
                if (P->Originals[I] || P->Props[I].isValid()) {
                    const QVariant& V = P->Props[I];
                    // An int equal to UnsetValue is the mark of a property no declaration has set,
                    // not a value.
                    if (V.typeId() == QMetaType::Int && V.toInt() == UnsetValue)
                        continue;
                    // An int 0 in ZIndex is treated as not stated, so a z-index of 0 stored that
                    // way doesn't show in the result.
                    if (I == ZIndex && V.typeId() == QMetaType::Int && V.toInt() == 0)
                        continue;
                    // The entry for Key comes into being here, so a selector whose set holds
                    // nothing but unset values is absent from the map. Sets filed under the same
                    // key, for instance in different layers, merge into one entry.
                    R[Key][PropertyName(ThtPropertyIndex(I))] = V.toString();
                }
        return R;
    }
    QString Value(const QString& Key, ThtPropertyIndex I) const
    {
        // A missing key gives "<no rule>", while a rule that leaves the property as an invalid
        // variant gives an empty string. Tests can thus tell the two apart.
        const TProperties* P = Styles.Find(Key);
        return P ? P->Props[I].toString() : QStringLiteral("<no rule>");
    }
};

// Runs one sheet through DoStyle with a new list and a new parser. FromLink chooses between a
// linked sheet, read to the end of the text, and the content of a style element, which ends at its
// end tag. Path is the base for url() values, Media the media the whole sheet is for, and Handler,
// if given, decides on media queries.
std::unique_ptr<TSheet> Parse(const QString& Css, bool FromLink = true, const QString& Path = QString(),
                              const QString& Media = QString(), bool Quirks = false,
                              ThtMediaQueryEvent Handler = nullptr)
{
    auto S = std::make_unique<TSheet>();
    // The list and the parser each hold the mode, so both are told before any rule is read; a
    // difference between them would mix the rules of the two modes.
    S->Styles.SetUseQuirksMode(Quirks);
    TBuffer Doc(Css, QStringLiteral("test.css"), 1200);
    THtmlStyleTagParser P(Quirks);
    P.OnMatchMediaQuery = std::move(Handler);
    S->C = QChar(u'?');
    P.DoStyle(&S->Styles, S->C, &Doc, Path, Media, FromLink);
    return S;
}

// The counterpart of Parse and Rules for a style attribute: the declarations go straight into one
// property set, with no selector or list. The mode belongs to that set. An EParseError passes
// through to the test.
std::map<QString, QString> Attr(const QString& Text, bool Quirks = false)
{
    TProperties P(Quirks, 96);
    ParseStyleAttribute(Text, &P);
    std::map<QString, QString> R;
    for (int I = 0; I < cStoredPropertyCount; ++I) {
        const QVariant& V = P.Props[I];
        // The same filter as in TSheet::Rules, so both helpers agree on what counts as set.
        if (!V.isValid() || (V.typeId() == QMetaType::Int && (V.toInt() == UnsetValue || (I == ZIndex && V.toInt() == 0))))
            continue;
        R[PropertyName(ThtPropertyIndex(I))] = V.toString();
    }
    return R;
}

// Longhands a shorthand produces, captured before they reach a property set.
class TCapture : public THtmlStyleParser
{
public:
    // LinkPath is what url() values are resolved against. With an empty path they stay relative,
    // as the background test shows.
    TCapture(bool Quirks, const QString& Path) : THtmlStyleParser(Quirks) { LinkPath = Path; }
    void ProcessProperty(const QString& Prop, const QString& Value, bool IsImportant) override
    {
        // A vector and not a map, because the tests also check the order in which the longhands
        // arrive and that none comes twice.
        Out.emplace_back(Prop, Value);
        Important = IsImportant;
    }
    std::vector<std::pair<QString, QString>> Out;
    bool Important = false;
};

// An empty result means the shorthand was rejected or had nothing in it, since no longhand reached
// ProcessProperty.
std::vector<std::pair<QString, QString>> Expand(const QString& Name, const QString& Value, bool Quirks = false,
                                                const QString& Path = QString())
{
    TCapture C(Quirks, Path);
    C.ProcessDeclaration(Name, Value, false);
    return C.Out;
}

using Pairs = std::vector<std::pair<QString, QString>>;

// Rules are filed under a normalised key, so selectors that mean the same must end in the same
// text: "p.b.a" as "p.a.b", "*.note" as ".note", "#main.box" as ".box#main". Most other tests here
// look rules up by such keys.
TEST(CssSelectors, KeysOfGroupsAndCompounds)
{
    auto S = Parse("h1, h2 { color: red }\n"
                   "a:hover { color: blue }\n"
                   "p.b.a { margin-top: 1px }\n"
                   "*.note { margin-top: 2px }\n"
                   "* { margin-top: 3px }\n"
                   "#main.box { margin-top: 4px }\n"
                   "a#x:hover { margin-top: 5px }\n"
                   "P.Note { margin-top: 6px }\n");
    for (const char* Key : {"h1", "h2"})
        EXPECT_EQ(S->Value(Key, Color), QString::number(RGBColor(255, 0, 0))) << Key;
    EXPECT_EQ(S->Value("a:hover", Color), QString::number(RGBColor(0, 0, 255)));
    // The sheet has :hover rules on links, which must raise this flag on the list.
    EXPECT_TRUE(S->Styles.LinksActive);
    EXPECT_EQ(S->Value("p.a.b", MarginTop), "1px");
    EXPECT_EQ(S->Value(".note", MarginTop), "2px");
    // The universal selector has no tag to write, so its key is the empty string.
    EXPECT_EQ(S->Value("", MarginTop), "3px");
    EXPECT_EQ(S->Value(".box#main", MarginTop), "4px");
    // Tag, class, id, pseudo-class: the order the cascade builds keys in.
    EXPECT_EQ(S->Value("a#x:hover", MarginTop), "5px");
    // Class names keep their case in standards mode, where they match so.
    EXPECT_EQ(S->Value("p.Note", MarginTop), "6px");
    // In quirks mode the tag, class, id and pseudo-class are all lowered, so "P.Note#Main:Hover"
    // is found in small letters.
    EXPECT_EQ(Parse("P.Note#Main:Hover { margin-top: 6px }", true, QString(), QString(), true)
                  ->Value("p.note#main:hover", MarginTop),
              "6px");
    EXPECT_EQ(SortSimpleSelector("a:hover#x.y"), "a.y#x:hover");
    // A class named twice is kept once, and the second argument in the next check keeps the
    // repeat: "p.a.b.b".
    EXPECT_EQ(SortSimpleSelector("p.b.a.b"), "p.a.b");
    EXPECT_EQ(SortSimpleSelector("p.b.a.b", true), "p.a.b.b");
    // Classes that differ in case stay separate, and the order is not that of the character codes,
    // which would put "B" before "a". Letters are compared without case first, then "B" goes
    // before "b".
    EXPECT_EQ(SortSimpleSelector("p.b.B.a.b"), "p.a.B.b");
    // Letters outside ASCII belong to the names and don't split them. "Ä" sorts after "g" here,
    // whereas German dictionary order would put it beside "A".
    EXPECT_EQ(SortSimpleSelector(QString::fromUtf8("p.größe.ÄÖ")), QString::fromUtf8("p.größe.ÄÖ"));
    EXPECT_EQ(SortSimpleSelector(QString::fromUtf8("#ü.ö")), QString::fromUtf8(".ö#ü"));
}

// The key of a selector with ancestors starts with its last part, so that rules for an element can
// be found by that part. After a blank come six digits and then the ancestors from the inside out.
// The first digit is 1 with one ancestor and 2 with two; the other five number the rule, so "p
// 100010div " is rule 00010. A ">" after an ancestor marks a child.
TEST(CssSelectors, DescendantAndChildKeysCarrySequenceNumbers)
{
    auto S = Parse("div p { margin-top: 1px }\n"
                   "ul > li { margin-top: 2px }\n"
                   "ul>li { margin-top: 3px }\n"
                   "> em > { margin-top: 4px }\n"
                   "body  div   span { margin-top: 5px }\n");
    EXPECT_EQ(S->Value("p 100010div ", MarginTop), "1px");
    EXPECT_EQ(S->Value("li 100011ul> ", MarginTop), "2px");
    // The same selector as the rule before, but with the next number, 00012 after 00011. The two
    // rules therefore keep separate entries, and their order in the sheet can be read from the
    // keys.
    EXPECT_EQ(S->Value("li 100012ul> ", MarginTop), "3px");
    // A combinator with nothing after it makes the selector invalid.
    EXPECT_EQ(S->Styles.Find("em"), nullptr);
    // Follows directly on 00012: the rejected "> em >" has used up no number.
    EXPECT_EQ(S->Value("span 200013div body ", MarginTop), "5px");
    // The four rules that were kept took 00010 to 00013, so the next free number is 00014.
    EXPECT_EQ(S->Styles.GetSeqNo(), "00014");
}

TEST(CssSelectors, UnsupportedSelectorsAreDroppedAlone)
{
    // The comma and the brace inside the quoted attribute value must neither split the group nor
    // open the block. If they did, the rule for s after it would be lost or misread.
    auto S = Parse("input[type=text], p { margin: 0 }\n"
                   "a + b, i { color: red }\n"
                   "a:not(.x) { margin-top: 7px }\n"
                   "q[title=\"a,b{\"] { margin-top: 8px } s { margin-top: 9px }");
    EXPECT_EQ(S->Value("p", MarginLeft), "0");
    EXPECT_EQ(S->Styles.Find("input"), nullptr);
    // Guards against a key cut off at the "=", which would leave half a selector in the list.
    EXPECT_EQ(S->Styles.Find("input[type"), nullptr);
    EXPECT_NE(S->Styles.Find("i"), nullptr);
    EXPECT_EQ(S->Styles.Find("a + b"), nullptr);
    EXPECT_EQ(S->Styles.Find("a:not"), nullptr);
    EXPECT_EQ(S->Styles.Find("a"), nullptr);
    EXPECT_EQ(S->Value("s", MarginTop), "9px");

    // No selector at all, or a stray "}" before one, styles nothing; a lone
    // "*" is the empty key.
    for (const char* Css : {"{ margin-top: 1px }", "} p { margin-top: 1px }", ".a { {}} p { margin-top: 1px }",
                            "; p { margin-top: 1px }"}) {
        auto N = Parse(Css);
        // The empty key is the one that matters here, since it belongs to "*": a selector lost in
        // reading and filed under it would style all elements.
        EXPECT_EQ(N->Styles.Find(""), nullptr) << Css;
    }
    EXPECT_EQ(Parse("* { margin-top: 1px }")->Value("", MarginTop), "1px");
}

// Escapes read as CSS has them; a selector browsers find invalid drops its
// whole group, one the viewer does not support drops itself alone.
TEST(CssSelectors, EscapesAndInvalidSelectors)
{
    // A character that has a meaning inside keys is stored as a different one when it comes from
    // an escape, so the class "md:hidden" isn't taken for the class "md" with a pseudo-class.
    // Letters and "-" have no such meaning and stay themselves.
    const QChar Colon = KeyNameChar(u':'), Slash = KeyNameChar(u'/'), Dot = KeyNameChar(u'.');
    EXPECT_NE(Colon, QChar(u':'));
    EXPECT_EQ(KeyNameChar(u'a'), QChar(u'a'));
    EXPECT_EQ(KeyNameChar(u'-'), QChar(u'-'));
    // In the groups, ".z" is the witness: as the expected key it shows that the unsupported
    // selector beside it was dropped alone, and an empty key shows that the whole group went. In
    // the escapes, a blank ends the hex digits, so "\31 0" is "10", and six digits end by
    // themselves, so "\000031x" is "1x".
    const struct
    {
        const char* Css;
        QString Key; // empty: nothing filed
    } Cases[] = {
        {".md\\:hidden { margin-top: 1px }", ".md" + QString(Colon) + "hidden"},
        {".w-1\\/2 { margin-top: 1px }", ".w-1" + QString(Slash) + "2"},
        {".a\\.b { margin-top: 1px }", ".a" + QString(Dot) + "b"},
        {".\\31 0 { margin-top: 1px }", ".10"},
        {".\\000031x { margin-top: 1px }", ".1x"},
        {"#\\41 b { margin-top: 1px }", "#Ab"},
        {".caf\\e9  { margin-top: 1px }", QString::fromUtf8(".caf\xc3\xa9")},
        {".a\\ b, .z { margin-top: 1px }", ".z"},
        {"p\\.x { margin-top: 1px }", "p" + QString(Dot) + "x"},
        {".x ~ .y, .z { margin-top: 1px }", ".z"},
        {".x + .y, .z { margin-top: 1px }", ".z"},
        {"div > *, .z { margin-top: 1px }", ".z"},
        {"p::before, .z { margin-top: 1px }", ".z"},
        {"a:focus, .z { margin-top: 1px }", ".z"},
        {"li:nth-child(2n+1), .z { margin-top: 1px }", ".z"},
        {"::-webkit-scrollbar, .z { margin-top: 1px }", ".z"},
        {"*|p, .z { margin-top: 1px }", ".z"},
        {".z, .lg:hidden { margin-top: 1px }", QString()},
        {".z, ::-moz-selection { margin-top: 1px }", QString()},
        {".z, p > { margin-top: 1px }", QString()},
        {".z, , p { margin-top: 1px }", QString()},
        {".z, #1a { margin-top: 1px }", QString()},
        {".z, .1a { margin-top: 1px }", QString()},
        {".z, svg|a { margin-top: 1px }", QString()},
        {".z, p::before:hover { margin-top: 1px }", QString()},
        {".z, a! { margin-top: 1px }", QString()},
        {".z, <b> { margin-top: 1px }", QString()},
        {"} .z { margin-top: 1px }", QString()},
    };
    for (const auto& C : Cases) {
        auto S = Parse(QString::fromUtf8(C.Css));
        int Own = 0;
        // Counts over all keys in the list, not just the expected one, so a rule filed under some
        // unforeseen key is noticed as well.
        for (const auto& [Key, P] : S->Styles)
            Own += P->Props[MarginTop].toString() == QLatin1String("1px");
        if (C.Key.isEmpty()) {
            EXPECT_EQ(Own, 0) << C.Css;
        } else {
            // Exactly one set may hold the value; a second would mean that the dropped selector
            // was filed too.
            EXPECT_EQ(Own, 1) << C.Css;
            EXPECT_EQ(S->Value(C.Key, MarginTop), "1px") << C.Css;
        }
    }
    // The rule after a dropped one counts.
    EXPECT_EQ(Parse(".z, .lg:hidden { margin-top: 1px } h1 { margin-top: 2px }")->Value("h1", MarginTop), "2px");
}

// A value through a custom property is not known here: the declaration is
// dropped and the one before it stays, in sheets and style attributes.
TEST(CssDeclarations, CustomPropertyValuesLeaveTheEarlierValue)
{
    // For p, margin-top is first set to 1px. The next rule tries VAR(--m, 2px), where neither the
    // capitals nor the fallback help, and then the margin shorthand; both are dropped and 1px
    // stays.
    auto S = Parse(":root { --c: #00f } p { color: #00f; color: var(--c) } p { margin-top: 1px }\n"
                   "p { margin-top: VAR(--m, 2px); margin: var(--m) } p { border: 1px solid var(--b) }");
    EXPECT_EQ(S->Value("p", Color), QString::number(RGBColor(0, 0, 255)));
    EXPECT_EQ(S->Value("p", MarginTop), "1px");
    // The border shorthand has to fall as a whole, its readable "1px solid" included. Comparing
    // with a sheet that sets no border avoids writing down how an unset style is stored.
    EXPECT_EQ(S->Value("p", BorderTopStyle), Parse("p { margin-top: 1px }")->Value("p", BorderTopStyle));
    EXPECT_EQ(Attr("color: #00f; color: var(--c)")["color"], QString::number(RGBColor(0, 0, 255)));
}

// The selectors of a group share one set until a later rule changes one of
// them; a selector that had a rule keeps its own.
TEST(CssSheets, GroupSharesOneSetUntilChanged)
{
    // .b has a set of its own from the first rule, so the group rule adds to that one. .a and .c
    // get a common set, which has to be separated when the last rule changes .c; .a must then
    // still say 1px.
    auto S = Parse(".b { color: red } .a, .b, .c, .a { margin-top: 1px } .c { margin-top: 2px }");
    const TProperties* A = S->Styles.Find(".a");
    ASSERT_NE(A, nullptr);
    EXPECT_EQ(S->Value(".a", MarginTop), "1px");
    EXPECT_EQ(S->Value(".b", MarginTop), "1px");
    EXPECT_EQ(S->Value(".b", Color), QString::number(RGBColor(255, 0, 0)));
    // The red of .b must not reach the selectors it was grouped with later.
    EXPECT_EQ(S->Value(".a", Color), "");
    EXPECT_EQ(S->Value(".c", MarginTop), "2px");
    int Keys = 0;
    for (const auto& [Key, P] : S->Styles)
        Keys += Key == QLatin1String(".a");
    // .a stands in the group twice and still gets a single entry.
    EXPECT_EQ(Keys, 1);
}

TEST(CssDeclarations, ImportantFlags)
{
    auto S = Parse("p { color: red !important; margin-top: 1px ! IMPORTANT; margin-left: 2px !foo; "
                   "margin-right: 3px }");
    const TProperties* P = S->Styles.Find("p");
    ASSERT_NE(P, nullptr);
    // The flag is kept per property beside the value, and the value itself no longer contains
    // "!important".
    EXPECT_TRUE(P->Important[Color]);
    EXPECT_EQ(P->Props[Color].toInt(), RGBColor(255, 0, 0));
    EXPECT_TRUE(P->Important[MarginTop]);
    EXPECT_EQ(P->Props[MarginTop].toString(), "1px");
    // Any other word after "!", or anything after "!important", makes the
    // declaration invalid: it is dropped, as browsers drop it.
    EXPECT_EQ(S->Rules()["p"].count("margin-left"), 0u);
    // The declaration after a dropped one is read as usual.
    EXPECT_EQ(P->Props[MarginRight].toString(), "3px");
}

// What browsers drop, the reader drops whole, and the declaration before it
// stays: hexadecimal colours of other lengths than 3, 4, 6 and 8 digits,
// "!" with another word than "important", and lengths without a unit in
// standards mode (other than 0). Chromium's values in the page tests.
TEST(CssDeclarations, InvalidDeclarationsDropped)
{
    struct TCase
    {
        const char* Css;
        const char* Property;
        const char* Standards; // the value kept; null: none
        const char* Quirks;
    };
    // Colours are compared as decimal text of the stored integer, which has red in the lowest
    // byte. So #f00 is 255, #0f0 is 65280, #00f is 16711680, and #123 is 0x332211, or 3351057.
    // Most cases state a good value first and a doubtful one second, so the result shows which of
    // the two was kept.
    const TCase Cases[] = {
        {"p { background-color: #0f0; background-color: #12 }", "background-color", "65280", "65280"},
        {"p { background: #0f0; background: #12 }", "background-color", "65280", "65280"},
        {"p { color: #00f; color: #12345 }", "color", "16711680", "16711680"},
        {"p { border-top-color: #00f; border: 2px solid #1 }", "border-top-width", nullptr, nullptr},
        {"p { color: #0f0; color: #123 }", "color", "3351057", "3351057"},
        {"p { width: 200px; width: 100px !ie }", "width", "200px", "200px"},
        {"p { width: 200px; width: 100px !important junk }", "width", "200px", "200px"},
        {"p { width: 200px; width: 150px ! important }", "width", "150px", "150px"},
        {"p { width: 200px; width: 300 }", "width", "200px", "300"},
        {"p { width: 200px; width: 0 }", "width", "0", "0"},
        {"p { margin-left: 1px; margin: 5 10 }", "margin-left", "1px", "10"},
        {"p { font-size: 10px; font-size: 12 }", "font-size", "10px", "12"},
        {"p { text-indent: 1px; text-indent: -4 }", "text-indent", "1px", "-4"},
        {"p { border-top-width: 1px; border: 3 solid red }", "border-top-width", "1px", "3"},
        // A bare number is a factor of the font size in either mode.
        {"p { line-height: 20px; line-height: 1.5 }", "line-height", "1.5", "1.5"},
        {"p { table-layout: fixed; table-layout: bogus }", "table-layout", "fixed", "fixed"},
        // Colour functions with blanks between their parts; mixed with
        // commas they are no colour.
        {"p { color: #00f; color: rgb(255 0 0) }", "color", "255", "255"},
        {"p { color: #00f; color: rgb(255 0, 0) }", "color", "16711680", "16711680"},
        {"p { color: #00f; color: hsl(120deg 100% 50% / 0.5) }", "color", "65280", "65280"},
        {"p { color: #00f; color: hsl(120deg 100%, 50%) }", "color", "16711680", "16711680"},
        {"p { background-color: #00f; background: rgb(0 128 0 / 50%) }", "background-color", "32768", "32768"},
        {"p { background-color: #00f; background: rgb(0 128, 0) }", "background-color", "16711680", "16711680"},
        {"p { border-top-color: #00f; border-color: rgb(0 128 0) red }", "border-top-color", "32768", "32768"},
        {"p { border-left-color: #00f; border-color: rgb(0 128 0) hsl(0 100% 50% / 1) }", "border-left-color", "255",
         "255"},
        {"p { border-top-color: #00f; border: 1px solid rgb(0 128 0 / 0.5) }", "border-top-color", "32768", "32768"},
        // The comma form takes three parts, or four with the alpha (Chromium
        // keeps the blue of the first declaration for each of these).
        {"p { color: #00f; color: rgb(0, 0) }", "color", "16711680", "16711680"},
        {"p { color: #00f; color: rgb(255, 0) }", "color", "16711680", "16711680"},
        {"p { color: #00f; color: hsl(120, 100%) }", "color", "16711680", "16711680"},
        {"p { color: #00f; color: rgb(255, 0, 0, ) }", "color", "16711680", "16711680"},
        {"p { color: #00f; color: rgb(, 0, 0) }", "color", "16711680", "16711680"},
        {"p { color: #00f; color: rgb(1, 2, 3, 4, 5) }", "color", "16711680", "16711680"},
        {"p { background-color: #00f; background: rgb(255, 0) }", "background-color", "16711680", "16711680"},
        {"p { border-top-color: #00f; border-top: 1px solid hsl(0, 100%) }", "border-top-color", "16711680",
         "16711680"},
        {"p { color: #00f; color: rgb(255,0,0) }", "color", "255", "255"},
        {"p { color: #00f; color: hsla(0, 100%, 50%, 1) }", "color", "255", "255"},
        {"p { color: #00f; color: rgba(255, 0, 0, 0.5) }", "color", "255", "255"},
    };
    // Each case runs in both modes. They part where a length has no unit: "width: 300" after
    // "width: 200px" leaves 200px in standards mode and 300 in quirks mode.
    for (const TCase& C : Cases)
        for (const bool Quirks : {false, true}) {
            auto S = Parse(QString::fromLatin1(C.Css), true, QString(), QString(), Quirks);
            // The map is held in a variable because Rule points into it; a find on the temporary
            // result would leave the iterator dangling.
            const auto Rules = S->Rules();
            const auto Rule = Rules.find(QStringLiteral("p"));
            const char* Expected = Quirks ? C.Quirks : C.Standards;
            const bool Has = Rule != Rules.end() && Rule->second.count(QLatin1String(C.Property));
            SCOPED_TRACE(testing::Message() << C.Css << (Quirks ? " (quirks)" : " (standards)"));
            // Null means the property must not appear at all. In "border: 2px solid #1" the bad
            // colour takes the good width down with it.
            if (!Expected) {
                EXPECT_FALSE(Has);
                continue;
            }
            // Must hold before the next line, where at() throws for a missing property.
            ASSERT_TRUE(Has);
            EXPECT_EQ(Rule->second.at(QLatin1String(C.Property)), QLatin1String(Expected));
        }
    // The same in a style attribute, whose set knows the document's mode.
    EXPECT_EQ(Attr("width: 200px; width: 300")["width"], "200px");
    EXPECT_EQ(Attr("width: 200px; width: 300", true)["width"], "300");
    EXPECT_EQ(Attr("width: 200px; width: 100px !ie")["width"], "200px");
    EXPECT_EQ(Attr("color: #0f0; background: #12").count("background-color"), 0u);
}

// Each rule here tests one thing that could end a declaration too early: a semicolon in quotes, a
// comment, a brace in a parenthesis, a line break, and a broken declaration.
TEST(CssDeclarations, QuotesParenthesesCommentsAndLineBreaks)
{
    auto S = Parse("p { background-image: url(\"a;b.png\"); font-family: 'A;B', serif }\n"
                   "h1 { /* note */ margin-top: 1px /* inside */ ; margin-left: 2/*/px }\n"
                   "h2 { list-style-image: url(x}y.png); color: red }\n"
                   "h3 { background-position: 1px\n   2px; margin-top: 4px }\n"
                   "h4 { margin-top = 5px; broken; : 1px; margin-left: 6px }\n");
    EXPECT_EQ(S->Value("p", BackgroundImage), "url(\"a;b.png\")");
    // The semicolon inside the quotes belongs to the name. Family names are stored in small
    // letters, the quoted ones too, and the quotes stay.
    EXPECT_EQ(S->Value("p", FontFamily), "'a;b', serif");
    EXPECT_EQ(S->Value("h1", MarginTop), "1px");
    EXPECT_EQ(S->Value("h1", MarginLeft), "2 px");
    // The "}" inside the open parenthesis ends the value; the rule goes on.
    EXPECT_EQ(S->Value("h2", ListStyleImage), "url(x");
    EXPECT_EQ(S->Value("h2", Color), QString::number(RGBColor(255, 0, 0)));
    // The line break neither ends the value nor is folded into one blank; the text is stored as
    // written.
    EXPECT_EQ(S->Value("h3", BackgroundPosition), "1px\n   2px");
    EXPECT_EQ(S->Value("h3", MarginTop), "4px");
    // "=" is accepted in place of ":". The word without a value and the value without a name that
    // follow are skipped up to their semicolons, so margin-left is still read.
    EXPECT_EQ(S->Value("h4", MarginTop), "5px");
    EXPECT_EQ(S->Value("h4", MarginLeft), "6px");
}

// The parser reports a comment that runs to the end of a linked sheet by throwing, with the name
// given to the buffer in the message. Inside a style element the same text is no error, because
// the end tag closes it.
TEST(CssDeclarations, UnterminatedCommentRaises)
{
    TTestStyleList Styles;
    TBuffer Doc(QStringLiteral("p { color: red } h1 { color: /* open"), QStringLiteral("page.css"), 1200);
    THtmlStyleTagParser P(false);
    QChar C;
    try {
        P.DoStyle(&Styles, C, &Doc, QString(), QString(), true);
        // Reached when DoStyle returns normally, which would otherwise let the test pass.
        FAIL() << "no error";
    } catch (const EParseError& E) {
        EXPECT_EQ(E.Message(), "Unterminated comment in style file: page.css");
    }
    EXPECT_NE(Styles.Find("p"), nullptr); // rules read before the error stay
    // Doc and Styles are borrowed for the duration of DoStyle. They have to be cleared when it
    // throws as well, or the parser would keep pointers to objects that belong to the caller.
    EXPECT_EQ(P.Doc, nullptr);
    EXPECT_EQ(P.Styles, nullptr);
}

// DoStyle hands over to the page reader at the end tag: C holds the "<" already read, and the next
// character from the buffer is the "/". The HTML comment marks around the rules are skipped and do
// not become part of a selector.
TEST(CssSheets, StyleElementContentAndHtmlComments)
{
    TTestStyleList Styles;
    TBuffer Doc(QStringLiteral("  <!--\n p { margin-top: 1px }\n -->\n</style><p>text"), QStringLiteral("x"), 1200);
    THtmlStyleTagParser P(false);
    QChar C;
    P.DoStyle(&Styles, C, &Doc, QString(), QString(), false);
    EXPECT_EQ(C, u'<');
    EXPECT_EQ(Doc.NextChar(), u'/'); // positioned just after the "<"
    ASSERT_NE(Styles.Find("p"), nullptr);

    TTestStyleList S2;
    TBuffer D2(QStringLiteral("p { margin-top: 2px }</style>"), QStringLiteral("x"), 1200);
    // The same parser object is used for all three sheets, so nothing of an earlier run may carry
    // over into the next.
    P.DoStyle(&S2, C, &D2, QString(), QString(), false);
    EXPECT_EQ(C, u'<');
    ASSERT_NE(S2.Find("p"), nullptr);

    TTestStyleList S3;
    TBuffer D3(QStringLiteral("</style>"), QStringLiteral("x"), 1200);
    P.DoStyle(&S3, C, &D3, QString(), QString(), false);
    EXPECT_EQ(C, u'<');
    EXPECT_EQ(D3.NextChar(), u'/');
    // An element without content files nothing, but the reader still has to stop at the same
    // place.
    EXPECT_EQ(S3.Count(), 0);
}

// A style element's sheet ends at its end tag, whatever is open there: a
// block, a string, a parenthesis, a comment. What was read before counts,
// and the page goes on after the tag.
TEST(CssSheets, StyleElementEndsAtItsEndTag)
{
    // In most cases a finished rule gives p its margin and then something is left open. In the
    // cases with 2px and 3px the declaration for p itself is open, with neither a semicolon nor a
    // brace after it, and it counts all the same.
    const struct
    {
        const char* Css;
        const char* Margin; // margin-top of p
    } Cases[] = {
        {"p { margin-top: 1px } .a { {", "1px"},
        {"p { margin-top: 1px } .a { { {}", "1px"},
        {"p { margin-top: 1px } /* open", "1px"},
        {"p { margin-top: 1px } .a { content: \"open", "1px"},
        {"p { margin-top: 1px } .a { content: 'open", "1px"},
        {"p { margin-top: 1px } .a { background: url(open", "1px"},
        {"p { margin-top: 1px } .a[title=\"open", "1px"},
        {"p { margin-top: 1px } @media print { .a {", "1px"},
        {"p { margin-top: 1px } @supports (display:grid) { .a {", "1px"},
        {"p { margin-top: 1px } @supports (display:grid", "1px"},
        {"p { margin-top: 1px } @import url(", "1px"},
        {"@media screen { p { margin-top: 2px", "2px"},
        {"p { margin-top: 3px", "3px"},
        {"p { margin-top: 1px } .a { margin-top: 9px } <!-- .b { {", "1px"},
    };
    for (const auto& K : Cases) {
        // The tag is recognised in capitals and with a blank, a slash or a tab after the name.
        for (const char* Tag : {"</style>", "</STYLE >", "</style/>", "</style\t>"}) {
            const QString Page = QString::fromUtf8(K.Css) + Tag + "<p>text</p>";
            SCOPED_TRACE(Page.toStdString());
            TTestStyleList Styles;
            TBuffer Doc(Page, QStringLiteral("x"), 1200);
            THtmlStyleTagParser P(false);
            QChar C;
            P.DoStyle(&Styles, C, &Doc, QString(), QString(), false);
            EXPECT_EQ(C, u'<');
            // This shows that nothing past the "<" was consumed. A reader still looking for the
            // closing quote or brace would have run on into "<p>text</p>".
            EXPECT_EQ(Doc.NextChar(), u'/'); // the page goes on at the end tag
            const TProperties* Rule = Styles.Find("p");
            ASSERT_NE(Rule, nullptr);
            EXPECT_EQ(Rule->Props[MarginTop].toString(), QLatin1String(K.Margin));
        }
    }
    // "</styles>" and "</style" inside a linked sheet end nothing.
    auto L = Parse("p { margin-top: 1px; x: \"</style>\" } h1 { margin-top: 2px }");
    EXPECT_EQ(L->Value("h1", MarginTop), "2px");
    // FromLink is false here, so an end tag would count. The name "styles" merely begins like it,
    // and the reading goes on to h1 and ends at the real tag.
    auto M = Parse("p { margin-top: 1px } .a { x: \"</styles>\" } h1 { margin-top: 2px }</style>", false);
    EXPECT_EQ(M->Value("h1", MarginTop), "2px");
}

TEST(CssSheets, MediaAndImportRules)
{
    // Parse gives no handler here, so the built-in matching applies: blocks for print are left
    // out, and a list that also names screen counts. The rule after each block or import shows
    // where the skipping ended.
    auto S = Parse("@media print { p { margin-top: 1px } } h1 { margin-top: 2px }\n"
                   "@media screen, print { h2 { margin-top: 3px } h3 { margin-top: 4px } } h4 { margin-top: 5px }\n"
                   "@import url(other.css); h5 { margin-top: 6px }\n"
                   "@import \"x.css\" print; h6 { margin-top: 7px }\n"
                   "@import url(broken.css) b { margin-top: 8px }\n");
    EXPECT_EQ(S->Styles.Find("p"), nullptr);
    EXPECT_EQ(S->Value("h1", MarginTop), "2px");
    EXPECT_EQ(S->Value("h2", MarginTop), "3px");
    EXPECT_EQ(S->Value("h3", MarginTop), "4px");
    EXPECT_EQ(S->Value("h4", MarginTop), "5px");
    // Skipped @import rules never take the following rule with them.
    EXPECT_EQ(S->Value("h5", MarginTop), "6px");
    EXPECT_EQ(S->Value("h6", MarginTop), "7px");

    // The media given for the sheet as a whole is checked as well; with "print" none of its rules
    // are filed.
    auto M = Parse("p { margin-top: 1px }", true, QString(), "print");
    EXPECT_EQ(M->Styles.Count(), 0);
    bool Asked = false;
    // A handler takes the place of the built-in matching. This one accepts print, so the rule the
    // first sheet would lose is filed. Asked shows that the answer came from the handler.
    auto H = Parse("@media print { p { margin-top: 1px } }", true, QString(), QString(), false,
                   [&](void*, const ThtMediaQuery& Q, bool& Match) {
                       Asked = true;
                       Match = Q.MediaType == ThtMediaType::mtPrint;
                   });
    EXPECT_TRUE(Asked);
    EXPECT_EQ(H->Value("p", MarginTop), "1px");
}

// An at-rule the viewer does not apply is skipped whole, to its ";" or the
// end of its block: its prelude is no selector, its block no rule, and the
// rules after it count, a @media print block after it still for print only.
TEST(CssSheets, UnknownAtRulesAreSkippedWhole)
{
    // Whatever would wrongly get through carries margin-top 9px or leaves a foreign key. The two
    // @foo rules test escapes: an escaped "{" opens no block, so the ";" ends the rule, and an
    // escaped "}" closes none. In @font-face the braces stand in quotes and must not be counted.
    const char* AtRules[] = {
        "@charset \"utf-8\";",
        "@supports not (display:grid) { div { margin-top: 9px } }",
        "@supports (position: sticky) { div { margin-top: 9px } }",
        "@supports display: grid { div { margin-top: 9px } }",
        "@layer base, components;",
        "@foo \\{ ;",
        "@foo { \\} ; }",
        "@namespace svg url(http://www.w3.org/2000/svg);",
        "@container sidebar (min-width: 400px) { .card { margin-top: 9px } }",
        "@keyframes spin { from { margin-top: 9px } to { transform: rotate(360deg) } }",
        "@-webkit-keyframes spin { 0% { opacity: 0 } 100% { opacity: 1 } }",
        "@font-face { font-family: \"a}b\"; src: url('x;}{.woff') format(\"woff\") }",
        "@page :first { margin: 1in }",
        "@unknown;",
        "@ { p { margin-top: 9px } }",
    };
    // Put after each at-rule: a plain rule, a print block and one more rule. Skipping too far
    // would lose p, and a media state left wrong would let h1 in or keep h2 out.
    const QString Rest = QStringLiteral(" p { margin-top: 1px }\n"
                                        "@media print { h1 { margin-top: 2px } }\n"
                                        "h2 { margin-top: 3px }");
    for (const char* At : AtRules) {
        // A linked sheet, the content of a style element, and the same
        // inside a @media block for the screen.
        for (const QString& Css : {QString::fromUtf8(At) + Rest, QString::fromUtf8(At) + Rest + "</style>",
                                   "@media screen { " + QString::fromUtf8(At) + Rest + " }"}) {
            SCOPED_TRACE(Css.toStdString());
            // The form of the sheet follows from the text: the variant with an end tag is read as
            // a style element, the other two as linked sheets.
            auto S = Parse(Css, !Css.endsWith(QLatin1String("</style>")));
            // The whole sheet is compared, so an additional key fails just as a missing one does.
            EXPECT_EQ(S->Rules(), (std::map<QString, std::map<QString, QString>>{
                                      {"p", {{"margin-top", "1px"}}}, {"h2", {{"margin-top", "3px"}}}}));
        }
    }
    // @media nests; an unknown at-rule in it ends at the block's "}".
    auto N = Parse("@media screen { @media screen { h1 { margin-top: 1px } } @charset \"x\" } h2 { margin-top: 2px }");
    EXPECT_EQ(N->Value("h1", MarginTop), "1px");
    EXPECT_EQ(N->Value("h2", MarginTop), "2px");
    // @media nested past any use is skipped, not followed down the stack.
    QString Deep;
    for (int I = 0; I < 100000; ++I)
        Deep += QStringLiteral("@media screen{");
    // The blocks are left unclosed, too. The reader has to come back at all, and the rule at the
    // bottom, deeper than it follows, must not be filed.
    auto D = Parse(Deep + "p { margin-top: 1px }");
    EXPECT_EQ(D->Styles.Find("p"), nullptr);
}

// Rules in a layer stand apart from those of the same selector outside
// it; layers are ranked in the order they are first named, a layer's own
// rules above those of the layers within it, the rules outside all layers
// above every layer.
TEST(CssSheets, LayersKeepTheirRulesApartAndInTheirOrder)
{
    // The opening statement names b before a, although the block for a comes first, so the order
    // of naming and not of the blocks decides. The sheet gives p five different margins to tell
    // the layers apart.
    auto S = Parse("@layer b, a;\n"
                   "p { margin-top: 1px }\n"
                   "@layer a { p { margin-top: 2px } @layer inner { p { margin-top: 3px } } }\n"
                   "@layer b { p { margin-top: 4px } }\n"
                   "@layer a.inner { h1 { margin-top: 5px } }\n"
                   "@media screen { @layer { p { margin-top: 6px } } }\n"
                   "@layer c d { p { margin-top: 7px } }\n"
                   "@layer e, 1f; @layer e;\n");
    TStyleList& L = S->Styles;
    // Value searches without a layer, so it sees the rule outside all layers and none of the
    // others.
    EXPECT_EQ(S->Value("p", MarginTop), "1px");
    // DeclareLayer returns the existing number for a name already known, and the test uses it as a
    // lookup. The layer count at the end confirms that these calls added nothing.
    const uint32_t B = L.DeclareLayer(0, QStringLiteral("b")), A = L.DeclareLayer(0, QStringLiteral("a"));
    const uint32_t Inner = L.DeclareLayer(0, QStringLiteral("a.inner"));
    // A dotted name from the top and the last part seen from its parent lead to the same layer.
    EXPECT_EQ(L.DeclareLayer(A, QStringLiteral("inner")), Inner);
    ASSERT_NE(L.Find(QStringLiteral("p"), A), nullptr);
    EXPECT_EQ(L.Find(QStringLiteral("p"), A)->Props[MarginTop].toString(), "2px");
    EXPECT_EQ(L.Find(QStringLiteral("p"), Inner)->Props[MarginTop].toString(), "3px");
    EXPECT_EQ(L.Find(QStringLiteral("p"), B)->Props[MarginTop].toString(), "4px");
    EXPECT_EQ(L.Find(QStringLiteral("h1"), Inner)->Props[MarginTop].toString(), "5px");
    // b, then a's inner layer, a, the anonymous one; the rules outside last.
    EXPECT_LT(L.LayerRank(B), L.LayerRank(Inner));
    EXPECT_LT(L.LayerRank(Inner), L.LayerRank(A));
    // Layer 0 stands for the rules outside all layers and ranks highest.
    EXPECT_EQ(L.LayerRank(0), L.LayerCount());
    // An invalid name drops its rule, or the whole statement.
    int Seven = 0;
    // Looks through all layers, since a rule under the invalid name "c d" might have ended up in
    // any of them.
    for (const auto& [Key, P] : L)
        Seven += P->Props[MarginTop].toString() == QLatin1String("7px");
    EXPECT_EQ(Seven, 0);
    // In "e, 1f" the second name is invalid, so that statement declares neither; e comes from the
    // one after it.
    EXPECT_EQ(L.LayerCount(), 6u); // none, b, a, a.inner, the anonymous one, e
}

// @supports: a test holds when the viewer reads the declaration (the
// property, its value) or keeps the selector; "not", "and" and "or" as CSS
// has them; a condition that cannot be read drops its block.
TEST(CssSheets, SupportsConditionsTheViewerReads)
{
    // Conditions that can't be read are false, and "not" does not turn them true: "not(display:
    // grid)" without the blank is read as a function and fails. A property the viewer doesn't
    // know, on the other hand, is a plain false, so "not (foo: bar)" holds.
    const struct
    {
        const char* Condition;
        bool Applies;
    } Cases[] = {
        {"(display: grid)", true},
        {"(display: grid) and (display: inline-flex)", true},
        {"(DISPLAY: FLEX)", true},
        {"not (display: grid)", false},
        {"(display: flexx)", false},
        {"(foo: bar)", false},
        {"not (foo: bar)", true},
        {"(display: grid) or (foo: bar)", true},
        {"(display: grid) and (foo: bar)", false},
        {"((display: grid) and (not (color: red)))", false},
        {"(margin: 1px 2px)", true},
        {"(margin: 1px foo)", false},
        {"(color: var(--x))", false},
        {"selector(a:hover)", true},
        {"selector(.a > .b)", true},
        {"selector(:has(a))", false},
        {"selector(:foo)", false},
        {"font-tech(color-COLRv1)", false},
        {"(display: grid) and (display: grid) or (display: grid)", false}, // and, or unmixed: no condition
        {"display: grid", false},
        {"(display: grid", false},
        {"not(display: grid)", false},
        {"", false},
    };
    for (const auto& C : Cases) {
        auto S = Parse(QStringLiteral("@supports %1 { p { margin-top: 1px } } h1 { margin-top: 2px }")
                           .arg(QLatin1String(C.Condition)));
        EXPECT_EQ(S->Styles.Find("p") != nullptr, C.Applies) << C.Condition;
        // The rule after the block counts whatever the condition, even with its parenthesis left
        // open, so a block that is not applied must still be skipped exactly to its end.
        EXPECT_EQ(S->Value("h1", MarginTop), "2px") << C.Condition;
    }
}

// A rule nested in another stands for its selectors in the other's place
// ("&" the parent, a relative selector its descendants); its declarations
// and those after it go where they belong, and an item that is no rule and
// no declaration loses only itself.
TEST(CssSheets, NestedRulesTakeTheirParentsPlace)
{
    // Everything for .a sits in one block, mixed on purpose: declarations before, between and
    // after nested rules, @media blocks that hold bare declarations, and items that have to be
    // dropped. The blocks after it test a parent group, a group with an invalid selector, and
    // "x&y".
    auto S = Parse(".a { margin-top: 1px; .b { margin-top: 2px } &.c { margin-top: 3px } > .d { margin-top: 4px }\n"
                   "  .e & { margin-top: 5px } p:hover { color: red } margin-left: 6px;\n"
                   "  @media screen { padding-top: 7px } @media print { padding-left: 8px }\n"
                   "  foo: bar { } ; padding-right: 9px; --x: { a } ; padding-bottom: 10px }\n"
                   "h1, h2 { .f { margin-top: 11px } }\n"
                   "h3 { .g, q:blank { margin-top: 12px } }\n"
                   "div { x&y { margin-top: 13px } }\n"
                   "h4 { margin-top: 14px }");
    // The nested rules set margin-top as well, but under keys of their own, so the parent's value
    // stays.
    EXPECT_EQ(S->Value(".a", MarginTop), "1px");
    EXPECT_EQ(S->Value(".a", MarginLeft), "6px");
    // Bare declarations in a nested @media block belong to the parent if the media match; those
    // for print in the same rule do not arrive.
    EXPECT_EQ(S->Value(".a", PaddingTop), "7px");
    EXPECT_NE(S->Value(".a", PaddingLeft), "8px");
    // "foo: bar { }" is neither rule nor declaration and disappears up to its semicolon. The
    // custom property with a block as its value is passed over in the same way, so padding-bottom
    // is read too.
    EXPECT_EQ(S->Value(".a", PaddingRight), "9px");
    EXPECT_EQ(S->Value(".a", PaddingBottom), "10px");
    // "&" directly before ".c" joins the parent's own compound. The key has no ancestor part and
    // so is not among the descendants collected next.
    EXPECT_EQ(S->Value(".a.c", MarginTop), "3px");
    std::map<QString, QString> Descendants;
    // Keys with ancestors contain a number that depends on how many such rules came before. The
    // blank and its six digits, seven characters, are cut out and "<" put in, so ".b 100010.a "
    // becomes ".b<.a " with the blank at the end kept. The one rule without a margin shows its
    // colour instead.
    for (const auto& [Key, P] : S->Styles)
        if (Key.contains(u' '))
            Descendants[Key.left(Key.indexOf(u' ')) + u'<' + Key.mid(Key.indexOf(u' ') + 7)] =
                P->Props.IsUnsetInt(MarginTop) ? P->Props[Color].toString() : P->Props[MarginTop].toString();
    const std::map<QString, QString> Want = {
        {".b<.a ", "2px"},           {".d<.a> ", "4px"},
        {".a<.e ", "5px"},           {"p:hover<.a ", QString::number(RGBColor(255, 0, 0))},
        {".f<h1 ", "11px"},          {".f<h2 ", "11px"}};
    // The whole map is compared, so it also shows that .g went with the invalid selector beside it
    // and that "x&y" filed nothing. The parent group h1, h2 gives .f one entry for each parent.
    EXPECT_EQ(Descendants, Want);
    EXPECT_EQ(S->Value("h4", MarginTop), "14px");
}

TEST(CssSheets, LinkColoursAndQuirksTableColours)
{
    TTestStyleList L;
    L.Initialize("Serif", "Monospace", 12, 0, RGBColor(0, 0, 255), RGBColor(128, 0, 128), RGBColor(255, 0, 0),
                 true, 0, 1, 5, 10);
    TBuffer Doc(QStringLiteral(":link { color: #010203 } a { color: #040506 } :visited { color: #070809 }"),
                QStringLiteral("x"), 1200);
    THtmlStyleTagParser P(false);
    QChar C;
    P.DoStyle(&L, C, &Doc, QString(), QString(), true);
    // The rule for a comes after the one for :link and applies to unvisited links as well, so its
    // colour replaces 1, 2, 3 here.
    EXPECT_EQ(L.Find("::link")->Props[Color].toInt(), RGBColor(4, 5, 6));
    EXPECT_EQ(L.Find("a")->Props[Color].toInt(), RGBColor(4, 5, 6));
    EXPECT_EQ(L.Find("::visited")->Props[Color].toInt(), RGBColor(1, 2, 3));
    EXPECT_EQ(L.Find("::hover")->Props[Color].toInt(), RGBColor(7, 8, 9));
}

TEST(CssSheets, EachSelectorOfARuleKeepsOneSet)
{
    // The sheet names h2 in three rules and h1 twice in one group. Later rules have to extend the
    // set a key already has, not add another beside it.
    auto S = Parse("h1, H2, h1 { margin: 1px 2px; border: 3px solid red; bogus: 1 }\n"
                   "h1 { color: blue; margin-left: 9px }\n"
                   "x, h2 { bogus: 1 }\n"
                   "y, a { COLOR: #040506; Font: bold 12px serif }\n"
                   "z, h2 { margin-bottom: 4px }\n");
    // Counts entries per key, as Find would hide a second set under the same name.
    std::map<QString, int> Keys;
    for (const auto& Rule : S->Styles)
        ++Keys[Rule.first];
    // A key that already has a set gets no second one; a rule with nothing to
    // keep makes none.
    EXPECT_EQ(Keys, (std::map<QString, int>{{"h1", 1}, {"h2", 1}, {"y", 1}, {"a", 1}, {"::link", 1}, {"z", 1}}));
    EXPECT_EQ(S->Value("h1", MarginTop), "1px");
    // The margin shorthand first gave 2px on the left, and the later rule for h1 replaced it.
    EXPECT_EQ(S->Value("h1", MarginLeft), "9px");
    EXPECT_EQ(S->Value("h1", Color), QString::number(RGBColor(0, 0, 255)));
    EXPECT_EQ(S->Value("h2", MarginRight), "2px");
    EXPECT_EQ(S->Value("h2", BorderLeftWidth), "3px");
    EXPECT_EQ(S->Value("h2", BorderBottomStyle), "solid");
    // The last rule adds to the set h2 already has and makes a new one for z; both must get the
    // margin.
    EXPECT_EQ(S->Value("h2", MarginBottom), "4px");
    EXPECT_EQ(S->Value("z", MarginBottom), "4px");
    // y comes from another rule and must not share the set made for z.
    EXPECT_NE(S->Value("y", MarginBottom), "4px");
    for (const char* Key : {"y", "a", "::link"}) {
        EXPECT_EQ(S->Value(Key, Color), QString::number(RGBColor(4, 5, 6))) << Key;
        EXPECT_EQ(S->Value(Key, FontWeight), "bold") << Key;
    }
}

TEST(CssSheets, PropertyNamesFoldCase)
{
    // The names that are no property are near misses: one letter too many, cut off after the
    // hyphen, empty, with an umlaut, or very long. The Kelvin sign is not ASCII but lowers to "k",
    // so folding plain ASCII letters would not be enough.
    const struct
    {
        QString Name;
        int Index; // -1: not a property
    } Cases[] = {
        {"margin-top", MarginTop}, {"MARGIN-Top", MarginTop}, {"thv-border-spacing-horz", BorderSpacingHorz},
        {"border-spacing", BorderSpacing}, {"font", FontX}, {"fonts", -1}, {"margin-", -1}, {"", -1},
        {QStringLiteral("bac\u212Aground"), BackgroundX}, // the Kelvin sign lowers to k
        {QStringLiteral("m\u00E4rgin"), -1}, {QString(40, u'a'), -1},
    };
    for (const auto& C : Cases) {
        ThtPropertyIndex I = ThtPropertyIndex(0);
        EXPECT_EQ(TryPropertyIndex(C.Name, I), C.Index >= 0) << C.Name.toStdString();
        // The index is looked at after a successful search; for an unknown name just the return
        // value counts.
        if (C.Index >= 0) {
            EXPECT_EQ(int(I), C.Index) << C.Name.toStdString();
        }
    }
}

TEST(CssAttributes, DeclarationsOfAStyleAttribute)
{
    // The empty declaration between the two semicolons is passed over. The background shorthand is
    // expanded as in a sheet, so background-repeat appears with its initial value though the
    // attribute doesn't mention it.
    auto A = Attr("color:red;;background:blue");
    EXPECT_EQ(A["color"], QString::number(RGBColor(255, 0, 0)));
    EXPECT_EQ(A["background-color"], QString::number(RGBColor(0, 0, 255)));
    EXPECT_EQ(A["background-repeat"], "repeat");
    // Only the end of the attribute ends its last declaration.
    auto B = Attr("font-family: a } margin-left: 2px");
    // In a sheet the "}" would end the rule. Here it is ordinary text, and since a family name may
    // be any words, the rest of the attribute becomes part of the value.
    EXPECT_EQ(B["font-family"], "a } margin-left: 2px");
    // A value that is no length is dropped whole.
    EXPECT_EQ(Attr("margin-top: 1px } margin-left: 2px").count("margin-top"), 0u);
    auto U = Attr("COLOR: Red; Font-Family: 'Times New Roman', Serif; WIDTH: 50%; unknown: 1");
    EXPECT_EQ(U["color"], QString::number(RGBColor(255, 0, 0)));
    EXPECT_EQ(U["font-family"], "'times new roman', serif");
    EXPECT_EQ(U["width"], "50%");
    EXPECT_EQ(U.count("unknown"), 0u);
    // The attribute reader throws for an open comment just as the sheet reader does, and Attr lets
    // the exception through.
    EXPECT_THROW(Attr("color: red /* open"), EParseError);
}

TEST(CssShorthands, BoxRule)
{
    // The order of delivery is part of what is compared. One value or four arrive as top, right,
    // bottom, left; with two or three values, top and bottom come first, then right and left.
    EXPECT_EQ(Expand("margin", "1px 2px"), (Pairs{{"margin-top", "1px"}, {"margin-bottom", "1px"},
                                                   {"margin-right", "2px"}, {"margin-left", "2px"}}));
    EXPECT_EQ(Expand("margin", "1px 2px 3px"), (Pairs{{"margin-top", "1px"}, {"margin-bottom", "3px"},
                                                       {"margin-right", "2px"}, {"margin-left", "2px"}}));
    EXPECT_EQ(Expand("padding", "1px"), (Pairs{{"padding-top", "1px"}, {"padding-right", "1px"},
                                               {"padding-bottom", "1px"}, {"padding-left", "1px"}}));
    EXPECT_EQ(Expand("border-width", "1px 2px 3px 4px"),
              (Pairs{{"border-top-width", "1px"}, {"border-right-width", "2px"}, {"border-bottom-width", "3px"},
                     {"border-left-width", "4px"}}));
    // Colour words are put into small letters on the way.
    EXPECT_EQ(Expand("border-color", "RED Blue"),
              (Pairs{{"border-top-color", "red"}, {"border-bottom-color", "red"}, {"border-right-color", "blue"},
                     {"border-left-color", "blue"}}));
    // A value of blanks delivers no longhands at all, so earlier margins stay.
    EXPECT_TRUE(Expand("margin", "   ").empty());
}

TEST(CssShorthands, BorderRule)
{
    // Built in the order of delivery: the colour of all four sides, then the widths, then the
    // styles. That is why the checks on "none" below find the top side at 0, 4 and 8.
    Pairs Expected;
    for (const char* Suffix : {"-color", "-width", "-style"})
        for (const char* Side : {"border-top", "border-right", "border-bottom", "border-left"})
            Expected.emplace_back(QString(Side) + Suffix,
                                  QString(Suffix) == "-color" ? "red" : QString(Suffix) == "-width" ? "1px" : "solid");
    EXPECT_EQ(Expand("border", "1px solid red"), Expected);
    // What the value leaves out takes its initial value, the colour too.
    auto None = Expand("border", "none");
    // Four sides with three longhands each; asserted so that the fixed indexes below stay in
    // range.
    ASSERT_EQ(None.size(), 12u);
    EXPECT_EQ(None[0], (std::pair<QString, QString>{"border-top-color", "currentcolor"}));
    EXPECT_EQ(None[4], (std::pair<QString, QString>{"border-top-width", "medium"}));
    EXPECT_EQ(None[8], (std::pair<QString, QString>{"border-top-style", "none"}));
    EXPECT_EQ(Expand("border-top", "2px solid"), (Pairs{{"border-top-color", "currentcolor"},
                                                      {"border-top-width", "2px"}, {"border-top-style", "solid"}}));
    // The colour function has commas and blanks inside and must still count as one part of the
    // value.
    EXPECT_EQ(Expand("border-top", "rgb(0, 0, 255) dashed"),
              (Pairs{{"border-top-color", "rgb(0, 0, 255)"}, {"border-top-width", "medium"},
                     {"border-top-style", "dashed"}}));
    // The parts are told apart by what they are, not by where they stand, so the width may come
    // first and the colour second.
    EXPECT_EQ(Expand("border-left", "thick #f00 double"),
              (Pairs{{"border-left-color", "#f00"}, {"border-left-width", "thick"}, {"border-left-style", "double"}}));
}

TEST(CssShorthands, FontRule)
{
    // The slash separates the size from the line height, and the blank after the comma in the
    // family list is removed. The six longhands come in a fixed order, with the size at index 3
    // and the family at 5.
    EXPECT_EQ(Expand("font", "bold 12px/1.5 Arial, sans-serif"),
              (Pairs{{"font-style", "normal"}, {"font-variant", "normal"}, {"font-weight", "bold"},
                     {"font-size", "12px"}, {"line-height", "1.5"}, {"font-family", "arial,sans-serif"}}));
    EXPECT_EQ(Expand("font", "700 12px arial"),
              (Pairs{{"font-style", "normal"}, {"font-variant", "normal"}, {"font-weight", "normal"},
                     {"font-size", "12px"}, {"line-height", "normal"}, {"font-family", "arial"}}));
    // In standards mode a font without a family is invalid and delivers nothing.
    EXPECT_TRUE(Expand("font", "12px").empty());
    // Quirks mode accepts a font without a size and fills in "small".
    EXPECT_EQ(Expand("font", "italic small-caps arial", true),
              (Pairs{{"font-style", "italic"}, {"font-variant", "small-caps"}, {"font-weight", "normal"},
                     {"font-size", "small"}, {"line-height", "normal"}, {"font-family", "arial"}}));
    EXPECT_EQ(Expand("font", "larger \"Times New Roman\"")[3], (std::pair<QString, QString>{"font-size", "larger"}));
    // A quoted family keeps its capitals in the shorthand, while Arial without quotes is lowered
    // above.
    EXPECT_EQ(Expand("font", "larger \"Times New Roman\"")[5],
              (std::pair<QString, QString>{"font-family", "\"Times New Roman\""}));
}

TEST(CssShorthands, BackgroundRule)
{
    // The shorthand resets what it doesn't mention: all five longhands are delivered, the missing
    // ones with their initial values.
    EXPECT_EQ(Expand("background", "red"),
              (Pairs{{"background-color", "red"}, {"background-image", "none"}, {"background-repeat", "repeat"},
                     {"background-attachment", "scroll"}, {"background-position", "0% 0%"}}));
    // With a local folder as the base, the relative address becomes a full path with backslashes,
    // in quotes. The position words are collected with a blank after each, hence the one at the
    // end of "center top ".
    auto Local = Expand("background", "url(img/a.png) no-repeat center top #fff", false, "C:\\help");
    EXPECT_EQ(Local, (Pairs{{"background-color", "#fff"}, {"background-image", "url(\"C:\\help\\img\\a.png\")"},
                            {"background-repeat", "no-repeat"}, {"background-attachment", "scroll"},
                            {"background-position", "center top "}}));
    // The "../" climbs out of /css/, so the picture is taken from the root of the host. The commas
    // and blanks inside rgb() don't split the colour.
    auto Web = Expand("background", "rgb(1, 2, 3) url(../b.png) fixed", false, "http://h/css/");
    EXPECT_EQ(Web, (Pairs{{"background-color", "rgb(1, 2, 3)"}, {"background-image", "url(\"http://h/b.png\")"},
                          {"background-repeat", "repeat"}, {"background-attachment", "fixed"},
                          {"background-position", "0% 0%"}}));
    auto NoPath = Expand("background", "URL(Pic.PNG) left 10px 20px");
    // Without a base the address isn't resolved or quoted. "URL" is lowered, but the file name
    // keeps its case, which can matter to the server or the file system.
    EXPECT_EQ(NoPath[1].second, "url(Pic.PNG)");
    EXPECT_EQ(NoPath[4].second, "10px 20px ");
}

TEST(CssShorthands, ListStyleAndBorderSpacing)
{
    EXPECT_EQ(Expand("list-style", "square inside"),
              (Pairs{{"list-style-type", "square"}, {"list-style-position", "inside"}, {"list-style-image", "none"}}));
    // "none" sets the type, and the image is "none" in any case. The position left out becomes
    // "outside" in standards mode.
    EXPECT_EQ(Expand("list-style", "none"),
              (Pairs{{"list-style-type", "none"}, {"list-style-position", "outside"}, {"list-style-image", "none"}}));
    // Index 2 is the image; the address is taken out wherever it stands in the value.
    EXPECT_EQ(Expand("list-style", "url(b.gif) circle", true)[2].second, "url(b.gif)");
    // In quirks mode a position left out becomes "inside", unlike in the standards case above.
    EXPECT_EQ(Expand("list-style", "circle", true)[1].second, "inside");
    EXPECT_EQ(Expand("border-spacing", "2px 4px"),
              (Pairs{{"thv-border-spacing-horz", "2px"}, {"thv-border-spacing-vert", "4px"}}));
    // A single length serves both directions.
    EXPECT_EQ(Expand("border-spacing", "3px"),
              (Pairs{{"thv-border-spacing-horz", "3px"}, {"thv-border-spacing-vert", "3px"}}));
    // The slash brings in a third part, and a spacing with more than two is dropped whole.
    EXPECT_TRUE(Expand("border-spacing", "1px 2px/3px").empty());
}

TEST(CssShorthands, UrlsResolveAgainstTheSheet)
{
    // Calls ResolveUrl on a parser that has just its base path set, without running a declaration
    // through it.
    auto One = [](const QString& Path, const QString& Value) {
        TCapture C(false, Path);
        return ResolveUrl(C, Value);
    };
    EXPECT_EQ(One("C:\\help", "url(a.png)"), "url(\"C:\\help\\a.png\")");
    // A base that already ends in a backslash gets no second one. For local files "%20" is decoded
    // to a blank, and forward slashes turn into backslashes.
    EXPECT_EQ(One("C:\\help\\", "url('sub/b%20c.png')"), "url(\"C:\\help\\sub\\b c.png\")");
    // The old spelling of a drive in file addresses, "D|", becomes "D:". Like the next two
    // addresses it is complete in itself, so the base C:\help is ignored.
    EXPECT_EQ(One("C:\\help", "url(file:///D|/x.png)"), "url(\"D:\\x.png\")");
    EXPECT_EQ(One("C:\\help", "url(http://h/x.png)"), "url(\"http://h/x.png\")");
    EXPECT_EQ(One("C:\\help", "url(D:\\y.png)"), "url(\"D:\\y.png\")");
    // A leading slash starts at the root of the host, so the folder /a/ of the sheet drops out.
    EXPECT_EQ(One("http://h/a/", "url(/x.png)"), "url(\"http://h/x.png\")");
    EXPECT_EQ(One("http://h/a/", "url(https://o/x.png)"), "url(\"https://o/x.png\")");
    // Ordinary declarations are resolved too, when the sheet has a location.
    auto S = Parse("p { background-image: url(i.png) }", true, "C:\\h");
    EXPECT_EQ(S->Value("p", BackgroundImage), "url(\"C:\\h\\i.png\")");
}

TEST(CssShorthands, SplitAndExtract)
{
    int Count;
    // A blank after a comma doesn't separate, so "b, c" becomes "b,c". Quoted text stays one word
    // with its quotes, and a slash starts a new word that keeps it.
    EXPECT_EQ(SplitValueWords("  a   b, c  'd e' f/g ", 6, Count), (QStringList{"a", "b,c", "'d e'", "f", "/g"}));
    EXPECT_EQ(Count, 5);
    // Count tells how many words the value has even if the list is cut short: with the limit 3 the
    // list holds four of the five. A caller can thus see that a value has too many parts.
    EXPECT_EQ(SplitValueWords("a b c d/e", 3, Count), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(Count, 5);
    // A quote that isn't closed runs to the end of the text and does not raise an error.
    EXPECT_EQ(SplitValueWords("x 'unclosed y", 6, Count), (QStringList{"x", "'unclosed y"}));
    QString V = "rgba(1,2,3,0.5) url(a.png) top";
    // The functions are taken out of V itself and returned from the last to the first, so url()
    // precedes rgba() here. What remains in V can then be split at its blanks.
    EXPECT_EQ(ExtractFunctions(V, 6), (QStringList{"url(a.png)", "rgba(1,2,3,0.5)"}));
    EXPECT_EQ(V.simplified(), "top");
}

TEST(CssMedia, ParseAndMatch)
{
    // P shows how a text is read, and Matches what comes of it without a handler, where the viewer
    // counts as a screen.
    auto P = [](const QString& T) {
        ThtMediaQueries Q;
        ParseMediaQueries(T, Q);
        return Q;
    };
    auto Matches = [&](const QString& T) { return MatchesMediaQueries(P(T), nullptr, nullptr); };
    ThtMediaQueries Q = P("");
    // No text at all still gives one query, for all media, which matches. An empty list would
    // leave it open whether the sheet applies.
    ASSERT_EQ(Q.size(), 1);
    EXPECT_EQ(Q[0].MediaType, ThtMediaType::mtAll);
    EXPECT_FALSE(Q[0].Negated);
    EXPECT_TRUE(Matches(""));
    EXPECT_FALSE(Matches("print"));
    EXPECT_EQ(P("print, screen").size(), 2);
    // The queries of a list are alternatives; one that matches is enough.
    EXPECT_TRUE(Matches("print, screen"));
    EXPECT_TRUE(Matches("not print"));
    EXPECT_FALSE(Matches("not screen"));
    EXPECT_EQ(P("SCREEN")[0].MediaType, ThtMediaType::mtScreen);
    // The older type name "aural" is read as speech, which is a known type but does not match a
    // screen.
    EXPECT_EQ(P("aural")[0].MediaType, ThtMediaType::mtSpeech);
    EXPECT_FALSE(Matches("aural"));
    // An unknown type is readable but matches nothing, so "not hologram" further down is true.
    // That differs from a query that can't be read, which stays false.
    EXPECT_FALSE(Matches("hologram"));
    EXPECT_TRUE(Matches("only screen"));

    Q = P("screen and (min-width: 100px)");
    ASSERT_EQ(Q.size(), 1);
    EXPECT_EQ(Q[0].MediaType, ThtMediaType::mtScreen);
    ASSERT_EQ(Q[0].Expressions.size(), 1);
    EXPECT_EQ(Q[0].Expressions[0].Feature, ThtMediaFeature::mfWidth);
    // The prefix is turned into an operator: min- becomes "at least" on the plain width feature,
    // and max- becomes "at most". The length stays text with its unit.
    EXPECT_EQ(Q[0].Expressions[0].Oper, ThtMediaOperator::moGe);
    EXPECT_EQ(Q[0].Expressions[0].Expression.toString(), "100px");
    EXPECT_TRUE(Matches("screen and (min-width: 100px)"));

    Q = P("(color)");
    ASSERT_EQ(Q[0].Expressions.size(), 1);
    EXPECT_EQ(Q[0].Expressions[0].Feature, ThtMediaFeature::mfColor);
    // A feature without a value asks whether the device has it at all, so the operator is moIs and
    // the expression stays an invalid variant.
    EXPECT_EQ(Q[0].Expressions[0].Oper, ThtMediaOperator::moIs);
    EXPECT_FALSE(Q[0].Expressions[0].Expression.isValid());

    // A query that cannot be read is "not all", and only that query.
    for (const char* T : {"screen (color)", "screen print", "screen and (width: 1px", "screen and (color) (width)",
                          "(min-width)", "screen and(color)", "only (color)", "and", "(width > )", "(width <> 1px)",
                          "(1px < width > 2px)", "(min-width > 1px)", "(width: 1px) or (height: 1px)", "(width == 1px)",
                          ","}) {
        Q = P(T);
        // A lone comma stands between two empty queries, and each of them counts as unreadable.
        // The empty text above, without a comma, is the exception that means all media.
        ASSERT_EQ(Q.size(), T == QLatin1String(",") ? 2 : 1) << T;
        EXPECT_EQ(Q[0].MediaType, ThtMediaType::mtAll) << T;
        EXPECT_TRUE(Q[0].Negated) << T;
        // What was read before the fault must not survive, such as the (color) in "screen and
        // (color) (width)".
        EXPECT_TRUE(Q[0].Expressions.isEmpty()) << T;
        EXPECT_FALSE(MatchesMediaQueries(Q, nullptr, nullptr)) << T;
    }
    Q = P("print, screen print, tv");
    ASSERT_EQ(Q.size(), 3);
    EXPECT_EQ(Q[0].MediaType, ThtMediaType::mtPrint);
    // The unreadable query keeps its place in the list, so the ones before and after it can still
    // match.
    EXPECT_TRUE(Q[1].Negated);
    EXPECT_EQ(Q[2].MediaType, ThtMediaType::mtTv);
    EXPECT_TRUE(Matches("screen print, screen"));
    EXPECT_TRUE(Matches("not hologram"));
    EXPECT_TRUE(Matches("  "));

    // Ranges as browsers read them, from either side.
    const struct
    {
        const char* Text;
        std::vector<std::pair<ThtMediaOperator, const char*>> Tests;
    } Ranges[] = {
        {"(width < 600px)", {{ThtMediaOperator::moLt, "600px"}}},
        {"(width>=40em)", {{ThtMediaOperator::moGe, "40em"}}},
        {"(width = 10px)", {{ThtMediaOperator::moEq, "10px"}}},
        {"(600px > width)", {{ThtMediaOperator::moLt, "600px"}}},
        {"(400px <= width < 700px)", {{ThtMediaOperator::moGe, "400px"}, {ThtMediaOperator::moLt, "700px"}}},
        {"screen and (width > 0px) and (max-width: 9em)", {{ThtMediaOperator::moGt, "0px"}, {ThtMediaOperator::moLe, "9em"}}},
    };
    for (const auto& R : Ranges) {
        Q = P(R.Text);
        ASSERT_EQ(Q.size(), 1) << R.Text;
        EXPECT_FALSE(Q[0].Negated) << R.Text;
        // Asserted before the loop, which indexes both lists by the expected length. The cast is
        // needed because Qt counts with a signed type and the standard vector with an unsigned
        // one.
        ASSERT_EQ(Q[0].Expressions.size(), qsizetype(R.Tests.size())) << R.Text;
        for (size_t I = 0; I < R.Tests.size(); ++I) {
            EXPECT_EQ(Q[0].Expressions[qsizetype(I)].Feature, ThtMediaFeature::mfWidth) << R.Text;
            EXPECT_EQ(Q[0].Expressions[qsizetype(I)].Oper, R.Tests[I].first) << R.Text;
            EXPECT_EQ(Q[0].Expressions[qsizetype(I)].Expression.toString(), QLatin1String(R.Tests[I].second)) << R.Text;
        }
    }
}

} // namespace
