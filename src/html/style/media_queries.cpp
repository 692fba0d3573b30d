#include "html/style/media_queries.h"

namespace {

class TMediaCursor
{
public:
    explicit TMediaCursor(const QString& AText) : Text(AText) {}

    void Advance()
    {
        if (Pos < Text.size()) {
            ++Pos;
            Ch = Text[Pos - 1];
        } else {
            Ch = QChar(0);
        }
    }
    QChar Peek() const { return Pos < Text.size() ? Text[Pos] : QChar(0); }
    void SkipWhiteSpace()
    {
        while (Ch == u' ' || Ch == u'\n' || Ch == u'\f' || Ch == u'\r')
            Advance();
    }
    static bool IsIdentChar(QChar C)
    {
        const char16_t U = C.unicode();
        return (U >= 'A' && U <= 'Z') || (U >= 'a' && U <= 'z') || (U >= '0' && U <= '9') || U == '-' || U == '_' ||
               U >= 160;
    }
    bool ReadIdentifier(QString& S)
    {
        S.clear();
        if (Ch == u'-') {
            const QChar N = Peek();
            if (N == u'-' || (N >= u'0' && N <= u'9'))
                return false;
        } else if (Ch >= u'0' && Ch <= u'9') {
            return false;
        }
        while (Ch != QChar(0) && IsIdentChar(Ch)) {
            S += Ch;
            Advance();
        }
        return !S.isEmpty();
    }
    bool ReadUpToTerminator(QString& S)
    {
        S.clear();
        for (;;) {
            if (Ch == u')') {
                Advance();
                return true;
            }
            if (Ch == u',' || Ch == u'{' || Ch == u'<' || Ch == QChar(0))
                return false;
            S += Ch;
            Advance();
        }
    }

    const QString& Text;
    int Pos = 0; // 1-based position of Ch
    QChar Ch = QChar(0);
};

bool ParseMediaQuery(TMediaCursor& C, ThtMediaQuery& Query)
{
    bool Result = false;
    Query = ThtMediaQuery();
    QString Ident;
    C.SkipWhiteSpace();
    C.ReadIdentifier(Ident);
    QString L = Ident.toLower();
    if (L == QLatin1String("not"))
        Query.Negated = true;
    if (L == QLatin1String("not") || L == QLatin1String("only")) {
        C.SkipWhiteSpace();
        C.ReadIdentifier(Ident);
    }
    Query.MediaType = ThtMediaType::mtAll;
    bool HasType = !Ident.isEmpty();
    if (HasType) {
        if (!KeywordToMediaType(Ident.toLower(), Query.MediaType))
            Query.Negated = true;
        C.SkipWhiteSpace();
        C.ReadIdentifier(Ident);
        Result = true;
    }
    for (;;) {
        if (!Ident.isEmpty()) {
            if (Ident.toLower() != QLatin1String("and"))
                return false;
            Result = true;
            HasType = false;
            C.SkipWhiteSpace();
        }
        if (C.Ch != u'(')
            return Result;
        Result = false;
        if (HasType)
            return false;
        C.Advance();
        C.SkipWhiteSpace();
        QString Feature;
        if (!C.ReadIdentifier(Feature))
            return false;
        ThtMediaExpression E;
        if (!KeywordToMediaFeature(Feature.toLower(), E.Feature, E.Oper)) {
            E.Feature = ThtMediaFeature::mfUnknown;
            E.Oper = ThtMediaOperator::moUnknown;
        }
        E.Expression = QVariant();
        C.SkipWhiteSpace();
        if (C.Ch == u')') {
            C.Advance();
            C.SkipWhiteSpace();
            E.Oper = ThtMediaOperator::moIs;
            Result = true;
        } else if (C.Ch == u':') {
            C.Advance();
            C.SkipWhiteSpace();
            QString Value;
            if (!C.ReadUpToTerminator(Value))
                return false;
            E.Expression = Value;
            Result = true;
        } else {
            return false;
        }
        Query.Expressions.append(E);
        HasType = true; // a "(" now needs an "and" first
        C.SkipWhiteSpace();
        C.ReadIdentifier(Ident);
    }
}

} // namespace

void ParseMediaQueries(const QString& Text, ThtMediaQueries& Queries)
{
    Queries.clear();
    TMediaCursor C(Text);
    C.Advance();
    for (;;) {
        Queries.append(ThtMediaQuery());
        if (!ParseMediaQuery(C, Queries.last()))
            break;
        // Without a comma the next round fails on the rest and ends the list.
        if (C.Ch == u',')
            C.Advance();
    }
    if (Queries.size() == 1) {
        Queries[0] = ThtMediaQuery();
        return;
    }
    Queries.removeLast();
}

bool MatchesMediaQueries(const ThtMediaQueries& Queries, const ThtMediaQueryEvent& Handler, void* Sender)
{
    for (const ThtMediaQuery& Q : Queries) {
        bool Match = false;
        if (Handler)
            Handler(Sender, Q, Match);
        else
            Match = (Q.MediaType == ThtMediaType::mtAll || Q.MediaType == ThtMediaType::mtScreen) != Q.Negated;
        if (Match)
            return true;
    }
    return false;
}
