#pragma once
// CSS readers: the tokenizer and declaration reader shared by both parsers,
// and the style-sheet parser that fills a TStyleList.

#include "html/style/style_types.h"
#include "platform/vesk_error.h"

#include <QString>
#include <QStringList>
#include <vector>

class TBuffer;
class TStyleList;
class TProperties;

class EParseError : public EVeskError
{
public:
    using EVeskError::EVeskError;
};

class THtmlStyleParser
{
public:
    explicit THtmlStyleParser(bool AUseQuirksMode);
    virtual ~THtmlStyleParser() = default;

    // Receives one finished longhand declaration.
    virtual void ProcessProperty(const QString& Prop, const QString& Value, bool IsImportant) = 0;

    void ReadChar(bool AllowLineBreak = false);
    void SkipBlanks();
    bool ReadIdentifier(QString& S);
    bool ReadQuotedString(QString& S);
    void ReadDeclarations(const QString& Terms1, const QString& Terms2);
    void ProcessDeclaration(const QString& Prop, const QString& Value, bool IsImportant);
    // The viewer reads the declaration: it keeps the property (or the
    // longhands of the shorthand) and can read the value.
    bool ReadsDeclaration(const QString& Prop, const QString& Value) const;

    bool UseQuirksMode() const { return FUseQuirksMode; }

    TBuffer* Doc = nullptr;
    QChar LCh = QChar(0);
    QString LinkPath;

protected:
    // What a block's item that is no declaration turned out to be, once
    // NestedBlock has read it.
    enum class TNestedItem : uint8_t {
        niNone,    // not read: the item is passed over as before
        niRead,    // a rule with its block, read to past its "}"
        niSkipRest // its block is passed over; the item goes on to its ";"
    };
    // Reading a style rule's block, an item that opens a block of its own
    // ("a:hover { }", "@media (...) { }", "& > p { }") is a rule nested in
    // it. Called with LCh on that "{" and Prelude the text before it.
    virtual TNestedItem NestedBlock(const QString& Prelude)
    {
        (void)Prelude;
        return TNestedItem::niNone;
    }
    // Whether NestedBlock reads rules here (style attributes hold none).
    virtual bool ReadsNestedRules() const { return false; }

    // Inside a style element the sheet ends at the element's end tag,
    // whatever is still open there (a block, a string, a comment): from
    // that tag on the reader gives the end of the input.
    void StopAtEndTag(bool AStop)
    {
        FStopAtEndTag = AStop;
        FAtEndTag = false;
    }
    bool AtEndTag() const { return FAtEndTag; }
    // The position just after the "<" of the end tag that ended the sheet.
    int32_t EndTagPosition() const { return FEndTagPos; }

    bool FUseQuirksMode = false;

private:
    // After a "<" just read: true when "/style" and a blank, "/", ">" or
    // the end follow; the buffer then stands at the end tag's "<".
    bool IsEndTagAhead();

    bool FStopAtEndTag = false;
    bool FAtEndTag = false;
    int32_t FEndTagPos = 0;
};

class THtmlStyleTagParser : public THtmlStyleParser
{
public:
    explicit THtmlStyleTagParser(bool AUseQuirksMode);

    // Parses a style sheet from the buffer's current position into AStyles.
    // For a style element C returns the "<" of the closing tag, with the
    // buffer just after it.
    void DoStyle(TStyleList* AStyles, QChar& C, TBuffer* ADoc, const QString& APath, const QString& AMedia,
                 bool FromLink);
    void ProcessProperty(const QString& Prop, const QString& Value, bool IsImportant) override;

    ThtMediaQueryEvent OnMatchMediaQuery;
    QStringList Selectors;
    TStyleList* Styles = nullptr;

protected:
    TNestedItem NestedBlock(const QString& Prelude) override;
    bool ReadsNestedRules() const override { return true; }

private:
    // Rules up to the end of the sheet, or of the block they stand in.
    void ReadRuleList();
    void DoAtRule();
    // The text of an at-rule up to its ";" or "{" (or, inside a block, a "}").
    QString ReadAtPrelude();
    // An at-rule's block of rules when Apply, else passed over; a ";" ends
    // the at-rule without one.
    void DoConditionalBlock(bool Apply);
    void DoLayerRule();
    void DoImportRule();
    void SkipBlock(int N);
    void SkipStatement();
    void ReadSelectors();
    // The keys of a rule's selectors (with Parents, of a rule nested in
    // theirs) into Selectors, their texts into FSelectorSources; false for
    // a group browsers drop.
    bool MakeKeys(QStringView Prelude, const QStringList* Parents);
    void ReadRuleBlock();
    // A block nested in a style rule: an at-rule's, or a rule's own.
    void NestedAtRule(const QString& Prelude);
    void ReadNestedBlock(const QStringList& Keys, const QStringList& Sources, uint32_t Layer);
    QString MakeSelectorKey(QString S, bool Sort);
    bool MatchMedia(const QString& Text);
    // "@supports" holds for the viewer: it reads what the condition names.
    bool SupportsHolds(const QString& Text);
    // LCh is "<": "!--" follows; LCh is "-": "->" follows.
    bool CommentOpenerAhead();
    bool CommentCloserAhead();
    bool FromLink = false;
    // Blocks open around the rule being read (at-rules', nested rules').
    int FBlockDepth = 0;
    static constexpr int cMaxBlockDepth = 24;
    // The cascade layer the rules being read go to (0: none).
    uint32_t FLayer = 0;
    // The texts of the current rule's selectors that have keys, for the
    // rules nested in it: worked out from FSelectorPrelude when first asked.
    const QStringList& SelectorSources();
    QStringList FSelectorSources;
    QString FSelectorPrelude;
    void MakeRuleGroup();
    // Forgets where the current rule's declarations go: the next one finds
    // its rules again (a nested rule may have copied a shared one).
    void ResetRuleGroup();
    // The property sets of the current rule, one per selector that has its
    // own (null until the first declaration that is kept).
    std::vector<TProperties*> FRuleSets;
    // Which selectors have their own; the keys of the others, which share
    // FSharedRule.
    std::vector<int> FOwnRules;
    QStringList FSharedKeys;
    TProperties* FSharedRule = nullptr;
    bool FGroupMade = false;
    bool FInRuleBlock = false;
};

// Puts the parts of a compound selector in the order tag, classes, id,
// pseudo-classes (the order the cascade builds its keys in), each part once;
// a class named twice stays twice with KeepRepeatedClasses.
QString SortSimpleSelector(const QString& S, bool KeepRepeatedClasses = false);
// A selector as its key holds it: lower case, except that class names and
// ids keep theirs in standards mode, where they match case-sensitively.
QString SelectorCase(const QString& S, bool UseQuirksMode);
