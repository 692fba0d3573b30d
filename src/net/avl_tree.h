#pragma once
// Height-balanced search tree of untyped pointers with a built-in current
// position, so callers can iterate and remove entries in the same loop.
#include <cstdint>

struct TNetAvlPointerNode
{
    void* Data = nullptr;
    int32_t Bal = 0;                     // height of this subtree; a leaf is 0, no child -1
    TNetAvlPointerNode* Up = nullptr;
    TNetAvlPointerNode* Link[2] = {nullptr, nullptr}; // 0 smaller, 1 larger (or equal)
};
using PNetAvlPointerNode = TNetAvlPointerNode*;

enum TAvlIteratorDirection { aidFromBeginning, aidFromEnd };

class TNetAvlPointerTreeEnumerator;

class TNetAvlPointerTree
{
public:
    explicit TNetAvlPointerTree(bool AllowDups = false);
    // Clears the tree. A subclass whose Notification frees entries must call
    // Clear in its own destructor: the base destructor no longer reaches it.
    virtual ~TNetAvlPointerTree();
    TNetAvlPointerTree(const TNetAvlPointerTree&) = delete;
    TNetAvlPointerTree& operator=(const TNetAvlPointerTree&) = delete;

    bool Add(void* Data);
    bool Remove(void* Data);
    bool Contains(void* Data) const;
    void* Find(void* Data, bool& Found) const;
    void* First() const;
    void* Last() const;
    void Clear();

    int32_t Count() const { return FCount; }
    bool AllowDups() const { return FAllowDups; }
    TAvlIteratorDirection IteratorDirection() const { return FIteratorDir; }
    void SetIteratorDirection(TAvlIteratorDirection aDir) { FIteratorDir = aDir; }

    void* GetCurrent() const { return FCurrent ? FCurrent->Data : nullptr; }
    bool SetCurrent(void* Data);
    void ClearCurrent() { FCurrent = nullptr; }
    bool MoveNext();
    TNetAvlPointerTreeEnumerator GetEnumerator();

    // Height of the whole tree as its root records it (-1 when empty).
    int32_t Height() const { return FRoot ? FRoot->Bal : -1; }
    PNetAvlPointerNode Root() const { return FRoot; }

protected:
    // True when A sorts before B; the base orders the pointer values as signed 64-bit integers.
    virtual bool Less(void* A, void* B) const;
    virtual bool Equal(void* A, void* B) const;
    // After an entry was added (Removed false); before one is removed or cleared (Removed true).
    virtual void Notification(void* Data, bool Removed);

private:
    PNetAvlPointerNode FindNode(void* Data) const;
    void Rebalance(PNetAvlPointerNode aNode);
    void ReplaceChild(PNetAvlPointerNode aParent, PNetAvlPointerNode aOld, PNetAvlPointerNode aNew);

    PNetAvlPointerNode FRoot = nullptr;
    int32_t FCount = 0;
    bool FAllowDups = false;
    PNetAvlPointerNode FCurrent = nullptr;
    TAvlIteratorDirection FIteratorDir = aidFromBeginning;
};

// Walks the tree from a fresh position and, when done, puts the tree's
// current position back where it was.
class TNetAvlPointerTreeEnumerator
{
public:
    explicit TNetAvlPointerTreeEnumerator(TNetAvlPointerTree* ATree);
    ~TNetAvlPointerTreeEnumerator();
    TNetAvlPointerTreeEnumerator(TNetAvlPointerTreeEnumerator&& aOther) noexcept;
    TNetAvlPointerTreeEnumerator(const TNetAvlPointerTreeEnumerator&) = delete;
    TNetAvlPointerTreeEnumerator& operator=(const TNetAvlPointerTreeEnumerator&) = delete;
    TNetAvlPointerTreeEnumerator& operator=(TNetAvlPointerTreeEnumerator&&) = delete;

    bool MoveNext() { return FTree && FTree->MoveNext(); }
    void* GetCurrent() const { return FTree ? FTree->GetCurrent() : nullptr; }
    void* Current() const { return GetCurrent(); }

private:
    TNetAvlPointerTree* FTree;
    void* FOldCurrent;
};
