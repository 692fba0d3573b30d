// One selector of a style sheet read as browsers read it, into the text the
// style list makes its key from, or the word that it cannot be kept. What is
// valid follows what Chromium accepts: a group with a selector it rejects is
// dropped whole, whatever the viewer could have matched of it.
#include "html/foundation/attributes.h"
#include "html/style/style_properties.h"
#include "html/style/style_selectors.h"

#include <QSet>

#include <algorithm>
#include <tuple>

namespace {

bool IsNameStart(char16_t U) { return (U >= 'a' && U <= 'z') || (U >= 'A' && U <= 'Z') || U == '_' || U >= 0x80; }
bool IsNameChar(char16_t U) { return IsNameStart(U) || (U >= '0' && U <= '9') || U == '-'; }
bool IsHex(char16_t U) { return (U >= '0' && U <= '9') || (U >= 'a' && U <= 'f') || (U >= 'A' && U <= 'F'); }
bool IsBlank(char16_t U) { return U == ' ' || U == '\t' || U == '\n' || U == '\r' || U == '\f'; }
bool IsDigit(char16_t U) { return U >= '0' && U <= '9'; }

// Pseudo-classes without an argument.
const QSet<QString>& KnownPseudoClasses()
{
    static const QSet<QString> cNames = {
        "active", "active-view-transition", "any-link", "autofill", "checked", "corner-present", "current",
        "decrement", "default", "defined", "disabled", "double-button", "empty", "enabled", "end", "first-child",
        "first-of-type", "focus", "focus-visible", "focus-within", "fullscreen", "future", "horizontal", "host",
        "hover", "in-range", "increment", "indeterminate", "invalid", "last-child", "last-of-type", "link", "modal",
        "no-button", "only-child", "only-of-type", "open", "optional", "out-of-range", "past",
        "picture-in-picture", "placeholder-shown", "popover-open", "read-only", "read-write", "required", "root",
        "scope", "single-button", "start", "target", "target-current", "user-invalid", "user-valid", "valid",
        "vertical", "visited", "window-inactive", "xr-overlay",
        "-webkit-any-link", "-webkit-autofill", "-webkit-drag", "-webkit-full-page-media", "-webkit-full-screen",
        "-webkit-full-screen-ancestor"};
    return cNames;
}
// Pseudo-elements without an argument; any "::-webkit-" name counts too.
const QSet<QString>& KnownPseudoElements()
{
    static const QSet<QString> cNames = {
        "after", "backdrop", "before", "checkmark", "column", "cue", "details-content", "file-selector-button",
        "first-letter", "first-line", "grammar-error", "marker", "picker-icon", "placeholder", "scroll-marker",
        "scroll-marker-group", "search-text", "selection", "spelling-error", "target-text", "view-transition"};
    return cNames;
}
bool IsStructural(const QString& Name)
{
    return Name == QLatin1String("first-child") || Name == QLatin1String("last-child") ||
           Name == QLatin1String("only-child") || Name == QLatin1String("first-of-type") ||
           Name == QLatin1String("last-of-type") || Name == QLatin1String("only-of-type") ||
           Name == QLatin1String("empty") || Name == QLatin1String("root") || Name.startsWith(QLatin1String("nth-"));
}
bool HasBlank(const QString& S)
{
    for (const QChar C : S)
        if (C.unicode() <= ' ')
            return true;
    return false;
}

// The pseudo-classes an element of the viewer can have: the others never
// match here.
bool KeptPseudoClass(const QString& Name)
{
    return Name == QLatin1String("link") || Name == QLatin1String("visited") || Name == QLatin1String("hover") ||
           Name == QLatin1String("active");
}

class TSelectorCursor
{
public:
    explicit TSelectorCursor(QStringView AText) : Text(AText) {}

    char16_t Ch(qsizetype Ahead = 0) const
    {
        return Pos + Ahead < Text.size() ? Text[Pos + Ahead].unicode() : char16_t(0);
    }
    bool AtEnd() const { return Pos >= Text.size(); }
    bool SkipBlanks()
    {
        const qsizetype From = Pos;
        while (!AtEnd() && IsBlank(Ch()))
            ++Pos;
        return Pos > From;
    }
    // A backslash that escapes something: not one before a line end.
    bool ValidEscape(qsizetype Ahead) const
    {
        return Ch(Ahead) == '\\' && Pos + Ahead + 1 < Text.size() && Ch(Ahead + 1) != '\n' &&
               Ch(Ahead + 1) != '\r' && Ch(Ahead + 1) != '\f';
    }
    bool NameStartsHere() const
    {
        const char16_t U = Ch();
        if (IsNameStart(U) || ValidEscape(0))
            return true;
        if (U == '-') {
            const char16_t N = Ch(1);
            return IsNameStart(N) || N == '-' || ValidEscape(1);
        }
        return false;
    }
    // An identifier with its escapes decoded ("md\:hidden" is md:hidden,
    // "\31 0" is 10); empty when none starts here.
    QString ReadName()
    {
        QString S;
        if (!NameStartsHere())
            return S;
        while (!AtEnd()) {
            const char16_t U = Ch();
            if (ValidEscape(0)) {
                ++Pos;
                ReadEscape(S);
            } else if (IsNameChar(U)) {
                S += QChar(U);
                ++Pos;
            } else {
                break;
            }
        }
        return S;
    }
    // A quoted string, its escapes decoded; false when none starts here or
    // it runs into a line end or the end.
    bool ReadString(QString& S)
    {
        const char16_t Quote = Ch();
        if (Quote != '"' && Quote != '\'')
            return false;
        ++Pos;
        S.clear();
        while (!AtEnd()) {
            const char16_t U = Ch();
            if (U == Quote) {
                ++Pos;
                return true;
            }
            if (U == '\n' || U == '\r' || U == '\f')
                return false;
            if (U == '\\') {
                ++Pos;
                if (AtEnd())
                    return true;
                if (IsBlank(Ch()))
                    ++Pos; // an escaped line end continues the string
                else
                    ReadEscape(S);
                continue;
            }
            S += QChar(U);
            ++Pos;
        }
        return true; // a string the end closes
    }
    // Past a "(" or "[": to the matching close, strings and escapes
    // skipped. False when it never closes.
    bool SkipBracket()
    {
        const char16_t Close = Ch() == '(' ? ')' : ']';
        ++Pos;
        int Depth = 0;
        while (!AtEnd()) {
            const char16_t U = Ch();
            if (U == '\\') {
                Pos += 2;
                continue;
            }
            if (U == '"' || U == '\'') {
                ++Pos;
                while (!AtEnd() && Ch() != U) {
                    if (Ch() == '\\')
                        ++Pos;
                    ++Pos;
                }
                ++Pos;
                continue;
            }
            ++Pos;
            if (U == '(' || U == '[')
                ++Depth;
            else if ((U == ')' || U == ']') && Depth > 0)
                --Depth;
            else if (U == Close)
                return true;
        }
        return false;
    }

    QStringView Text;
    qsizetype Pos = 0;

private:
    void ReadEscape(QString& S)
    {
        if (!IsHex(Ch())) {
            S += Text[Pos];
            ++Pos;
            return;
        }
        char32_t Code = 0;
        for (int N = 0; N < 6 && !AtEnd() && IsHex(Ch()); ++N, ++Pos)
            Code = Code * 16 + char32_t(Ch() <= '9' ? Ch() - '0' : (Ch() | 0x20) - 'a' + 10);
        // One white space ends the hex digits and belongs to the escape.
        if (Ch() == '\r' && Ch(1) == '\n')
            Pos += 2;
        else if (IsBlank(Ch()))
            ++Pos;
        if (Code == 0 || (Code >= 0xD800 && Code <= 0xDFFF) || Code > 0x10FFFF)
            Code = 0xFFFD;
        const char32_t One[] = {Code};
        S += QString::fromUcs4(One, 1);
    }
};

// The items of a comma list (commas inside brackets and strings do not
// count), each trimmed; false when a bracket or string stays open.
bool SplitList(QStringView List, std::vector<QStringView>& Items)
{
    Items.clear();
    TSelectorCursor C(List);
    qsizetype From = 0;
    while (!C.AtEnd()) {
        const char16_t U = C.Ch();
        if (U == '\\') {
            C.Pos += 2;
        } else if (U == '(' || U == '[') {
            if (!C.SkipBracket())
                return false;
        } else if (U == '"' || U == '\'') {
            QString S;
            C.ReadString(S);
        } else if (U == ',') {
            Items.push_back(List.sliced(From, C.Pos - From).trimmed());
            From = ++C.Pos;
        } else {
            ++C.Pos;
        }
    }
    Items.push_back(List.sliced(From).trimmed());
    return true;
}

// The text as one identifier and nothing else.
bool IsOneName(QStringView Text, QString* Name = nullptr)
{
    TSelectorCursor C(Text);
    C.SkipBlanks();
    const QString N = C.ReadName();
    C.SkipBlanks();
    if (Name)
        *Name = N;
    return !N.isEmpty() && C.AtEnd();
}

// "An+B" as CSS Syntax reads it: "odd", "even", "3", "-n+2", "2n - 1";
// no blank between a sign and its digits or its "n".
bool ValidAnPlusB(QStringView Arg)
{
    // Escapes decoded first: "2\6e+1" is "2n+1".
    QString S;
    {
        TSelectorCursor C(Arg);
        while (!C.AtEnd()) {
            if (C.ValidEscape(0)) {
                const QString Name = C.ReadName();
                if (Name.isEmpty())
                    return false;
                S += Name;
            } else {
                S += QChar(C.Ch());
                ++C.Pos;
            }
        }
    }
    const QString T = S.trimmed();
    if (T.compare(QLatin1String("odd"), Qt::CaseInsensitive) == 0 ||
        T.compare(QLatin1String("even"), Qt::CaseInsensitive) == 0)
        return true;
    qsizetype I = 0;
    const qsizetype N = T.size();
    const auto At = [&](qsizetype K) { return K < N ? T[K].unicode() : char16_t(0); };
    const auto Digits = [&] {
        const qsizetype From = I;
        while (IsDigit(At(I)))
            ++I;
        return I > From;
    };
    const auto Blanks = [&] {
        while (IsBlank(At(I)))
            ++I;
    };
    if (At(I) == '+' || At(I) == '-')
        ++I;
    const bool HaveDigits = Digits();
    if (At(I) != 'n' && At(I) != 'N')
        return HaveDigits && I == N; // B alone
    ++I;
    // "n" then nothing, "-digits", "- digits", or a blank-separated signed B.
    if (I == N)
        return true;
    if (At(I) == '-') {
        ++I;
        if (IsDigit(At(I)))
            return Digits() && I == N;
        Blanks();
        return Digits() && I == N;
    }
    if (!IsBlank(At(I)) && At(I) != '+')
        return false;
    Blanks();
    if (I == N)
        return true;
    if (At(I) != '+' && At(I) != '-')
        return false;
    ++I;
    if (!IsDigit(At(I)))
        Blanks();
    return Digits() && I == N;
}

enum class TElementKind : uint8_t { ekNone, ekBeforeAfter, ekVendor, ekSelection, ekPart, ekSlotted, ekOther };

struct TReadOptions
{
    bool Relative = false;       // may start with a combinator (":has()")
    bool PseudoElements = true;  // none inside ":not()" and ":has()"
    bool CompoundOnly = false;   // one compound, no combinator (":host()", "::slotted()")
};

struct TOutput
{
    QString* Text = nullptr;
    bool* Sort = nullptr;
    TNegationTable* Negations = nullptr;
    bool Quirks = false;
};

TSelectorRead ReadComplex(QStringView Selector, const TReadOptions& O, TOutput* Out);

// Every item of a list reads (none is empty); the list is not forgiving.
bool ValidList(QStringView List, const TReadOptions& O, bool Single = false)
{
    std::vector<QStringView> Items;
    if (!SplitList(List, Items) || (Single && Items.size() != 1))
        return false;
    for (const QStringView Item : Items)
        if (Item.isEmpty() || ReadComplex(Item, O, nullptr) == TSelectorRead::srInvalid)
            return false;
    return true;
}

// "An+B" or, where Of allows, "An+B of S".
bool ValidNth(QStringView Arg, bool Of)
{
    // " of " ends the number: a blank before it, and the word.
    TSelectorCursor C(Arg);
    while (!C.AtEnd()) {
        if (IsBlank(C.Ch()) && (C.Ch(1) == 'o' || C.Ch(1) == 'O') && (C.Ch(2) == 'f' || C.Ch(2) == 'F') &&
            (IsBlank(C.Ch(3)) || C.Ch(3) == 0)) {
            if (!Of)
                return false;
            const QStringView Rest = Arg.sliced(std::min(C.Pos + 3, Arg.size()));
            return ValidAnPlusB(Arg.first(C.Pos)) && !Rest.trimmed().isEmpty() && ValidList(Rest, TReadOptions{});
        }
        ++C.Pos;
    }
    return ValidAnPlusB(Arg);
}

bool ValidPseudoClassFunction(const QString& Name, QStringView Arg)
{
    if (Name == QLatin1String("not"))
        return ValidList(Arg, TReadOptions{false, false, false});
    if (Name == QLatin1String("is") || Name == QLatin1String("where"))
        return true; // forgiving: what cannot be read matches nothing
    if (Name == QLatin1String("has"))
        return ValidList(Arg, TReadOptions{true, false, false});
    if (Name == QLatin1String("nth-child") || Name == QLatin1String("nth-last-child"))
        return ValidNth(Arg, true);
    if (Name == QLatin1String("nth-of-type") || Name == QLatin1String("nth-last-of-type"))
        return ValidNth(Arg, false);
    if (Name == QLatin1String("lang") || Name == QLatin1String("dir") || Name == QLatin1String("state"))
        return IsOneName(Arg);
    if (Name == QLatin1String("host") || Name == QLatin1String("host-context"))
        return ValidList(Arg, TReadOptions{false, false, true}, true);
    if (Name == QLatin1String("-webkit-any"))
        return ValidList(Arg, TReadOptions{false, false, true});
    if (Name == QLatin1String("active-view-transition-type")) {
        std::vector<QStringView> Items;
        if (!SplitList(Arg, Items))
            return false;
        for (const QStringView Item : Items)
            if (!IsOneName(Item))
                return false;
        return true;
    }
    return false;
}

bool ValidPseudoElementFunction(const QString& Name, QStringView Arg)
{
    if (Name == QLatin1String("part")) {
        // Names between blanks, at least one.
        TSelectorCursor C(Arg);
        int Names = 0;
        for (;;) {
            C.SkipBlanks();
            if (C.AtEnd())
                return Names > 0;
            if (C.ReadName().isEmpty())
                return false;
            ++Names;
        }
    }
    if (Name == QLatin1String("slotted"))
        return ValidList(Arg, TReadOptions{false, false, true}, true);
    if (Name == QLatin1String("highlight"))
        return IsOneName(Arg);
    if (Name == QLatin1String("cue"))
        return ValidList(Arg, TReadOptions{false, false, false});
    if (Name == QLatin1String("view-transition-group") || Name == QLatin1String("view-transition-image-pair") ||
        Name == QLatin1String("view-transition-old") || Name == QLatin1String("view-transition-new")) {
        const QStringView T = Arg.trimmed();
        return T == u"*" || ReadComplex(T, TReadOptions{false, false, true}, nullptr) != TSelectorRead::srInvalid;
    }
    QString Word;
    if (Name == QLatin1String("picker"))
        return IsOneName(Arg, &Word) && Word.toLower() == QLatin1String("select");
    if (Name == QLatin1String("scroll-button")) {
        if (Arg.trimmed() == u"*")
            return true;
        static const QSet<QString> cDirections = {"up", "down", "left", "right", "block-start", "block-end",
                                                  "inline-start", "inline-end"};
        return IsOneName(Arg, &Word) && cDirections.contains(Word.toLower());
    }
    return false;
}

// What may follow a pseudo-element: its own pseudo-elements and the few
// pseudo-classes it has.
bool AllowedAfter(TElementKind Kind, bool Element, const QString& Name)
{
    switch (Kind) {
    case TElementKind::ekBeforeAfter:
        return Element && Name == QLatin1String("marker");
    case TElementKind::ekVendor:
        return !Element;
    case TElementKind::ekSelection:
        return !Element && Name == QLatin1String("window-inactive");
    case TElementKind::ekPart:
        return Element || !IsStructural(Name);
    case TElementKind::ekSlotted:
        return Element;
    default:
        return false;
    }
}

TElementKind KindOfElement(const QString& Name)
{
    if (Name == QLatin1String("before") || Name == QLatin1String("after"))
        return TElementKind::ekBeforeAfter;
    if (Name.startsWith(QLatin1String("-webkit-")))
        return TElementKind::ekVendor;
    if (Name == QLatin1String("selection"))
        return TElementKind::ekSelection;
    if (Name == QLatin1String("part"))
        return TElementKind::ekPart;
    if (Name == QLatin1String("slotted"))
        return TElementKind::ekSlotted;
    return TElementKind::ekOther;
}

// A name as a key holds it: lower case, except classes and ids in
// standards mode; punctuation as KeyNameText stores it.
QString KeyName(const QString& Name, bool KeepCase) { return KeyNameText(KeepCase ? Name : Name.toLower()); }

// What follows an attribute's name up to its "]": nothing, or an operator,
// a value (a name or a string: "1" or "a b" is none) and an "i" flag.
// False for anything else; C then stands anywhere.
bool ReadAttributeMatch(TSelectorCursor& C, char16_t& Op, QString& Value, bool& IgnoreCase)
{
    Op = 0;
    IgnoreCase = false;
    C.SkipBlanks();
    if (C.Ch() != ']') {
        Op = C.Ch();
        if (Op == '=')
            ++C.Pos;
        else if ((Op == '~' || Op == '|' || Op == '^' || Op == '$' || Op == '*') && C.Ch(1) == '=')
            C.Pos += 2;
        else
            return false;
        C.SkipBlanks();
        const bool Quoted = C.ReadString(Value);
        if (!Quoted && (Value = C.ReadName()).isEmpty())
            return false;
        const bool Blank = C.SkipBlanks();
        if ((C.Ch() == 'i' || C.Ch() == 'I') && (Blank || Quoted) && !IsNameChar(C.Ch(1))) {
            IgnoreCase = true;
            ++C.Pos;
            C.SkipBlanks();
        }
    }
    if (C.Ch() != ']')
        return false;
    ++C.Pos;
    return true;
}

// One compound of a ":not()" the viewer can test, into N; false for one it
// cannot (a pseudo-class, a namespace).
bool ReadNegationCompound(TSelectorCursor& C, bool Quirks, TNegation::TCompound& Compound, uint32_t& IDs,
                          uint32_t& Classes, uint32_t& Tags)
{
    bool Any = false;
    if (C.Ch() == '*') {
        ++C.Pos;
        Any = true;
    } else if (C.NameStartsHere()) {
        Compound.Tag = KeyNameText(C.ReadName().toLower());
        ++Tags;
        Any = true;
    }
    for (;; Any = true) {
        const char16_t U = C.Ch();
        if (U == '.' || U == '#') {
            ++C.Pos;
            const QString Name = C.ReadName();
            if (Name.isEmpty() || HasBlank(Name))
                return false;
            if (U == '.') {
                Compound.Classes.append(KeyName(Name, !Quirks));
                ++Classes;
            } else {
                // "#a#b" matches nothing; the viewer keeps one id.
                if (!Compound.ID.isEmpty())
                    return false;
                Compound.ID = KeyName(Name, !Quirks);
                ++IDs;
            }
        } else if (U == '[') {
            ++C.Pos;
            C.SkipBlanks();
            TNegation::TAttributeTest T;
            if (C.Ch() == '|' || C.Ch() == '*')
                return false; // namespaces: no
            T.Name = C.ReadName().toLower();
            if (T.Name.isEmpty() || !ReadAttributeMatch(C, T.Operator, T.Value, T.IgnoreCase))
                return false;
            Compound.Attributes.push_back(std::move(T));
            ++Classes;
        } else {
            return Any;
        }
    }
}

// The selectors of a ":not()" the viewer can test, into N, and a text that
// is the same for the same negation; false for one it cannot (siblings, a
// pseudo-class, an ancestor's attributes).
bool ReadNegation(QStringView Arg, bool Quirks, TNegation& N, QString& Canonical)
{
    std::vector<QStringView> Items;
    if (!SplitList(Arg, Items))
        return false;
    for (const QStringView Item : Items) {
        TSelectorCursor C(Item);
        std::vector<TNegation::TCompound> Compounds;
        uint32_t IDs = 0, Classes = 0, Tags = 0;
        for (;;) {
            TNegation::TCompound Compound;
            if (!ReadNegationCompound(C, Quirks, Compound, IDs, Classes, Tags))
                return false;
            Compounds.push_back(std::move(Compound));
            const bool Blank = C.SkipBlanks();
            if (C.AtEnd())
                break;
            if (C.Ch() == '>') {
                ++C.Pos;
                C.SkipBlanks();
                Compounds.back().Child = true;
            } else if (!Blank) {
                return false; // "+", "~": siblings
            }
        }
        // From the subject out; the child mark belongs to the compound
        // whose parent must be the next one.
        std::reverse(Compounds.begin(), Compounds.end());
        for (size_t K = 1; K < Compounds.size(); ++K)
            Compounds[K - 1].Child = Compounds[K].Child;
        Compounds.back().Child = false;
        for (size_t K = 1; K < Compounds.size(); ++K)
            if (!Compounds[K].Attributes.empty())
                return false;
        for (const TNegation::TCompound& Compound : Compounds) {
            Canonical += Compound.Tag + u'|' + Compound.Classes.join(u'.') + u'|' + Compound.ID;
            for (const TNegation::TAttributeTest& T : Compound.Attributes)
                Canonical += u'[' + T.Name + QChar(T.Operator ? T.Operator : u'?') + T.Value +
                             (T.IgnoreCase ? u'i' : u' ') + u']';
            Canonical += Compound.Child ? u'>' : u' ';
        }
        Canonical += u',';
        // Of the most specific selector.
        if (std::tie(IDs, Classes, Tags) > std::tie(N.IDs, N.Classes, N.Tags)) {
            N.IDs = IDs;
            N.Classes = Classes;
            N.Tags = Tags;
        }
        N.Alternatives.push_back(std::move(Compounds));
    }
    return !N.Alternatives.empty();
}

TSelectorRead ReadComplex(QStringView Selector, const TReadOptions& O, TOutput* Out)
{
    TSelectorCursor C(Selector);
    bool Unsupported = false;
    int Compounds = 0;
    // A negation that tests attributes stands in a compound no combinator follows.
    bool AttributeNegation = false;
    QString Text;
    C.SkipBlanks();
    if (O.Relative && (C.Ch() == '>' || C.Ch() == '+' || C.Ch() == '~')) {
        ++C.Pos;
        C.SkipBlanks();
        Unsupported = true;
    }
    for (;;) {
        // One compound selector: a type or "*", then ids, classes,
        // attributes and pseudo-classes, pseudo-elements last.
        QString Compound, Marks;
        int Qualifiers = 0;
        bool Any = false;
        AttributeNegation = false;
        if (C.Ch() == '*' || C.Ch() == '|') {
            // "*", or a namespace: "*|p", "|p".
            if (C.Ch() == '*')
                ++C.Pos;
            if (C.Ch() == '|' && C.Ch(1) != '=') {
                ++C.Pos;
                Unsupported = true;
                if (C.Ch() == '*') {
                    ++C.Pos;
                } else {
                    const QString Tag = C.ReadName();
                    if (Tag.isEmpty())
                        return TSelectorRead::srInvalid;
                    Compound += KeyNameText(Tag);
                }
            }
            Any = true;
        } else if (C.Ch() == '&') {
            // The nesting selector outside a nested rule: the document's root.
            ++C.Pos;
            Unsupported = true;
            Any = true;
        } else if (C.NameStartsHere()) {
            const QString Tag = C.ReadName();
            // No element's name holds a blank or punctuation: such a name
            // stays one part of the key and matches nothing.
            if (HasBlank(Tag))
                Unsupported = true;
            Compound += KeyNameText(Tag);
            // A namespace prefix no @namespace rule declared.
            if (C.Ch() == '|' && C.Ch(1) != '=')
                return TSelectorRead::srInvalid;
            Any = true;
        }
        TElementKind Element = TElementKind::ekNone;
        for (;;) {
            const char16_t U = C.Ch();
            if (U == '#' || U == '.') {
                if (Element != TElementKind::ekNone)
                    return TSelectorRead::srInvalid;
                ++C.Pos;
                const QString Name = C.ReadName();
                if (Name.isEmpty())
                    return TSelectorRead::srInvalid;
                // An escaped blank: no class or id of an element holds one.
                if (HasBlank(Name))
                    Unsupported = true;
                Compound += QChar(U);
                Compound += KeyNameText(Name);
                ++Qualifiers;
            } else if (U == '&') {
                ++C.Pos;
                Unsupported = true;
            } else if (U == '[') {
                if (Element != TElementKind::ekNone)
                    return TSelectorRead::srInvalid;
                // "[attr]", "[attr=value]", "[*|attr op 'value' i]".
                ++C.Pos;
                C.SkipBlanks();
                if (C.Ch() == '*' && C.Ch(1) == '|') {
                    C.Pos += 2;
                } else if (C.Ch() == '|' && C.Ch(1) != '=') {
                    ++C.Pos;
                } else {
                    // A namespace prefix no @namespace rule declared.
                    const qsizetype From = C.Pos;
                    if (!C.ReadName().isEmpty() && C.Ch() == '|' && C.Ch(1) != '=')
                        return TSelectorRead::srInvalid;
                    C.Pos = From;
                }
                char16_t Op;
                QString Value;
                bool IgnoreCase;
                if (C.ReadName().isEmpty() || !ReadAttributeMatch(C, Op, Value, IgnoreCase))
                    return TSelectorRead::srInvalid;
                Unsupported = true;
            } else if (U == ':') {
                ++C.Pos;
                const bool IsElement = C.Ch() == ':';
                if (IsElement)
                    ++C.Pos;
                const QString Name = C.ReadName().toLower();
                if (Name.isEmpty())
                    return TSelectorRead::srInvalid;
                const bool Function = C.Ch() == '(';
                QStringView Arg;
                if (Function) {
                    const qsizetype From = C.Pos + 1;
                    if (!C.SkipBracket())
                        return TSelectorRead::srInvalid;
                    Arg = Selector.sliced(From, C.Pos - 1 - From);
                }
                // The pseudo-elements of CSS 2 with one colon.
                const bool Legacy = !IsElement && !Function &&
                                    (Name == QLatin1String("before") || Name == QLatin1String("after") ||
                                     Name == QLatin1String("first-line") || Name == QLatin1String("first-letter"));
                if (Element != TElementKind::ekNone && !AllowedAfter(Element, IsElement || Legacy, Name))
                    return TSelectorRead::srInvalid;
                if (IsElement || Legacy) {
                    if (!O.PseudoElements)
                        return TSelectorRead::srInvalid;
                    const bool Vendor = Name.startsWith(QLatin1String("-webkit-"));
                    if (Function ? !ValidPseudoElementFunction(Name, Arg)
                                 : !(Vendor || KnownPseudoElements().contains(Name)))
                        return TSelectorRead::srInvalid;
                    Element = KindOfElement(Name);
                    Unsupported = true;
                } else if (Function) {
                    if (!ValidPseudoClassFunction(Name, Arg))
                        return TSelectorRead::srInvalid;
                    TNegation N;
                    QString Canonical;
                    if (Name == QLatin1String("not") && Out && Out->Negations && Element == TElementKind::ekNone &&
                        ReadNegation(Arg, Out->Quirks, N, Canonical)) {
                        AttributeNegation = AttributeNegation || N.TestsAttributes();
                        Marks += QChar(cNegationMark);
                        Marks += QString::number(Out->Negations->Add(Canonical, std::move(N)));
                    } else {
                        Unsupported = true;
                    }
                } else if (KnownPseudoClasses().contains(Name)) {
                    if (KeptPseudoClass(Name) && Element == TElementKind::ekNone) {
                        Compound += u':';
                        Compound += Name;
                        ++Qualifiers;
                    } else {
                        Unsupported = true;
                    }
                } else {
                    return TSelectorRead::srInvalid;
                }
            } else {
                break;
            }
            Any = true;
        }
        if (!Any)
            return TSelectorRead::srInvalid;
        if (Qualifiers >= 2 && Out)
            *Out->Sort = true;
        ++Compounds;
        // "*" alone is the whole selector's key (every element); within a
        // chain it names no key of its own.
        if (Compound.isEmpty() && Marks.isEmpty() && Compounds > 1)
            Unsupported = true;
        Text += Compound;
        Text += Marks;

        // A combinator, or the end.
        const bool Blank = C.SkipBlanks();
        if (C.AtEnd()) {
            // A subject of negations alone names no key either (an
            // ancestor may: ":not(pre) > code").
            if (Compound.isEmpty() && !Marks.isEmpty())
                Unsupported = true;
            break;
        }
        const char16_t U = C.Ch();
        if (Element != TElementKind::ekNone || O.CompoundOnly)
            return TSelectorRead::srInvalid;
        // The viewer keeps no attributes of an element's ancestors.
        if (AttributeNegation)
            Unsupported = true;
        if (U == '>' || U == '+' || U == '~') {
            ++C.Pos;
            C.SkipBlanks();
            if (C.AtEnd())
                return TSelectorRead::srInvalid;
            // Siblings: the viewer knows an element's ancestors only.
            if (U != '>' || (Compound.isEmpty() && Marks.isEmpty()))
                Unsupported = true;
            Text += QStringLiteral(" > ");
        } else if (Blank) {
            if (Compound.isEmpty() && Marks.isEmpty())
                Unsupported = true;
            Text += u' ';
        } else {
            return TSelectorRead::srInvalid;
        }
    }
    if (Out)
        *Out->Text = std::move(Text);
    return Unsupported ? TSelectorRead::srUnsupported : TSelectorRead::srKey;
}

bool Matches(const QString& Value, const TNegation::TAttributeTest& T)
{
    const Qt::CaseSensitivity Case = T.IgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    switch (T.Operator) {
    case 0:
        return true;
    case '=':
        return Value.compare(T.Value, Case) == 0;
    case '~':
        if (T.Value.isEmpty() || HasBlank(T.Value))
            return false;
        for (const QStringView W : QStringView(Value).split(u' ', Qt::SkipEmptyParts))
            if (W.compare(T.Value, Case) == 0)
                return true;
        return false;
    case '|':
        return Value.compare(T.Value, Case) == 0 ||
               (Value.startsWith(T.Value, Case) && Value.size() > T.Value.size() && Value[T.Value.size()] == u'-');
    case '^':
        return !T.Value.isEmpty() && Value.startsWith(T.Value, Case);
    case '$':
        return !T.Value.isEmpty() && Value.endsWith(T.Value, Case);
    case '*':
        return !T.Value.isEmpty() && Value.contains(T.Value, Case);
    default:
        return false;
    }
}

bool CompoundMatches(const TNegation::TCompound& N, const QString& Tag, const QString& Class, const QString& ID,
                     const TAttributeList* Attributes)
{
    if (!N.Tag.isEmpty() && N.Tag != Tag)
        return false;
    if (!N.ID.isEmpty() && N.ID != ID)
        return false;
    for (const QString& C : N.Classes)
        if (!ClassesIncluded(C, Class))
            return false;
    for (const TNegation::TAttributeTest& T : N.Attributes) {
        if (!Attributes)
            return false;
        bool Found = false;
        for (int I = 0; I < Attributes->Count() && !Found; ++I) {
            const TAttribute& A = *(*Attributes)[I];
            Found = A.WhichName.compare(T.Name, Qt::CaseInsensitive) == 0 && Matches(A.Name, T);
        }
        if (!Found)
            return false;
    }
    return true;
}

// The element is the subject of the selector Compounds, its ancestors
// found outward from the nearest (as the cascade finds a rule's).
bool SelectorMatches(const std::vector<TNegation::TCompound>& Compounds, const TNegationSubject& E)
{
    if (!CompoundMatches(Compounds[0], E.Tag, E.Class, E.ID, E.Attributes))
        return false;
    size_t I = 1;
    bool NeedParent = Compounds[0].Child;
    for (int J = E.Stack ? std::min(E.Parent, E.Stack->Count() - 1) : 0; I < Compounds.size() && J > 0; --J) {
        const TProperties& A = *(*E.Stack)[J];
        if (CompoundMatches(Compounds[I], A.PropTag, A.PropClass, A.PropID, nullptr)) {
            NeedParent = Compounds[I].Child;
            ++I;
        } else if (NeedParent) {
            return false;
        }
    }
    return I == Compounds.size();
}

} // namespace

QChar KeyNameChar(QChar C)
{
    const char16_t U = C.unicode();
    // The negation mark too: no name of an element's may read as one.
    if ((U > ' ' && U < 0x80 && !IsNameChar(U)) || U == cNegationMark)
        return QChar(char16_t(0xE000 + U));
    return C;
}

QString KeyNameText(QString S)
{
    // Mostly nothing to change: the text stays shared.
    for (qsizetype I = 0; I < S.size(); ++I)
        if (KeyNameChar(S[I]) != S[I]) {
            for (QChar* C = S.data() + I; C != S.data() + S.size(); ++C)
                *C = KeyNameChar(*C);
            break;
        }
    return S;
}

QString PlainNameText(QString S)
{
    for (qsizetype I = 0; I < S.size(); ++I) {
        const char16_t U = S.at(I).unicode();
        if ((U > 0xE000 + ' ' && U < 0xE080 && !IsNameChar(char16_t(U - 0xE000))) || U == 0xE000 + cNegationMark)
            S[I] = QChar(char16_t(U - 0xE000));
    }
    return S;
}

TSelectorRead ReadSelectorText(QStringView Selector, QString& Text, bool& Sort, TNegationTable* Negations,
                               bool UseQuirksMode)
{
    Text.clear();
    Sort = false;
    TOutput Out{&Text, &Sort, Negations, UseQuirksMode};
    return ReadComplex(Selector, TReadOptions{}, &Out);
}

bool IsValidSelectorList(QStringView List, bool Relative, bool PseudoElements)
{
    return ValidList(List, TReadOptions{Relative, PseudoElements, false});
}

bool TNegation::TestsAttributes() const
{
    for (const std::vector<TCompound>& A : Alternatives)
        if (!A[0].Attributes.empty())
            return true;
    return false;
}

uint32_t TNegationTable::Add(const QString& Text, TNegation N)
{
    const auto It = FNumbers.find(Text);
    if (It != FNumbers.end())
        return It->second;
    for (const std::vector<TNegation::TCompound>& A : N.Alternatives)
        for (const TNegation::TCompound& C : A) {
            for (const QString& Class : C.Classes)
                FClasses.insert(Class.toCaseFolded());
            if (!C.ID.isEmpty())
                FIDs.insert(C.ID.toCaseFolded());
            for (const TNegation::TAttributeTest& T : C.Attributes)
                FAttributes.insert(T.Name);
        }
    FItems.push_back(std::move(N));
    const uint32_t Number = uint32_t(FItems.size());
    FNumbers.emplace(Text, Number);
    return Number;
}

void TNegationTable::Clear()
{
    FItems.clear();
    FNumbers.clear();
    FClasses.clear();
    FIDs.clear();
    FAttributes.clear();
}

bool TNegationTable::NamesAttribute(QStringView Name) const
{
    return !FAttributes.empty() && FAttributes.count(Name.toString().toLower()) > 0;
}

bool MeetsNegations(const TNegationTable& Table, const std::vector<uint32_t>& Numbers, const TNegationSubject& E)
{
    for (const uint32_t Number : Numbers) {
        const TNegation* N = Table.Find(Number);
        if (!N)
            return false;
        for (const std::vector<TNegation::TCompound>& A : N->Alternatives)
            if (SelectorMatches(A, E))
                return false;
    }
    return true;
}
