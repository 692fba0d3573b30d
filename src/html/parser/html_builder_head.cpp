// What a document says about itself: its document type (quirks mode or
// not), its declared encoding, its title, base, META declarations, style
// sheets, links and background sound.
#include "html/foundation/attributes.h"
#include "html/foundation/html_log.h"
#include "html/foundation/char_collection.h"
#include "html/foundation/charset_declaration.h"
#include "html/foundation/charset_names.h"
#include "html/foundation/input_buffer.h"
#include "html/layout/html_document.h"
#include "html/layout/html_prop_stack.h"
#include "html/parser/html_parser.h"
#include "html/style/style_parser.h"
#include "html/style/style_properties.h"

#include <QIODevice>


namespace {

// The stack a prescan runs on: it keeps the source index, reports nothing
// and decodes references with the buffer's code page.
class TPrescanStack final : public THtmlParserStack
{
public:
    explicit TPrescanStack(const TBuffer* aDoc) : FDoc(aDoc) {}
    int32_t SIndex() const override { return FSIndex; }
    void SetSIndex(int32_t aIndex) override { FSIndex = aIndex; }
    int32_t TopCodePage() const override { return FDoc ? FDoc->CodePage() : 0; }
    int PropStackIndex() const override { return 0; }
    void PopProp() override {}
    bool HasDocument() const override { return false; }

private:
    const TBuffer* FDoc;
    int32_t FSIndex = 0;
};

// Puts the parser back where a prescan found it, also when the scan ends in
// an error.
class TPrescanFrame
{
public:
    explicit TPrescanFrame(THtmlParser& aParser)
        : FParser(aParser),
          FStack(aParser.Doc),
          FOldStack(aParser.PropStack()),
          FPosition(aParser.Doc->Position()),
          FLCh(aParser.LCh),
          FLastChar(aParser.LastChar)
    {
        FParser.SetPropStack(&FStack);
    }
    ~TPrescanFrame()
    {
        FParser.Doc->SetPosition(FPosition);
        FParser.SetPropStack(FOldStack);
        FParser.LCh = FLCh;
        FParser.LastChar = FLastChar;
        FParser.InComment = false;
    }
    TPrescanFrame(const TPrescanFrame&) = delete;
    TPrescanFrame& operator=(const TPrescanFrame&) = delete;

private:
    THtmlParser& FParser;
    TPrescanStack FStack;
    THtmlParserStack* FOldStack;
    int32_t FPosition;
    char16_t FLCh;
    TLastChar FLastChar;
};

bool IsDoctypeNameChar(char16_t C)
{
    return C == '-' || C == '.' || C == '/' || C == '_' || (C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') ||
           (C >= 'a' && C <= 'z');
}

} // namespace

void THtmlParser::ReadRaw() { LCh = Doc ? Doc->NextChar() : char16_t(0); }

QString THtmlParser::ReadDoctypeName()
{
    QString Name;
    while (IsDoctypeNameChar(LCh)) {
        Name += QChar(LCh);
        ReadRaw();
    }
    return Name;
}

// The scan loop both prescans share: from tag to tag up to the first HTML,
// HEAD or BODY tag. aOnBang and aOnQuestion run with LCh on "!" or "?" and
// return true to end the scan.
template <class FBang, class FQuestion> void THtmlParser::ScanHead(FBang aOnBang, FQuestion aOnQuestion)
{
    // Names are ASCII letters, digits, "_" and "-": a case-blind compare
    // needs no upper-case copy.
    auto Is = [](const QString& N, QLatin1String Word) { return N.compare(Word, Qt::CaseInsensitive) == 0; };
    QString Name;
    for (;;) {
        if (!InComment)
            while (LCh != '<' && LCh != 0)
                ReadRaw();
        ReadRaw();
        if (LCh == 0)
            return;
        if (LCh == '!') {
            if (aOnBang())
                return;
        } else if (LCh == '?') {
            if (aOnQuestion())
                return;
        }
        GetIdentifier(Name);
        SkipWhiteSpace();
        if (Is(Name, QLatin1String("HTML")) || Is(Name, QLatin1String("HEAD")) || Is(Name, QLatin1String("BODY")))
            return;
        if (LCh == 0)
            return;
    }
}

bool THtmlParser::ShouldUseQuirksMode()
{
    TPrescanFrame Frame(*this);
    bool Result = true;
    LCh = ' ';

    // Every doctype name read decides provisionally: none gives standards
    // mode, any other quirks mode, until the declaration is recognised.
    auto Name = [&] {
        const QString N = ReadDoctypeName();
        Result = !N.isEmpty();
        return N.toUpper();
    };
    auto Recognised = [&]() -> bool {
        SkipWhiteSpace();
        if (Name() != QLatin1String("HTML"))
            return false;
        ReadRaw();
        if (LCh == '>')
            return true;
        const QString Kind = Name();
        if (Kind != QLatin1String("PUBLIC") && Kind != QLatin1String("SYSTEM"))
            return false;
        SkipWhiteSpace();
        if (LCh == '"')
            ReadRaw();
        SkipWhiteSpace();
        const QString Id = Name();
        if (Id == QLatin1String("ABOUT"))
            return true;
        if (Id == QLatin1String("HTTP")) {
            QString Rest;
            while (LCh != '"' && LCh != 0) {
                Rest += QChar(LCh);
                ReadRaw();
            }
            for (const char* Dtd : {"html40/strict.dtd", "xhtml1-strict.dtd", "xhtml-basic11.dtd",
                                    "xhtml1-transitional.dtd", "xhtml1-frameset.dtd", "xhtml11.dtd"})
                if (Rest.endsWith(QLatin1String(Dtd)))
                    return true;
            return false;
        }
        if (Id != QLatin1String("-//W3C//DTD"))
            return false;
        SkipWhiteSpace();
        QString Language = Name();
        if (Language == QLatin1String("HTML")) {
            SkipWhiteSpace();
            const QString Version = Name();
            if (Version != QLatin1String("XHTML"))
                return Version.startsWith(QLatin1String("4."));
            Language = Version;
        }
        if (Language != QLatin1String("XHTML"))
            return false;
        SkipWhiteSpace();
        QString Version = Name();
        if (Version == QLatin1String("BASIC")) {
            SkipWhiteSpace();
            Version = Name();
        }
        return Version.startsWith(QLatin1String("1."));
    };

    // Read into the same string at every "<!": its room serves the next one,
    // and the name is ASCII, so a case-blind compare needs no copy.
    QString Word;
    ScanHead(
        [&]() -> bool {
            ReadRaw();
            GetIdentifier(Word);
            if (Word.compare(QLatin1String("DOCTYPE"), Qt::CaseInsensitive) == 0) {
                if (Recognised()) {
                    Result = false;
                    return true;
                }
                return false;
            }
            InComment = true;
            while (LCh != '>' && LCh != 0)
                ReadRaw();
            InComment = false;
            return false;
        },
        [] { return false; });
    return Result;
}

void THtmlParser::ScanXmlEncoding()
{
    TPrescanFrame Frame(*this);
    LCh = ' ';
    auto SkipConstruct = [&] {
        InComment = true;
        while (LCh != '>' && LCh != 0)
            ReadRaw();
        InComment = false;
    };
    auto ReadQuoted = [&] {
        QString Value;
        ReadRaw();
        while (LCh != '"' && LCh != 0) {
            Value += QChar(LCh);
            ReadRaw();
        }
        return Value;
    };
    auto ReadDeclaration = [&] {
        for (;;) {
            ReadRaw();
            if (LCh == 0)
                return;
            QString Name;
            GetIdentifier(Name);
            if (LCh == '=') {
                ReadRaw();
                if (LCh == '"') {
                    const QString Value = ReadQuoted();
                    if (Name == QLatin1String("encoding")) {
                        const int32_t CodePage = CharSetLabelToCodePage(Value);
                        if (CodePage != -1)
                            SwitchDocCodePage(CodePage);
                        return;
                    }
                }
            }
            if (LCh == '?')
                ReadRaw();
            if (LCh == '>' || LCh == 0)
                return;
        }
    };
    ScanHead(
        [&]() -> bool {
            ReadRaw();
            QString Word;
            GetIdentifier(Word);
            if (Word.toUpper() == QLatin1String("DOCTYPE"))
                return true;
            SkipConstruct();
            return false;
        },
        [&]() -> bool {
            ReadRaw();
            QString Word;
            GetIdentifier(Word);
            if (Word != QLatin1String("xml"))
                return false;
            ReadDeclaration();
            return true;
        });
}

bool THtmlParser::SetCharset(const QString& aName)
{
    const int32_t CodePage = CharSetLabelToCodePage(aName);
    if (CodePage == -1)
        return false;
    // The page's decoding was settled before the parse (ApplyDeclaredCharset):
    // a later declaration switching it would read the rest of the page in
    // another encoding than the start.
    if (TProperties* Top = TopProp())
        Top->SetCodePage(CodePage);
    return true;
}

int32_t THtmlParser::ApplyDeclaredCharset()
{
    if (!Doc || (Doc->State() & bsFixedCodePage))
        return -1;
    const TBuffConverter* Converter = Doc->Converter();
    // A page read in 16-bit units declares nothing its bytes could tell.
    if (!Converter || Converter->InitalCodePage() == 1200 || Converter->InitalCodePage() == 1201)
        return -1;
    const uint8_t* From = Converter->Pos().BytePtr;
    const int32_t CodePage = FindDeclaredCodePage(From, size_t(Converter->End().BytePtr - From));
    if (CodePage == -1)
        return -1;
    SwitchDocCodePage(CodePage);
    return Doc->CodePage();
}

QString THtmlParser::Title()
{
    if (TitleEnd <= TitleStart || !Doc)
        return QString();
    return DecodeEntities(Doc->GetString(TitleStart, TitleEnd), Doc->CodePage());
}

// The title is text up to its own end tag, as browsers read it: tags,
// comments and server blocks inside it belong to it. "<title/>" has none.
void THtmlParser::ParseTitleElement()
{
    TitleStart = SourceIndex();
    TitleEnd = TitleStart;
    if (IsXhtmlEndSy) {
        Next();
        return;
    }
    auto Lower = [](char16_t C) { return C >= 'A' && C <= 'Z' ? char16_t(C + 32) : C; };
    {
        struct TRawText
        {
            bool& Flag;
            bool Old;
            ~TRawText() { Flag = Old; }
        } RawText{InScript, InScript};
        InScript = true;
        for (;;) {
            if (LCh == 0) {
                TitleEnd = SourceIndex();
                Sy = TElemSymb::EofSy;
                return;
            }
            if (LCh != '<') {
                GetCh();
                continue;
            }
            const int32_t TagStart = SourceIndex();
            GetCh();
            if (LCh != '/')
                continue;
            GetCh();
            int Matched = 0;
            while (Matched < 5 && Lower(LCh) == u"title"[Matched]) {
                GetCh();
                ++Matched;
            }
            if (Matched == 5 && (LCh == 0 || LCh == ' ' || LCh == 13 || LCh == 12 || LCh == '/' || LCh == '>')) {
                TitleEnd = TagStart;
                while (LCh != '>' && LCh != 0)
                    GetCh();
                break;
            }
        }
    }
    // Past the end tag as page content again (a comment after it is skipped).
    if (LCh == '>')
        GetCh();
    Sy = TElemSymb::TitleEndSy;
}

void THtmlParser::ParseBaseElement()
{
    for (int I = 0; I < Attributes->Count(); ++I) {
        const TAttribute& A = *(*Attributes)[I];
        if (A.Which == TAttrSymb::HrefSy)
            FBase = A.Name;
        else if (A.Which == TAttrSymb::TargetSy)
            FBaseTarget = A.Name;
    }
    Next();
}

void THtmlParser::ParseSoundElement()
{
    TAttribute* Src = nullptr;
    if (SoundEvent && Attributes->Find(TAttrSymb::SrcSy, Src)) {
        TAttribute* Loop = nullptr;
        const int LoopCount = Attributes->Find(TAttrSymb::LoopSy, Loop) ? Loop->Value : 1;
        SoundEvent(CallingObject, Src->Name, LoopCount, false);
    }
    Next();
}

void THtmlParser::ParseMetaElement(QObject* aSender)
{
    QString HttpEq, Name, Content;
    TAttribute* T = nullptr;
    if (Attributes->Find(TAttrSymb::HttpEqSy, T))
        HttpEq = T->Name;
    if (Attributes->Find(TAttrSymb::NameSy, T))
        Name = T->Name;
    if (Attributes->Find(TAttrSymb::ContentSy, T))
        Content = T->Name;
    else if (Attributes->Find(TAttrSymb::CharSetSy, T)) {
        HttpEq = QStringLiteral("content-type");
        Content = T->Name;
    }
    // A charset declared here was taken before the parse, when it was the
    // first where browsers look (ApplyDeclaredCharset); a later one is not.
    if (MetaEvent)
        MetaEvent(aSender, HttpEq, Name, Content);
    Next();
}

void THtmlParser::ParseStyleElement(QChar& aC, TBuffer* aDoc, const QString& aPath, const QString& aMedia,
                                    bool aFromLink)
{
    bool IsCss = true;
    for (int I = 0; I < Attributes->Count(); ++I) {
        const TAttribute& A = *(*Attributes)[I];
        if (A.Which == TAttrSymb::TypeSy)
            IsCss = A.Name.toLower() == QLatin1String("text/css");
    }
    if (IsXhtmlEndSy && !aFromLink) {
        // <style/> has no sheet: what follows is page content.
        GetCh();  // past the ">" the tag reader left for the sheet
        aC = QChar(LCh);
        return;
    }
    if (IsCss) {
        if (!FDocument)
            return;
        // A style element's own media attribute; a linked sheet brings its link's.
        QString Media = aMedia;
        TAttribute* M = nullptr;
        if (!aFromLink && Attributes->Find(TAttrSymb::MediaSy, M))
            Media = M->Name;
        THtmlStyleTagParser Parser(FUseQuirksMode);
        Parser.OnMatchMediaQuery = MatchMediaQuery;
        Parser.DoStyle(&FDocument->Styles(), aC, aDoc, aPath, Media, aFromLink);
        return;
    }
    if (aFromLink)
        return;
    GetCh();
    Next();
    while (Sy != TElemSymb::StyleEndSy && Sy != TElemSymb::EofSy)
        Next();
    aC = QChar(LCh);
}

void THtmlParser::ParseLinkElement()
{
    QString Href, Media, Rel, Rev;
    TAttribute* T = nullptr;
    if (Attributes->Find(TAttrSymb::HrefSy, T))
        Href = T->Name;
    if (Attributes->Find(TAttrSymb::MediaSy, T))
        Media = T->Name;
    if (Attributes->Find(TAttrSymb::RelSy, T))
        Rel = T->Name;
    if (Attributes->Find(TAttrSymb::RevSy, T))
        Rev = T->Name;
    if (Rel.compare(QLatin1String("stylesheet"), Qt::CaseInsensitive) == 0 && !Href.isEmpty())
        LoadLinkedStyleSheet(Href, Media);
    if (LinkEvent)
        LinkEvent(CallingObject, Rel, Rev, Href);
    Next();
}

// A sheet that cannot be found, read or parsed is left out without a
// message; the page goes on without it.
void THtmlParser::LoadLinkedStyleSheet(const QString& aHref, const QString& aMedia)
{
    auto* Pane = qobject_cast<THtmlPaneBase*>(CallingObject);
    if (!Pane || !FDocument)
        return;
    QString Url = aHref;
    QIODevice* Stream = nullptr;
    try {
        QString Path;
        Pane->htStreamRequest(Url, Stream, Path);
        if (Stream) {
            if (!Stream->isSequential())
                Stream->seek(0);
            TBuffer Sheet(*Stream, Url);
            QChar C(u' ');
            ParseStyleElement(C, &Sheet, Path, aMedia, true);
        }
    } catch (const std::exception& E) {
        LogHtmlSkipped("THtmlParser.LoadLinkedStyleSheet", QStringLiteral("style sheet '%1'").arg(aHref), E);
    }
    try {
        Pane->htStreamRequested(Url, Stream);
    } catch (const std::exception& E) {
        LogHtmlSkipped("THtmlParser.LoadLinkedStyleSheet", QStringLiteral("hand-back of '%1'").arg(Url), E);
    }
}
