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

    bool UseQuirksMode() const { return FUseQuirksMode; }

    TBuffer* Doc = nullptr;
    QChar LCh = QChar(0);
    QString LinkPath;

protected:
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

private:
    void DoAtRule();
    void DoMediaRule();
    void DoImportRule();
    void SkipBlock(int N);
    void SkipStatement();
    void ReadSelectors();
    void ReadRuleBlock();
    QString MakeSelectorKey(QString S, bool Sort);
    bool MatchMedia(const QString& Text);
    // LCh is "<": "!--" follows.
    bool CommentOpenerAhead();
    bool FromLink = false;
    // @media blocks open around the rule being read.
    int FMediaDepth = 0;
    static constexpr int cMaxMediaDepth = 16;
    void MakeRuleGroup();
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
// A selector as its key holds it: lower case, except that class names keep
// theirs in standards mode, where they match case-sensitively.
QString SelectorCase(const QString& S, bool UseQuirksMode);
