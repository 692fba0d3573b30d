// Character reader of the HTML parser: line ends, tabs, comments,
// declarations, server blocks and include directives.
#include "html/foundation/attributes.h"
#include "html/foundation/char_collection.h"
#include "html/foundation/input_buffer.h"
#include "html/parser/html_parser.h"
#include "html/style/style_parser.h"

namespace {

constexpr char16_t cCR = 13;
constexpr char16_t cLF = 10;
constexpr char16_t cTab = 9;
constexpr char16_t cFF = 12;

bool IsAsciiLetter(char16_t C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }
bool IsDigit(char16_t C) { return C >= '0' && C <= '9'; }

} // namespace

THtmlParser::THtmlParser(TBuffer* aDoc)
    : LCToken(std::make_unique<TTokenObj>()), Doc(aDoc), Attributes(std::make_unique<TReusedAttributeList>())
{
}

THtmlParser::~THtmlParser() { FreeIncludedBuffers(); }

// Included buffers belong to the parser until read to their end; those still
// open when a parse stops early go here. The bottom of the stack is the
// caller's document.
void THtmlParser::FreeIncludedBuffers()
{
    if (DocStack.empty())
        return;
    delete Doc;
    for (size_t I = 1; I < DocStack.size(); ++I)
        delete DocStack[I];
    Doc = DocStack.front();
    DocStack.clear();
}

void THtmlParser::SetPropStack(THtmlParserStack* aStack)
{
    // The stack left keeps the index it has now, and never sees the
    // document again (which its owner may free before it).
    if (FSIndexDoc)
        SetSourceIndex(FSIndexDoc->MarkedPosition());
    FPropStack = aStack;
    FCountsChars = aStack && aStack->HasDocument();
}

int32_t THtmlParser::StoredSourceIndex() const
{
    return FPropStack ? FPropStack->SIndex() : FOwnSIndex;
}

void THtmlParser::SetSourceIndex(int32_t aIndex)
{
    FSIndexDoc = nullptr;
    if (FPropStack)
        FPropStack->SetSIndex(aIndex);
    else
        FOwnSIndex = aIndex;
}

// The source index follows the marks the reader sets in the document,
// turned into a byte position only when someone asks for it.
void THtmlParser::FollowSourceIndex()
{
    FSIndexDoc = Doc;
    if (FPropStack)
        FPropStack->SetSIndexSource(Doc);
}

int32_t THtmlParser::ReferenceCodePage() const
{
    if (FPropStack)
        return FPropStack->TopCodePage();
    return Doc ? Doc->CodePage() : 0;
}

int THtmlParser::PropStackIndex() const { return FPropStack ? FPropStack->PropStackIndex() : 0; }

void THtmlParser::PopProp()
{
    if (FPropStack)
        FPropStack->PopProp();
}

void THtmlParser::SetNoBreak(bool aValue)
{
    FNoBreak = aValue;
    if (FPropStack && FPropStack->HasDocument())
        FPropStack->SetDocumentNoBreak(aValue);
}

// One decoded character; an exhausted included buffer gives way to the one
// that included it.
char16_t THtmlParser::ReadDecodedChar()
{
    char16_t Ch;
    for (;;) {
        if (!Doc)
            return 0;
        if (DocStack.empty()) {
            Doc->MarkPosition();
            if (FSIndexDoc != Doc)
                FollowSourceIndex();
        }
        Ch = Doc->NextChar();
        // A NUL in text is dropped, as browsers drop it; elsewhere (tags,
        // comments, raw text) it stays the replacement character it reads as.
        if (Ch == kNulUnit && !InComment && !InScript && !FInTag && Doc->TookNul())
            continue;
        if (Ch != 0 || DocStack.empty())
            break;
        delete Doc;
        Doc = DocStack.back();
        DocStack.pop_back();
    }
    CountChar(Ch);
    return Ch;
}

void THtmlParser::ReportProgress()
{
    const int32_t Size = Doc->Size();
    if (Size > 0) {
        const int64_t Percent = int64_t(Doc->Position()) * FPropStack->ProgressStart() / Size;
        FPropStack->htProgress(int32_t(Percent));
    }
}

void THtmlParser::ReadChar() { ReadCharFrom(ReadDecodedChar()); }

void THtmlParser::ReadCharFrom(char16_t aCh)
{
    LCh = aCh;
    if ((LCh == cLF && LastChar == TLastChar::lcCR) || (LCh == cCR && LastChar == TLastChar::lcLF))
        LCh = ReadDecodedChar();
    switch (LCh) {
    case cTab:
        LCh = ' ';
        break;
    case cLF:
        LastChar = TLastChar::lcLF;
        LCh = cCR;
        break;
    case cCR:
        LastChar = TLastChar::lcCR;
        break;
    default:
        LastChar = TLastChar::lcOther;
        break;
    }
    if (LCh == 0 && InComment)
        throw EParseError(QStringLiteral("Open Comment at End of HTML File"));
}

char16_t THtmlParser::PeekChar()
{
    for (;;) {
        if (!Doc)
            return 0;
        const char16_t Ch = Doc->PeekChar();
        if (Ch != 0 || DocStack.empty())
            return Ch;
        delete Doc;
        Doc = DocStack.back();
        DocStack.pop_back();
    }
}

void THtmlParser::FinishGetCh()
{
    for (;;) {
        // Inside a directive its own "<!" is text: directives never nest.
        if (LCh != '<' || InScript || FInDirective)
            return;
        const char16_t Next = PeekChar();
        if (Next == '!') {
            ReadChar();
            InComment = true;
            ReadChar();
            if (LCh == '-') {
                ReadChar();
                if (LCh == '-') {
                    ReadChar();
                    if (IncludeEvent && LCh == '#')
                        DoInclude();
                    else if (LCh == '>' || (LCh == '-' && PeekChar() == '>')) {
                        // "<!-->" and "<!--->" are empty comments, as in
                        // browsers, not the start of one that runs on.
                        if (LCh == '-')
                            ReadChar();
                        InComment = false;
                    } else
                        SkipComment();
                } else
                    SkipDeclaration();
            } else
                SkipDeclaration();
        } else if (Next == '%')
            SkipServerBlock();
        else
            return;
        ReadChar();
    }
}

// Up to the first ">"; the end of input raises (InComment is set).
void THtmlParser::SkipDeclaration()
{
    while (LCh != '>')
        ReadChar();
    InComment = false;
}

// "<%" ... "%>"; an open block just ends at the end of input.
void THtmlParser::SkipServerBlock()
{
    ReadChar();  // the "%"
    do
        ReadChar();
    while (LCh != 0 && !(LCh == '%' && PeekChar() == '>'));
    ReadChar();  // onto the ">"
}

// Entered inside the comment; leaves LCh on its closing ">". Blanks, line
// ends and one "!" may stand between the dashes and the ">".
void THtmlParser::SkipComment()
{
    for (;;) {
        while (LCh != '-')
            ReadChar();
        ReadChar();
        if (LCh != '-')
            continue;
        while (LCh == '-')
            ReadChar();
        while (LCh == ' ' || LCh == cCR)
            ReadChar();
        if (LCh == '!')
            ReadChar();
        if (LCh == '>')
            break;
    }
    InComment = false;
}

bool THtmlParser::GetIdentifier(QString& aName)
{
    // A name read into the same string before leaves its room: the prescans
    // read one per tag.
    if (!aName.isEmpty() && aName.isDetached())
        aName.resize(0);
    else
        aName.clear();
    if (!IsAsciiLetter(LCh) && LCh != '_')
        return false;
    while (IsAsciiLetter(LCh) || IsDigit(LCh) || LCh == '_' || LCh == '-') {
        aName += QChar(LCh);
        GetCh();
    }
    return true;
}

void THtmlParser::SkipWhiteSpace()
{
    while (LCh == cTab || LCh == cLF || LCh == cFF || LCh == cCR || LCh == ' ')
        GetCh();
}

// A parameter value of a directive; LCh stands after the "=" and blanks.
QString THtmlParser::ReadIncludeValue()
{
    QString Value;
    if (LCh == '"' || LCh == '\'') {
        const char16_t Quote = LCh;
        GetCh();
        while (LCh != Quote) {  // the end of input raises: InComment is set
            if (LCh == '&')
                Value += GetEntityStr(ReferenceCodePage());
            else {
                Value += QChar(LCh == cCR ? char16_t(' ') : LCh);
                GetCh();
            }
        }
        GetCh();
        return Value;
    }
    while (LCh != 0 && LCh != cTab && LCh != cCR && LCh != ' ' && LCh != '-' && LCh != '>') {
        Value += QChar(LCh);
        GetCh();
    }
    return Value;
}

// '<!--#' Command name=value ... '-->', entered with LCh on the "#".
void THtmlParser::DoInclude()
{
    QString Command;
    QStringList Params;
    {
        // The directive reads with a token of its own and its "<!" is text;
        // both are put back however it ends.
        struct TRestore
        {
            THtmlParser& P;
            std::unique_ptr<TTokenObj> Saved;
            ~TRestore()
            {
                P.LCToken = std::move(Saved);
                P.FInDirective = false;
            }
        } Restore{*this, std::move(LCToken)};
        LCToken = std::make_unique<TTokenObj>();
        FInDirective = true;

        GetCh();
        GetIdentifier(Command);
        if (LCh == '>' && Command.size() > 2 && Command.endsWith(QLatin1String("--"))) {
            // The name ran into the closing dashes ('<!--#name-->'): the comment
            // ends at this ">", without parameters.
            Command.chop(2);
            InComment = false;
        } else {
            for (;;) {
                SkipWhiteSpace();
                QString Name;
                if (!GetIdentifier(Name))
                    break;
                SkipWhiteSpace();
                QString Value;
                if (LCh == '=') {
                    GetCh();
                    SkipWhiteSpace();
                    Value = ReadIncludeValue();
                }
                Params.append(Name + QLatin1Char('=') + Value);
            }
            SkipComment();
        }
    }

    std::unique_ptr<TBuffer> Included;
    IncludeEvent(CallingObject, Command, Params, Included);
    if (Included && int(DocStack.size()) < cMaxIncludeDepth) {
        DocStack.push_back(Doc);
        Doc = Included.release();
    }
}
