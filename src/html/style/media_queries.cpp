#include "html/style/media_queries.h"

namespace {

bool IsBlank(QChar C) { return C == u' ' || C == u'\t' || C == u'\n' || C == u'\f' || C == u'\r'; }

bool IsIdentChar(QChar C)
{
    const char16_t U = C.unicode();
    return (U >= 'A' && U <= 'Z') || (U >= 'a' && U <= 'z') || (U >= '0' && U <= '9') || U == '-' || U == '_' ||
           U >= 160;
}

// One query of a media list ("screen and (min-width: 40em)"), read as
// browsers read it. Anything that does not fit its grammar fails the query.
class TMediaCursor
{
public:
    explicit TMediaCursor(QStringView AText) : Text(AText) {}

    QChar Ch() const { return Pos < Text.size() ? Text[Pos] : QChar(0); }
    QChar Peek() const { return Pos + 1 < Text.size() ? Text[Pos + 1] : QChar(0); }
    bool AtEnd() const { return Pos >= Text.size(); }
    void Advance() { ++Pos; }
    void SkipWhiteSpace()
    {
        while (!AtEnd() && IsBlank(Ch()))
            ++Pos;
    }
    // Lower case; empty when no identifier starts here.
    QString ReadIdentifier()
    {
        const QChar C = Ch();
        if (C == u'-') {
            const QChar N = Peek();
            if (N == u'-' || (N >= u'0' && N <= u'9'))
                return QString();
        } else if ((C >= u'0' && C <= u'9') || !IsIdentChar(C)) {
            return QString();
        }
        const qsizetype From = Pos;
        while (!AtEnd() && IsIdentChar(Ch()))
            ++Pos;
        return Text.sliced(From, Pos - From).toString().toLower();
    }
    // A comparison of the range form: "<", "<=", ">", ">=" or "=".
    bool ReadComparison(ThtMediaOperator& Oper)
    {
        const QChar C = Ch();
        if (C != u'<' && C != u'>' && C != u'=')
            return false;
        Advance();
        const bool OrEqual = C != u'=' && Ch() == u'=';
        if (OrEqual)
            Advance();
        if (C == u'=')
            Oper = ThtMediaOperator::moEq;
        else if (C == u'<')
            Oper = OrEqual ? ThtMediaOperator::moLe : ThtMediaOperator::moLt;
        else
            Oper = OrEqual ? ThtMediaOperator::moGe : ThtMediaOperator::moGt;
        // "<>", "==", ">=>": no comparison.
        return Ch() != u'<' && Ch() != u'>' && Ch() != u'=';
    }
    // A value up to ")" or, with StopAtComparison, a comparison; trimmed,
    // nothing consumed after it.
    QString ReadValue(bool StopAtComparison)
    {
        const qsizetype From = Pos;
        while (!AtEnd() && Ch() != u')' && Ch() != u'(' &&
               !(StopAtComparison && (Ch() == u'<' || Ch() == u'>' || Ch() == u'=')))
            ++Pos;
        return Text.sliced(From, Pos - From).trimmed().toString();
    }

    QStringView Text;
    qsizetype Pos = 0;
};

// "a < b" read from the value's side ("600px > width") is "b > a".
ThtMediaOperator Mirrored(ThtMediaOperator Oper)
{
    switch (Oper) {
    case ThtMediaOperator::moLt:
        return ThtMediaOperator::moGt;
    case ThtMediaOperator::moLe:
        return ThtMediaOperator::moGe;
    case ThtMediaOperator::moGt:
        return ThtMediaOperator::moLt;
    case ThtMediaOperator::moGe:
        return ThtMediaOperator::moLe;
    default:
        return Oper;
    }
}

bool IsLess(ThtMediaOperator Oper) { return Oper == ThtMediaOperator::moLt || Oper == ThtMediaOperator::moLe; }
bool IsGreater(ThtMediaOperator Oper) { return Oper == ThtMediaOperator::moGt || Oper == ThtMediaOperator::moGe; }

// The feature name of a range test: no "min-"/"max-" prefix there.
bool RangeFeature(const QString& Name, ThtMediaFeature& Feature)
{
    ThtMediaOperator Prefix;
    if (!KeywordToMediaFeature(Name, Feature, Prefix))
        Feature = ThtMediaFeature::mfUnknown;
    return !Name.startsWith(QLatin1String("min-")) && !Name.startsWith(QLatin1String("max-"));
}

// One parenthesised test, the cursor after its "(": "(color)",
// "(min-width: 40em)", "(width < 600px)", "(400px <= width <= 700px)".
bool ParseFeature(TMediaCursor& C, ThtMediaExpressions& Expressions)
{
    C.SkipWhiteSpace();
    const QString Name = C.ReadIdentifier();
    if (!Name.isEmpty()) {
        C.SkipWhiteSpace();
        ThtMediaExpression E;
        if (C.Ch() == u')') {
            // A bare "(min-width)" tests nothing: browsers refuse it.
            if (!RangeFeature(Name, E.Feature))
                return false;
            E.Oper = ThtMediaOperator::moIs;
        } else if (C.Ch() == u':') {
            C.Advance();
            if (!KeywordToMediaFeature(Name, E.Feature, E.Oper)) {
                E.Feature = ThtMediaFeature::mfUnknown;
                E.Oper = ThtMediaOperator::moUnknown;
            }
            const QString Value = C.ReadValue(false);
            if (Value.isEmpty())
                return false;
            E.Expression = Value;
        } else {
            if (!RangeFeature(Name, E.Feature) || !C.ReadComparison(E.Oper))
                return false;
            C.SkipWhiteSpace();
            const QString Value = C.ReadValue(false);
            if (Value.isEmpty())
                return false;
            E.Expression = Value;
        }
        if (C.Ch() != u')')
            return false;
        C.Advance();
        Expressions.append(E);
        return true;
    }
    // The value first: "600px > width", "400px <= width <= 700px".
    const QString Low = C.ReadValue(true);
    ThtMediaOperator First;
    if (Low.isEmpty() || !C.ReadComparison(First))
        return false;
    C.SkipWhiteSpace();
    ThtMediaExpression E;
    if (!RangeFeature(C.ReadIdentifier(), E.Feature))
        return false;
    E.Oper = Mirrored(First);
    E.Expression = Low;
    C.SkipWhiteSpace();
    if (C.Ch() == u')') {
        C.Advance();
        Expressions.append(E);
        return true;
    }
    ThtMediaExpression Second;
    Second.Feature = E.Feature;
    if (!C.ReadComparison(Second.Oper) || !((IsLess(First) && IsLess(Second.Oper)) ||
                                             (IsGreater(First) && IsGreater(Second.Oper))))
        return false;
    C.SkipWhiteSpace();
    const QString High = C.ReadValue(false);
    if (High.isEmpty() || C.Ch() != u')')
        return false;
    C.Advance();
    Second.Expression = High;
    Expressions.append(E);
    Expressions.append(Second);
    return true;
}

// "(test) and (test) ...", the cursor on the first "(".
bool ParseConditions(TMediaCursor& C, ThtMediaQuery& Query)
{
    for (;;) {
        if (C.Ch() != u'(')
            return false;
        C.Advance();
        if (!ParseFeature(C, Query.Expressions))
            return false;
        C.SkipWhiteSpace();
        if (C.AtEnd())
            return true;
        // "and" stands between blanks: "and(" is no keyword.
        if (C.ReadIdentifier() != QLatin1String("and") || !IsBlank(C.Ch()))
            return false;
        C.SkipWhiteSpace();
    }
}

bool ParseMediaQuery(QStringView Text, ThtMediaQuery& Query)
{
    Query = ThtMediaQuery();
    TMediaCursor C(Text);
    C.SkipWhiteSpace();
    if (C.Ch() == u'(')
        return ParseConditions(C, Query);
    QString Ident = C.ReadIdentifier();
    if (Ident.isEmpty())
        return false;
    if (Ident == QLatin1String("not") || Ident == QLatin1String("only")) {
        Query.Negated = Ident == QLatin1String("not");
        C.SkipWhiteSpace();
        if (C.Ch() == u'(')
            return Query.Negated && ParseConditions(C, Query);
        Ident = C.ReadIdentifier();
        if (Ident.isEmpty())
            return false;
    }
    // Keywords are no media types.
    if (Ident == QLatin1String("and") || Ident == QLatin1String("or") || Ident == QLatin1String("not") ||
        Ident == QLatin1String("only"))
        return false;
    const bool KnownType = KeywordToMediaType(Ident, Query.MediaType);
    C.SkipWhiteSpace();
    if (!C.AtEnd()) {
        if (C.ReadIdentifier() != QLatin1String("and") || !IsBlank(C.Ch()))
            return false;
        C.SkipWhiteSpace();
        if (!ParseConditions(C, Query))
            return false;
    }
    if (!KnownType) {
        // A type no device has matches nothing, so "not" that type matches all.
        const bool Negated = Query.Negated;
        Query = ThtMediaQuery();
        Query.Negated = !Negated;
    }
    return true;
}

} // namespace

void ParseMediaQueries(const QString& Text, ThtMediaQueries& Queries)
{
    Queries.clear();
    const QStringView All(Text);
    if (All.trimmed().isEmpty()) {
        Queries.append(ThtMediaQuery());
        return;
    }
    // Each query of the comma list on its own: one that cannot be read
    // becomes "not all" and leaves the others as they are.
    int Depth = 0;
    qsizetype From = 0;
    for (qsizetype I = 0; I <= All.size(); ++I) {
        const QChar C = I < All.size() ? All[I] : QChar(u',');
        if (C == u'(' || C == u'[')
            ++Depth;
        else if ((C == u')' || C == u']') && Depth > 0)
            --Depth;
        else if (C == u',' && (Depth == 0 || I == All.size())) {
            ThtMediaQuery Q;
            if (!ParseMediaQuery(All.sliced(From, I - From), Q)) {
                Q = ThtMediaQuery();
                Q.Negated = true;
            }
            Queries.append(Q);
            From = I + 1;
        }
    }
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
