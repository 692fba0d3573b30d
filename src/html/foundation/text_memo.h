#pragma once
// Answers worked out from a short text (a class list, a name), kept for the
// texts asked about lately. A page repeats a few such texts many thousand
// times (a code block's highlighting classes): an answer is then found with
// one comparison instead of being worked out again.

#include <QString>
#include <array>
#include <cstddef>
#include <utility>

// Equal texts; those copied from one another are known equal at once.
inline bool SameText(const QString& A, const QString& B)
{
    return A.size() == B.size() && (A.constData() == B.constData() || A == B);
}

template <typename T, size_t N>
class TTextMemo
{
    static_assert(N > 0 && (N & (N - 1)) == 0, "a power of two");

public:
    // The answer kept for Text (not empty), or null.
    const T* Find(const QString& Text) const
    {
        const TEntry& E = FEntries[Slot(Text)];
        return E.Used && SameText(E.Text, Text) ? &E.Value : nullptr;
    }
    // Keeps Value for Text (not empty) in place of an older text's answer.
    const T& Add(const QString& Text, T Value)
    {
        TEntry& E = FEntries[Slot(Text)];
        E.Text = Text;
        E.Value = std::move(Value);
        E.Used = true;
        return E.Value;
    }
    void Clear() { FEntries = {}; }

private:
    // A few characters and the length: texts that differ mostly differ there.
    static size_t Slot(const QString& S)
    {
        const size_t L = size_t(S.size());
        const char16_t* P = reinterpret_cast<const char16_t*>(S.constData());
        const size_t H = L * 31 + size_t(P[0]) * 7 + size_t(P[L - 1]) * 131 + size_t(P[L / 2]) * 17
                         + size_t(P[(L * 3) / 4]);
        return (H ^ (H >> 5)) & (N - 1);
    }

    struct TEntry
    {
        QString Text;
        T Value{};
        bool Used = false;
    };
    std::array<TEntry, N> FEntries;
};
