#pragma once
// Growable UTF-16 buffers in which the parser collects document text, each
// character with its position in the source. Positions are 1-based like the
// characters; index 0 of the arrays stays unused.

#include <QString>
#include <cstdint>
#include <vector>

class TCharCollection
{
public:
    TCharCollection();  // capacity 300, empty

    void Add(char16_t C, int32_t Index);
    void Add(QChar C, int32_t Index) { Add(C.unicode(), Index); }
    // Every character of S gets the source position Index.
    void Add(const QString& S, int32_t Index);
    // Empty, with capacity 0.
    void Clear();

    QString AsString() const { return FChars.left(FCurrentIndex); }
    int32_t Size() const { return FCurrentIndex; }
    int32_t GetSize() const { return FCurrentIndex; }
    int32_t Capacity() const { return int32_t(FChars.size()); }
    // A capacity below the size cuts the collection to it.
    void SetCapacity(int32_t Value);

    // Character K (1..Size) and its source position.
    char16_t Char(int32_t K) const { return FChars[K - 1].unicode(); }
    int32_t Index(int32_t K) const { return FIndices[size_t(K)]; }
    const QString& Chars() const { return FChars; }
    const std::vector<int32_t>& Indices() const { return FIndices; }

private:
    QString FChars;                  // its length is the capacity
    std::vector<int32_t> FIndices;   // capacity + 1 entries
    int32_t FCurrentIndex = 0;       // characters in use
};

// One run of document text under construction. C and I are read directly by
// the document code: positions 1..Count.
class TTokenObj
{
public:
    TTokenObj();  // capacity 300, empty
    explicit TTokenObj(int32_t ACapacity);  // empty, with room for ACapacity characters

    // Inline while the run has room: a text token takes every character.
    void AddUnicodeChar(char16_t Ch, int32_t Ind)
    {
        if (FCount < FCapacity && C.size() >= size_t(FCount) + 2) {
            ++FCount;
            C[size_t(FCount)] = Ch;
            I[size_t(FCount)] = Ind;
            StringOK = false;
        } else
            AddUnicodeCharGrowing(Ch, Ind);
    }
    // aCount characters at once, as many AddUnicodeChar calls would add
    // them; returns where their positions go, for the caller to fill.
    int32_t* AppendChars(const char16_t* aChars, int32_t aCount);
    void AddString(const TCharCollection& S);
    void Clear();

    int32_t Count() const { return FCount; }
    int32_t Capacity() const { return FCapacity; }
    // A capacity below the count cuts the run to it.
    void SetCapacity(int32_t Value);
    // The text of characters 1..Count, rebuilt only after changes.
    const QString& S() const;
    // The same characters where they are, for a look without a copy.
    QStringView View() const { return FCount > 0 ? QStringView(C.data() + 1, FCount) : QStringView(); }

    // Count + 1 entries at least; the storage grows with the characters
    // added, up to capacity + 1, since most runs are short.
    std::vector<char16_t> C;
    std::vector<int32_t> I;

private:
    // Storage for N characters.
    void Reserve(int32_t N);
    void AddUnicodeCharGrowing(char16_t Ch, int32_t Ind);
    int32_t FCapacity = 0;
    mutable QString St;
    mutable bool StringOK = true;
    int32_t FCount = 0;
};
