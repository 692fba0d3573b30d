#include "html/style/style_parser.h"

#include "html/foundation/input_buffer.h"
#include "html/style/media_queries.h"
#include "html/style/style_attributes.h"
#include "html/style/style_list.h"
#include "html/style/style_properties.h"
#include "html/style/style_values.h"

#include <QVarLengthArray>
#include <algorithm>
#include <unordered_set>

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
    TBracketStack St;
    ReadChar(false);
    for (;;) {
        // The name.
        SkipBlanks();
        QString Name;
        bool HaveValue = false;
        if (ReadIdentifier(Name)) {
            SkipBlanks();
            HaveValue = LCh == u':' || LCh == u'=';
        }
        if (HaveValue) {
            ReadChar(true);
            SkipBlanks();
            QString Value;
            bool Bang = false;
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
                    if (LCh == u'(')
                        St.Push(u')');
                    else if (LCh == u')' && St.Top == u')')
                        St.Pop();
                    else if (LCh == u'!') {
                        Bang = true;
                        break;
                    }
                }
                Value += LCh;
                ReadChar(true);
            }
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
        // Skip to the end of the declaration.
        bool NextDeclaration = false;
        for (;;) {
            if (LCh == cNul)
                return;
            if (LCh == u'\\') {
                ReadChar(true);
                if (LCh == cNul)
                    return;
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
                    St.Push(u'}');
                } else if (LCh == St.Top) {
                    St.Pop();
                }
            }
            if (NextDeclaration)
                break;
            ReadChar(true);
        }
    }
}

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
        // The longhands are gathered first: when one of them cannot be
        // read, the whole shorthand is dropped.
        class TGather : public THtmlStyleParser
        {
        public:
            explicit TGather(const THtmlStyleParser& Parser) : THtmlStyleParser(Parser.UseQuirksMode())
            {
                LinkPath = Parser.LinkPath;
            }
            void ProcessProperty(const QString& P, const QString& V, bool I) override
            {
                ThtPropertyIndex K;
                if (TryPropertyIndex(P, K) && IsStoredProperty(K) &&
                    !IsReadablePropertyValue(K, V.trimmed(), UseQuirksMode()))
                    Readable = false;
                Longhands.push_back({P, V, I});
            }
            struct TLonghand { QString Prop, Value; bool Important; };
            std::vector<TLonghand> Longhands;
            bool Readable = true;
        } Gather(*this);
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
            Styles->AddModifyProp(Key, Rule, Index, Value, IsImportant);
        }
        return;
    }
    if (!FGroupMade)
        MakeRuleGroup();
    for (const int I : FOwnRules)
        Styles->AddModifyProp(Selectors[I], FRuleSets[size_t(I)], Index, Value, IsImportant);
    if (FSharedKeys.isEmpty())
        return;
    const bool Made = FSharedRule != nullptr;
    Styles->AddModifyProp(FSharedKeys.first(), FSharedRule, Index, Value, IsImportant);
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
        if (Styles->Find(Key) || !TStyleList::MayShareRule(Key, Styles->UseQuirksMode()))
            FOwnRules.push_back(int(I));
        else
            FSharedKeys.append(Key);
    }
}

bool THtmlStyleTagParser::CommentOpenerAhead()
{
    const int32_t Saved = Doc->Position();
    const bool Opener = Doc->NextChar() == u'!' && Doc->NextChar() == u'-' && Doc->NextChar() == u'-';
    Doc->SetPosition(Saved);
    return Opener;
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
            P->FMediaDepth = 0;
        }
    } Reset{this};
    Doc = ADoc;
    Styles = AStyles;
    LinkPath = APath;
    FromLink = AFromLink;
    StopAtEndTag(!FromLink);
    if (Skip) {
        // A style element for other media: its sheet is passed over to its
        // end tag.
        do
            ReadChar(false);
        while (LCh != cNul);
        if (AtEndTag()) {
            Doc->SetPosition(EndTagPosition());
            LCh = u'<';
        }
        C = LCh;
        return;
    }

    // An opening "<!--" around the sheet.
    int32_t Saved = Doc->Position();
    static const char16_t cOpen[] = u"<!--";
    int Matched = 0;
    for (;;) {
        ReadChar(false);
        if (LCh == u' ')
            continue;
        if (LCh == QChar(cOpen[Matched])) {
            if (++Matched == 4)
                break;
            continue;
        }
        break;
    }
    if (Matched > 0 && Matched < 4) {
        Doc->SetPosition(Saved);
        LCh = u'>';
    }

    for (;;) {
        if (LCh == cNul)
            break;
        if (LCh == u' ' || LCh == u'-' || LCh == u'>') {
            ReadChar(false);
        } else if (LCh == u'@') {
            DoAtRule();
        } else if (LCh == u'<' && CommentOpenerAhead()) {
            // "<!--" inside a sheet is a marker browsers pass over; the
            // rules after it count. Any other "<" starts a rule that no
            // selector can make.
            for (int I = 0; I < 4; ++I)
                ReadChar(false);
        } else {
            Selectors.clear();
            ReadSelectors();
            ReadRuleBlock();
        }
    }
    if (AtEndTag()) {
        Doc->SetPosition(EndTagPosition());
        LCh = u'<';
    }
    C = LCh;
}

void THtmlStyleTagParser::DoAtRule()
{
    ReadChar(false);
    QString Name;
    ReadIdentifier(Name);
    Name = Name.toLower();
    if (Name == QLatin1String("media"))
        DoMediaRule();
    else if (Name == QLatin1String("import"))
        DoImportRule();
    else
        SkipStatement(); // @charset, @supports, @font-face, @keyframes, ...: nothing the viewer applies
}

void THtmlStyleTagParser::DoMediaRule()
{
    QString Text;
    while (LCh != cNul && LCh != u';' && LCh != u'{') {
        Text += LCh;
        ReadChar(false);
    }
    const bool Match = MatchMedia(Text);
    if (LCh == u';') {
        ReadChar(false);
    } else if (LCh == u'{') {
        if (Match) {
            ReadChar(false);
            SkipBlanks();
            ++FMediaDepth;
            while (LCh != cNul && LCh != u'}') {
                if (LCh == u'@') {
                    // A rule set inside: @media nests (a few levels are
                    // plenty; deeper ones are skipped, so no sheet runs
                    // the stack out), anything else is skipped.
                    ReadChar(false);
                    QString Name;
                    ReadIdentifier(Name);
                    if (Name.toLower() == QLatin1String("media") && FMediaDepth < cMaxMediaDepth)
                        DoMediaRule();
                    else
                        SkipStatement();
                } else {
                    Selectors.clear();
                    ReadSelectors();
                    ReadRuleBlock();
                }
                SkipBlanks();
            }
            --FMediaDepth;
            if (LCh == u'}')
                ReadChar(false);
        } else {
            SkipBlock(1);
        }
    }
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
// its own block when one opens first, however deep that nests.
void THtmlStyleTagParser::SkipStatement()
{
    TBracketStack St;
    while (LCh != cNul) {
        if (IsQuote(LCh)) {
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
        } else if (LCh == u'{' || (LCh == u'}' && FMediaDepth > 0)) {
            break;
        }
        Text += LCh;
        ReadChar(false);
    }
    if (LCh != u'{')
        return;
    // Each selector of the group; one that browsers find invalid drops the
    // whole rule, one the viewer does not support drops itself alone.
    QStringList Keys;
    const QStringView All(Text);
    int Depth = 0;
    Quote = cNul;
    qsizetype From = 0;
    QString Selector;
    for (qsizetype I = 0; I <= All.size(); ++I) {
        if (I < All.size()) {
            const QChar C = All[I];
            if (C == u'\\') {
                ++I;
                continue;
            }
            if (Quote != cNul) {
                if (C == Quote)
                    Quote = cNul;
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
        bool Sort = false;
        switch (ReadSelectorText(All.sliced(From, I - From), Selector, Sort)) {
        case TSelectorRead::srKey:
            Keys.append(MakeSelectorKey(SelectorCase(Selector, Styles->UseQuirksMode()), Sort));
            break;
        case TSelectorRead::srUnsupported:
            break;
        case TSelectorRead::srInvalid:
            return;
        }
        From = I + 1;
    }
    Selectors = std::move(Keys);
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
    ReadDeclarations(QStringLiteral("}"), QString());
    if (LCh == u'}')
        ReadChar(false);
    if (LCh == u'\n')
        LCh = u' ';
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
        if (U == '.')
            InClass = true;
        else if (!NamePart)
            InClass = false;
        else if (!InClass)
            C = C.toLower();
    }
    return R;
}

QString SortSimpleSelector(const QString& S, bool KeepRepeatedClasses)
{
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
