// Supported code pages (converter class and font character set of each) and
// the charset names found in documents.
#pragma once

#include "html/foundation/font_charsets.h"
#include "html/foundation/input_buffer.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// The code page of the encodings browsers refuse to decode (ISO-2022-KR,
// ISO-2022-CN, HZ): the rest of the text after such a declaration is one
// U+FFFD. No platform code page has this number.
constexpr int32_t cReplacementCodePage = 65533;

class TBuffConvInfo
{
public:
    TBuffConvInfo(int32_t aCodePage, int16_t aCharSet, TBuffConverterClass aConverter, const QString& aName)
        : FName(aName), FCodePage(aCodePage), FCharSet(aCharSet), FConverter(aConverter)
    {
    }
    int16_t CharSet() const { return FCharSet; }
    int32_t CodePage() const { return FCodePage; }
    TBuffConverterClass Converter() const { return FConverter; }
    const QString& Name() const { return FName; }

private:
    QString FName;
    int32_t FCodePage;
    int16_t FCharSet;
    TBuffConverterClass FConverter;
};

class TBuffConvInfoList
{
public:
    void Add(std::unique_ptr<TBuffConvInfo> aItem);
    int Find(int32_t aCodePage);
    void Sort();
    TBuffConvInfo* GetItem(int aIndex) const { return FItems[static_cast<size_t>(aIndex)].get(); }
    TBuffConvInfo* operator[](int aIndex) const { return GetItem(aIndex); }
    int Count() const { return static_cast<int>(FItems.size()); }
    bool Sorted() const { return FSorted; }

private:
    std::vector<std::unique_ptr<TBuffConvInfo>> FItems;
    bool FSorted = false;
};

class TBuffCodePageName
{
public:
    TBuffCodePageName(const QString& aName, int32_t aCodePage, bool aIsLabel = false)
        : FName(aName), FCodePage(aCodePage), FIsLabel(aIsLabel)
    {
    }
    int32_t CodePage() const { return FCodePage; }
    const QString& Name() const { return FName; }
    // One of the Encoding Standard's labels, which a page may declare.
    bool IsLabel() const { return FIsLabel; }

private:
    QString FName;
    int32_t FCodePage;
    bool FIsLabel;
};

class TBuffCodePageNameList
{
public:
    void Add(std::unique_ptr<TBuffCodePageName> aInfo);
    // Linear search for the entry equal to aName (ignoring case); -1 when none is.
    int IndexOf(const QString& aName) const;
    // Binary search of the sorted list; -1 when absent.
    int Find(const QString& aName) const;
    void Sort();
    TBuffCodePageName* GetItem(int aIndex) const { return FItems[static_cast<size_t>(aIndex)].get(); }
    TBuffCodePageName* operator[](int aIndex) const { return GetItem(aIndex); }
    int Count() const { return static_cast<int>(FItems.size()); }

private:
    std::vector<std::unique_ptr<TBuffCodePageName>> FItems;
};

// Singletons, built on first use; nothing after program shutdown.
TBuffConvInfoList* ConvInfoList();
TBuffCodePageNameList* CodePageNameList();

// A name is matched whole, ignoring case and the ASCII white space around
// it: "windows-1251x" or "koi8-r;" names nothing.
int32_t CharSetNameToCodePage(const QString& aName);
TBuffCodePageName* FindCharSetName(const QString& aName);
// The code page of a charset a page declares (META, XML declaration, FONT):
// only the Encoding Standard's labels count; -1 for any other name, which
// is no declaration.
int32_t CharSetLabelToCodePage(const QString& aLabel);
int16_t CodePageToCharSet(int32_t aCodePage);

