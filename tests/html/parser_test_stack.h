/*
 * Stands in for the document side of the parser: the stack answers the parser's queries from plain
 * public fields and stores what the parser reports, so a test sets state before parsing and reads
 * the results afterwards. The fixture wires such a stack and a text buffer to a parser.
 */
#pragma once
// A property stack for parser tests: one code page, a document that records
// progress reports and registered ids.
#include "html/foundation/input_buffer.h"
#include "html/parser/html_parser.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class TTestParserStack : public THtmlParserStack
{
public:
    explicit TTestParserStack(int32_t aCodePage = 1252, bool aHasDocument = true)
        : fCodePage(aCodePage), fHasDocument(aHasDocument)
    {
    }

    int32_t SIndex() const override { return fSIndex; }
    void SetSIndex(int32_t aIndex) override { fSIndex = aIndex; }
    int32_t TopCodePage() const override { return fCodePage; }
    int PropStackIndex() const override { return fDepth; }
    void PopProp() override
    {
        // Stops at zero, so surplus pops are harmless: from 1, two calls give 0 and 0.
        if (fDepth > 0)
            --fDepth;
    }
    bool HasDocument() const override { return fHasDocument; }
    int32_t ProgressStart() const override { return fProgressStart; }
    void htProgress(int32_t aPercent) override { fProgress.push_back(aPercent); }
    // Keeps call order and repeated ids, so a test can see each registration.
    void AddChPosObjectToIDNameList(const QString& aID, int32_t aIndex) override { fIds.emplace_back(aID, aIndex); }
    void SetDocumentNoBreak(bool aValue) override { fNoBreak = aValue; }

    int32_t fSIndex = 0;
    int32_t fCodePage;
    bool fHasDocument;
    int fDepth = 0;
    int32_t fProgressStart = 50;
    bool fNoBreak = false;
    std::vector<int32_t> fProgress;
    std::vector<std::pair<QString, int32_t>> fIds;
};

// A document of single-byte text and its parser, with the first character
// read.
struct TParserFixture
{
    explicit TParserFixture(const QByteArray& aText, int32_t aCodePage = 1252, bool aHasDocument = true)
        : Stack(aCodePage, aHasDocument),
          Buffer(std::make_unique<TBuffer>(aText.constData(), int32_t(aText.size()), aCodePage, QStringLiteral("test.htm"))),
          Parser(Buffer.get())
    {
        Parser.SetPropStack(&Stack);
    }
    // Separate from the constructor, so a test can still change Stack's fields before this read.
    void Start() { Parser.GetCh(); }

    TTestParserStack Stack;
    // Declared before Parser, which takes its raw pointer on construction and is destroyed first.
    std::unique_ptr<TBuffer> Buffer;
    THtmlParser Parser;
};
