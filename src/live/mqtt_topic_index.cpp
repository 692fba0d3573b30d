/*
 * Gives each distinct topic a number, counted up from 0 in the order of adding, and finds it again
 * by content. The key bytes lie end to end in fKeys, and the slots of an open-addressed hash table
 * hold hash, offset, length and number. Find and Add both go through Probe, which needs a table
 * with a free slot.
 */
#include "live/mqtt_topic_index.h"

#include <cstring>

void TMQTTTopicIndex::Clear()
{
    fSlots.clear();
    fKeys.clear();
    fCount = 0;
}

size_t TMQTTTopicIndex::HashOf(QByteArrayView aKey)
{
    // FNV-1a, eight bytes a step, then a final mix: topics are short, and
    // the library's hash is slow where AES instructions are emulated.
    quint64 h = 0xCBF29CE484222325ull;
    const char* p = aKey.data();
    qsizetype n = aKey.size();
    for (; n >= 8; p += 8, n -= 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0x100000001B3ull;
        h ^= h >> 29;
    }
    for (; n > 0; ++p, --n)
        h = (h ^ quint8(*p)) * 0x100000001B3ull;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return size_t(h);
}

size_t TMQTTTopicIndex::Probe(QByteArrayView aKey, size_t aHash) const
{
    // Linear probing over a power-of-two table kept at most half full.
    const size_t mask = fSlots.size() - 1;
    for (size_t i = aHash & mask;; i = (i + 1) & mask) {
        const TSlot& s = fSlots[i];
        // A negative Number marks a free slot, which ends the search; Find returns it as not found
        // and Add fills it.
        if (s.Number < 0)
            return i;
        if (s.Hash == aHash && s.Length == size_t(aKey.size()) &&
            (aKey.isEmpty() || std::memcmp(fKeys.data() + s.Offset, aKey.data(), size_t(aKey.size())) == 0))
            return i;
    }
}

int TMQTTTopicIndex::Find(QByteArrayView aKey) const
{
    // Also keeps Probe away from a table without slots, where the mask would wrap round.
    if (fCount == 0)
        return -1;
    return fSlots[Probe(aKey, HashOf(aKey))].Number;
}

int TMQTTTopicIndex::Add(QByteArrayView aKey)
{
    // Grows before probing, because Grow replaces the slots that s refers to. With 16 slots the
    // ninth key triggers it: 9 * 2 > 16.
    if (size_t(fCount + 1) * 2 > fSlots.size())
        Grow();
    const size_t hash = HashOf(aKey);
    TSlot& s = fSlots[Probe(aKey, hash)];
    if (s.Number >= 0)
        return s.Number;
    s.Hash = hash;
    s.Offset = quint32(fKeys.size());
    s.Length = quint32(aKey.size());
    s.Number = fCount++;
    fKeys.append(aKey.data(), size_t(aKey.size()));
    return s.Number;
}

void TMQTTTopicIndex::Grow()
{
    std::vector<TSlot> old = std::move(fSlots);
    fSlots.assign(old.empty() ? 16 : old.size() * 2, TSlot());
    const size_t mask = fSlots.size() - 1;
    for (const TSlot& s : old) {
        if (s.Number < 0)
            continue;
        // The stored hash places the slot again without reading its key, and no comparison is
        // needed as the keys are distinct. Numbers and offsets stay valid.
        size_t i = s.Hash & mask;
        while (fSlots[i].Number >= 0)
            i = (i + 1) & mask;
        fSlots[i] = s;
    }
}
