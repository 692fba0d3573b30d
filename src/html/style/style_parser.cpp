#include "html/style/style_parser.h"

#include "html/foundation/input_buffer.h"
#include "html/style/media_queries.h"
#include "html/style/style_attributes.h"
#include "html/style/style_list.h"
#include "html/style/style_properties.h"
#include "html/style/style_selectors.h"
#include "html/style/style_values.h"

#include <QVarLengthArray>
#include <algorithm>
#include <unordered_set>
#include <utility>

namespace {

constexpr QChar cNul = QChar(0);

bool IsIdentChar(QChar C)
{
    const char16_t U = C.unicode();
    return (U >= 'A' && U <= 'Z') || (U >= 'a' && U <= 'z') || (U >= '0' && U <= '9') || U == '-' || U == '_' ||
           U >= 160;
}

bool IsQuote(QChar C) { return C == u'"' || C == u'\''; }

// Closing characters still expected while a value or a skipped declaration is read.
struct TBracketStack
{
    QChar Top = cNul;
    std::vector<QChar> Entries;
    bool InQuote = false;
    int QuoteCount = 0;

    bool Empty() const { return Top == cNul; }
    void Push(QChar C)
    {
        if (Top != cNul)
            Entries.push_back(Top);
        Top = C;
    }
    void Pop()
    {
        if (Entries.empty()) {
            Top = cNul;
        } else {
            Top = Entries.back();
            Entries.pop_back();
        }
    }
    void Quote(QChar C)
    {
        if (C == Top) {
            Pop();
            if (--QuoteCount <= 0) {
                InQuote = false;
                QuoteCount = 0;
            }
        } else {
            Push(C);
            ++QuoteCount;
            InQuote = true;
        }
    }
    void CloseQuotes()
    {
        for (QChar Q : {QChar(u'\''), QChar(u'"')}) {
            bool Has = Top == Q || std::find(Entries.begin(), Entries.end(), Q) != Entries.end();
            if (!Has)
                continue;
            while (Top != Q && Top != cNul)
                Pop();
            Pop();
        }
        InQuote = false;
        QuoteCount = 0;
    }
};

int SortClass(QStringView Token)
{
    if (Token.startsWith(u'.'))
        return 1;
    if (Token.startsWith(u'#'))
        return 2;
    if (Token.startsWith(u':'))
        return 3;
    return 0;
}

} // namespace

// ---------------------------------------------------------------- tokenizer

THtmlStyleParser::THtmlStyleParser(bool AUseQuirksMode) : FUseQuirksMode(AUseQuirksMode) {}

bool THtmlStyleParser::IsEndTagAhead()
{
    const int32_t Saved = Doc->Position();
    static constexpr char16_t cTag[] = u"/style";
    bool Match = true;
    for (const char16_t* T = cTag; *T && Match; ++T) {
        char16_t U = Doc->NextChar();
        if (U >= 'A' && U <= 'Z')
            U = char16_t(U + 32);
        Match = U == *T;
    }
    if (Match) {
        const char16_t After = Doc->PeekChar();
        Match = After == 0 || After == ' ' || After == '\t' || After == '\n' || After == '\r' || After == '\f' ||
                After == '/' || After == '>';
    }
    Doc->SetPosition(Saved);
    if (Match) {
        FAtEndTag = true;
        FEndTagPos = Saved;
    }
    return Match;
}

void THtmlStyleParser::ReadChar(bool AllowLineBreak)
{
    if (FAtEndTag) {
        LCh = cNul;
        return;
    }
    LCh = QChar(Doc->NextChar());
    switch (LCh.unicode()) {
    case '<':
        if (FStopAtEndTag && IsEndTagAhead())
            LCh = cNul;
        break;
    case '\t':
        LCh = u' ';
        break;
    case '\r':
        if (Doc->PeekChar() == u'\n')
            Doc->NextChar();
        [[fallthrough]];
    case '\n':
    case '\f':
        LCh = AllowLineBreak ? QChar(u'\n') : QChar(u' ');
        break;
    case '/':
        if (Doc->PeekChar() == u'*') {
            Doc->NextChar();
            QChar Prev = u'*';
            for (;;) {
                const QChar C = QChar(Doc->NextChar());
                if (C == u'<' && FStopAtEndTag && IsEndTagAhead()) {
                    // The end tag closes the comment with the sheet.
                    LCh = cNul;
                    return;
                }
                if (C == cNul)
                    throw EParseError(QStringLiteral("Unterminated comment in style file: ") + Doc->Name());
                if (C == u'/' && Prev == u'*')
                    break;
                Prev = C;
            }
            LCh = u' ';
        }
        break;
    default:
        break;
    }
}

void THtmlStyleParser::SkipBlanks()
{
    while (LCh == u' ' || LCh == u'\n')
        ReadChar(false);
}

bool THtmlStyleParser::ReadIdentifier(QString& S)
{
    S.clear();
    if (LCh == u'-') {
        const QChar N = QChar(Doc->PeekChar());
        if (N == u'-' || (N >= u'0' && N <= u'9'))
            return false;
    } else if (LCh >= u'0' && LCh <= u'9') {
        return false;
    }
    while (LCh != cNul && IsIdentChar(LCh)) {
        S += LCh;
        ReadChar(false);
    }
    return !S.isEmpty();
}

bool THtmlStyleParser::ReadQuotedString(QString& S)
{
    S.clear();
    if (!IsQuote(LCh))
        return false;
    const QChar Q = LCh;
    S += Q;
    bool Escaped = false;
    for (;;) {
        ReadChar(false);
        if (LCh == cNul)
            return false;
        S += LCh;
        if (Escaped) {
            Escaped = false;
        } else if (LCh == u'\\') {
            Escaped = true;
        } else if (LCh == Q) {
            ReadChar(false);
            return true;
        }
    }
}

void THtmlStyleParser::ReadDeclarations(const QString& Terms1, const QString& Terms2)
{
    auto Kind = [&](QChar C) {
        if (C != cNul && Terms1.contains(C))
            return 1;
        if (C == cNul || Terms2.contains(C))
            return 2;
        return 0;
    };
    const bool Nested = ReadsNestedRules();
    TBracketStack St;
    ReadChar(false);
    for (;;) {
        // The name.
        SkipBlanks();
        QString Name;
        bool HaveValue = false;
        // What the item holds, should it open a nested rule's block: made
        // only then, from what was read of it (Head) and what was passed
        // over after that (Prelude).
        QString Prelude;
        bool BlankAfterName = false, BlankAfterColon = false;
        QChar Colon;
        const auto Head = [&](const QString& Value) {
            QString H = Name;
            if (BlankAfterName)
                H += u' ';
            if (HaveValue) {
                H += Colon;
                if (BlankAfterColon)
                    H += u' ';
                H += Value;
            }
            return H;
        };
        if (ReadIdentifier(Name)) {
            BlankAfterName = LCh == u' ' || LCh == u'\n';
            SkipBlanks();
            HaveValue = LCh == u':' || LCh == u'=';
        }
        QString Value;
        if (HaveValue) {
            Colon = LCh;
            ReadChar(true);
            BlankAfterColon = LCh == u' ' || LCh == u'\n';
            SkipBlanks();
            bool Bang = false;
            bool Block = false;
            for (;;) {
                if ((LCh == u';' && St.Empty()) || Kind(LCh) != 0)
                    break;
                if (LCh == u'\\') {
                    // An escape: the next character is taken as it is, a
                    // line end in a string continues the string.
                    Value += LCh;
                    ReadChar(true);
                    if (LCh == cNul)
                        break;
                    Value += LCh;
                    ReadChar(true);
                    continue;
                }
                if (IsQuote(LCh)) {
                    St.Quote(LCh);
                } else if (LCh == u'\n' && St.InQuote) {
                    St.CloseQuotes();
                    break;
                } else if (!St.InQuote) {
                    if (LCh == u'(') {
                        St.Push(u')');
                    } else if (LCh == u')' && St.Top == u')') {
                        St.Pop();
                    } else if (LCh == u'{' && Nested && St.Empty()) {
                        // "a:hover { }": no declaration but a rule.
                        Block = true;
                        break;
                    } else if (LCh == u'!') {
                        Bang = true;
                        break;
                    }
                }
                Value += LCh;
                ReadChar(true);
            }
            if (Block) {
                const TNestedItem Item = NestedBlock(Head(Value));
                if (Item == TNestedItem::niRead)
                    continue;
            } else {
                bool Important = false;
                bool Valid = true;
                if (Bang) {
                    ReadChar(false);
                    SkipBlanks();
                    QString Word;
                    ReadIdentifier(Word);
                    SkipBlanks();
                    // Only "!important" may end a value, and nothing may follow
                    // it: "width:100px !ie" is no width at all.
                    Important = Word.toLower() == QLatin1String("important");
                    Valid = Important && ((LCh == u';' && St.Empty()) || Kind(LCh) != 0);
                }
                if (Valid)
                    ProcessDeclaration(Name, Value, Important);
            }
        }
        // Skip to the end of the declaration.
        bool NextDeclaration = false;
        for (;;) {
            if (LCh == cNul)
                return;
            if (LCh == u'\\') {
                if (Nested)
                    Prelude += LCh;
                ReadChar(true);
                if (LCh == cNul)
                    return;
                if (Nested)
                    Prelude += LCh;
                ReadChar(true);
                continue;
            }
            const int K = Kind(LCh);
            if (K == 1 && !St.InQuote) {
                if (LCh == St.Top)
                    St.Pop();
                if (St.Empty())
                    return;
            } else if (K == 2 && !St.InQuote) {
                if (St.Empty())
                    return;
            } else if (K == 0) {
                if (LCh == u'\n' && St.InQuote) {
                    St.CloseQuotes();
                    NextDeclaration = true;
                } else if (LCh == u';' && St.Empty()) {
                    ReadChar(true);
                    NextDeclaration = true;
                } else if (IsQuote(LCh)) {
                    St.Quote(LCh);
                } else if (!St.InQuote && LCh == u'(') {
                    St.Push(u')');
                } else if (!St.InQuote && LCh == u'[') {
                    St.Push(u']');
                } else if (!St.InQuote && LCh == u'{') {
                    if (Nested && St.Empty()) {
                        // ".b { }", "@media (...) { }": a nested rule.
                        const TNestedItem Item = NestedBlock(Head(Value) + Prelude);
                        if (Item == TNestedItem::niRead) {
                            NextDeclaration = true;
                            break;
                        }
                        if (Item == TNestedItem::niSkipRest)
                            continue;
                    }
                    St.Push(u'}');
                } else if (LCh == St.Top) {
                    St.Pop();
                }
            }
            if (NextDeclaration)
                break;
            if (Nested)
                Prelude += LCh == u'\n' ? QChar(u' ') : LCh;
            ReadChar(true);
        }
    }
}

namespace {

// The longhands of a shorthand, gathered before any is kept: when one of
// them cannot be read, the whole shorthand is dropped.
class TLonghandGather : public THtmlStyleParser
{
public:
    explicit TLonghandGather(const THtmlStyleParser& Parser) : THtmlStyleParser(Parser.UseQuirksMode())
    {
        LinkPath = Parser.LinkPath;
    }
    void ProcessProperty(const QString& P, const QString& V, bool I) override
    {
        ThtPropertyIndex K;
        if (TryPropertyIndex(P, K) && IsStoredProperty(K) && !IsReadablePropertyValue(K, V.trimmed(), UseQuirksMode()))
            Readable = false;
        Longhands.push_back({P, V, I});
    }
    struct TLonghand
    {
        QString Prop, Value;
        bool Important;
    };
    std::vector<TLonghand> Longhands;
    bool Readable = true;
};

} // namespace

void THtmlStyleParser::ProcessDeclaration(const QString& Prop, const QString& Value, bool IsImportant)
{
    const QString V1 = LowerCaseUnquoted(Value.trimmed());
    // A custom property's value is not known here: a declaration that uses
    // one is dropped, and the value before it stays.
    if (V1.contains(QLatin1String("var(")))
        return;
    QString V2 = RemoveQuotes(V1);
    const QString Name = Prop.toLower();
    ThtPropertyIndex Index;
    const bool Known = TryPropertyIndex(Name, Index);
    if (Known && !IsStoredProperty(Index)) {
        TLonghandGather Gather(*this);
        ProcessShortHand(Gather, Index, Name, V2, V1, IsImportant);
        if (Gather.Readable)
            for (const auto& L : Gather.Longhands)
                ProcessProperty(L.Prop, L.Value, L.Important);
        return;
    }
    if (Known && !IsReadablePropertyValue(Index, V2, UseQuirksMode()))
        return;
    if (Name == QLatin1String("font-family")) {
        ProcessProperty(Name, V1.toLower(), IsImportant);
        return;
    }
    if (!LinkPath.isEmpty() && V2.contains(QLatin1String("url(")))
        V2 = ResolveUrl(*this, V2);
    ProcessProperty(Name, V2, IsImportant);
}

bool THtmlStyleParser::ReadsDeclaration(const QString& Prop, const QString& Value) const
{
    const QString V1 = LowerCaseUnquoted(Value.trimmed());
    if (V1.isEmpty() || V1.contains(QLatin1String("var(")))
        return false;
    const QString V2 = RemoveQuotes(V1);
    ThtPropertyIndex Index;
    if (!TryPropertyIndex(Prop.trimmed().toLower(), Index))
        return false;
    if (IsStoredProperty(Index))
        return IsReadablePropertyValue(Index, V2, UseQuirksMode());
    TLonghandGather Gather(*this);
    ProcessShortHand(Gather, Index, Prop.trimmed().toLower(), V2, V1, false);
    return Gather.Readable && !Gather.Longhands.empty();
}

// ---------------------------------------------------------- style sheets

THtmlStyleTagParser::THtmlStyleTagParser(bool AUseQuirksMode) : THtmlStyleParser(AUseQuirksMode) {}

void THtmlStyleTagParser::ProcessProperty(const QString& Prop, const QString& Value, bool IsImportant)
{
    ThtPropertyIndex Index;
    if (!TryPropertyIndex(Prop, Index) || !IsStoredProperty(Index))
        return;
    if (!FInRuleBlock) {
        // A caller that set the selectors itself: nothing is kept between calls.
        for (const QString& Key : std::as_const(Selectors)) {
            TProperties* Rule = nullptr;
            Styles->AddModifyProp(Key, Rule, Index, Value, IsImportant, FLayer);
        }
        return;
    }
    if (!FGroupMade)
        MakeRuleGroup();
    for (const int I : FOwnRules)
        Styles->AddModifyProp(Selectors[I], FRuleSets[size_t(I)], Index, Value, IsImportant, FLayer);
    if (FSharedKeys.isEmpty())
        return;
    const bool Made = FSharedRule != nullptr;
    Styles->AddModifyProp(FSharedKeys.first(), FSharedRule, Index, Value, IsImportant, FLayer);
    if (!Made && FSharedRule && FSharedKeys.size() > 1)
        Styles->ShareRule(FSharedKeys.first(), FSharedRule,
                          std::span<const QString>(FSharedKeys.constData() + 1, size_t(FSharedKeys.size() - 1)));
}

// The selectors of a rule that have no rule yet share one new set, made
// with the first declaration: a group of thousands of selectors is one set
// filed under each key. Keys that have a rule already, and those the style
// list treats on their own (link states, "a", quirks mode's body), go
// their own way.
void THtmlStyleTagParser::MakeRuleGroup()
{
    FGroupMade = true;
    FOwnRules.clear();
    FSharedKeys.clear();
    FSharedRule = nullptr;
    std::unordered_set<QStringView> Seen;
    Seen.reserve(size_t(Selectors.size()));
    for (qsizetype I = 0; I < Selectors.size(); ++I) {
        const QString& Key = Selectors[I];
        if (!Seen.insert(QStringView(Key)).second)
            continue; // ".a, .a": once
        if (Styles->Find(Key, FLayer) || !TStyleList::MayShareRule(Key, Styles->UseQuirksMode()))
            FOwnRules.push_back(int(I));
        else
            FSharedKeys.append(Key);
    }
}

void THtmlStyleTagParser::ResetRuleGroup()
{
    FGroupMade = false;
    FRuleSets.assign(size_t(Selectors.size()), nullptr);
    FOwnRules.clear();
    FSharedKeys.clear();
    FSharedRule = nullptr;
}

bool THtmlStyleTagParser::CommentOpenerAhead()
{
    const int32_t Saved = Doc->Position();
    const bool Opener = Doc->NextChar() == u'!' && Doc->NextChar() == u'-' && Doc->NextChar() == u'-';
    Doc->SetPosition(Saved);
    return Opener;
}

bool THtmlStyleTagParser::CommentCloserAhead()
{
    const int32_t Saved = Doc->Position();
    const bool Closer = Doc->NextChar() == u'-' && Doc->NextChar() == u'>';
    Doc->SetPosition(Saved);
    return Closer;
}

bool THtmlStyleTagParser::MatchMedia(const QString& Text)
{
    ThtMediaQueries Q;
    ParseMediaQueries(Text, Q);
    return MatchesMediaQueries(Q, OnMatchMediaQuery, this);
}

void THtmlStyleTagParser::DoStyle(TStyleList* AStyles, QChar& C, TBuffer* ADoc, const QString& APath,
                                  const QString& AMedia, bool AFromLink)
{
    const bool Skip = !AMedia.isEmpty() && !MatchMedia(AMedia);
    if (Skip && AFromLink)
        return;
    struct TReset
    {
        THtmlStyleTagParser* P;
        ~TReset()
        {
            P->Doc = nullptr;
            P->Styles = nullptr;
            P->StopAtEndTag(false);
            P->FBlockDepth = 0;
            P->FLayer = 0;
        }
    } Reset{this};
    Doc = ADoc;
    Styles = AStyles;
    LinkPath = APath;
    FromLink = AFromLink;
    StopAtEndTag(!FromLink);
    ReadChar(false);
    if (Skip) {
        // A style element for other media: its sheet is passed over to its
        // end tag.
        while (LCh != cNul)
            ReadChar(false);
    } else {
        ReadRuleList();
    }
    if (AtEndTag()) {
        Doc->SetPosition(EndTagPosition());
        LCh = u'<';
    }
    C = LCh;
}

void THtmlStyleTagParser::ReadRuleList()
{
    for (;;) {
        if (LCh == cNul)
            return;
        if (LCh == u' ' || LCh == u'\n') {
            ReadChar(false);
        } else if (LCh == u'}' && FBlockDepth > 0) {
            return; // the end of the block, for the caller
        } else if (LCh == u'<' && FBlockDepth == 0 && CommentOpenerAhead()) {
            // "<!--" and "-->" in a sheet are markers browsers pass over;
            // the rules after them count. Any other "<" starts a rule that
            // no selector can make.
            for (int I = 0; I < 4; ++I)
                ReadChar(false);
        } else if (LCh == u'-' && FBlockDepth == 0 && CommentCloserAhead()) {
            for (int I = 0; I < 3; ++I)
                ReadChar(false);
        } else if (LCh == u'@') {
            DoAtRule();
        } else {
            Selectors.clear();
            FSelectorSources.clear();
            FSelectorPrelude.clear();
            ReadSelectors();
            ReadRuleBlock();
        }
    }
}

QString THtmlStyleTagParser::ReadAtPrelude()
{
    QString Text;
    QChar Quote = cNul;
    int Parens = 0;
    while (LCh != cNul) {
        if (LCh == u'\\') {
            Text += LCh;
            ReadChar(false);
            if (LCh == cNul)
                break;
        } else if (Quote != cNul) {
            if (LCh == Quote)
                Quote = cNul;
        } else if (IsQuote(LCh)) {
            Quote = LCh;
        } else if (LCh == u'(') {
            ++Parens;
        } else if (LCh == u')' && Parens > 0) {
            --Parens;
        } else if (LCh == u'{' || (LCh == u';' && Parens == 0) || (LCh == u'}' && FBlockDepth > 0)) {
            break;
        }
        Text += LCh;
        ReadChar(false);
    }
    return Text;
}

void THtmlStyleTagParser::DoAtRule()
{
    ReadChar(false);
    QString Name;
    ReadIdentifier(Name);
    Name = Name.toLower();
    if (Name == QLatin1String("media")) {
        DoConditionalBlock(MatchMedia(ReadAtPrelude()));
    } else if (Name == QLatin1String("supports")) {
        DoConditionalBlock(SupportsHolds(ReadAtPrelude()));
    } else if (Name == QLatin1String("layer")) {
        DoLayerRule();
    } else if (Name == QLatin1String("import") && FBlockDepth == 0) {
        DoImportRule();
    } else {
        // @charset, @font-face, @keyframes, @container, ...: nothing the
        // viewer applies.
        SkipStatement();
    }
}

void THtmlStyleTagParser::DoConditionalBlock(bool Apply)
{
    if (LCh == u';') {
        ReadChar(false);
    } else if (LCh == u'{') {
        // A few levels of blocks are plenty; deeper ones are passed over,
        // so no sheet runs the stack out.
        if (!Apply || FBlockDepth >= cMaxBlockDepth) {
            SkipBlock(1);
            return;
        }
        ReadChar(false);
        ++FBlockDepth;
        ReadRuleList();
        --FBlockDepth;
        if (LCh == u'}')
            ReadChar(false);
    }
}

namespace {

// A layer's name: identifiers joined by dots ("base", "framework.theme").
bool IsLayerName(QStringView S)
{
    if (S.isEmpty())
        return false;
    for (const QStringView Part : S.split(u'.')) {
        if (Part.isEmpty() || (Part[0] >= u'0' && Part[0] <= u'9') ||
            (Part[0] == u'-' && Part.size() > 1 && Part[1] >= u'0' && Part[1] <= u'9'))
            return false;
        for (const QChar C : Part)
            if (!IsIdentChar(C))
                return false;
    }
    return true;
}

} // namespace

void THtmlStyleTagParser::DoLayerRule()
{
    const QString Prelude = ReadAtPrelude().trimmed();
    if (LCh == u';') {
        // "@layer a, b;": the order of layers before their rules.
        ReadChar(false);
        const QStringList Names = Prelude.split(u',');
        for (const QString& N : Names)
            if (!IsLayerName(N.trimmed()))
                return;
        for (const QString& N : Names)
            Styles->DeclareLayer(FLayer, N.trimmed());
        return;
    }
    if (LCh != u'{')
        return;
    if ((!Prelude.isEmpty() && !IsLayerName(Prelude)) || FBlockDepth >= cMaxBlockDepth) {
        SkipBlock(1);
        return;
    }
    const uint32_t Outer = FLayer;
    FLayer = Styles->DeclareLayer(Outer, Prelude);
    DoConditionalBlock(true);
    FLayer = Outer;
}

namespace {

// "@supports" conditions, read as CSS has them: "not", "and" and "or" over
// parenthesised tests; a test of a declaration or of a selector holds when
// the viewer reads it, anything else is false.
class TSupportsReader
{
public:
    TSupportsReader(QStringView AText, const THtmlStyleParser& AParser) : Text(AText), Parser(AParser) {}

    // False for a text that is no condition.
    bool Read(bool& Holds)
    {
        Blanks();
        if (!Condition(Holds, 0))
            return false;
        Blanks();
        return Pos >= Text.size();
    }

private:
    QChar Ch() const { return Pos < Text.size() ? Text[Pos] : QChar(0); }
    void Blanks()
    {
        while (Pos < Text.size() && (Text[Pos] == u' ' || Text[Pos] == u'\n'))
            ++Pos;
    }
    bool Blank() const { return Ch() == u' ' || Ch() == u'\n'; }
    // A keyword ("not", "and", "or") and the blank after it.
    bool Keyword(QLatin1String Word)
    {
        if (Text.sliced(Pos).startsWith(Word, Qt::CaseInsensitive) && Pos + Word.size() < Text.size() &&
            (Text[Pos + Word.size()] == u' ' || Text[Pos + Word.size()] == u'\n')) {
            Pos += Word.size();
            Blanks();
            return true;
        }
        return false;
    }
    // To the ")" that closes the one before Pos; false when none does.
    bool Close(qsizetype& End)
    {
        int Depth = 0;
        QChar Quote(0);
        for (qsizetype I = Pos; I < Text.size(); ++I) {
            const QChar C = Text[I];
            if (C == u'\\') {
                ++I;
            } else if (Quote != QChar(0)) {
                if (C == Quote)
                    Quote = QChar(0);
            } else if (C == u'"' || C == u'\'') {
                Quote = C;
            } else if (C == u'(') {
                ++Depth;
            } else if (C == u')') {
                if (Depth-- == 0) {
                    End = I;
                    return true;
                }
            }
        }
        return false;
    }
    bool Condition(bool& Holds, int Depth)
    {
        if (Depth > 32)
            return false;
        if (Keyword(QLatin1String("not"))) {
            if (!InParens(Holds, Depth))
                return false;
            Holds = !Holds;
            return true;
        }
        if (!InParens(Holds, Depth))
            return false;
        // "and" and "or" do not mix without parentheses.
        int Joiner = 0;
        for (;;) {
            const qsizetype Saved = Pos;
            Blanks();
            const int Next = Keyword(QLatin1String("and")) ? 1 : Keyword(QLatin1String("or")) ? 2 : 0;
            if (!Next) {
                Pos = Saved;
                return true;
            }
            if (Joiner && Next != Joiner)
                return false;
            Joiner = Next;
            bool More = false;
            if (!InParens(More, Depth))
                return false;
            Holds = Joiner == 1 ? Holds && More : Holds || More;
        }
    }
    bool InParens(bool& Holds, int Depth)
    {
        // "selector(...)" and other functions: a name and "(".
        qsizetype NameEnd = Pos;
        while (NameEnd < Text.size() && IsIdentChar(Text[NameEnd]))
            ++NameEnd;
        const QString Function = Text.sliced(Pos, NameEnd - Pos).toString().toLower();
        if (NameEnd >= Text.size() || Text[NameEnd] != u'(')
            return false;
        Pos = NameEnd + 1;
        qsizetype End = 0;
        if (!Close(End))
            return false;
        const QStringView Inside = Text.sliced(Pos, End - Pos);
        Pos = End + 1;
        if (!Function.isEmpty()) {
            // selector(): the viewer keeps the selector; any other function: false.
            Holds = false;
            if (Function == QLatin1String("selector")) {
                QString Key;
                bool Sort = false;
                TNegationTable Negations;
                Holds = !Inside.contains(u',') &&
                        ReadSelectorText(Inside, Key, Sort, &Negations) == TSelectorRead::srKey;
            }
            return true;
        }
        // A condition in parentheses, or a declaration.
        TSupportsReader Nested(Inside, Parser);
        Nested.Blanks();
        if (Nested.Ch() == u'(' || Nested.Text.sliced(Nested.Pos).startsWith(QLatin1String("not"), Qt::CaseInsensitive)) {
            bool Inner = false;
            if (Nested.Condition(Inner, Depth + 1)) {
                Nested.Blanks();
                if (Nested.Pos >= Nested.Text.size()) {
                    Holds = Inner;
                    return true;
                }
            }
        }
        const qsizetype Colon = Inside.indexOf(u':');
        // What fits no test is false, as CSS has it.
        Holds = Colon > 0 && Parser.ReadsDeclaration(Inside.first(Colon).toString(), Inside.sliced(Colon + 1).toString());
        return true;
    }

    QStringView Text;
    const THtmlStyleParser& Parser;
    qsizetype Pos = 0;
};

} // namespace

bool THtmlStyleTagParser::SupportsHolds(const QString& Text)
{
    bool Holds = false;
    return TSupportsReader(Text, *this).Read(Holds) && Holds;
}

void THtmlStyleTagParser::DoImportRule()
{
    SkipBlanks();
    bool HaveUrl = false;
    QString Url;
    if (LCh == u'"') {
        HaveUrl = ReadQuotedString(Url);
    } else {
        QString Ident;
        if (ReadIdentifier(Ident) && Ident.toLower() == QLatin1String("url") && LCh == u'(') {
            ReadChar(false);
            SkipBlanks();
            if (IsQuote(LCh) && ReadQuotedString(Url)) {
                SkipBlanks();
                if (LCh == u')') {
                    ReadChar(false);
                    HaveUrl = true;
                }
            }
        }
    }
    if (HaveUrl) {
        QString Media;
        while (LCh != cNul && LCh != u';') {
            Media += LCh;
            ReadChar(false);
        }
        MatchMedia(Media); // no sheet is loaded; the media list is read for its syntax only
    }
    if (LCh == u';')
        ReadChar(false);
    else
        SkipStatement();
}

// Runs to the end of the block N braces deep. Braces inside strings, and
// escaped ones, do not count.
void THtmlStyleTagParser::SkipBlock(int N)
{
    QChar Quote = cNul;
    for (;;) {
        ReadChar(true);
        if (LCh == cNul)
            return;
        if (LCh == u'\\') {
            ReadChar(true);
            if (LCh == cNul)
                return;
            continue;
        }
        if (Quote != cNul) {
            if (LCh == Quote || LCh == u'\n')
                Quote = cNul;
            continue;
        }
        if (IsQuote(LCh)) {
            Quote = LCh;
        } else if (LCh == u'{') {
            ++N;
        } else if (LCh == u'}' && --N <= 0) {
            ReadChar(false);
            return;
        }
    }
}

// The rest of an at-rule that is not read: up to and including its ";", or
// its own block when one opens first, however deep that nests. An escaped
// "{" or ";" is part of the prelude ("@foo \{ ;" ends at its ";").
void THtmlStyleTagParser::SkipStatement()
{
    TBracketStack St;
    while (LCh != cNul) {
        if (LCh == u'\\') {
            ReadChar(false);
            if (LCh == cNul)
                return;
        } else if (IsQuote(LCh)) {
            St.Quote(LCh);
        } else if (!St.InQuote) {
            if (LCh == u'(') {
                St.Push(u')');
            } else if (LCh == u')' && St.Top == u')') {
                St.Pop();
            } else if (LCh == u';' && St.Empty()) {
                ReadChar(false);
                return;
            } else if (LCh == u'{' && St.Empty()) {
                SkipBlock(1);
                return;
            } else if (LCh == u'}' && St.Empty()) {
                // A stray "}" of an enclosing block: that block's, not ours.
                return;
            }
        }
        ReadChar(false);
    }
}

void THtmlStyleTagParser::ReadSelectors()
{
    // The prelude up to its "{" (outside strings and escapes); inside a
    // block a "}" ends it, that block's end. Comments read as blanks.
    QString Text;
    QChar Quote = cNul;
    while (LCh != cNul) {
        if (LCh == u'\\') {
            Text += LCh;
            ReadChar(false);
            if (LCh == cNul)
                break;
        } else if (Quote != cNul) {
            if (LCh == Quote)
                Quote = cNul;
        } else if (IsQuote(LCh)) {
            Quote = LCh;
        } else if (LCh == u'{' || (LCh == u'}' && FBlockDepth > 0)) {
            break;
        }
        Text += LCh;
        ReadChar(false);
    }
    if (LCh != u'{')
        return;
    MakeKeys(Text, nullptr);
}

namespace {

// Where a selector's top level has a blank or a combinator: it is more
// than one compound.
bool IsComplex(QStringView S)
{
    int Depth = 0;
    QChar Quote(0);
    for (qsizetype I = 0; I < S.size(); ++I) {
        const QChar C = S[I];
        if (C == u'\\') {
            ++I;
        } else if (Quote != QChar(0)) {
            if (C == Quote)
                Quote = QChar(0);
        } else if (IsQuote(C)) {
            Quote = C;
        } else if (C == u'(' || C == u'[') {
            ++Depth;
        } else if ((C == u')' || C == u']') && Depth > 0) {
            --Depth;
        } else if (Depth == 0 && (C == u' ' || C == u'\n' || C == u'\t' || C == u'>' || C == u'+' || C == u'~')) {
            return true;
        }
    }
    return false;
}

// A nested rule's selector in its parent's place: "&" stands for the
// parent ("&:hover", "& > p", ".x &"); without one the selector is relative
// to it ("> p", "p"). Empty where the parent cannot simply be written in
// (".x&" of a complex parent or of one with a type).
QString Nest(QStringView Parent, QStringView Item)
{
    QString R;
    bool Ampersand = false;
    int Depth = 0;
    QChar Quote(0);
    for (qsizetype I = 0; I < Item.size(); ++I) {
        const QChar C = Item[I];
        if (C == u'\\' && I + 1 < Item.size()) {
            R += C;
            R += Item[++I];
            continue;
        }
        if (Quote != QChar(0)) {
            if (C == Quote)
                Quote = QChar(0);
        } else if (IsQuote(C)) {
            Quote = C;
        } else if (C == u'(' || C == u'[') {
            ++Depth;
        } else if ((C == u')' || C == u']') && Depth > 0) {
            --Depth;
        } else if (C == u'&' && Depth == 0) {
            Ampersand = true;
            const QChar Before = I > 0 ? Item[I - 1] : QChar(u' ');
            const bool CompoundStart = Before == u' ' || Before == u'\n' || Before == u'\t' || Before == u'>' ||
                                       Before == u'+' || Before == u'~';
            if (!CompoundStart) {
                // Within a compound: the parent's parts join it; a type of
                // the parent's would have to stand first.
                if (IsComplex(Parent) || Parent.isEmpty() || Parent[0] == u'*' || Parent[0] == u'-' ||
                    Parent[0] == u'_' || Parent[0].isLetter() || Parent[0].unicode() >= 0x80)
                    return QString();
            }
            R += Parent;
            continue;
        }
        R += C;
    }
    if (Ampersand)
        return R;
    return Parent.toString() + u' ' + R;
}

// Calls F with each selector of a group, trimmed (commas within brackets
// and strings do not part them), until F returns false; false then.
template <typename TF>
bool ForEachSelector(QStringView Prelude, TF&& F)
{
    int Depth = 0;
    QChar Quote(0);
    qsizetype From = 0;
    for (qsizetype I = 0; I <= Prelude.size(); ++I) {
        if (I < Prelude.size()) {
            const QChar C = Prelude[I];
            if (C == u'\\') {
                ++I;
                continue;
            }
            if (Quote != QChar(0)) {
                if (C == Quote)
                    Quote = QChar(0);
                continue;
            }
            if (IsQuote(C))
                Quote = C;
            else if (C == u'(' || C == u'[')
                ++Depth;
            else if ((C == u')' || C == u']') && Depth > 0)
                --Depth;
            if (C != u',' || Depth > 0)
                continue;
        }
        if (!F(Prelude.sliced(From, I - From).trimmed()))
            return false;
        From = I + 1;
    }
    return true;
}

} // namespace

bool THtmlStyleTagParser::MakeKeys(QStringView Prelude, const QStringList* Parents)
{
    // Each selector of the group; one that browsers find invalid drops the
    // whole rule, one the viewer does not support drops itself alone.
    QStringList Keys, Sources;
    QString Selector;
    const auto Add = [&](QStringView Text, bool Nested) {
        bool Sort = false;
        switch (ReadSelectorText(Text, Selector, Sort, &Styles->Negations(), Styles->UseQuirksMode())) {
        case TSelectorRead::srKey:
            Keys.append(MakeSelectorKey(SelectorCase(Selector, Styles->UseQuirksMode()), Sort));
            if (Nested)
                Sources.append(Text.toString());
            return true;
        case TSelectorRead::srUnsupported:
            return true;
        case TSelectorRead::srInvalid:
            // A nested selector that cannot stand in its parent's place
            // matches nothing (one that is invalid in itself was found
            // before); a top-level one drops the rule.
            return Nested;
        }
        return false;
    };
    // A nested rule's selectors are many times its parents': a limit keeps
    // a sheet of deeply nested groups from growing without end.
    constexpr qsizetype cMaxNestedKeys = 4096;
    const bool Read = ForEachSelector(Prelude, [&](QStringView Item) {
        if (!Parents)
            return Add(Item, false);
        // Invalid in itself: ".b >", "::before p", an empty one.
        if (Item.isEmpty() || !IsValidSelectorList(Item, true))
            return false;
        for (const QString& Parent : *Parents) {
            if (Keys.size() >= cMaxNestedKeys)
                break;
            const QString Text = Nest(Parent, Item);
            if (!Text.isEmpty())
                Add(Text, true);
        }
        return true;
    });
    if (!Read)
        return false;
    Selectors = std::move(Keys);
    // A top-level group's texts are worked out only for a rule nested in it:
    // a group of a great many selectors rarely has one.
    FSelectorSources = std::move(Sources);
    FSelectorPrelude = Parents ? QString() : Prelude.toString();
    return true;
}

const QStringList& THtmlStyleTagParser::SelectorSources()
{
    if (!FSelectorPrelude.isEmpty()) {
        QStringList Sources;
        QString Selector;
        TNegationTable Negations;
        ForEachSelector(FSelectorPrelude, [&](QStringView Item) {
            bool Sort = false;
            if (ReadSelectorText(Item, Selector, Sort, &Negations) == TSelectorRead::srKey)
                Sources.append(Item.toString());
            return true;
        });
        FSelectorSources = std::move(Sources);
        FSelectorPrelude.clear();
    }
    return FSelectorSources;
}

void THtmlStyleTagParser::ReadRuleBlock()
{
    if (LCh != u'{')
        return;
    struct TRuleScope
    {
        THtmlStyleTagParser* P;
        ~TRuleScope()
        {
            P->FInRuleBlock = false;
            P->FRuleSets.clear();
            P->FOwnRules.clear();
            P->FSharedKeys.clear();
            P->FSharedRule = nullptr;
        }
    } Scope{this};
    FRuleSets.assign(size_t(Selectors.size()), nullptr);
    FGroupMade = false;
    FInRuleBlock = true;
    ++FBlockDepth;
    ReadDeclarations(QStringLiteral("}"), QString());
    --FBlockDepth;
    if (LCh == u'}')
        ReadChar(false);
    if (LCh == u'\n')
        LCh = u' ';
}

THtmlStyleParser::TNestedItem THtmlStyleTagParser::NestedBlock(const QString& Prelude)
{
    const QString P = Prelude.trimmed();
    // "--x: { ... }": a custom property's value, passed over.
    if (P.startsWith(QLatin1String("--"))) {
        SkipBlock(1);
        return TNestedItem::niSkipRest;
    }
    if (FBlockDepth >= cMaxBlockDepth) {
        SkipBlock(1);
        return TNestedItem::niRead;
    }
    if (P.startsWith(u'@')) {
        NestedAtRule(P);
        return TNestedItem::niRead;
    }
    // A rule nested in this one: its selectors in the place of this rule's.
    const QStringList Keys = Selectors, Sources = SelectorSources();
    if (!MakeKeys(P, &Sources)) {
        Selectors.clear();
        FSelectorSources.clear();
    }
    const QStringList NestedKeys = std::exchange(Selectors, Keys);
    const QStringList NestedSources = std::exchange(FSelectorSources, Sources);
    ReadNestedBlock(NestedKeys, NestedSources, FLayer);
    return TNestedItem::niRead;
}

void THtmlStyleTagParser::NestedAtRule(const QString& Prelude)
{
    // "@media (...) { declarations }" within a rule: for the rule's own
    // selectors, where the condition holds.
    qsizetype NameEnd = 1;
    while (NameEnd < Prelude.size() && IsIdentChar(Prelude[NameEnd]))
        ++NameEnd;
    const QString Name = Prelude.mid(1, NameEnd - 1).toLower();
    const QString Rest = Prelude.mid(NameEnd).trimmed();
    uint32_t Layer = FLayer;
    bool Apply = false;
    if (Name == QLatin1String("media")) {
        Apply = MatchMedia(Rest);
    } else if (Name == QLatin1String("supports")) {
        Apply = SupportsHolds(Rest);
    } else if (Name == QLatin1String("layer") && (Rest.isEmpty() || IsLayerName(Rest))) {
        Layer = Styles->DeclareLayer(FLayer, Rest);
        Apply = true;
    }
    if (!Apply) {
        SkipBlock(1);
        return;
    }
    // Copies: the block's reading swaps them in for the rule's own.
    const QStringList Keys = Selectors, Sources = SelectorSources();
    ReadNestedBlock(Keys, Sources, Layer);
}

void THtmlStyleTagParser::ReadNestedBlock(const QStringList& Keys, const QStringList& Sources, uint32_t Layer)
{
    // The rule being read waits: where its declarations go is found again
    // after the nested one (which may have copied a set they share).
    const QStringList OuterKeys = std::exchange(Selectors, Keys);
    const QStringList OuterSources = std::exchange(FSelectorSources, Sources);
    const QString OuterPrelude = std::exchange(FSelectorPrelude, QString());
    const uint32_t OuterLayer = std::exchange(FLayer, Layer);
    ReadRuleBlock();
    Selectors = OuterKeys;
    FSelectorSources = OuterSources;
    FSelectorPrelude = OuterPrelude;
    FLayer = OuterLayer;
    ResetRuleGroup();
    FInRuleBlock = true;
}

QString THtmlStyleTagParser::MakeSelectorKey(QString S, bool Sort)
{
    // Child combinators: "ul > li" and "ul>li" both become "ul> li".
    while (S.startsWith(u'>'))
        S.remove(0, 1);
    while (S.endsWith(u'>'))
        S.chop(1);
    S = S.trimmed();
    if (S.contains(u'>')) {
        QString R;
        for (int I = 0; I < S.size(); ++I) {
            if (S[I] == u'>') {
                while (R.endsWith(u' '))
                    R.chop(1);
                R += QStringLiteral("> ");
                while (I + 1 < S.size() && S[I + 1] == u' ')
                    ++I;
            } else {
                R += S[I];
            }
        }
        S = R;
    }
    // ".a.a" is more specific than ".a": a class named twice stays twice.
    if (!S.contains(u' '))
        return Sort ? SortSimpleSelector(S, true) : S;
    const QStringList Parts = S.split(u' ', Qt::SkipEmptyParts);
    QString R;
    for (int I = Parts.size() - 1; I >= 0; --I)
        R += (Sort ? SortSimpleSelector(Parts[I], true) : Parts[I]) + u' ';
    const int Blank = R.indexOf(u' ');
    R.insert(Blank + 1, QString::number(Parts.size() - 1) + Styles->GetSeqNo());
    return R;
}

QString SelectorCase(const QString& S, bool UseQuirksMode)
{
    if (UseQuirksMode)
        return S.toLower();
    QString R = S;
    bool InClass = false;
    for (QChar& C : R) {
        const char16_t U = C.unicode();
        const bool NamePart = U == '-' || U == '_' || (U >= '0' && U <= '9') || (U >= 'A' && U <= 'Z') ||
                              (U >= 'a' && U <= 'z') || U >= 0x80;
        if (U == '.' || U == '#')
            InClass = true;
        else if (!NamePart)
            InClass = false;
        else if (!InClass)
            C = C.toLower();
    }
    return R;
}

QString SortSimpleSelector(const QString& AText, bool KeepRepeatedClasses)
{
    // Negations stay behind the parts, in their order.
    const qsizetype Mark = AText.indexOf(QChar(cNegationMark));
    if (Mark >= 0)
        return SortSimpleSelector(AText.left(Mark), KeepRepeatedClasses) + AText.mid(Mark);
    const QString& S = AText;
    // Views into S: run for the class list of every element that may share
    // a style, the pieces need no strings of their own.
    QVarLengthArray<QStringView, 16> Tokens;
    int I = 0;
    while (I < S.size()) {
        int J = I + 1;
        while (J < S.size()) {
            const char16_t U = S[J].unicode();
            // Letters beyond ASCII belong to the name: "größe" is one class.
            if (!(U == '-' || U == '_' || (U >= '0' && U <= '9') || (U >= 'a' && U <= 'z') ||
                  (U >= 'A' && U <= 'Z') || U >= 0x80))
                break;
            ++J;
        }
        Tokens.append(QStringView(S).mid(I, J - I));
        I = J;
    }
    std::stable_sort(Tokens.begin(), Tokens.end(), [](QStringView A, QStringView B) {
        const int CA = SortClass(A), CB = SortClass(B);
        if (CA != CB)
            return CA < CB;
        // Names that differ in case only are different classes in
        // standards mode: they keep an order of their own.
        const int C = A.compare(B, Qt::CaseInsensitive);
        return C != 0 ? C < 0 : A.compare(B, Qt::CaseSensitive) < 0;
    });
    QString R;
    R.reserve(S.size());
    QStringView Last;
    bool First = true;
    for (const QStringView T : std::as_const(Tokens)) {
        if (!First && T == Last && !(KeepRepeatedClasses && SortClass(T) == 1))
            continue;
        R += T;
        Last = T;
        First = false;
    }
    return R;
}
