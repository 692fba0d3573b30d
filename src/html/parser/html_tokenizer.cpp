// Tokenizer of the HTML parser: symbols, tags, attributes, character
// references and running text.
#include "html/foundation/attributes.h"
#include "html/foundation/char_collection.h"
#include "html/foundation/input_buffer.h"
#include "html/parser/html_parser.h"
#include "platform/code_pages.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace {

constexpr char16_t cCR = 13;
constexpr char16_t cLF = 10;
constexpr char16_t cTab = 9;
constexpr char16_t cFF = 12;

// The longest entity name is 8 characters; a few more are read so that a
// longer word does not match by accident.
constexpr int cMaxEntityName = 11;
// Above every code point: numbers stop growing here.
constexpr int32_t cCodeLimit = 0x110000;

bool IsAsciiLetter(char16_t C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }
bool IsDigit(char16_t C) { return C >= '0' && C <= '9'; }
bool IsWhite(char16_t C) { return C == cTab || C == cLF || C == cFF || C == cCR || C == ' '; }

// A tag or attribute name, upper-cased as it is read.
using TNameBuffer = QVarLengthArray<char16_t, 32>;

char16_t UpperAscii(char16_t C) { return C >= 'a' && C <= 'z' ? char16_t(C - 32) : C; }

// The text of a character code from a reference. Control codes give "?"
// (tab and line ends a blank); numeric references 127 to 159 are bytes of the
// document's code page, as old pages write curly quotes and dashes.
QString CodeToText(int32_t aCode, bool aNumeric, int32_t aCodePage)
{
    if (aCode == 9 || aCode == 10 || aCode == 13)
        return QStringLiteral(" ");
    if (aCode < 32)
        return QStringLiteral("?");
    if (aNumeric && aCode >= 127 && aCode <= 159) {
        // A page whose code page has no such single byte (UTF-8, UTF-16,
        // the double-byte pages) means what Windows-1252 gives it; that
        // keeps the bytes 1252 leaves undefined as they are.
        const char Byte = char(aCode);
        QString S = CodePageToUnicode(&Byte, 1, uint32_t(aCodePage));
        if (S.size() != 1 || S[0].unicode() == 0xFFFD)
            S = CodePageToUnicode(&Byte, 1, CP_WINDOWS_1252);
        if (S.size() == 1 && S[0].unicode() != 0xFFFD)
            return S;
        return QString(QChar(char16_t(aCode)));
    }
    // Text is held in 16-bit units: code points above the basic plane become
    // surrogate pairs; no code point (or half of a pair) is a replacement.
    if (aCode >= cCodeLimit || (aCode >= 0xD800 && aCode <= 0xDFFF))
        return QString(QChar(char16_t(0xFFFD)));
    if (aCode > 0xFFFF) {
        const char32_t C = char32_t(aCode);
        return QString::fromUcs4(&C, 1);
    }
    return QString(QChar(char16_t(aCode)));
}

// The longest proper prefix of aName, at least two characters, that names a
// Latin-1 entity; its length in aLength.
const TEntity* FindEntityPrefix(const QString& aName, int& aLength)
{
    for (int L = int(aName.size()) - 1; L >= 2; --L) {
        const TEntity* E = FindEntity(aName.left(L));
        if (E && E->Value < 256) {
            aLength = L;
            return E;
        }
    }
    return nullptr;
}

// One character reference from a source standing on its "&". The source
// offers Ch() (the current character, 0 at the end) and Advance().
template <class TSource>
QString ReadEntity(TSource& aSrc, int32_t aCodePage)
{
    QString Raw = QStringLiteral("&");
    aSrc.Advance();
    if (aSrc.Ch() == '#') {
        Raw += QLatin1Char('#');
        aSrc.Advance();
        const bool Hex = aSrc.Ch() == 'x' || aSrc.Ch() == 'X';
        if (Hex) {
            Raw += QChar(aSrc.Ch());
            aSrc.Advance();
        }
        int32_t Code = 0;
        bool AnyDigit = false;
        for (;;) {
            const char16_t C = aSrc.Ch();
            int Digit;
            if (IsDigit(C))
                Digit = C - '0';
            else if (Hex && C >= 'A' && C <= 'F')
                Digit = C - 'A' + 10;
            else if (Hex && C >= 'a' && C <= 'f')
                Digit = C - 'a' + 10;
            else
                break;
            AnyDigit = true;
            Raw += QChar(C);
            Code = Code * (Hex ? 16 : 10) + Digit;
            if (Code > cCodeLimit)
                Code = cCodeLimit;
            aSrc.Advance();
        }
        if (!AnyDigit)
            return Raw;
        const QString Text = CodeToText(Code, true, aCodePage);
        if (aSrc.Ch() == ';')
            aSrc.Advance();
        return Text;
    }
    if (!IsAsciiLetter(aSrc.Ch()) && !IsDigit(aSrc.Ch()))
        return Raw;
    QString Name;
    while (Name.size() < cMaxEntityName && (IsAsciiLetter(aSrc.Ch()) || IsDigit(aSrc.Ch()))) {
        Name += QChar(aSrc.Ch());
        aSrc.Advance();
    }
    Raw += Name;
    if (const TEntity* E = FindEntity(Name)) {
        if (aSrc.Ch() == ';') {
            aSrc.Advance();
            return CodeToText(E->Value, false, aCodePage);
        }
        if (E->Value > 255)
            return Raw;  // '&hellip' without ";" stays text
        return CodeToText(E->Value, false, aCodePage);
    }
    int Length = 0;
    if (const TEntity* E = FindEntityPrefix(Name, Length))
        return CodeToText(E->Value, false, aCodePage) + Name.mid(Length);
    return Raw;
}

struct TParserSource
{
    THtmlParser& P;
    char16_t Ch() const { return P.LCh; }
    void Advance() { P.GetCh(); }
};

struct TTextSource
{
    const QString& S;
    qsizetype Pos;
    char16_t Ch() const { return Pos < S.size() ? S[Pos].unicode() : char16_t(0); }
    void Advance()
    {
        if (Pos < S.size())
            ++Pos;
    }
};

// A decimal number as a whole (sign, digits, point, exponent) or nothing.
bool ParseDecimal(QStringView aText, double& aValue)
{
    qsizetype I = 0;
    const qsizetype N = aText.size();
    if (I < N && (aText[I] == QLatin1Char('+') || aText[I] == QLatin1Char('-')))
        ++I;
    int Digits = 0;
    while (I < N && IsDigit(aText[I].unicode()))
        ++I, ++Digits;
    if (I < N && aText[I] == QLatin1Char('.')) {
        ++I;
        while (I < N && IsDigit(aText[I].unicode()))
            ++I, ++Digits;
    }
    if (Digits == 0)
        return false;
    if (I < N && (aText[I] == QLatin1Char('e') || aText[I] == QLatin1Char('E'))) {
        ++I;
        if (I < N && (aText[I] == QLatin1Char('+') || aText[I] == QLatin1Char('-')))
            ++I;
        int ExpDigits = 0;
        while (I < N && IsDigit(aText[I].unicode()))
            ++I, ++ExpDigits;
        if (ExpDigits == 0)
            return false;
    }
    if (I != N)
        return false;
    // Read in the C locale: a German locale's decimal comma must not change
    // what a page means. Overflow gives an infinity, clamped by the caller.
    static const locale_t cCLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const QByteArray Bytes = aText.toLatin1();
    aValue = strtod_l(Bytes.constData(), nullptr, cCLocale);
    return true;
}

// The numeric value of an attribute's text; aValue keeps what it had when
// the text is no number. Read through a view: every attribute passes here.
void NumericValue(const QString& aText, TAttrSymb aSym, double& aValue)
{
    QStringView T(aText);
    qsizetype B = 0, E = T.size();
    while (B < E && T[B].unicode() <= ' ')
        ++B;
    while (E > B && T[E - 1].unicode() <= ' ')
        --E;
    T = T.mid(B, E - B);
    if (T.endsWith(QLatin1Char('%')))
        T.chop(1);
    else if (T.endsWith(QLatin1Char('*'))) {
        T.chop(1);
        if (T.isEmpty())
            aValue = 1;
    }
    const bool Numeric = !T.isEmpty() && (T[0] == QLatin1Char('+') || T[0] == QLatin1Char('-') ||
                                          T[0] == QLatin1Char('.') || IsDigit(T[0].unicode()));
    if (Numeric) {
        double D;
        if (ParseDecimal(T, D)) {
            // Halves go to the even neighbour (the default rounding mode).
            D = std::clamp(D, -2147483647.0, 2147483647.0);
            aValue = std::nearbyint(D);
        }
    } else if (aSym == TAttrSymb::BorderSy && T.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        aValue = 0;
}

} // namespace

QString THtmlParser::GetEntityStr(int32_t aCodePage)
{
    TParserSource Src{*this};
    return ReadEntity(Src, aCodePage);
}

QString THtmlParser::DecodeEntities(const QString& aText, int32_t aCodePage)
{
    QString Result;
    Result.reserve(aText.size());
    TTextSource Src{aText, 0};
    while (Src.Pos < aText.size()) {
        if (aText[Src.Pos] == QLatin1Char('&'))
            Result += ReadEntity(Src, aCodePage);
        else
            Result += aText[Src.Pos++];
    }
    return Result;
}

void THtmlParser::ReadText(TTokenObj& aToken)
{
    // Characters go straight into the token: a fault while reading on (a
    // comment open at the end of the page) keeps those read so far, and no
    // scratch buffer is set up for every run of text.
    const int32_t CodePage = ReferenceCodePage();
    const bool Collect = !LinkSearch;
    for (;;) {
        const char16_t C = LCh;
        if (C <= 8 || C == '<')
            break;
        const int32_t Index = SourceIndex();
        if (C == cTab || C == cLF || C == cCR || C == ' ') {
            if (Collect)
                aToken.AddUnicodeChar(char16_t(' '), Index);
            GetCh();
            while (IsWhite(LCh))
                GetCh();
        } else if (C == '&') {
            const QString S = GetEntityStr(CodePage);
            if (Collect)
                for (const QChar Ch : S)
                    aToken.AddUnicodeChar(Ch.unicode(), Index);
        } else {
            if (Collect)
                aToken.AddUnicodeChar(C, Index);
            // The rest of the word, and a single space with the word after
            // it, as this loop would take them.
            TakePlainChars(
                [](char16_t U, char16_t After) {
                    return U > 13 && U != '<' && U != '&' && (U != ' ' || (After > 13 && After != ' '));
                },
                [&](const char16_t* From, const char16_t* End) {
                    if (Collect)
                        Doc->UnitPositions(From, End - From, aToken.AppendChars(From, int32_t(End - From)));
                });
            GetCh();
        }
    }
}

void THtmlParser::Next()
{
    LCToken->Clear();
    IsXhtmlEndSy = false;
    if (LCh == 0)
        Sy = TElemSymb::EofSy;
    else if (LCh <= 8) {
        // A control character becomes a "?" that starts the next text run.
        Sy = TElemSymb::StringSy;
        LCh = '?';
    } else if (LCh == '<')
        ReadTag();
    else {
        Sy = TElemSymb::StringSy;
        bool Collapse = false;
        if (FlowKeepsLineEnds(Collapse))
            ReadKeptText(*LCToken, Collapse);
        else
            ReadText(*LCToken);
    }
}

void THtmlParser::ReadTag()
{
    TagIndex = SourceIndex();
    struct TInTag
    {
        bool& Flag;
        ~TInTag() { Flag = false; }
    } InTag{FInTag};
    FInTag = true;
    GetCh();
    // Upper case as read: the name only serves to look the word up.
    TNameBuffer Name;
    bool EndTag = false;
    if (LCh == '!' || LCh == '?' || IsAsciiLetter(LCh))
        Name.append(UpperAscii(LCh));
    else if (LCh == '/')
        EndTag = true;
    else {
        // Not a tag: the "<" is text of its own.
        FInTag = false;
        Sy = TElemSymb::StringSy;
        LCToken->AddUnicodeChar('<', TagIndex);
        return;
    }
    GetCh();
    Sy = TElemSymb::CommandSy;
    while (IsAsciiLetter(LCh) || IsDigit(LCh) || LCh == '_' || (LCh == '/' && Name.isEmpty())) {
        Name.append(UpperAscii(LCh));
        TakePlainChars([](char16_t U, char16_t) { return IsAsciiLetter(U) || IsDigit(U) || U == '_'; },
                       [&](const char16_t* From, const char16_t* End) {
                           for (; From != End; ++From)
                               Name.append(UpperAscii(*From));
                       });
        GetCh();
    }
    if (!Name.isEmpty()) {
        if (const TResWord* W = FindResWord(QStringView(Name.constData(), Name.size())))
            Sy = EndTag ? W->EndSym : W->Symbol;
    }
    SkipWhiteSpace();
    Attributes->Clear();
    while (ReadAttribute()) {
    }
    while (LCh != '>' && LCh != 0) {
        if (LCh == '/')
            IsXhtmlEndSy = true;
        GetCh();
    }
    // The style and script readers start on the ">".
    FInTag = false;
    if (Sy != TElemSymb::StyleSy && Sy != TElemSymb::ScriptSy)
        GetCh();
}

QString THtmlParser::SharedText(QStringView aText)
{
    // Long texts (links, styles) are seldom repeated and not kept; an empty
    // one stays a string of its own, not null.
    if (aText.isEmpty() || aText.size() > 48)
        return aText.toString();
    size_t H = size_t(aText.size());
    for (const QChar C : aText)
        H = H * 31 + C.unicode();
    QString& Slot = FRecentTexts[(H ^ (H >> 7)) % FRecentTexts.size()];
    if (Slot.size() != aText.size() || QStringView(Slot) != aText)
        Slot = aText.toString();
    return Slot;
}

bool THtmlParser::ReadAttribute()
{
    SkipWhiteSpace();
    TNameBuffer Upper;
    auto NameChar = [](char16_t C) { return C == '$' || C == '-' || C == ':' || IsDigit(C) || IsAsciiLetter(C); };
    while (NameChar(LCh)) {
        Upper.append(UpperAscii(LCh));
        TakePlainChars([&](char16_t U, char16_t) { return NameChar(U); },
                       [&](const char16_t* From, const char16_t* End) {
                           for (; From != End; ++From)
                               Upper.append(UpperAscii(*From));
                       });
        GetCh();
    }
    if (Upper.isEmpty())
        return false;
    const TSymbolRec* Rec = FindAttrSymbol(QStringView(Upper.constData(), Upper.size()));
    const TAttrSymb Sym = Rec ? Rec->Value : TAttrSymb::OtherAttribute;
    // A known name shares the word's string; another an equal recent one.
    const QString Name = Rec ? AttrSymbolName(*Rec) : SharedText(QStringView(Upper.constData(), Upper.size()));
    SkipWhiteSpace();
    QString Value;
    double Numeric = Sym == TAttrSymb::BorderSy ? 1 : 0;
    const int32_t CodePage = ReferenceCodePage();
    if (LCh == '=') {
        GetCh();
        SkipWhiteSpace();
        // Gathered on the stack, then made a string of its size at once.
        QVarLengthArray<char16_t, 256> Text;
        auto AddEntity = [&] {
            const QString E = GetEntityStr(CodePage);
            Text.append(reinterpret_cast<const char16_t*>(E.constData()), E.size());
        };
        if (LCh == '"' || LCh == '\'') {
            const char16_t Quote = LCh;
            const bool KeepLines = Sym == TAttrSymb::AltSy || Sym == TAttrSymb::TitleSy;
            GetCh();
            while (LCh != Quote && LCh != 0) {
                if (LCh == '&')
                    AddEntity();
                else {
                    if (LCh == cCR) {
                        if (KeepLines) {
                            Text.append(u'\r');
                            Text.append(u'\n');
                        } else {
                            Text.append(u' ');
                        }
                    } else {
                        Text.append(LCh);
                        TakePlainChars(
                            [Quote](char16_t U, char16_t) { return U > 13 && U != '<' && U != '&' && U != Quote; },
                            [&](const char16_t* From, const char16_t* End) { Text.append(From, End - From); });
                    }
                    GetCh();
                }
            }
            if (LCh == Quote)
                GetCh();
        } else {
            while (LCh != 0 && LCh != '>' && LCh != cTab && LCh != cCR && LCh != ' ') {
                if (LCh == '&')
                    AddEntity();
                else {
                    Text.append(LCh);
                    TakePlainChars(
                        [](char16_t U, char16_t) { return U > 13 && U != '<' && U != '&' && U != '>' && U != ' '; },
                        [&](const char16_t* From, const char16_t* End) { Text.append(From, End - From); });
                    GetCh();
                }
            }
            SkipWhiteSpace();
        }
        Value = SharedText(QStringView(Text.constData(), Text.size()));
        NumericValue(Value, Sym, Numeric);
    }
    if (Sym == TAttrSymb::IDSy && !Value.isEmpty() && !LinkSearch && FPropStack && FPropStack->HasDocument())
        FPropStack->AddChPosObjectToIDNameList(Value, SourceIndex());
    Attributes->Add(Sym, Numeric, Name, Value, CodePage);
    return true;
}
