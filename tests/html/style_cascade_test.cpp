// The cascade through the document builder's property stack: a real style
// sheet read by the CSS parser, real attribute lists and style attributes.
#include "html/foundation/attributes.h"
#include "html/foundation/html_symbols.h"
#include "html/foundation/input_buffer.h"
#include "html/layout/html_prop_stack.h"
#include "html/style/html_fonts.h"
#include "html/style/style_attributes.h"
#include "html/style/style_parser.h"
#include "html/style/style_selectors.h"
#include "html/style/style_types.h"
#include "html/style/style_values.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Colours keep red in the lowest byte and blue in the highest, the reverse of the order in a style
// sheet: 0x0000FF is #ff0000 and cHotspot, 0x000080, is #800000.
constexpr ThtColor cRed = 0x0000FF, cBlue = 0xFF0000, cGreen = 0x008000, cBlack = 0;
// One step of red away from cGreen, so a colour inherited from the parent can be told from a green
// that a matching rule set.
constexpr ThtColor cParent = 0x008001; // #018000
constexpr ThtColor cHotspot = 0x000080, cVisited = 0x800080, cActive = 0x0000A0;

// The smallest document a property stack can work on: it owns the style list, answers the quirks
// and resolution questions, and ignores the callbacks for active links and inlines. The members'
// order matters: Quirks stands before StyleList, so it already holds its value when the list's
// constructor is handed this document.
struct TDoc : ThtStyleDocument
{
    explicit TDoc(bool AQuirks) : Quirks(AQuirks), StyleList(this) {}
    TStyleList& Styles() override { return StyleList; }
    bool UseQuirksMode() const override { return Quirks; }
    int32_t PixelsPerInch() const override { return 96; }
    void SetLinksActive(bool) override {}
    void ProcessInlines(int32_t, TProperties*, bool) override {}
    bool Quirks;
    THtmlStyleList StyleList;
};

// One start tag in aggregate form. The fields after Sym default to empty, so an initialiser may
// stop early: {PSy, "x", "y"} is a paragraph with class x and id y and no style, pseudo class or
// attributes. Brace initialisers in the tests depend on this order, so a new field belongs at the
// end.
struct TElem
{
    TElemSymb Sym;
    QString Class = {}, ID = {}, Style = {}, Pseudo = {};
    std::vector<std::pair<TAttrSymb, QString>> Attrs = {};
};

// A document: the default sheet, then Css, then the elements opened in order.
class TPage
{
public:
    // Brings a page to the point where a body could be read: the list gets its defaults, Css is
    // parsed on top of them, and a root entry filled from the default properties is put on the
    // stack. The root is entry 0 and counts in Stack.Count(), so a page with a DIV and a link open
    // has three entries. A null Cascade leaves the choice of cascade object to the stack.
    explicit TPage(const QString& Css, bool Quirks = false, ThtPropCascade* Cascade = nullptr)
        : Doc(Quirks), Stack(&Doc, Cascade)
    {
        TStyleList& L = Doc.StyleList;
        L.SetUseQuirksMode(Quirks);
        // The 12 is the default point size on which the expected font sizes rest: 2em directly
        // under the root comes to 24. Neither font name is expected to be installed, which is what
        // the check on the link's font name relies on.
        L.Initialize(QStringLiteral("NoSuchFontAtAll"), QStringLiteral("NoSuchMonoFont"), 12, cBlack, cHotspot,
                     cVisited, cActive, true, 1252, cDefaultCharSet, 5, 10);
        TBuffer Buf(Css, QStringLiteral("test.css"), 1200);
        THtmlStyleTagParser P(Quirks);
        QChar C(u'?');
        P.DoStyle(&L, C, &Buf, QString(), QString(), true);
        // The root is built with the stack's address and filled before it is added, since Add
        // takes ownership and the first Open inherits from it.
        auto Root = std::make_unique<TProperties>(&Stack, Quirks, 96);
        Root->CopyDefault(*L.DefProp());
        Stack.Add(std::move(Root));
    }

    // Turns E into what the stack expects from a start tag: an attribute list, a parsed style
    // attribute and a pseudo class. The element stays open until a test pops it. The returned
    // reference is to the new top entry, so values needed after the pop have to be read or copied
    // first.
    TProperties& Open(const TElem& E)
    {
        auto A = std::make_unique<TAttributeList>();
        // An empty class or id means that the attribute is absent; it is not added with an empty
        // value.
        if (!E.Class.isEmpty())
            A->Add(TAttrSymb::ClassSy, 0, QStringLiteral("class"), E.Class);
        if (!E.ID.isEmpty())
            A->Add(TAttrSymb::IDSy, 0, QStringLiteral("id"), E.ID);
        // The further attributes are told apart by their symbol alone; the name "x" is the same
        // for each of them.
        for (const auto& [Sy, V] : E.Attrs)
            A->Add(Sy, 0, QStringLiteral("x"), V);
        std::unique_ptr<TProperties> Style;
        // Without a style attribute the stack gets a null pointer, not an empty set. The sibling
        // test compares whether PropStyle is there, so the two are not interchangeable.
        if (!E.Style.isEmpty()) {
            Style = std::make_unique<TProperties>(Doc.Quirks, 96);
            ParseStyleAttribute(E.Style, Style.get());
        }
        Stack.PushNewProp(E.Sym, std::move(Style), A.get(), E.Pseudo);
        // The stack was handed a plain pointer, so the list is kept for the rest of the page's
        // life, even after its element is popped. Moving the unique_ptr does not move the list, so
        // that pointer stays good.
        Attributes.push_back(std::move(A));
        return *Stack.Last();
    }
    // Opens the elements outermost first and leaves them all open, each the parent of the next;
    // the result is the innermost. Two calls in a row therefore nest: the second path continues
    // below the first unless the test pops in between.
    TProperties& Open(const std::vector<TElem>& Es)
    {
        for (const TElem& E : Es)
            Open(E);
        return *Stack.Last();
    }

    // Declared before Stack, which takes its address on construction. Members are destroyed in
    // reverse order, so the stack is also gone before the document and its style list.
    TDoc Doc;
    THtmlPropStack Stack;
    std::vector<std::unique_ptr<TAttributeList>> Attributes;
};

// An invalid value converts to 0, the same number as cBlack, so tests for an absent property look
// at the variant itself with isValid() instead.
ThtColor ColorOf(const TProperties& P) { return P[Color].toInt(); }

TEST(StyleCascade, InheritanceByParentTag)
{
    // Makes a parent that differs in its tag alone and has a value in each group that inheritance
    // may treat differently: box, background, text, font, stacking and display. Whatever differs
    // between the children below is therefore due to the two tags.
    auto Parent = [](const QString& Tag) {
        auto P = std::make_unique<TProperties>();
        P->PropTag = Tag;
        P->Props[MarginTop] = 7;
        P->Props[BackgroundColor] = cGreen;
        P->Props[Color] = cRed;
        P->Props[FontFamily] = QStringLiteral("Serif");
        P->Props[TextAlign] = QStringLiteral("center");
        P->Props[VerticalAlign] = QStringLiteral("top");
        P->Props[ZIndex] = 3;
        P->Props[WordWrap] = QStringLiteral("break-word");
        P->Props[piDisplay] = QStringLiteral("block");
        // Marks the colour as the parent's own declaration. A child that got the value but has
        // this flag clear has inherited it without claiming it.
        P->Originals[Color] = true;
        P->DefFontname = QStringLiteral("Def");
        P->FontBG = cBlue;
        return P;
    };
    // A span passes everything on, box and background included.
    TProperties S;
    // The parent is a temporary that ends with this statement, so the checks below read what S
    // itself holds.
    S.Inherit(QStringLiteral("b"), *Parent(QStringLiteral("span")));
    EXPECT_EQ(S[MarginTop], QVariant(7));
    EXPECT_EQ(S[BackgroundColor], QVariant(cGreen));
    EXPECT_FALSE(S.Originals[Color]);

    // A row group also passes its flags on, so Update keeps the values.
    TProperties R;
    R.Inherit(QStringLiteral("tr"), *Parent(QStringLiteral("tbody")));
    EXPECT_TRUE(R.Originals[Color]);
    TStyleList L;
    TProperties Other;
    Other.Props[Color] = cBlue;
    // Update takes over values from Other where R has no flag. R's colour came with its flag and
    // stays red although Other is blue; the margin of 7 came without one and gives way to Other's
    // unset value.
    R.Update(Other, L, 1);
    EXPECT_EQ(ColorOf(R), cRed);
    EXPECT_EQ(R[MarginTop], QVariant(UnsetValue)); // not its own: the new parent's

    TProperties D;
    // From a block parent the text properties pass on, while the box and the background do not.
    D.Inherit(QStringLiteral("div"), *Parent(QStringLiteral("div")));
    EXPECT_EQ(D[MarginTop], QVariant(UnsetValue));
    // The parent did not set piLeft, yet it reads UnsetValue here just as the margin does, while
    // background and display are invalid variants. These are two different forms of "no value",
    // and code that tests for one does not catch the other.
    EXPECT_EQ(D[piLeft], QVariant(UnsetValue));
    EXPECT_FALSE(D[BackgroundColor].isValid());
    EXPECT_FALSE(D[piDisplay].isValid());
    EXPECT_EQ(ColorOf(D), cRed);
    EXPECT_EQ(D[FontFamily].toString(), "Serif");
    EXPECT_EQ(D[TextAlign].toString(), "center");
    EXPECT_EQ(D[VerticalAlign].toString(), "top");
    EXPECT_EQ(D[ZIndex], QVariant(3));
    EXPECT_EQ(D[WordWrap].toString(), "break-word");
    EXPECT_FALSE(D.Originals[Color]);
    EXPECT_EQ(D.DefFontname, "Def");
    EXPECT_EQ(D.FontBG, cBlue);

    TProperties T;
    // A table starts again with normal wrapping even when its parent says break-word, though a DIV
    // under the same parent keeps it.
    T.Inherit(QStringLiteral("table"), *Parent(QStringLiteral("div")));
    EXPECT_EQ(T[WordWrap].toString(), "normal");
}

TEST(StyleCascade, SpecificityImportanceAndTheStyleAttribute)
{
    // Class, ID and Style go to the paragraph under test; an empty string leaves the attribute
    // out.
    struct TCase { const char* Css; const char* Class; const char* ID; const char* Style; ThtColor Expected; };
    // Weights compare as ids, then classes, then tags, and the sheet's order decides between
    // equals. In the sixth row p#y is 1-0-1, #y is 1-0-0 and .x#y is 1-1-0, so red wins. In the
    // rows with "div p" and .x, 0-0-2 loses to 0-1-0 and the result is blue. Importance is weighed
    // before any of this: a red !important on p beats a plain blue in the style attribute and
    // loses to an important one there.
    const TCase Cases[] = {
        {"p { color: red } p.x { color: blue }", "x", "", "", cBlue},
        {"p.x { color: blue } p { color: red }", "x", "", "", cBlue},
        {"p { color: red !important } p.x { color: blue }", "x", "", "", cRed},
        {"p { color: red !important } p.x { color: blue !important }", "x", "", "", cBlue},
        {"#y { color: blue } p.x { color: red }", "x", "y", "", cBlue},
        {"p#y { color: green } #y { color: blue } .x#y { color: red }", "x", "y", "", cRed},
        // Ids as written (standards mode).
        {"#y { color: blue }", "", "Y", "", cParent},
        {"#Y { color: blue }", "", "Y", "", cBlue},
        {"p { color: red }", "", "", "color: blue", cBlue},
        {"p { color: red !important }", "", "", "color: blue", cRed},
        {"p { color: red !important }", "", "", "color: blue !important", cBlue},
        {".a { color: red } .b { color: blue }", "a b", "", "", cBlue},
        // Several classes: specificity, then the sheet's order, whatever
        // the order of the classes in the attribute.
        {".b { color: blue } .a { color: red }", "a b", "", "", cRed},
        {"p { color: red } .b { color: blue }", "a b", "", "", cBlue},
        {"p.a { color: green } .b { color: blue } .a { color: red }", "b a", "", "", cGreen},
        {".a { color: red } .b { letter-spacing: 1px } .a { letter-spacing: 2px } .b { color: blue }", "a b", "", "",
         cBlue},
        // A group's set, copied for one of its selectors, keeps its place
        // in the sheet for the others.
        {".c { color: blue } .a, .b { color: red } .a { margin-top: 0 }", "b c", "", "", cRed},
        // A class rule outweighs an ancestor's tag; an id outweighs classes.
        {"div p { color: red } .x { color: blue }", "x", "", "", cBlue},
        {"#y { color: red } .x.w { color: blue }", "x w", "y", "", cRed},
        {".a.b { color: green } .a { color: red } .b { color: blue }", "b a", "", "", cGreen},
        {".a.b { color: green }", "a", "", "", cParent}, // no match: the parent's colour
        // A compound selector matches within a longer class list, whatever
        // the order (Sphinx's .sig.cpp on "sig sig-object cpp").
        {"p.a { color: red } .b.c { color: blue }", "a b c", "", "", cBlue},
        {"p.a { color: red } .b.c { color: blue }", "c a b d", "", "", cBlue},
        {"p.sig { color: red } .sig.cpp { color: blue }", "sig sig-object cpp", "", "", cBlue},
        {"p.a { color: red } p.b.c:x { color: blue } .a.b.d { color: green }", "d c b a", "", "", cGreen},
        {".b.c#y { color: green } #y { color: red }", "a b c", "y", "", cGreen},
        {"p.a { color: red } .b.c { color: blue }", "a b", "", "", cRed},
        {"p.a { color: red } .b.e { color: blue }", "a b c", "", "", cRed},
        {"p { color: inherit }", "", "", "", cParent},
        // Tag names in any case; class names as written (standards mode).
        {"P.X { color: blue }", "X", "", "", cBlue},
        {"p.X { color: blue }", "x", "", "", cParent},
    };
    for (const TCase& C : Cases) {
        // The DIV rule goes after the case's own rules and colours the parent cParent. A row
        // expecting cParent thus says that no rule set the paragraph's colour, or that the rule
        // said inherit.
        TPage Page(QString::fromLatin1(C.Css) + " div { color: #018000 }");
        TProperties& P = Page.Open({{TElemSymb::DivSy}, {TElemSymb::PSy, C.Class, C.ID, C.Style}});
        EXPECT_EQ(ColorOf(P), C.Expected) << C.Css << " / " << C.Class << " / " << C.Style;
    }
}

TEST(StyleCascade, DescendantAndChildRules)
{
    // Apart from the first two, the rules differ in property or in expected value, so a case can
    // name one property and see whether one rule matched. "div p" and "div > p" weigh the same: a
    // direct child matches both and takes blue from the later rule, while a paragraph inside a
    // SPAN matches the first and is red.
    const QString Css = QStringLiteral(
        "div p { color: red } div > p { color: blue } "
        "ul > li > em { font-variant: small-caps } "
        "#main em { letter-spacing: 3px } "
        "div.a span { text-align: right } "
        ".n > .m { vertical-align: top } "
        "div .x.y { letter-spacing: 4px }");
    // Path is opened outermost first and Index is read from its last element.
    struct TCase { std::vector<TElem> Path; ThtPropertyIndex Index; QVariant Expected; };
    // Where a rule must not match, the expected value is the one the root's defaults give: black,
    // "normal", "0" or "left". An empty QVariant stands for a property that nobody set, as with
    // vertical-align when a B comes between .n and .m.
    const TCase Cases[] = {
        {{{TElemSymb::DivSy}, {TElemSymb::PSy}}, Color, cBlue},
        {{{TElemSymb::DivSy}, {TElemSymb::SpanSy}, {TElemSymb::PSy}}, Color, cRed},
        {{{TElemSymb::PSy}}, Color, cBlack},
        {{{TElemSymb::ULSy}, {TElemSymb::LISy}, {TElemSymb::EmSy}}, FontVariant, "small-caps"},
        {{{TElemSymb::ULSy}, {TElemSymb::LISy}, {TElemSymb::BSy}, {TElemSymb::EmSy}}, FontVariant, "normal"},
        {{{TElemSymb::OLSy}, {TElemSymb::LISy}, {TElemSymb::EmSy}}, FontVariant, "normal"},
        {{{TElemSymb::DivSy, "", "main"}, {TElemSymb::PSy}, {TElemSymb::EmSy}}, LetterSpacing, "3px"},
        {{{TElemSymb::DivSy, "", "MAIN"}, {TElemSymb::PSy}, {TElemSymb::EmSy}}, LetterSpacing, "0"},
        // An ancestor with several classes matches a rule naming one of them.
        {{{TElemSymb::DivSy, "b a"}, {TElemSymb::SpanSy}}, TextAlign, "right"},
        {{{TElemSymb::DivSy, "b"}, {TElemSymb::SpanSy}}, TextAlign, "left"},
        {{{TElemSymb::DivSy, "n"}, {TElemSymb::SpanSy, "m"}}, VerticalAlign, "top"},
        {{{TElemSymb::DivSy, "n"}, {TElemSymb::BSy}, {TElemSymb::SpanSy, "m"}}, VerticalAlign, QVariant()},
        // A compound subject within a longer class list.
        {{{TElemSymb::DivSy}, {TElemSymb::PSy}, {TElemSymb::SpanSy, "z y x"}}, LetterSpacing, "4px"},
        {{{TElemSymb::SpanSy, "z y x"}}, LetterSpacing, "0"},
    };
    for (const TCase& C : Cases) {
        TPage Page(Css);
        TProperties& P = Page.Open(C.Path);
        // Comparing as text lets one table hold colours, keywords and unset values: a colour
        // compares as its decimal number and an invalid variant as the empty string.
        EXPECT_EQ(P[C.Index].toString(), C.Expected.toString())
            << "case " << (&C - Cases) << " " << PropertyName(C.Index).toStdString();
    }
}

TEST(StyleCascade, AncestorRulesApplyInKeyOrder)
{
    // Both match; one ancestor counts before two, equal counts in sheet order.
    TPage Page(QStringLiteral("body div p { color: red } div p { color: blue } section p { color: green }"));
    // "body div p" names two ancestors and beats "div p" although it comes earlier in the sheet.
    // The section rule comes last but has no matching ancestor, so green must not appear.
    EXPECT_EQ(ColorOf(Page.Open({{TElemSymb::BodySy}, {TElemSymb::DivSy}, {TElemSymb::PSy}})), cRed);
    TPage Page2(QStringLiteral("div p { color: blue } body p { color: green }"));
    // Each rule names one ancestor, so the later one wins. That the DIV is nearer to the paragraph
    // than the BODY counts for nothing.
    EXPECT_EQ(ColorOf(Page2.Open({{TElemSymb::BodySy}, {TElemSymb::DivSy}, {TElemSymb::PSy}})), cGreen);
}

TEST(StyleCascade, TextDecorationsAccumulate)
{
    struct TCase { const char* Css; const char* Class; const char* Expected; };
    // Unlike other properties, a later text-decoration adds to the lines already there. The
    // keyword none clears them, and a line already present is not listed twice: underline from
    // both .a and .b gives a single "underline".
    const TCase Cases[] = {
        {"p { text-decoration: underline } .x { text-decoration: line-through }", "x", "underline line-through"},
        {"p { text-decoration: underline } p.x { text-decoration: none }", "x", "none"},
        {".a { text-decoration: underline } .b { text-decoration: underline }", "a b", "underline"},
    };
    for (const TCase& C : Cases) {
        TPage Page(QString::fromLatin1(C.Css));
        EXPECT_EQ(Page.Open({TElemSymb::PSy, C.Class})[TextDecoration].toString(), C.Expected) << C.Css;
    }
}

TEST(StyleCascade, RelativeFontSizes)
{
    TPage Page(QStringLiteral("p { font-size: larger } td { font-size: 2em } div { font-size: 16pt }"));
    // One step up from the default 12 points gives 14.
    EXPECT_DOUBLE_EQ(Page.Open({TElemSymb::PSy})[FontSize].toDouble(), 14);
    TPage Standard(QStringLiteral("div { font-size: 16pt } td { font-size: 2em }"));
    // The cell's 2em is resolved against its parent: 2 * 16 = 32.
    EXPECT_DOUBLE_EQ(Standard.Open({{TElemSymb::DivSy}, {TElemSymb::TDSy}})[FontSize].toDouble(), 32);
    // Quirks: a cell's em is the document's default size, not its parent's.
    TPage Quirks(QStringLiteral("div { font-size: 16pt } td { font-size: 2em }"), true);
    // The same sheet and path in quirks mode use the default size: 2 * 12 = 24.
    EXPECT_DOUBLE_EQ(Quirks.Open({{TElemSymb::DivSy}, {TElemSymb::TDSy}})[FontSize].toDouble(), 24);
    // A tag rule matches in every class pass; the size is still resolved
    // once against the parent's, however many classes the element has.
    TPage Classes(QStringLiteral("p { font-size: 2em }"));
    // Resolving 2em once per class would give 24 and then 48.
    EXPECT_DOUBLE_EQ(Classes.Open({TElemSymb::PSy, "a b"})[FontSize].toDouble(), 24);
    // The class rule's size wins over the tag rule's, as with one class.
    TPage Over(QStringLiteral("p { font-size: 2em } .c { font-size: 50% }"));
    // The 50% is taken of the parent's 12 and gives 6. Taken of the size that the p rule had just
    // set, it would be 12.
    EXPECT_DOUBLE_EQ(Over.Open({TElemSymb::PSy, "b c"})[FontSize].toDouble(), 6);
    // The first paragraph has to end first. Were it still open, the next would be its child and
    // 50% would be taken of 6, not of 12.
    Over.Stack.PopProp();
    EXPECT_DOUBLE_EQ(Over.Open({TElemSymb::PSy, "c"})[FontSize].toDouble(), 6);
    TPage Code(QStringLiteral("code { font-size: 0.83em }"));
    // 12 * 0.83 is 9.96. With three classes a repeated factor would show as a clearly smaller
    // size; the tolerance allows for rounding alone.
    EXPECT_NEAR(Code.Open({TElemSymb::CodeSy, "a b c"})[FontSize].toDouble(), 12 * 0.83, 1e-9);
}

TEST(StyleCascade, LinksGetFourStateFonts)
{
    // Two rules share the hover state, one setting weight and the other colour, so the hover font
    // has to collect from both. The last rule asks for class plain and must leave this link's
    // underline alone.
    TPage Page(QStringLiteral(
        "a:visited { color: green } a:hover { font-weight: bold } div > a:hover { color: red } "
        "a.plain:link { text-decoration: none }"));
    Page.Open({TElemSymb::DivSy});
    // The pseudo class "link" is what makes this A a link for the stack; an A opened without it is
    // a plain anchor.
    TProperties& A = Page.Open({TElemSymb::ASy, "", "", "", "link"});
    // Root, DIV and link make three. The test stops here on a mismatch, and likewise on a missing
    // font array, because the checks below read through it.
    ASSERT_EQ(Page.Stack.Count(), 3); // the state sets are gone again
    ASSERT_TRUE(A.FIArray);
    EXPECT_TRUE(A.InLink);
    // The entries follow the link's states: 0 unvisited, 1 visited, 2 hover. Entry 3 also ends up
    // red and bold as the hover rules say, and not in cActive.
    const auto& F = A.FIArray->Ar;
    EXPECT_EQ(F[0].iColor, cHotspot);
    EXPECT_EQ(F[1].iColor, cGreen);
    EXPECT_EQ(F[2].iColor, cRed);
    EXPECT_EQ(F[3].iColor, cRed);
    // The underline comes with being a link, since no rule in this sheet gives it to an A without
    // class plain. Hover adds bold to it and does not replace it.
    EXPECT_EQ(F[0].iStyle, fsUnderline);
    EXPECT_EQ(F[2].iStyle, fsUnderline | fsBold);
    EXPECT_EQ(F[3].iStyle, fsUnderline | fsBold);
    EXPECT_DOUBLE_EQ(F[0].iSize, 12);
    EXPECT_EQ(F[0].iName, "NoSuchFontAtAll"); // not installed: the default name

    // Text inside the link carries the link's fonts; a bold rule there
    // makes every state bold.
    TPage Inner(QStringLiteral("b { color: blue }"));
    Inner.Open({TElemSymb::ASy, "", "", "", "link"});
    TProperties& B = Inner.Open({TElemSymb::BSy});
    // Both conditions end the test when they fail, since the loop reads the array.
    ASSERT_TRUE(B.InLink && B.FIArray);
    // The colour given to the B replaces the separate colours of the four states, so the states no
    // longer differ in colour inside it.
    for (const ThtFontInfo& I : B.FIArray->Ar) {
        EXPECT_TRUE(I.iStyle & fsBold);
        EXPECT_EQ(I.iColor, cBlue);
    }

    TPage Plain(QStringLiteral("a.plain:link { text-decoration: none }"));
    // With class plain the :link rule applies, and none removes the underline from the state's
    // font as well as from the property.
    TProperties& P = Plain.Open({TElemSymb::ASy, "plain", "", "", "link"});
    EXPECT_EQ(P.FIArray->Ar[0].iStyle, 0);
    EXPECT_EQ(P[TextDecoration].toString(), "none");
}

// The state fonts of like links are worked out once per style list; a link
// that a rule tells apart (its id, an ancestor's id or class, a rule added
// later) still gets its own.
TEST(StyleCascade, LinkStatesOfLikeLinksAreTheirOwn)
{
    using TChain = std::vector<TElem>;
    const TElem Link{TElemSymb::ASy, "", "", "", "link"}, MLink{TElemSymb::ASy, "m", "", "", "link"};
    const TElem Anchor{TElemSymb::ASy}, Code{TElemSymb::CodeSy};
    const TElem LinkOther{TElemSymb::ASy, "", "other", "", "link"};
    const TElem LinkSpecial{TElemSymb::ASy, "", "special", "", "link"};
    // First and Second are paths that end in a link, and the two colours are what the link shows
    // under the pointer at the end of each.
    struct TCase
    {
        const char* Css;
        TChain First, Second;
        ThtColor FirstHover, SecondHover;
    };
    // In the first three cases the links differ in just what the rule asks for, an id of their own
    // or a class or id on the DIV, so sharing one link's fonts with the other would give a wrong
    // hover colour. In the fourth the rule wants a P, neither path has one, and both links keep
    // cHotspot.
    const TCase Cases[] = {
        {"a#special:hover { color: red }", {LinkOther}, {LinkSpecial}, cHotspot, cRed},
        {"div.x a:hover { color: red }", {{TElemSymb::DivSy, "y"}, Link}, {{TElemSymb::DivSy, "x"}, Link}, cHotspot,
         cRed},
        {"#box a:hover { color: red }", {{TElemSymb::DivSy, "", "other"}, Link},
         {{TElemSymb::DivSy, "", "box"}, Link}, cHotspot, cRed},
        {"p a:hover { color: red }", {{TElemSymb::DivSy}, Link}, {{TElemSymb::DivSy}, Link}, cHotspot, cHotspot},
    };
    for (const TCase& C : Cases) {
        TPage Page(QString::fromLatin1(C.Css));
        // Opens a path, reads the hover colour of its link and closes what it opened, so each call
        // starts from the same stack. The colour is taken before the pops because the font array
        // is reached through the entry that they remove.
        const auto Hover = [&Page](const TChain& Chain) {
            const size_t Depth = size_t(Page.Stack.Count());
            const ThtColor H = Page.Open(Chain).FIArray->Ar[2].iColor;
            while (size_t(Page.Stack.Count()) > Depth)
                Page.Stack.PopProp();
            return H;
        };
        EXPECT_EQ(Hover(C.First), C.FirstHover) << C.Css;
        EXPECT_EQ(Hover(C.Second), C.SecondHover) << C.Css;
        // The first path is asked again after the second. Fonts remembered for the second link
        // must not have displaced or changed the first one's answer.
        EXPECT_EQ(Hover(C.First), C.FirstHover) << C.Css;
    }

    // A rule that arrives after the first links counts for the next ones.
    TPage Later(QStringLiteral("a:hover { font-weight: bold }"));
    // The rule sets weight alone so far, so the hover colour is the ordinary link colour. This
    // first link also gives the list a chance to remember its state fonts before the rule changes.
    EXPECT_EQ(Later.Open({Link}).FIArray->Ar[2].iColor, cHotspot);
    Later.Stack.PopProp();
    // Adds a colour to a rule that has already been applied. Anything remembered for links from
    // before this call is out of date.
    Later.Doc.StyleList.AddModifyProp(QStringLiteral("a:hover"), QStringLiteral("color"), QStringLiteral("green"),
                                      false);
    const auto& F = Later.Open({Link}).FIArray->Ar;
    EXPECT_EQ(F[2].iColor, cGreen);
    // The weight from the sheet survives beside the added colour.
    EXPECT_EQ(F[2].iStyle, fsUnderline | fsBold);
}

TEST(StyleCascade, MisnestedEndRederivesLinkAndText)
{
    // <div><a href><b><i>: </a> first; b and i are derived again without
    // the link.
    TPage Page(QStringLiteral("b { font-weight: bold }"));
    // The entries are 0 root, 1 DIV, 2 link, 3 B and 4 I, so the link's end tag hits an entry with
    // two others above it.
    Page.Open({{TElemSymb::DivSy}, {TElemSymb::ASy, "", "", "", "link"}, {TElemSymb::BSy}, {TElemSymb::ISy}});
    ASSERT_TRUE(Page.Stack[4]->InLink);
    EXPECT_EQ((*Page.Stack[4])[TextDecoration].toString(), "underline");
    Page.Stack.PopAProp(TElemSymb::ASy);
    ASSERT_EQ(Page.Stack.Count(), 4);
    TProperties& I = *Page.Stack[3];
    EXPECT_FALSE(I.FIArray);
    EXPECT_FALSE(I.InLink);
    // Bold comes from the B and stays. The underline had come down from the link and goes with it.
    EXPECT_EQ(I[FontWeight].toString(), "bold");
    EXPECT_EQ(I[TextDecoration].toString(), "none");
}

TEST(StyleCascade, AttributesThatStandForStyles)
{
    TPage Page(QStringLiteral("td { text-align: left } td.r { text-align: right } p.y { vertical-align: top }"));
    using A = std::vector<std::pair<TAttrSymb, QString>>;
    // The align value "char" ends up as right alignment and, being an attribute, overrides the
    // left of the td rule.
    TProperties& Td = Page.Open({TElemSymb::TDSy, "", "", "", "", A{{TAttrSymb::AlignSy, "char"}}});
    EXPECT_EQ(Td[TextAlign].toString(), "right");
    Page.Stack.PopProp();
    // Attributes come after the tag rules, before class rules.
    EXPECT_EQ(Page.Open({TElemSymb::TDSy, "", "", "", "", A{{TAttrSymb::AlignSy, "center"}}})[TextAlign].toString(),
              "center");
    Page.Stack.PopProp();
    // The order of the three layers is visible here: the tag rule says left, the attribute says
    // center, and the class rule is applied last and says right.
    EXPECT_EQ(Page.Open({TElemSymb::TDSy, "r", "", "", "", A{{TAttrSymb::AlignSy, "center"}}})[TextAlign].toString(),
              "right");
    Page.Stack.PopProp();
    // On an image, align is not a matter of text alignment, so the attribute must leave text-align
    // as it was.
    TProperties& Img = Page.Open({TElemSymb::ImageSy, "", "", "", "", A{{TAttrSymb::AlignSy, "right"}}});
    EXPECT_EQ(Img[TextAlign].toString(), "left"); // the root's value, inherited
    Page.Stack.PopProp();
    // One border attribute fills the widths of the sides, and the cell spacing reaches the
    // vertical border spacing. The values are kept as the attribute wrote them, hence the
    // comparisons with text.
    TProperties& T = Page.Open({TElemSymb::TableSy, "", "", "", "",
                                A{{TAttrSymb::BorderSy, "2"}, {TAttrSymb::BorderColorSy, "red"},
                                  {TAttrSymb::CellSpacingSy, "4"}, {TAttrSymb::VAlignSy, "bottom"}}});
    for (ThtPropertyIndex I : {BorderTopWidth, BorderLeftWidth})
        EXPECT_EQ(T[I].toString(), "2");
    EXPECT_EQ(T[BorderRightColor].toString(), "red");
    EXPECT_EQ(T[BorderSpacingVert].toString(), "4");
    EXPECT_EQ(T[VerticalAlign].toString(), "bottom");
    // A border attribute sets widths without counting as a declared border style.
    EXPECT_FALSE(T.HasBorderStyle());
}

// What the list's key index hands out must be what a walk over all rules in
// list order finds: the rules filed under the key, then the descendant and
// child rules whose subject it is.
TEST(StyleCascade, IndexedRulesAreThoseOfTheOrderedWalk)
{
    // The sheet mixes simple keys, compound classes, pseudo classes and both kinds of ancestor
    // rule, with several rules repeating a subject, so that a key has more than one candidate and
    // their order can be compared.
    const QString Sheets[] = {
        QStringLiteral("p { color: red } .x { color: blue } p.x { color: green } #m { margin-top: 1px } "
                       "p#m { margin-top: 2px } a:hover { color: red } a.x:visited { color: blue } "
                       "div p { color: red } div > p { color: blue } ul li p { color: green } "
                       ".x p, p .x, #m p, p #m, .a.b p { letter-spacing: 1px } * p { color: red } "
                       "P.X { color: blue } p.b.a { color: green } .x.y { color: red } "
                       "p { font-weight: bold } li > a:hover { color: green } #m > .x p { color: blue }"),
        // A second sheet read after the first was used: the index must see it.
        QStringLiteral("p { color: blue } p.x { color: red } div p { color: green } .y p { color: blue } "
                       "#n { color: red } em { color: green }"),
    };
    // Besides keys that have rules, the list asks for keys without any, for the empty key, for
    // other letter cases and for texts with a space in them. For those the index must agree with
    // the walk too, which often means finding nothing.
    const char* const cKeys[] = {"p", ".x", "p.x", "#m", "p#m", "a:hover", "a.x:visited", ".a.b", "a.b", "p.a.b",
                                 ".x.y", "div", "ul", "li", ".a", "#n", "em", "table", "default", "::link", "x",
                                 "", "P", ".X", "#M", "p ", "ul li", "li a"};
    TPage Page(Sheets[0]);
    TStyleList& L = Page.Doc.StyleList;
    // Answers each key twice, by a walk over the list and by Candidates, and compares the results
    // as pointer lists. Equal lists mean the same rule objects in the same order, with none
    // missing and none given twice; rules that are merely equal in content would not pass.
    auto Check = [&](int Sheet) {
        for (const char* Text : cKeys) {
            const QString Key = QString::fromLatin1(Text);
            std::vector<const TProperties*> Plain, PlainDesc;
            for (const auto& [K, Rule] : L) {
                if (K == Key)
                    Plain.push_back(Rule.get());
                // Stored keys begin with the subject, followed by a space and the ancestors, so "p
                // " at the start finds the rules whose subject is exactly p and not those of p.x.
                // The empty key is left out, as it has no subject to look for.
                if (!Key.isEmpty() && K.startsWith(Key + u' '))
                    PlainDesc.push_back(Rule.get());
            }
            std::vector<const TProperties*> Indexed, IndexedDesc;
            // A key without rules may yield no candidates at all; both lists then stay empty and
            // must match an empty walk. If there is a result, it must hold something.
            if (const auto C = L.Candidates(Key)) {
                Indexed = C->Rules;
                for (const auto& D : C->Descendants)
                    IndexedDesc.push_back(D.Rule);
                EXPECT_FALSE(C->Empty()) << Text;
            }
            EXPECT_EQ(Indexed, Plain) << "sheet " << Sheet << " key '" << Text << "'";
            EXPECT_EQ(IndexedDesc, PlainDesc) << "sheet " << Sheet << " key '" << Text << "'";
        }
    };
    // This check also makes the list answer from its index before more rules arrive, which is the
    // situation the next one needs.
    Check(0);
    TBuffer Buf(Sheets[1], QStringLiteral("second.css"), 1200);
    THtmlStyleTagParser P(false);
    QChar C(u'?');
    // Reads into the same list that has just been queried. Some of its rules change keys that
    // exist and others bring new ones.
    P.DoStyle(&L, C, &Buf, QString(), QString(), true);
    Check(1);
    // Changing a default rule copies it out of the shared sheet.
    L.ModifyLinkColor(QStringLiteral("link"), cGreen);
    // The changed rule is now another object, and since pointers are compared, an index still
    // holding the shared sheet's one would fail here.
    Check(2);
}

// A rule read between two elements styles the second one.
TEST(StyleCascade, RulesReadMidPageApplyToLaterElements)
{
    // The ID rule outweighs the p rule, so the first paragraph is green.
    TPage Page(QStringLiteral("p { color: red } .x { letter-spacing: 1px } #m p { color: green }"));
    // This DIV stays open throughout; both paragraphs are its children and differ in the rules
    // known when each was opened.
    TProperties& Div = Page.Open({TElemSymb::DivSy, "", "m"});
    EXPECT_EQ(ColorOf(Page.Open({TElemSymb::PSy, "x"})), cGreen);
    Page.Stack.PopAProp(TElemSymb::PSy);
    // The second sheet adds a compound rule, a child rule on the open DIV and a second .x rule, so
    // new keys as well as an existing one have to take effect.
    TBuffer Buf(QStringLiteral("p.x { text-align: right } #m > p { font-variant: small-caps } "
                               ".x { letter-spacing: 2px; font-style: italic }"),
                QStringLiteral("late.css"), 1200);
    THtmlStyleTagParser P(false);
    QChar C(u'?');
    P.DoStyle(&Page.Doc.StyleList, C, &Buf, QString(), QString(), true);
    TProperties& Second = Page.Open({TElemSymb::PSy, "x"});
    // The late sheet sets no colour, so the result of the first sheet must come out again.
    EXPECT_EQ(ColorOf(Second), cGreen);
    EXPECT_EQ(Second[TextAlign].toString(), "right");
    EXPECT_EQ(Second[FontVariant].toString(), "small-caps");
    // A rule read before that gains a declaration.
    EXPECT_EQ(Second[LetterSpacing].toString(), "2px");
    EXPECT_EQ(Second[FontStyle].toString(), "italic");
    EXPECT_EQ(Page.Stack.Last(), &Second);
    // The DIV's entry is still the same object just below the top, so the reference taken before
    // the second sheet was read still holds.
    EXPECT_EQ(Page.Stack[Page.Stack.Count() - 2], &Div);
}

TEST(StyleCascade, SelectorKeys)
{
    // A stored key runs from the subject outwards, so the part for the element itself comes first.
    // The digits in front of the first ancestor are not part of its tag. A ">" written after an
    // ancestor is recorded as Child on the part before it: the one after ul#m makes the li a child
    // of it, and the one after div.a.b does so for the ul. The last part has no ancestor and its
    // Child is false.
    auto Parts = ParseSelectorKey(QStringLiteral("li.x:link 200011ul#m> div.a.b> "));
    ASSERT_EQ(Parts.size(), 3u);
    EXPECT_EQ(Parts[0].Tag, "li");
    EXPECT_EQ(Parts[0].Class, "x");
    EXPECT_EQ(Parts[0].Pseudo, "link");
    EXPECT_TRUE(Parts[0].Child);
    EXPECT_EQ(Parts[1].Tag, "ul");
    EXPECT_EQ(Parts[1].ID, "m");
    EXPECT_TRUE(Parts[1].Child);
    EXPECT_EQ(Parts[2].Class, "a.b");
    EXPECT_FALSE(Parts[2].Child);
    // True when each class of the first list occurs in the second, in whatever order.
    EXPECT_TRUE(ClassesIncluded(QStringLiteral("b.a"), QStringLiteral("a.c.b")));
    EXPECT_FALSE(ClassesIncluded(QStringLiteral("a.d"), QStringLiteral("a.c.b")));
    // One class a side, or a dot on one side only.
    EXPECT_TRUE(ClassesIncluded(QStringLiteral("a"), QStringLiteral("a")));
    // Names are compared whole, so "a" is not found in "ab".
    EXPECT_FALSE(ClassesIncluded(QStringLiteral("a"), QStringLiteral("ab")));
    EXPECT_FALSE(ClassesIncluded(QStringLiteral("a"), QString()));
    EXPECT_TRUE(ClassesIncluded(QStringLiteral("c"), QStringLiteral("a.c.b")));
    // The direction matters: an element with a alone does not satisfy a selector that asks for
    // both a and c.
    EXPECT_FALSE(ClassesIncluded(QStringLiteral("a.c"), QStringLiteral("a")));

    // A key with thirty ancestors, more than the parser splits up.
    QString Long = QStringLiteral("p 3000010");
    for (int I = 0; I < 30; ++I)
        Long += QStringLiteral("div ");
    Parts = ParseSelectorKey(Long);
    // The number of parts stops at the limit, whatever the length of the key.
    ASSERT_EQ(int(Parts.size()), cMaxSelectorParts);
    EXPECT_EQ(Parts[1].Tag, "div");
    // No element's tag has a space in it, so the unsplit remainder makes the whole selector fail.
    // A selector that is too long is therefore not applied on the strength of its first parts.
    EXPECT_TRUE(Parts.back().Tag.contains(u' ')); // the rest, never matched
}

TEST(StyleCascade, HostileSheetsAndElementsStayBounded)
{
    // Long selectors, a deep stack and an element with many classes finish
    // and apply what matches.
    QString Css;
    // Gives one rule with forty ancestors, of which the 300 open DIVs below could supply more than
    // enough.
    for (int I = 0; I < 40; ++I)
        Css += QStringLiteral("div ");
    Css += QStringLiteral("p { color: red } ");
    Css += QStringLiteral("div > div > div > p { color: blue } .c7 { letter-spacing: 1px }");
    TPage Page(Css);
    for (int I = 0; I < 300; ++I)
        Page.Open({TElemSymb::DivSy});
    QString Classes;
    for (int I = 0; I < 500; ++I)
        Classes += QStringLiteral("c%1 ").arg(I);
    // The inline green decides the colour whatever the two ancestor rules do. That .c7 still
    // applies shows that the class is found among 500.
    TProperties& P = Page.Open({TElemSymb::PSy, Classes, "", "color: green"});
    EXPECT_EQ(ColorOf(P), cGreen);
    EXPECT_EQ(P[LetterSpacing].toString(), "1px");
    Page.Stack.PopAProp(TElemSymb::DivSy);
    // Root, 300 DIVs and the P make 302 entries. The end tag takes the innermost DIV from under
    // the open P, which leaves 301.
    EXPECT_EQ(Page.Stack.Count(), 301);

    // More keys in one element than the list's key index keeps: it starts
    // again in the middle of the element, whose rules still apply.
    TPage Many(QStringLiteral(".c1 { letter-spacing: 1px } p.c8999 { color: red } .c8999 div { color: blue }"));
    Classes.clear();
    // The classes with rules, c1 and c8999, lie near the start and at the very end of the list, so
    // rules looked up on both sides of the index's restart have to take effect.
    for (int I = 0; I < 9000; ++I)
        Classes += QStringLiteral("c%1 ").arg(I);
    TProperties& Q = Many.Open({TElemSymb::PSy, Classes});
    EXPECT_EQ(ColorOf(Q), cRed);
    EXPECT_EQ(Q[LetterSpacing].toString(), "1px");
    // The DIV opens inside the paragraph, so the long class list is now searched as that of an
    // ancestor.
    EXPECT_EQ(ColorOf(Many.Open({TElemSymb::DivSy})), cBlue);
}

} // namespace

// Siblings alike take an earlier sibling's computed set: every element of
// each sequence must come out as the full cascade makes it, and siblings
// that nothing tells apart must really have shared.
TEST(StyleCascade, SharedSiblingStylesEqualTheFullCascade)
{
    const QString Css = QStringLiteral(
        "span { color: red } .k { color: blue } .s { font-weight: bold } div span.k { font-style: italic } "
        "div > span.s { letter-spacing: 2px } #x { color: green } span.k.s { font-size: 2em } "
        "code { font-size: 0.83em } .k em { text-decoration: underline } p .k em { font-variant: small-caps } "
        "a:hover { color: green } span:first-child { color: green } span + span { color: green } "
        "[title] { color: green } td { text-align: left } a.m:hover { font-weight: bold } "
        "div > a:visited { text-decoration: underline } a code { font-family: NoSuchMonoFont } "
        ".k a:hover { font-style: italic } #m em { letter-spacing: 3px } .v em { letter-spacing: 4px }");
    // What a step does to both pages. EndDiv ends the nearest DIV even with other elements open
    // above it, and AssignAlign writes a text alignment straight into the top entry.
    enum TKind { Open, Close, Sheet, AssignAlign, EndDiv };
    // E matters for Open and Css for Sheet. SharesWith counts opens alone, from 0, and skips the
    // other kinds of step. At -1 the test demands no sharing but does not forbid it either; the
    // values are compared in both cases.
    struct TStep
    {
        TKind Kind;
        TElem E = {TElemSymb::SpanSy};
        const char* Css = "";
        // Open: the number of the earlier open whose values it must share.
        int SharesWith = -1;
    };
    const TElem Div{TElemSymb::DivSy}, P{TElemSymb::PSy}, Em{TElemSymb::EmSy}, K{TElemSymb::SpanSy, "k"};
    const TElem S{TElemSymb::SpanSy, "s"}, KS{TElemSymb::SpanSy, "k s"}, SK{TElemSymb::SpanSy, "s k"};
    const TElem Link{TElemSymb::ASy, "", "", "", "link"}, MLink{TElemSymb::ASy, "m", "", "", "link"};
    const TElem Anchor{TElemSymb::ASy}, Code{TElemSymb::CodeSy};
    struct TCase
    {
        const char* Name;
        std::vector<TStep> Steps;
    };
    // The numbers are easily thrown off, since an inserted Open shifts those after it. In the
    // first case the opens are 0 DIV, 1 K, 2 K, 3 S, 4 K and 5 S: each later K names 1 and the
    // second S names 3. Several cases put something between two alike siblings, such as another
    // class, a sheet, a written parent or an end out of order, to see that an outdated set is not
    // taken.
    const std::vector<TCase> Cases = {
        {"same and other class",
         {{Open, Div}, {Open, K}, {Close}, {Open, K, "", 1}, {Close}, {Open, S}, {Close}, {Open, K, "", 1},
          {Close}, {Open, S, "", 3}, {Close}, {Open, {TElemSymb::SpanSy}}, {Close}, {Open, {TElemSymb::BSy, "k"}}}},
        {"class lists in either order", {{Open, Div}, {Open, KS}, {Close}, {Open, SK, "", 1}, {Close}}},
        {"an id, a style attribute, a title",
         {{Open, Div},
          {Open, K},
          {Close},
          {Open, {TElemSymb::SpanSy, "k", "x"}},
          {Close},
          {Open, {TElemSymb::SpanSy, "k", "", "color: green"}},
          {Close},
          {Open, {TElemSymb::SpanSy, "k", "", "", "", {{TAttrSymb::TitleSy, "t"}}}},
          {Close},
          {Open, K, "", 1}}},
        {"links",
         {{Open, Div}, {Open, Link}, {Close}, {Open, Link, "", 1}, {Close}, {Open, Anchor}, {Close},
          {Open, MLink}, {Close}, {Open, Link, "", 1}, {Close}, {Open, MLink, "", 4}, {Close}, {Open, K}, {Close}}},
        {"ids no rule can match",
         {{Open, Div},
          {Open, K},
          {Close},
          {Open, {TElemSymb::SpanSy, "k", "y"}, "", 1},
          {Open, Em},
          {Close},
          {Close},
          {Open, {TElemSymb::SpanSy, "k", "z"}, "", 1},
          {Open, Em, "", 3},
          {Close},
          {Close},
          {Open, {TElemSymb::SpanSy, "k", "X"}},
          {Close},
          {Open, {TElemSymb::SpanSy, "k", "m"}},
          {Open, Em},
          {Close},
          {Close},
          {Open, {TElemSymb::SpanSy, "k", "y.k"}},
          {Close},
          {Open, K, "", 1},
          {Close},
          {Open, Link},
          {Close},
          {Open, {TElemSymb::ASy, "", "w", "", "link"}, "", 11}}},
        {"classes no rule names",
         {{Open, Div},
          {Open, {TElemSymb::SpanSy, "u1"}},
          {Open, Em},
          {Close},
          {Close},
          {Open, {TElemSymb::SpanSy, "u2"}, "", 1},
          {Open, Em, "", 2},
          {Close},
          {Close},
          {Open, {TElemSymb::SpanSy, "U3"}, "", 1},
          {Close},
          {Open, K},
          {Close},
          {Open, {TElemSymb::SpanSy, "u1 u2"}},
          {Close},
          {Open, {TElemSymb::SpanSy, "u:x"}},
          {Close},
          {Open, {TElemSymb::SpanSy}},
          {Close},
          {Open, {TElemSymb::SpanSy, "v"}},
          {Open, Em},
          {Close},
          {Close},
          {Open, {TElemSymb::ASy, "u1", "", "", "link"}},
          {Close},
          {Open, {TElemSymb::ASy, "u2", "", "", "link"}, "", 12}}},
        {"a class named by a rule read later",
         {{Open, Div}, {Open, {TElemSymb::SpanSy, "u1"}}, {Close},
          {Sheet, {}, ".u1 { text-align: right }"}, {Open, {TElemSymb::SpanSy, "u2"}}, {Close},
          {Open, {TElemSymb::SpanSy, "u1"}}, {Close}, {Open, {TElemSymb::SpanSy, "u3"}, "", 2}}},
        {"a dozen kinds of children under one parent", [] {
             // A code block's highlighting classes: each finds its first again.
             const TElemSymb Tags[] = {TElemSymb::BSy,     TElemSymb::ISy,   TElemSymb::EmSy,   TElemSymb::CodeSy,
                                       TElemSymb::StrongSy, TElemSymb::SmallSy, TElemSymb::BigSy, TElemSymb::USy,
                                       TElemSymb::SSy,     TElemSymb::SubSy, TElemSymb::SupSy,  TElemSymb::KbdSy};
             // The DIV is open number 0, so the twelve children of the first round are 1 to 12.
             std::vector<TStep> Steps = {{Open, {TElemSymb::DivSy}}};
             for (int Round = 0; Round < 2; ++Round)
                 for (int I = 0; I < int(std::size(Tags)); ++I) {
                     Steps.push_back({Open, {Tags[I]}, "", Round == 0 ? -1 : 1 + I});
                     Steps.push_back({Close});
                 }
             return Steps;
         }()},
        {"links under other ancestors",
         {{Open, Div}, {Open, K}, {Open, Link}, {Close}, {Open, Link, "", 2}, {Close}, {Close}, {Close},
          {Open, P}, {Open, Link}, {Close}, {Open, Link, "", 5}}},
        {"inside a link",
         {{Open, Link}, {Open, K}, {Close}, {Open, K, "", 1}, {Close}, {Open, Code}, {Close}, {Open, Code, "", 3}}},
        {"inside links alike and not",
         {{Open, Div}, {Open, Link}, {Open, Code}, {Close}, {Close}, {Open, Link, "", 1}, {Open, Code, "", 2},
          {Close}, {Close}, {Open, MLink}, {Open, Code}, {Close}, {Close}, {Open, Anchor}, {Open, Code}}},
        {"a rule read between two siblings",
         {{Open, Div}, {Open, K}, {Close}, {Sheet, {}, ".k { text-align: right } div > .k { color: red }"},
          {Open, K}, {Close}, {Open, K, "", 2}}},
        {"nested alike under alike parents",
         {{Open, P}, {Open, K}, {Open, Em}, {Close}, {Close}, {Open, K, "", 1}, {Open, Em, "", 2}, {Close},
          {Close}, {Close}, {Open, P, "", 0}, {Open, K, "", 1}, {Open, Em, "", 2}}},
        {"a parent written between its children",
         {{Open, {TElemSymb::TDSy}}, {Open, K}, {Close}, {AssignAlign}, {Open, K}, {Close}, {Open, K, "", 2}}},
        {"parents written alike",
         {{Open, Div}, {Open, P}, {AssignAlign}, {Open, Em}, {Close}, {Close},
          {Open, P, "", 1}, {AssignAlign}, {Open, Em, "", 2}}},
        {"attributes that stand for styles",
         {{Open, {TElemSymb::TableSy}},
          {Open, {TElemSymb::TRSy}},
          {Open, {TElemSymb::TDSy, "k"}},
          {Close},
          {Open, {TElemSymb::TDSy, "k", "", "", "", {{TAttrSymb::AlignSy, "right"}}}},
          {Close},
          {Open, {TElemSymb::TDSy, "k", "", "", "", {{TAttrSymb::VAlignSy, "top"}}}},
          {Close},
          {Open, {TElemSymb::TDSy, "k"}, "", 2}}},
        {"an end out of order re-derives the elements above",
         {{Open, Div}, {Open, {TElemSymb::BSy, "k"}}, {Open, K}, {Close}, {EndDiv}, {Open, K}, {Close},
          {Open, K, "", 3}}},
    };
    for (const TCase& C : Cases) {
        // Both pages get the same sheet and the same steps, and each has its own style list, so
        // nothing one page remembers can help the other.
        TPage Shared(Css), Full(Css);
        // Turns sharing off before anything is opened, which makes this page the reference that
        // the other is measured against.
        Full.Stack.ShareLikeSiblings = false;
        // The values of each opened element, held: an element ends before its siblings open.
        std::vector<TPropValues> Opened;
        // Each step is carried out on both pages before anything is compared, and the trace names
        // the case and the step in a failure.
        for (const TStep& St : C.Steps) {
            SCOPED_TRACE(::testing::Message() << C.Name << ", step " << (&St - C.Steps.data()));
            for (TPage* Page : {&Shared, &Full}) {
                switch (St.Kind) {
                case Open: Page->Open(St.E); break;
                case Close: Page->Stack.PopProp(); break;
                case EndDiv: Page->Stack.PopAProp(TElemSymb::DivSy); break;
                // Changes an entry after its cascade is finished. Children opened later must
                // inherit the written value and not that of a sibling opened before the write.
                case AssignAlign: Page->Stack.Last()->Assign(QStringLiteral("center"), TextAlign); break;
                case Sheet: {
                    TBuffer Buf(QString::fromLatin1(St.Css), QStringLiteral("late.css"), 1200);
                    THtmlStyleTagParser Parser(false);
                    QChar Ch(u'?');
                    Parser.DoStyle(&Page->Doc.StyleList, Ch, &Buf, QString(), QString(), true);
                    break;
                }
                }
            }
            // The other steps open no element, so there is nothing to compare or to number.
            if (St.Kind != Open)
                continue;
            const TProperties& A = *Shared.Stack.Last();
            const TProperties& B = *Full.Stack.Last();
            EXPECT_TRUE(A.Props.SameValues(B.Props));
            // Repeats the comparison slot by slot so that a failure names the property concerned.
            for (int I = 0; I < cStoredPropertyCount; ++I)
                EXPECT_TRUE(A.Props.SameSlot(size_t(I), B.Props)) << PropertyName(ThtPropertyIndex(I)).toStdString();
            EXPECT_EQ(A.Originals, B.Originals);
            EXPECT_EQ(A.Important, B.Important);
            EXPECT_EQ(A.PropSym, B.PropSym);
            EXPECT_EQ(A.PropTag, B.PropTag);
            EXPECT_EQ(A.PropClass, B.PropClass);
            EXPECT_EQ(A.PropID, B.PropID);
            EXPECT_EQ(A.PropPseudo, B.PropPseudo);
            EXPECT_EQ(A.PropTitle, B.PropTitle);
            EXPECT_EQ(A.FontBG, B.FontBG);
            EXPECT_EQ(A.DefFontname, B.DefFontname);
            EXPECT_EQ(A.DefPointSize(), B.DefPointSize());
            EXPECT_EQ(A.CodePage(), B.CodePage());
            EXPECT_EQ(A.CharSet(), B.CharSet());
            EXPECT_EQ(A.InLink, B.InLink);
            // Only the presence of a style attribute's set is compared; each page parsed its own,
            // so the pointers differ.
            EXPECT_EQ(bool(A.PropStyle), bool(B.PropStyle));
            // Ends the test on a mismatch, because the loop below reads both arrays when A has
            // one.
            ASSERT_EQ(bool(A.FIArray), bool(B.FIArray));
            if (A.FIArray)
                for (size_t I = 0; I < A.FIArray->Ar.size(); ++I) {
                    EXPECT_EQ(A.FIArray->Ar[I].iColor, B.FIArray->Ar[I].iColor);
                    EXPECT_EQ(A.FIArray->Ar[I].iStyle, B.FIArray->Ar[I].iStyle);
                    // The colour and style checks above give readable numbers in a failure; this
                    // one covers the rest of the font.
                    EXPECT_TRUE(SameFontInfo(A.FIArray->Ar[I], B.FIArray->Ar[I])) << "state " << I;
                }
            if (St.SharesWith >= 0) {
                // The current element is not in Opened yet, so this also demands that the number
                // refers to an earlier open.
                ASSERT_LT(size_t(St.SharesWith), Opened.size());
                // Equal values are not enough here: the set must be the one held from the earlier
                // element.
                EXPECT_TRUE(A.Props.SharesWith(Opened[size_t(St.SharesWith)]));
            }
            // Each Open adds its set, expected to be shared or not, so that the position in Opened
            // equals the number used by SharesWith. The copy outlives the pop of the element.
            Opened.push_back(A.Props);
        }
    }
}

// An element that ends below open inline elements re-derives them. Deriving
// waits until an entry is read, so that a run of end tags derives each entry
// once; what is read is what deriving at every end gives (a cascade object of
// its own makes a stack derive at once).
TEST(StyleCascade, EndTagsBelowOpenInlinesDeriveWhatIsReadOnce)
{
    // The rules depend on ancestors that the script removes: once a DIV ends, the spans above it
    // may lose "div span" and the inherited colour, while ".s .s" goes on matching as long as two
    // spans are nested.
    const QString Css = QStringLiteral("div { margin-left: 4px; color: green } span.s { font-weight: bold } "
                                       "div span { letter-spacing: 2px } .s .s { color: red } a:hover { color: blue }");
    // Declared before the pages that receive its address, so it outlives them. Both comparison
    // pages below use this one object.
    THtmlPropCascade AtOnce;
    TPage Lazy(Css), Eager(Css, false, &AtOnce);
    // Compares the stacks entry by entry from the root up. The reading itself is part of the test,
    // since it makes the lazy stack derive what it had put off. An ASSERT in here leaves the
    // lambda and not the test.
    auto Same = [&](const char* Where) {
        SCOPED_TRACE(Where);
        ASSERT_EQ(Lazy.Stack.Count(), Eager.Stack.Count());
        for (int I = 0; I < Lazy.Stack.Count(); ++I) {
            const TProperties& A = *Lazy.Stack[I];
            const TProperties& B = *Eager.Stack[I];
            EXPECT_EQ(A.PropSym, B.PropSym) << "entry " << I;
            EXPECT_TRUE(A.Props.SameValues(B.Props)) << "entry " << I;
            EXPECT_EQ(A.Originals, B.Originals) << "entry " << I;
            EXPECT_EQ(A.InLink, B.InLink) << "entry " << I;
            ASSERT_EQ(bool(A.FIArray), bool(B.FIArray)) << "entry " << I;
            if (A.FIArray) {
                for (size_t K = 0; K < A.FIArray->Ar.size(); ++K)
                    EXPECT_TRUE(SameFontInfo(A.FIArray->Ar[K], B.FIArray->Ar[K])) << "entry " << I;
            }
        }
    };
    // d, s, a, b: end a DIV, end a SPAN, open a link, open a B; r: read all.
    const char* Script = "dd" "r" "sd" "b" "ddd" "r" "s" "a" "dd" "r" "ddddd" "s" "b" "ddddd";
    // Twenty DIV and SPAN pairs, each inside the last, so the first 'd' takes out a DIV with one
    // SPAN above it and the next finds two.
    for (TPage* Page : {&Lazy, &Eager})
        for (int I = 0; I < 20; ++I) {
            Page->Open({TElemSymb::DivSy});
            Page->Open({TElemSymb::SpanSy, "s"});
        }
    // Each letter acts on both pages before the next is looked at, so the stacks correspond at
    // every 'r'.
    for (const char* C = Script; *C; ++C) {
        for (TPage* Page : {&Lazy, &Eager}) {
            switch (*C) {
            case 'd': Page->Stack.PopAProp(TElemSymb::DivSy); break;
            case 's': Page->Stack.PopAProp(TElemSymb::SpanSy); break;
            case 'a': Page->Open({TElemSymb::ASy, "", "", "", "link"}); break;
            case 'b': Page->Open({TElemSymb::BSy}); break;
            // The letter 'r' changes no stack.
            default: break;
            }
        }
        // Reading after each letter would force a derivation each time and hide mistakes in how
        // postponed ones add up.
        if (*C == 'r')
            Same("script");
    }
    Same("end");

    // A deep page whose blocks end one after another under open spans.
    constexpr int N = 300;
    TPage Deep(Css), DeepAtOnce(Css, false, &AtOnce);
    for (TPage* Page : {&Deep, &DeepAtOnce}) {
        for (int I = 0; I < N; ++I) {
            Page->Open({TElemSymb::DivSy});
            Page->Open({TElemSymb::SpanSy, "s"});
        }
        // No entry is read through the test between these ends, so the lazy page can let all of
        // them go by before it derives.
        for (int I = 0; I < N; ++I)
            Page->Stack.PopAProp(TElemSymb::DivSy);
        // The DIVs are gone and the spans remain: 300 and the root.
        ASSERT_EQ(Page->Stack.Count(), N + 1);
        // Red comes from ".s .s", which still matches because the spans are nested in one another.
        // Reading the top also makes the lazy page do its postponed work, so the counters below
        // are final.
        EXPECT_EQ(ColorOf(*Page->Stack.Last()), cRed);
    }
    // Deriving each of the 300 spans once stays well within 600.
    EXPECT_LE(Deep.Stack.RederivedCount, 2 * N);
    // Deriving at each end costs one span for the first DIV, two for the second and so on up to
    // 300, or 45150 in all; the bound is 44850. The gap to 600 shows that the two pages really
    // took different ways to the same result.
    EXPECT_GE(DeepAtOnce.Stack.RederivedCount, N * (N - 1) / 2);
}
