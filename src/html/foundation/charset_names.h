// Supported code pages (converter class and font character set of each) and
// the charset names found in documents.
#pragma once

#include "html/foundation/font_charsets.h"
#include "html/foundation/input_buffer.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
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
    TBuffCodePageName(const QString& aName, int32_t aCodePage) : FName(aName), FCodePage(aCodePage) {}
    int32_t CodePage() const { return FCodePage; }
    const QString& Name() const { return FName; }

private:
    QString FName;
    int32_t FCodePage;
};

class TBuffCodePageNameList
{
public:
    void Add(std::unique_ptr<TBuffCodePageName> aInfo);
    // Exact (case-insensitive) match, else the last entry contained in aName.
    int IndexOf(const QString& aName) const;
    // The longest entry contained in aName (the last of equally long ones);
    // -1 when none is. aTried, when given, counts the characters compared.
    int IndexContaining(const QString& aName, int* aTried = nullptr) const;
    // Binary search of the sorted list; -1 when absent.
    int Find(const QString& aName) const;
    void Sort();
    TBuffCodePageName* GetItem(int aIndex) const { return FItems[static_cast<size_t>(aIndex)].get(); }
    TBuffCodePageName* operator[](int aIndex) const { return GetItem(aIndex); }
    int Count() const { return static_cast<int>(FItems.size()); }

private:
    std::vector<std::unique_ptr<TBuffCodePageName>> FItems;
    // The entries in the plain order of their names' characters, made by
    // Sort and used while the list is as Sort left it: the names that
    // continue a piece of text are one run of it, narrowed a character at
    // a time, so from each place of a name the search goes at most as far
    // as the longest entry.
    std::vector<int> FByName;
    // The run of FByName whose names start with an ASCII character: most
    // places of a name end their search here.
    std::array<std::pair<int, int>, 128> FByFirst{};
    int FIndexedCount = -1;
};

// Singletons, built on first use; nothing after program shutdown.
TBuffConvInfoList* ConvInfoList();
TBuffCodePageNameList* CodePageNameList();

int32_t CharSetNameToCodePage(const QString& aName);
TBuffCodePageName* FindCharSetName(const QString& aName);
int16_t CodePageToCharSet(int32_t aCodePage);

