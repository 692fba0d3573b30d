#pragma once
// Numbers topics by their bytes: a received topic is looked up as it came off
// the wire, without a text conversion and with one probe into a flat table in
// the common case. Keys are held in one block next to each other.
#include <QByteArrayView>

#include <string>
#include <vector>

class TMQTTTopicIndex
{
public:
    void Clear();
    int Count() const { return fCount; }
    // The number of aKey (0, 1, ... in the order keys were added), -1 when unknown.
    int Find(QByteArrayView aKey) const;
    // The number of aKey, added when unknown.
    int Add(QByteArrayView aKey);

private:
    struct TSlot
    {
        size_t Hash = 0;
        quint32 Offset = 0;
        quint32 Length = 0;
        int Number = -1; // -1: empty
    };
    static size_t HashOf(QByteArrayView aKey);
    // The slot of aKey, or the empty slot where it would go.
    size_t Probe(QByteArrayView aKey, size_t aHash) const;
    void Grow();

    std::vector<TSlot> fSlots;
    std::string fKeys;
    int fCount = 0;
};
