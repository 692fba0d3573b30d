/*
 * Collects UTF-16 text with a source position for each character, in two buffers that grow
 * differently. The collection sizes its arrays to the full capacity at once, while the token run
 * treats capacity as a limit and lets storage catch up through Reserve. AddString carries text
 * from a collection into a run, and S() builds the run's string on demand. Appending marks that
 * cached string stale through StringOK, so new code that changes C must do so too.
 */
#include "html/foundation/char_collection.h"

#include <algorithm>

TCharCollection::TCharCollection()
{
    SetCapacity(300);
}

void TCharCollection::SetCapacity(int32_t Value)
{
    Value = std::max(Value, int32_t(0));
    if (Value == Capacity())
        return;
    FChars.resize(Value);
    FIndices.resize(size_t(Value) + 1);
    // Characters past the capacity no longer exist.
    FCurrentIndex = std::min(FCurrentIndex, Value);
}

void TCharCollection::Add(char16_t C, int32_t Index)
{
    ++FCurrentIndex;
    if (FCurrentIndex >= Capacity())
        SetCapacity(Capacity() + 50);
    // The raised count is the 1-based slot, but text is 0-based: the first character goes to
    // FIndices[1] and FChars[0].
    FIndices[size_t(FCurrentIndex)] = Index;
    FChars[FCurrentIndex - 1] = QChar(C);
}

void TCharCollection::Add(const QString& S, int32_t Index)
{
    const int32_t K = int32_t(S.size());
    if (K == 0)
        return;
    const int32_t NewSize = FCurrentIndex + K;
    if (NewSize >= Capacity())
        SetCapacity(NewSize + 50);
    std::copy(S.constBegin(), S.constEnd(), FChars.begin() + FCurrentIndex);
    std::fill(FIndices.begin() + FCurrentIndex + 1, FIndices.begin() + NewSize + 1, Index);
    FCurrentIndex = NewSize;
}

void TCharCollection::Clear()
{
    FCurrentIndex = 0;
    FChars.clear();
    // Unused slot 0 stays, keeping FIndices one entry longer than FChars.
    FIndices.assign(1, 0);
}

TTokenObj::TTokenObj()
{
    SetCapacity(300);
}

TTokenObj::TTokenObj(int32_t ACapacity)
{
    SetCapacity(ACapacity);
}

void TTokenObj::SetCapacity(int32_t Value)
{
    Value = std::max(Value, int32_t(0));
    FCapacity = Value;
    if (Value < FCount) {
        FCount = Value;
        // A stale St needs no cut, since S() rebuilds it from C with the new count.
        if (StringOK)
            St.truncate(Value);
    }
    if (C.size() > size_t(Value) + 1) {
        C.resize(size_t(Value) + 1);
        I.resize(size_t(Value) + 1);
    }
}

void TTokenObj::Reserve(int32_t N)
{
    if (C.size() >= size_t(N) + 1)
        return;
    // Doubling, so a long run is not copied again for every few characters.
    const size_t Want = std::max(std::max<size_t>(C.size() * 2, 32), size_t(N) + 1);
    // Capped at capacity + 1: with capacity 300, single additions grow storage 32, 64, 128, 256,
    // then 301.
    const size_t Size = std::min(Want, size_t(std::max(FCapacity, N)) + 1);
    C.resize(Size);
    I.resize(Size);
}

void TTokenObj::AddUnicodeCharGrowing(char16_t Ch, int32_t Ind)
{
    if (FCount >= Capacity())
        SetCapacity(Capacity() + 50);
    Reserve(FCount + 1);
    ++FCount;
    C[size_t(FCount)] = Ch;
    I[size_t(FCount)] = Ind;
    StringOK = false;
}

int32_t* TTokenObj::AppendChars(const char16_t* aChars, int32_t aCount)
{
    if (aCount <= 0)
        return I.data();
    // The capacity steps AddUnicodeCharGrowing would take.
    const int32_t NewCount = FCount + aCount;
    // Rounds the shortfall up to whole fifties: capacity 300 and NewCount 351 give 400.
    if (NewCount > FCapacity)
        SetCapacity(FCapacity + (NewCount - FCapacity + 49) / 50 * 50);
    Reserve(NewCount);
    std::copy(aChars, aChars + aCount, C.begin() + FCount + 1);
    // Taken after Reserve, which may move I; the pointer lasts only until the storage changes
    // again.
    int32_t* const Positions = I.data() + FCount + 1;
    FCount = NewCount;
    StringOK = false;
    return Positions;
}

void TTokenObj::AddString(const TCharCollection& S)
{
    const int32_t N = S.Size();
    if (N == 0)
        return;
    if (FCount + N >= Capacity())
        SetCapacity(FCount + N + 50);
    Reserve(FCount + N);
    // Chars() is as long as the collection's capacity, so N bounds the copy.
    const char16_t* Src = reinterpret_cast<const char16_t*>(S.Chars().constData());
    std::copy(Src, Src + N, C.begin() + FCount + 1);
    std::copy(S.Indices().begin() + 1, S.Indices().begin() + N + 1, I.begin() + FCount + 1);
    FCount += N;
    StringOK = false;
}

void TTokenObj::Clear()
{
    // Capacity and storage stay for the next run, unlike TCharCollection::Clear.
    FCount = 0;
    St.clear();
    StringOK = true;
}

const QString& TTokenObj::S() const
{
    if (!StringOK) {
        St = QString(reinterpret_cast<const QChar*>(C.data() + 1), FCount);
        StringOK = true;
    }
    return St;
}
