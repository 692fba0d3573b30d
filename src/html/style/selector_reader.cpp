// One selector of a style sheet read as browsers read it, into the text the
// style list makes its key from, or the word that it cannot be kept.
#include "html/style/style_selectors.h"

#include <QSet>

namespace {

bool IsNameStart(char16_t U) { return (U >= 'a' && U <= 'z') || (U >= 'A' && U <= 'Z') || U == '_' || U >= 0x80; }
bool IsNameChar(char16_t U) { return IsNameStart(U) || (U >= '0' && U <= '9') || U == '-'; }
bool IsHex(char16_t U) { return (U >= '0' && U <= '9') || (U >= 'a' && U <= 'f') || (U >= 'A' && U <= 'F'); }
bool IsBlank(char16_t U) { return U == ' ' || U == '\t' || U == '\n' || U == '\r' || U == '\f'; }

// Pseudo-classes browsers know without an argument.
const QSet<QString>& KnownPseudoClasses()
{
    static const QSet<QString> cNames = {
        "active", "any-link", "autofill", "blank", "buffering", "checked", "closed", "current", "default",
        "defined", "disabled", "empty", "enabled", "first", "first-child", "first-of-type", "focus",
        "focus-visible", "focus-within", "fullscreen", "future", "has-slotted", "host", "hover", "in-range",
        "indeterminate", "invalid", "last-child", "last-of-type", "left", "link", "modal", "muted", "only-child",
        "only-of-type", "open", "optional", "out-of-range", "past", "paused", "picture-in-picture",
        "placeholder-shown", "playing", "popover-open", "read-only", "read-write", "required", "right", "root",
        "scope", "seeking", "stalled", "target", "target-current", "user-invalid", "user-valid", "valid", "visited",
        "volume-locked", "xr-overlay",
        // Pseudo-elements of CSS 2, written with one colon.
        "before", "after", "first-line", "first-letter"};
    return cNames;
}
const QSet<QString>& KnownFunctionalPseudoClasses()
{
    static const QSet<QString> cNames = {"not", "is", "where", "has", "nth-child", "nth-last-child", "nth-of-type",
                                         "nth-last-of-type", "lang", "dir", "host", "host-context", "state",
                                         "current", "active-view-transition-type"};
    return cNames;
}
const QSet<QString>& KnownPseudoElements()
{
    static const QSet<QString> cNames = {
        "before", "after", "first-line", "first-letter", "selection", "placeholder", "marker", "backdrop",
        "file-selector-button", "cue", "grammar-error", "spelling-error", "target-text", "details-content",
        "column", "scroll-marker", "scroll-marker-group", "checkmark", "picker-icon", "search-text",
        "view-transition", "part", "slotted", "highlight", "picker", "scroll-button", "view-transition-group",
        "view-transition-image-pair", "view-transition-old", "view-transition-new"};
    return cNames;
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

} // namespace

QChar KeyNameChar(QChar C)
{
    const char16_t U = C.unicode();
    if (U > ' ' && U < 0x80 && !IsNameChar(U))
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

TSelectorRead ReadSelectorText(QStringView Selector, QString& Text, bool& Sort)
{
    Text.clear();
    Sort = false;
    TSelectorCursor C(Selector);
    bool Unsupported = false;
    int Compounds = 0;
    C.SkipBlanks();
    for (;;) {
        // One compound selector: a type or "*", then ids, classes,
        // attributes and pseudo-classes, a pseudo-element last.
        QString Compound;
        int Qualifiers = 0;
        bool Any = false;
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
        bool PseudoElement = false;
        for (;;) {
            const char16_t U = C.Ch();
            if (U == '#' || U == '.') {
                if (PseudoElement)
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
            } else if (U == '[') {
                if (PseudoElement)
                    return TSelectorRead::srInvalid;
                const qsizetype From = C.Pos;
                if (!C.SkipBracket())
                    return TSelectorRead::srInvalid;
                // "[attr]", "[attr=value]", "[ns|attr]": at least a name in it.
                TSelectorCursor Inside(Selector.sliced(From + 1, C.Pos - From - 2));
                Inside.SkipBlanks();
                if (!Inside.NameStartsHere() && Inside.Ch() != '*' && Inside.Ch() != '|')
                    return TSelectorRead::srInvalid;
                Unsupported = true;
            } else if (U == ':') {
                ++C.Pos;
                const bool Element = C.Ch() == ':';
                if (Element)
                    ++C.Pos;
                const QString Name = C.ReadName().toLower();
                if (Name.isEmpty())
                    return TSelectorRead::srInvalid;
                const bool Vendor = Name.startsWith(QLatin1String("-webkit-"));
                const bool Function = C.Ch() == '(';
                if (Function && !C.SkipBracket())
                    return TSelectorRead::srInvalid;
                if (PseudoElement && !(Vendor && !Element && !Function))
                    return TSelectorRead::srInvalid; // a pseudo-element comes last
                if (Element || (!Function && (Name == QLatin1String("before") || Name == QLatin1String("after") ||
                                              Name == QLatin1String("first-line") ||
                                              Name == QLatin1String("first-letter")))) {
                    if (!Vendor && !KnownPseudoElements().contains(Name))
                        return TSelectorRead::srInvalid;
                    PseudoElement = true;
                    Unsupported = true;
                } else if (Function) {
                    if (!Vendor && !KnownFunctionalPseudoClasses().contains(Name))
                        return TSelectorRead::srInvalid;
                    Unsupported = true;
                } else if (Vendor || KnownPseudoClasses().contains(Name)) {
                    if (KeptPseudoClass(Name)) {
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
        if (Qualifiers >= 2)
            Sort = true;
        ++Compounds;
        // "*" alone is the whole selector's key (every element); within a
        // chain it names no key of its own.
        if (Compound.isEmpty() && Compounds > 1)
            Unsupported = true;
        Text += Compound;

        // A combinator, or the end.
        const bool Blank = C.SkipBlanks();
        if (C.AtEnd())
            break;
        const char16_t U = C.Ch();
        if (PseudoElement)
            return TSelectorRead::srInvalid;
        if (U == '>' || U == '+' || U == '~') {
            ++C.Pos;
            C.SkipBlanks();
            if (C.AtEnd())
                return TSelectorRead::srInvalid;
            // Siblings: the viewer knows an element's ancestors only.
            if (U != '>' || Compound.isEmpty())
                Unsupported = true;
            Text += QStringLiteral(" > ");
        } else if (Blank) {
            if (Compound.isEmpty())
                Unsupported = true;
            Text += u' ';
        } else {
            return TSelectorRead::srInvalid;
        }
    }
    return Unsupported ? TSelectorRead::srUnsupported : TSelectorRead::srKey;
}
