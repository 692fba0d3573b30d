#pragma once
// The HTML parser's state, its character reader and its tokenizer. The
// reader hands out one character at a time with line ends folded, tabs made
// blanks, comments, declarations and server blocks swallowed and include
// directives spliced in; the tokenizer turns that stream into symbols: text
// runs, tags with their attributes, the end of input.
//
// The document builder's element handlers work on the same object: they
// test Sy, read LCToken and Attributes, and call Next.

#include "html/foundation/html_symbols.h"
#include "html/foundation/input_buffer.h"
#include "html/style/style_types.h"
#include "html/viewer/viewer_base.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TAttributeList;
class TReusedAttributeList;
class TBlock;
class TBodyBlock;
class THtmlPropStack;
class ThtDocument;
class TProperties;
class TCellBasic;
class TCharCollection;
class TSection;
class TTextAreaFormControlObj;
class TOptionsFormControlObj;
class TTokenObj;
class TUrlTarget;

// What the reader and tokenizer reach of the document being built: the
// property stack's source index and top code page, and the document's
// progress share, id list and no-break flag. The property stack of the
// document provides it while building; a stack made for a prescan has no
// document (no progress, no ids).
class THtmlParserStack
{
public:
    virtual ~THtmlParserStack() = default;

    // Source index of the character being processed.
    virtual int32_t SIndex() const = 0;
    virtual void SetSIndex(int32_t aIndex) = 0;
    // From now until the next SetSIndex the source index is the position
    // aDoc has marked (the reader marks it before every character). A stack
    // that cannot follow it keeps its last value: the parser reads the mark
    // itself and hands the stack the value whenever it stops following.
    virtual void SetSIndexSource(const TBuffer* aDoc) { (void)aDoc; }
    // Code page of the top property set: character references in text and
    // attributes are decoded with it, attributes remember it.
    virtual int32_t TopCodePage() const = 0;
    // Index of the top property set (count less one) and its removal.
    virtual int PropStackIndex() const = 0;
    virtual void PopProp() = 0;

    // Fixed for the stack's life (the parser asks once, when it is set).
    virtual bool HasDocument() const = 0;
    // Share of the progress range the viewer gives to parsing, and the
    // viewer's progress report.
    virtual int32_t ProgressStart() const { return 0; }
    virtual void htProgress(int32_t aPercent) { (void)aPercent; }
    // Registers an element id at a source index.
    virtual void AddChPosObjectToIDNameList(const QString& aID, int32_t aIndex)
    {
        (void)aID;
        (void)aIndex;
    }
    virtual void SetDocumentNoBreak(bool aValue) { (void)aValue; }
};

// Which line-end character was read last.
enum class TLastChar : uint8_t { lcOther, lcCR, lcLF };

class THtmlParser
{
public:
    // Reads aDoc (not owned: the caller frees it).
    explicit THtmlParser(TBuffer* aDoc);
    ~THtmlParser();
    THtmlParser(const THtmlParser&) = delete;
    THtmlParser& operator=(const THtmlParser&) = delete;

    // --- Character reader
    // Advances LCh by one character as the tokenizer sees it.
    void GetCh();
    // The next character of the input, not consumed and not folded.
    char16_t PeekChar();
    // A name of letters, digits, "_" and "-" that starts with a letter or
    // "_"; false with an empty name when LCh cannot start one.
    bool GetIdentifier(QString& aName);
    void SkipWhiteSpace();
    int PropStackIndex() const;
    void PopProp();

    // --- Tokenizer
    // Reads the next symbol into Sy (text in LCToken, attributes of a tag in
    // Attributes).
    void Next();
    // Decodes the character reference starting at LCh ("&"); unrecognised
    // references come back as written.
    QString GetEntityStr(int32_t aCodePage);
    // aText with every character reference decoded by the same rules.
    static QString DecodeEntities(const QString& aText, int32_t aCodePage);
    // Appends the text run from LCh on to aToken: white space collapsed to
    // one blank, references decoded; stops before "<" and characters 0 to 8.
    void ReadText(TTokenObj& aToken);

    // --- Document type, encoding declarations and title
    // True when the document should be laid out in quirks mode. Reads ahead
    // and puts the read position back; the parser serves no other purpose.
    bool ShouldUseQuirksMode();
    // Switches Doc to the code page named by a leading XML declaration.
    void ScanXmlEncoding();
    // Applies a charset name to the top property set (its font character set
    // and the code page of its references); false for a name that is no
    // charset label browsers know.
    // The decoding of the page stays as ApplyDeclaredCharset settled it.
    bool SetCharset(const QString& aName);
    // Reads the whole page in the charset it declares where browsers look
    // for it, unless its code page is fixed; gives that code page, or -1
    // when the page declares none (or cannot be switched).
    int32_t ApplyDeclaredCharset();
    // The TITLE text, references decoded.
    QString Title();

    // --- Document builder
    // Builds the whole document into aDocument: a counting pass for the
    // links, then the real one.
    void ParseHtml(ThtDocument* aDocument, const TIncludeType& aIncludeEvent, const TSoundType& aSoundEvent,
                   const TMetaType& aMetaEvent, const TLinkType& aLinkEvent,
                   const ThtMediaQueryEvent& aMatchMediaQuery);
    // Prepares parser and document: root style, body block, first section.
    void InitParse(ThtDocument* aDocument, const TIncludeType& aIncludeEvent);
    // Flow content from the current symbol on, up to a symbol of aTermSet
    // (left unread) or the end of input.
    void ParseBlockContent(const TElemSymbSet& aTermSet);
    // Pushes the style set of the current tag (its STYLE attribute and
    // attributes) for aSym.
    void PushElementProps(TElemSymb aSym, const QString& aPseudo = QString());

    // --- Inline elements and text runs
    void ParseInlineElement();
    void ParseFontElement(TElemSymb aSym, bool aInPre);
    void ParseAnchor();
    void ParseLineBreak(const TElemSymbSet& aTermSet);
    // Like ReadText, but white space is kept (aCollapseBlanks: runs of blanks
    // become one) and a line end ends the run.
    void ReadPreText(TTokenObj& aToken, bool aCollapseBlanks = false);
    void ReadTextRun(TTokenObj& aToken, ThtWhiteSpaceStyle aWhiteSpace);
    // Text in flow whose white-space keeps line ends (pre, pre-wrap,
    // pre-line, on any element): read up to the next tag with each line end
    // as cKeptLineEnd. Flow text then goes to the section through
    // AddFlowText, where each line end breaks the line as a BR would.
    static constexpr char16_t cKeptLineEnd = u'\n';
    bool FlowKeepsLineEnds(bool& aCollapseBlanks) const;
    void ReadKeptText(TTokenObj& aToken, bool aCollapseBlanks);
    void AddFlowText(const TTokenObj& aToken);
    // The token holds nothing but blanks and kept line ends.
    static bool IsBlankToken(const TTokenObj& aToken);
    // Font size in points of FONT/BASEFONT size 1..7.
    double FontSizeOf(int aSize, bool aInPre) const;

    // --- Block containers, alignment, link end, image maps
    void ParseBlockElement(TElemSymb aSym, const TElemSymbSet& aTermSet);
    QString GetAlignAttribute() const;
    void ApplyAlignAttribute();
    void EndAnchor();
    void ParseMap();

    // --- Head elements
    void ParseTitleElement();
    void ParseBaseElement();
    void ParseLinkElement();
    void ParseMetaElement(QObject* aSender);
    void ParseSoundElement();
    void ParseStyleElement(QChar& aC, TBuffer* aDoc, const QString& aPath, const QString& aMedia, bool aFromLink);

    // --- Paragraphs, lists and preformatted text
    void ParseParagraph(const TElemSymbSet& aTermSet);
    // Returns at the list's end tag (unread), a symbol of aTermSet or the end.
    void ParseList(TElemSymb aSym, const TElemSymbSet& aTermSet);
    void ParseListItem(TElemSymb aListType, TElemSymb aItemSym, int32_t aNumber, char16_t aIndexType, bool aPlain,
                       const TElemSymbSet& aTermSet);
    // One preformatted section per source line.
    void ParsePreformatted();
    // Builds a plain-text document: one preformatted section per line, no
    // tags, no references.
    void ParseText(ThtDocument* aDocument);
    void ParsePlainText();

    // --- Tables
    void ParseTable();
    // The VALIGN attribute of the current tag, aDefault without one.
    ThtAlignmentStyle GetVAlignAttribute(ThtAlignmentStyle aDefault) const;

    // --- Replaced elements and OBJECT (html_builder_replaced.cpp).
    void ParseReplacedElement();
    // Adds the object of a replaced element to the open section.
    void AddReplacedObject(TElemSymb aSym);
    struct TSymbolStart;
    // With aStart, the start of every symbol it reads is kept there, so that
    // a caller can read the symbol that ended the element again.
    void ParseObjectElement(TSymbolStart* aStart = nullptr);

    // --- Forms (html_builder_forms.cpp)
    // A FORM start tag: a new form receives the controls until EndForm.
    void StartForm();
    void EndForm();
    // INPUT and TEXTAREA: the control joins the open section.
    void AddFormControl(TElemSymb aSym);
    // Entered on the first character after the start tag; leaves LCh after
    // the end tag.
    void ParseTextArea(TTextAreaFormControlObj* aControl);

    // --- Selection lists (html_builder_forms.cpp, at its end)
    // SELECT: the control joins the open section with its options.
    void AddSelectControl();
    // Entered right after the SELECT start tag; adds one option per OPTION
    // and leaves the symbol that ended the list current.
    void ParseSelect(TOptionsFormControlObj* aControl);
    // --- Script bodies and frameset documents (html_builder_script.cpp,
    // html_builder_frameset.cpp).
    // Entered with LCh on the ">" of the SCRIPT start tag; reads the body up
    // to its end tag and hands it to aEvent (skipped when there is none).
    void ParseScript(const TScriptEvent& aEvent);
    // The viewer's script event, none without a viewer.
    TScriptEvent ViewerScriptEvent() const;
    // True when a FRAMESET tag comes before any body content. The read
    // position is put back, so the same parser can go on with either parse.
    bool IsFrame(TFramePaneBase* FramePane);
    // Reads the head elements and the FRAMESET structure into FrameSet, the
    // top frame set FramePane made; FName goes to every AddFrame.
    void ParseFrame(TFramePaneBase* FramePane, QObject* FrameSet, const QString& FName, const TMetaType& AMetaEvent);
    // One FRAMESET element; the current symbol is its start tag.
    void ParseFrameSetElement(TFramePaneBase* FramePane, QObject* FrameSet, const QString& FName);
    friend class TFramePropStackScope;
    // A LINK rel=stylesheet: the viewer's stream for aHref parsed into the
    // document's style list.
    void LoadLinkedStyleSheet(const QString& aHref, const QString& aMedia);
    // Where a symbol starts: reader state to come back to.
    struct TSymbolStart
    {
        TBuffer* Buffer = nullptr;
        char16_t Ch = 0;
        int32_t Position = 0;
        int32_t SIndex = 0;
        TLastChar Last = TLastChar::lcOther;
    };
    void MarkSymbolStart(TSymbolStart& aStart);
    // False (and nothing moved) when the reader has left that buffer since.
    bool RewindToSymbolStart(const TSymbolStart& aStart);

    // --- Builder services shared by the handlers
    // Hands the open section to SectionList (kept when it holds anything);
    // Section becomes null.
    void FlushSection();
    // Opens a new section in SectionList with the top style and the current
    // link target.
    void OpenSection(const TAttributeList* aAttributes, bool aFirstItem);
    // Adds aBlock to SectionList and makes its content the SectionList.
    void EnterBlock(TBlock* aBlock);
    // Pops aSym's style, settles the bottom margin and returns to the
    // block's owner cell.
    void CloseBlock(TBlock* aBlock, TElemSymb aSym);
    // Switches the open section to the top style's font; then Next.
    void FontSwitch();
    TProperties* TopProp() const;
    THtmlPropStack* HtmlPropStack() const { return FHtmlPropStack; }
    ThtDocument* Document() const { return FDocument; }

    // --- Properties
    const QString& Base() const { return FBase; }
    const QString& BaseTarget() const { return FBaseTarget; }
    bool UseQuirksMode() const { return FUseQuirksMode; }
    int32_t PixelsPerInch() const { return FPixelsPerInch; }
    THtmlParserStack* PropStack() const { return FPropStack; }
    // Without a stack of its own the parser keeps the source index itself
    // and decodes with the buffer's code page.
    void SetPropStack(THtmlParserStack* aStack);
    bool NoBreak() const { return FNoBreak; }
    void SetNoBreak(bool aValue);
    bool IsXHTML() const { return FIsXHTML; }
    void SetIsXHTML(bool aValue) { FIsXHTML = aValue; }
    // Source index of the current character.
    int32_t SourceIndex() const { return FSIndexDoc ? FSIndexDoc->MarkedPosition() : StoredSourceIndex(); }
    void SetSourceIndex(int32_t aIndex);
    // Included buffers being read (0 while reading the document itself).
    int IncludeDepth() const { return int(DocStack.size()); }

    // Included documents nested deeper than this are not read (a page that
    // includes itself would otherwise never end).
    static constexpr int cMaxIncludeDepth = 32;

    // --- State (fields of the parse, read and written by the handlers)
    int32_t TitleStart = 0;
    int32_t TitleEnd = 0;
    QString FBase;
    QString FBaseTarget;
    char16_t LCh = 0;
    TLastChar LastChar = TLastChar::lcOther;
    std::unique_ptr<TTokenObj> LCToken;
    TBuffer* Doc = nullptr;
    std::vector<TBuffer*> DocStack;
    int32_t CharCount = 0;
    TElemSymb Sy = TElemSymb::OtherChar;
    bool IsXhtmlEndSy = false;
    std::unique_ptr<TReusedAttributeList> Attributes;
    int32_t BaseFontSize = 3;
    TBodyBlock* BodyBlock = nullptr;
    TSection* Section = nullptr;
    TCellBasic* SectionList = nullptr;
    TUrlTarget* CurrentURLTarget = nullptr;
    int32_t TableLevel = 0;
    int32_t TagIndex = 0;
    bool InComment = false;
    bool InHref = false;
    bool InScript = false;
    bool LinkSearch = false;
    int32_t ListLevel = 0;
    TIncludeType IncludeEvent;
    TViewerBase* CallingObject = nullptr;  // sender of the events
    TSoundType SoundEvent;
    TMetaType MetaEvent;
    TLinkType LinkEvent;
    ThtMediaQueryEvent MatchMediaQuery;
    int32_t FPixelsPerInch = 0;
    bool FUseQuirksMode = false;

private:
    int32_t ReferenceCodePage() const;
    int32_t StoredSourceIndex() const;
    char16_t ReadDecodedChar();
    // Progress count of one character read from the document.
    void CountChar(char16_t aCh)
    {
        if (!LinkSearch && FCountsChars) {
            ++CharCount;
            if (aCh == 0 || CharCount % 4096 == 0)
                ReportProgress();
        }
    }
    void ReportProgress();
    void FollowSourceIndex();
    void ReadChar();
    // ReadChar with its first decoded character already taken.
    void ReadCharFrom(char16_t aCh);
    // GetCh after its first ReadChar: directives and comments at LCh.
    void FinishGetCh();
    void SkipComment();
    void SkipDeclaration();
    void SkipServerBlock();
    void DoInclude();
    QString ReadIncludeValue();
    void ReadTag();
    bool ReadAttribute();
    // Takes the characters after LCh that GetCh would read one by one and
    // the caller would handle alike, as far as aPlain accepts them, and
    // hands them to aTake at once (from, end: units of the decoded block,
    // whose source indexes Doc->UnitPositions gives); LCh is then the last
    // one taken. aPlain sees a unit (never zero) and the one after it (zero
    // at the end of what is decoded).
    template <class FPlain, class FTake> void TakePlainChars(FPlain aPlain, FTake aTake);
    // An attribute's name or value as a string: the short ones a page
    // repeats (class names of highlighted code, "true") share one string
    // instead of each being copied out of the source.
    QString SharedText(QStringView aText);
    void FreeIncludedBuffers();

    void ParseHeading();
    void PushProps(TElemSymb aSym, TAttributeList* aAttributes, const QString& aPseudo);
    void ParseHorzLine();
    void ParsePage();
    void ParseBody();
    void ApplyPendingHtmlAttributes(std::unique_ptr<TAttributeList>& aPending);
    void ParseXmlDeclaration();
    void ParseCenter(const TElemSymbSet& aTermSet);
    void ParseForm(const TElemSymbSet& aTermSet);
    void ParseFieldset(const TElemSymbSet& aTermSet);
    void ParseLegend(const TElemSymbSet& aTermSet);
    void OpenInlineBorder();
    // Prescans: the common scan loop over tags up to HTML, HEAD or BODY.
    template <class FBang, class FQuestion> void ScanHead(FBang aOnBang, FQuestion aOnQuestion);
    void ReadRaw();
    QString ReadDoctypeName();
    // The code page a declaration of aCodePage makes the page be read in.
    int32_t DeclaredCodePage(int32_t aCodePage) const;
    void SwitchDocCodePage(int32_t aCodePage);
    void EndParse();

    THtmlParserStack* FPropStack = nullptr;
    bool FCountsChars = false;  // FPropStack has a document (progress)
    // While building: the document, its style stack and the adapter that the
    // reader sees it through.
    ThtDocument* FDocument = nullptr;
    THtmlPropStack* FHtmlPropStack = nullptr;
    std::unique_ptr<THtmlParserStack> FBuilderStack;
    int32_t FOwnSIndex = 0;  // source index while no stack is set
    // The document whose marked position is the source index; null while
    // the stack's (or FOwnSIndex) holds it.
    const TBuffer* FSIndexDoc = nullptr;
    bool FNoBreak = false;
    bool FIsXHTML = false;
    bool FInDirective = false;
    // Reading a tag: a NUL there is replaced, in text it is dropped.
    bool FInTag = false;
    std::array<QString, 64> FRecentTexts;  // by a hash of their characters
};

// Most characters are plain ones of the document itself, read from the
// buffer's decoded block: those skip the include stack, line-end folding
// and the directive check.
inline void THtmlParser::GetCh()
{
    if (Doc && FSIndexDoc == Doc && DocStack.empty()) {
        const char16_t Ch = Doc->MarkAndNextChar();
        if (Ch != 0) {
            CountChar(Ch);
            if (Ch > 13 && Ch != '<') {
                LCh = Ch;
                LastChar = TLastChar::lcOther;
                return;
            }
            ReadCharFrom(Ch);
            FinishGetCh();
            return;
        }
    }
    ReadChar();
    FinishGetCh();
}

template <class FPlain, class FTake> void THtmlParser::TakePlainChars(FPlain aPlain, FTake aTake)
{
    // Only where GetCh itself takes the short way: plain characters of the
    // document's own decoded block.
    if (!Doc || FSIndexDoc != Doc || !DocStack.empty())
        return;
    const char16_t* const First = Doc->UnitsAhead();
    const bool Counts = !LinkSearch && FCountsChars;
    // Progress is reported from GetCh at its character: stop before that one.
    int32_t Room = Counts ? 4095 - CharCount % 4096 : INT32_MAX;
    const char16_t* P = First;
    while (Room > 0 && P[0] != 0 && aPlain(P[0], P[1])) {
        ++P;
        --Room;
    }
    if (P == First)
        return;
    aTake(First, P);
    Doc->TakeUnits(P);
    LCh = P[-1];
    LastChar = TLastChar::lcOther;
    if (Counts)
        CharCount += int32_t(P - First);
}
