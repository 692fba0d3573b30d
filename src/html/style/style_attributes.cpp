/*
 * Turns CSS declarations in a style attribute into stored properties, and breaks shorthand values
 * such as margin, border, font and background into their longhands. An attribute's text is wrapped
 * in a buffer and read by a parser that borrows both buffer and property set for one run.
 * ProcessShortHand picks a rule by property index, and that rule cuts the value into words, sorts
 * them by kind and hands each longhand to the parser's ProcessProperty with the same importance
 * flag. The rules keep no state between calls, and most begin from default values, so a part the
 * author left out is reset too.
 */
#include "html/style/style_attributes.h"

#include "html/foundation/input_buffer.h"
#include "html/foundation/url_routines.h"
#include "html/style/style_values.h"

#include <algorithm>
#include <memory>

// ---------------------------------------------------------- attributes

void THtmlStyleAttrParser::ParseProperties(TBuffer* ADoc, TProperties* APropty)
{
    // Doc and Propty are borrowed from the caller. The destructor nulls them on every way out, an
    // exception included, so the parser keeps no pointer to objects that may be gone.
    struct TReset
    {
        THtmlStyleAttrParser* P;
        ~TReset() { P->Doc = nullptr; P->Propty = nullptr; }
    } Reset{this};
    Doc = ADoc;
    Propty = APropty;
    // An empty LinkPath makes MaybeResolve hand URLs on as written.
    LinkPath.clear();
    ReadDeclarations(QString(), QString());
}

void THtmlStyleAttrParser::ProcessProperty(const QString& Prop, const QString& Value, bool IsImportant)
{
    // Propty is set only while ParseProperties runs, and there is no null check, so a call outside
    // that run would dereference null.
    Propty->AddPropertyByName(Prop, Value, IsImportant);
}

void ParseStyleAttributeBuffer(TBuffer* Doc, TProperties* Propty)
{
    // The quirks mode comes from the property set, which must therefore not be null.
    THtmlStyleAttrParser Parser(Propty->UseQuirksMode());
    Parser.ParseProperties(Doc, Propty);
}

void ParseStyleAttribute(const QString& Text, TProperties* Propty)
{
    // The buffer lives on this stack frame, which is long enough because the parser drops its
    // pointer to it before returning.
    TBuffer Doc(Text, QString(), 1200);
    ParseStyleAttributeBuffer(&Doc, Propty);
}

// ---------------------------------------------------------- helpers

QStringList SplitValueWords(const QString& Value, int N, int& Count)
{
    // Returns at most N + 1 words and leaves any further text unread: with N = 3, "1px 2px 3px 4px
    // 5px" gives the first four.
    QString S = Value.trimmed();
    // One replace pass only halves a run of spaces, so three become two; the loop goes on until
    // single spaces remain and no empty word can arise between them.
    while (S.contains(QLatin1String("  ")))
        S.replace(QLatin1String("  "), QLatin1String(" "));
    // Closing up the commas keeps a list in one word: "Arial, Verdana" becomes "Arial,Verdana".
    S.replace(QLatin1String(", "), QLatin1String(","));
    QStringList Words;
    Count = 0;
    while (Words.size() < N + 1 && !S.isEmpty()) {
        int I = 0;
        // A function's arguments stay in its word: rgb(0 128 0 / 50%).
        int Slash = -1, Depth = 0;
        while (I < S.size() && (S[I] != u' ' || Depth > 0)) {
            // A quoted stretch is jumped over whole, so blanks, slashes and brackets inside it
            // split nothing. Without a closing quote the word runs to the end of the text.
            if (S[I] == u'"' || S[I] == u'\'') {
                const int J = S.indexOf(S[I], I + 1);
                I = J < 0 ? S.size() : J + 1;
                continue;
            }
            if (S[I] == u'(')
                ++Depth;
            else if (S[I] == u')' && Depth > 0)
                --Depth;
            else if (S[I] == u'/' && Depth == 0 && I > 0 && Slash < 0)
                Slash = I;
            ++I;
        }
        const QString Word = S.left(I);
        S = S.mid(I + 1);
        // A word with an inner slash becomes two, and the second keeps the slash as its mark:
        // "12px/1.5" gives "12px" and "/1.5". A word that starts with a slash stays whole, because
        // Slash is only set past position 0.
        if (Slash > 0) {
            Words.append(Word.left(Slash));
            ++Count;
            if (Words.size() < N + 1)
                Words.append(Word.mid(Slash));
            ++Count;
        } else {
            Words.append(Word);
            ++Count;
        }
    }
    return Words;
}

// Cuts up to N + 1 functions out of Value and returns them; what stays in Value is left for the
// caller to split. From "1px rgb(1,2,3) solid" it returns "rgb(1,2,3)" and leaves "1px  solid". An
// opening without a ")" ends the search and stays in Value.
QStringList ExtractFunctions(QString& Value, int N)
{
    static const char* const cOpenings[] = {"url(", "rgb(", "rgba(", "hsla(", "hsl("};
    QStringList Parts;
    while (Parts.size() < N + 1 && !Value.isEmpty()) {
        int Open = -1;
        // The openings are tried in table order, not text order, so every url( comes out before
        // the first colour function, wherever it stands in the value.
        for (const char* O : cOpenings) {
            Open = Value.indexOf(QLatin1String(O));
            if (Open >= 0)
                break;
        }
        if (Open < 0)
            break;
        // The function ends at the first ")" after its opening.
        const int Close = Value.indexOf(u')', Open);
        if (Close < 0)
            break;
        Parts.append(Value.mid(Open, Close - Open + 1));
        Value.remove(Open, Close - Open + 1);
    }
    return Parts;
}

// Makes a URL absolute against the parser's LinkPath and wraps it in url("...") again. LinkPath
// may be a file path or a URL; the test for "://" decides which way of joining applies.
QString ResolveUrl(const THtmlStyleParser& Parser, const QString& Value)
{
    QString U = ExtractUrl(Value);
    const QString& LinkPath = Parser.LinkPath;
    if (!LinkPath.contains(QLatin1String("://"))) {
        int P = 1;
        // With a local base, a value with no scheme or with "file:" is a file name. Any other
        // scheme, such as "http:", is already complete and stays as it is.
        const bool IsFileName = !ScanUrlScheme(U, P) || U.left(P).toLower() == QLatin1String("file:");
        if (IsFileName) {
            U = UrlToDosPath(U);
            if (!IsAbsoluteDosPath(U))
                U = CombineDosPath(LinkPath, U);
        }
    } else if (!HasUrlScheme(U)) {
        U = CombineUrl(LinkPath, U);
    }
    return QStringLiteral("url(\"") + U + QStringLiteral("\")");
}

namespace {

bool IsBorderStyleWord(const QString& W)
{
    static const char* const cStyles[] = {"none", "solid", "dashed", "dotted", "double", "groove", "inset", "outset", "ridge"};
    for (const char* S : cStyles)
        if (W == QLatin1String(S))
            return true;
    return false;
}

// Asks only whether the word parses as a colour; the parsed colour is thrown away, since the rules
// pass the word itself on.
bool IsColorWord(const QString& W)
{
    ThtColor C;
    return ParseColorValue(W, true, C);
}

// Spreads one to four values over four sides. Names must run top, right, bottom, left, because the
// cases address the sides by those indexes. "1px 2px 3px" sets top to 1px, right and left to 2px
// and bottom to 3px.
void BoxRule(THtmlStyleParser& P, const char* const Names[4], const QString& V, bool Imp)
{
    // An empty value yields no word, and W[0] below would be out of range.
    if (V.isEmpty())
        return;
    int Count;
    const QStringList W = SplitValueWords(V, 3, Count);
    auto Set = [&](int Side, const QString& Value) { P.ProcessProperty(QLatin1String(Names[Side]), Value, Imp); };
    Set(0, W[0]);
    switch (Count) {
    case 1:
        Set(1, W[0]); Set(2, W[0]); Set(3, W[0]);
        break;
    case 2:
        Set(2, W[0]); Set(1, W[1]); Set(3, W[1]);
        break;
    case 3:
        Set(2, W[2]); Set(1, W[1]); Set(3, W[1]);
        break;
    case 4:
        Set(1, W[1]); Set(2, W[2]); Set(3, W[3]);
        break;
    default:
        break;
    }
}

// Sets colour, width and style for each name prefix in Sides. Words may come in any order, and the
// last of a kind wins: "solid 2px red" and "red solid 2px" give the same result.
void BorderRule(THtmlStyleParser& P, const QStringList& Sides, const QString& V, bool Imp)
{
    QString Width = QStringLiteral("medium"), Style = QStringLiteral("none"), Color;
    QString Rest = V;
    // Functions come out first; the gap they leave is closed up when SplitValueWords collapses the
    // spaces.
    for (const QString& F : ExtractFunctions(Rest, 6)) {
        // A colour function that makes no colour spoils the declaration.
        if (!IsColorWord(F))
            return;
        Color = F;
    }
    int Count;
    for (const QString& W : SplitValueWords(Rest, 6, Count)) {
        // "none" is a style here, not the colour name.
        if (IsBorderStyleWord(W))
            Style = W;
        else if (IsColorWord(W))
            Color = W;
        else
            Width = W;
    }
    // A shorthand sets all it covers: without a colour, the colour is the
    // text's (currentColor, the initial value), not one a default gives.
    if (Color.isEmpty())
        Color = QStringLiteral("currentcolor");
    for (const QString& S : Sides)
        P.ProcessProperty(S + QStringLiteral("-color"), Color, Imp);
    for (const QString& S : Sides)
        P.ProcessProperty(S + QStringLiteral("-width"), Width, Imp);
    for (const QString& S : Sides)
        P.ProcessProperty(S + QStringLiteral("-style"), Style, Imp);
}

bool IsWholeInteger(const QString& W, int& V)
{
    bool Ok = false;
    V = W.toInt(&Ok);
    return Ok;
}

void FontRule(THtmlStyleParser& P, const QString& V, bool Imp)
{
    QString Style = QStringLiteral("normal"), Variant = Style, Weight = Style, LineHeight = Style;
    // The size that applies when the value names none depends on the mode: small in quirks mode,
    // medium otherwise.
    QString Size = P.UseQuirksMode() ? QStringLiteral("small") : QStringLiteral("medium");
    QString Family;
    static const char* const cSizes[] = {"larger", "smaller", "xx-small", "x-small", "small", "medium", "large", "x-large", "xx-large"};
    int Count;
    for (const QString& W : SplitValueWords(V, 6, Count)) {
        if (W.isEmpty())
            continue;
        // The line height arrives as its own word, because SplitValueWords cuts "12px/1.5" before
        // the slash.
        if (W.startsWith(u'/')) {
            LineHeight = W.mid(1);
        } else if (W[0].isDigit()) {
            const int Slash = W.indexOf(u'/', 1);
            int N;
            if (Slash > 0) {
                Size = W.left(Slash);
                LineHeight = W.mid(Slash + 1);
            } else if (!(IsWholeInteger(W, N) && N >= 100)) {
                Size = W;
            }
        } else if (W == QLatin1String("italic") || W == QLatin1String("oblique")) {
            Style = W;
        } else if (W == QLatin1String("normal") || W == QLatin1String("bolder") || W == QLatin1String("lighter") ||
                   W == QLatin1String("bold")) {
            Weight = W;
        } else if (W == QLatin1String("small-caps")) {
            Variant = W;
        } else if (std::any_of(std::begin(cSizes), std::end(cSizes), [&](const char* S) { return W == QLatin1String(S); })) {
            Size = W;
        } else {
            Family = W;
        }
    }
    // A font without a family is dropped whole: "bold 12px" changes nothing, not even the weight.
    if (Family.isEmpty())
        return;
    P.ProcessProperty(QStringLiteral("font-style"), Style, Imp);
    P.ProcessProperty(QStringLiteral("font-variant"), Variant, Imp);
    P.ProcessProperty(QStringLiteral("font-weight"), Weight, Imp);
    P.ProcessProperty(QStringLiteral("font-size"), Size, Imp);
    P.ProcessProperty(QStringLiteral("line-height"), LineHeight, Imp);
    P.ProcessProperty(QStringLiteral("font-family"), Family, Imp);
}

QString MaybeResolve(const THtmlStyleParser& P, const QString& Url)
{
    return P.LinkPath.isEmpty() ? Url : ResolveUrl(P, Url);
}

bool IsOneWordOf(const QString& W, std::initializer_list<const char*> Words)
{
    return std::any_of(Words.begin(), Words.end(), [&](const char* K) { return W == QLatin1String(K); });
}

// Every word must be a part of a background, or the whole declaration is
// dropped and the background before it stays: "#123456789" or "00ff00"
// is no colour and no position. Parts the viewer does not draw (a size
// after "/", the boxes, further layers) are taken and passed over.
void BackgroundRule(THtmlStyleParser& P, const QString& V, bool Imp)
{
    QString Color = QStringLiteral("transparent"), Image = QStringLiteral("none"), Repeat = QStringLiteral("repeat");
    QString Attachment = QStringLiteral("scroll"), Position = QStringLiteral("0% 0%");
    QString Rest = V;
    int Colors = 0;
    for (const QString& F : ExtractFunctions(Rest, 6)) {
        if (F.contains(QLatin1String("rgb(")) || F.contains(QLatin1String("rgba(")) ||
            F.contains(QLatin1String("hsla(")) || F.contains(QLatin1String("hsl("))) {
            Color = F;
            ++Colors;
        } else if (F.contains(QLatin1String("url("))) {
            Image = MaybeResolve(P, F);
        }
    }
    // This must follow ExtractFunctions, or the commas in rgb(0,0,0) and the slashes in
    // url(a/b.png) would be torn apart. Commas turn into blanks, so all layers form one word list,
    // and a padded slash becomes a word of its own: "center/cover" reads as "center", "/",
    // "cover".
    Rest.replace(u',', u' ');
    Rest.replace(u'/', QLatin1String(" / "));
    const QStringList Words = Rest.split(u' ', Qt::SkipEmptyParts);
    // Without a unit only 0 is an offset here, in quirks mode too.
    const auto IsPositionWord = [](const QString& W) { return IsReadablePropertyValue(BackgroundPosition, W, false); };
    QStringList Left;
    bool RepeatSeen = false, AttachmentSeen = false;
    // The words of a size still to come after "/": two at most, one at least.
    int SizeLeft = 0;
    bool SizeRead = false;
    for (const QString& W : Words) {
        if (W == QLatin1String("/")) {
            // A size must follow a position, and a second slash may not come while a size can
            // still go on; either breach drops the declaration.
            if (SizeLeft > 0 || Left.isEmpty())
                return;
            SizeLeft = 2;
            SizeRead = false;
            continue;
        }
        if (SizeLeft > 0) {
            // Side keywords and "center" count as positions but are no sizes, so they end the size
            // instead of being swallowed by it.
            if (IsOneWordOf(W, {"auto", "cover", "contain"}) || (W != QLatin1String("center") && IsPositionWord(W) &&
                                                                  !IsOneWordOf(W, {"left", "right", "top", "bottom"}))) {
                --SizeLeft;
                SizeRead = true;
                continue;
            }
            if (!SizeRead)
                return;
            // The size ended after one word, and this word still has to be sorted below. In
            // "center/cover no-repeat", "cover" leaves SizeLeft at 1, then "no-repeat" ends the
            // size and sets the repeat.
            SizeLeft = 0;
        }
        // Tested before the colours, because "none" would also pass as a colour name; here it
        // means no image.
        if (W == QLatin1String("none")) {
            Image = W;
        } else if (IsColorWord(W)) {
            Color = W;
            ++Colors;
        } else if (IsOneWordOf(W, {"repeat", "repeat-x", "repeat-y", "no-repeat", "space", "round"})) {
            // The first repeat word wins, as does the first attachment below: "no-repeat,
            // repeat-x" keeps "no-repeat".
            if (!RepeatSeen)
                Repeat = W;
            RepeatSeen = true;
        } else if (IsOneWordOf(W, {"scroll", "fixed", "local"})) {
            if (!AttachmentSeen)
                Attachment = W;
            AttachmentSeen = true;
        } else if (IsOneWordOf(W, {"border-box", "padding-box", "content-box"})) {
            // Where a background starts and ends: not drawn here.
        } else if (IsPositionWord(W)) {
            Left.append(W);
        } else {
            return;
        }
    }
    // Colours from functions and from words are counted together, so "red rgb(0,0,0)" is dropped,
    // as is "center /" with no size after it. Nothing is set before this point, so a rejected
    // value leaves all five longhands untouched.
    if (Colors > 1 || (SizeLeft > 0 && !SizeRead))
        return;
    if (!Left.isEmpty()) {
        Position.clear();
        // The last two position words are taken: "left top, 10px 20px" gives 10px 20px. The lower
        // bound of 0 covers a single word, where size minus two is negative.
        for (qsizetype I = std::max<qsizetype>(0, Left.size() - 2); I < Left.size(); ++I)
            Position += Left[I] + u' ';
    }
    P.ProcessProperty(QStringLiteral("background-color"), Color, Imp);
    P.ProcessProperty(QStringLiteral("background-image"), Image, Imp);
    P.ProcessProperty(QStringLiteral("background-repeat"), Repeat, Imp);
    P.ProcessProperty(QStringLiteral("background-attachment"), Attachment, Imp);
    P.ProcessProperty(QStringLiteral("background-position"), Position, Imp);
}

void ListStyleRule(THtmlStyleParser& P, const QString& V, bool Imp)
{
    QString Type = QStringLiteral("disc"), Image = QStringLiteral("none");
    QString Position = P.UseQuirksMode() ? QStringLiteral("inside") : QStringLiteral("outside");
    int Count;
    const QStringList Words = SplitValueWords(V, 6, Count);
    QList<bool> Used(Words.size(), false);
    // "none" is handled in a pass of its own so that a named type wins whatever the order: "square
    // none" ends as square with no image. In a single pass the later "none" would overwrite it.
    for (int I = 0; I < Words.size(); ++I)
        if (Words[I] == QLatin1String("none")) {
            Type = Words[I];
            Used[I] = true;
        }
    for (int I = 0; I < Words.size(); ++I) {
        if (Used[I] || Words[I].isEmpty())
            continue;
        // A URL is still one word here, since SplitValueWords does not split at blanks or slashes
        // inside brackets.
        if (Words[I].contains(QLatin1String("url(")))
            Image = MaybeResolve(P, Words[I]);
        else if (Words[I] == QLatin1String("inside") || Words[I] == QLatin1String("outside"))
            Position = Words[I];
        else
            Type = Words[I];
    }
    P.ProcessProperty(QStringLiteral("list-style-type"), Type, Imp);
    P.ProcessProperty(QStringLiteral("list-style-position"), Position, Imp);
    P.ProcessProperty(QStringLiteral("list-style-image"), Image, Imp);
}

// One value serves both axes; with two, the first is horizontal and the second vertical. Any other
// count sets nothing.
void BorderSpacingRule(THtmlStyleParser& P, const QString& V, bool Imp)
{
    int Count;
    const QStringList W = SplitValueWords(V, 1, Count);
    if (Count == 1) {
        P.ProcessProperty(QStringLiteral("thv-border-spacing-horz"), W[0], Imp);
        P.ProcessProperty(QStringLiteral("thv-border-spacing-vert"), W[0], Imp);
    } else if (Count == 2) {
        P.ProcessProperty(QStringLiteral("thv-border-spacing-horz"), W[0], Imp);
        P.ProcessProperty(QStringLiteral("thv-border-spacing-vert"), W[1], Imp);
    }
}

} // namespace

// Expands one shorthand; an index without a case sets nothing.
void ProcessShortHand(THtmlStyleParser& Parser, ThtPropertyIndex Index, const QString& Prop, const QString& V2,
                      const QString& V1, bool IsImportant)
{
    // The order of sides in these five tables must match the indexes BoxRule uses.
    static const char* const cMargins[4] = {"margin-top", "margin-right", "margin-bottom", "margin-left"};
    static const char* const cPaddings[4] = {"padding-top", "padding-right", "padding-bottom", "padding-left"};
    static const char* const cWidths[4] = {"border-top-width", "border-right-width", "border-bottom-width", "border-left-width"};
    static const char* const cColors[4] = {"border-top-color", "border-right-color", "border-bottom-color", "border-left-color"};
    static const char* const cStyles[4] = {"border-top-style", "border-right-style", "border-bottom-style", "border-left-style"};
    switch (Index) {
    case MarginX: BoxRule(Parser, cMargins, V1, IsImportant); break;
    case PaddingX: BoxRule(Parser, cPaddings, V1, IsImportant); break;
    case BorderWidthX: BoxRule(Parser, cWidths, V1, IsImportant); break;
    case BorderColorX: BoxRule(Parser, cColors, V1, IsImportant); break;
    case BorderStyleX: BoxRule(Parser, cStyles, V1, IsImportant); break;
    case BorderX:
        BorderRule(Parser, {QStringLiteral("border-top"), QStringLiteral("border-right"), QStringLiteral("border-bottom"),
                            QStringLiteral("border-left")}, V1, IsImportant);
        break;
    case BorderTX: case BorderRX: case BorderBX: case BorderLX:
        // Prop serves as the name prefix for a single side, so "border-top" yields
        // "border-top-color", "border-top-width" and "border-top-style".
        BorderRule(Parser, {Prop}, V1, IsImportant);
        break;
    // Only the font rule reads V2; the other rules all take V1.
    case FontX: FontRule(Parser, V2, IsImportant); break;
    case BackgroundX: BackgroundRule(Parser, V1, IsImportant); break;
    case ListStyleX: ListStyleRule(Parser, V1, IsImportant); break;
    case BorderSpacing: BorderSpacingRule(Parser, V1, IsImportant); break;
    default: break;
    }
}
