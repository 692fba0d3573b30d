/*
 * Keeps pointers sorted in a linked AVL tree whose nodes store their subtree height and parent.
 * Add and Remove link or unlink one node, then hand the lowest changed node to Rebalance, which
 * repairs heights and rotates on the way up. The order comes from the virtual Less and Equal,
 * which must agree with each other and give stable answers while entries are stored. Iteration
 * uses a single position inside the tree: MoveNext steps it, Remove keeps it valid, and an
 * enumerator borrows it and restores it.
 */
#include "net/avl_tree.h"

#include <algorithm>
#include <cstdlib>

namespace {

inline int32_t HeightOf(PNetAvlPointerNode aNode) { return aNode ? aNode->Bal : -1; }

inline void FixHeight(PNetAvlPointerNode aNode)
{
    aNode->Bal = std::max(HeightOf(aNode->Link[0]), HeightOf(aNode->Link[1])) + 1;
}

// Rotates aNode towards side aDir: the child on the other side becomes the
// subtree root. The caller hooks the returned root into the parent.
PNetAvlPointerNode Rotate(PNetAvlPointerNode aNode, int aDir)
{
    // This child must exist; Rebalance rotates only where that side is the taller one.
    PNetAvlPointerNode child = aNode->Link[1 - aDir];
    // The inner subtree sorts between child and aNode, so it can change parents without breaking
    // the order.
    aNode->Link[1 - aDir] = child->Link[aDir];
    if (child->Link[aDir])
        child->Link[aDir]->Up = aNode;
    child->Link[aDir] = aNode;
    child->Up = aNode->Up;
    aNode->Up = child;
    // aNode now lies below child, so its height has to be right before child's is computed from
    // it.
    FixHeight(aNode);
    FixHeight(child);
    return child;
}

PNetAvlPointerNode Extreme(PNetAvlPointerNode aNode, int aDir)
{
    if (!aNode)
        return nullptr;
    while (aNode->Link[aDir])
        aNode = aNode->Link[aDir];
    return aNode;
}

// In-order neighbour: aDir 1 the successor, 0 the predecessor.
PNetAvlPointerNode Neighbour(PNetAvlPointerNode aNode, int aDir)
{
    if (aNode->Link[aDir])
        return Extreme(aNode->Link[aDir], 1 - aDir);
    // Climb while coming from the aDir side; the first ancestor reached from the other side is the
    // neighbour, and null means aNode was the outermost entry.
    PNetAvlPointerNode up = aNode->Up;
    while (up && up->Link[aDir] == aNode) {
        aNode = up;
        up = up->Up;
    }
    return up;
}

} // namespace

TNetAvlPointerTree::TNetAvlPointerTree(bool AllowDups) : FAllowDups(AllowDups) {}

TNetAvlPointerTree::~TNetAvlPointerTree() { Clear(); }

bool TNetAvlPointerTree::Less(void* A, void* B) const
{
    return reinterpret_cast<intptr_t>(A) < reinterpret_cast<intptr_t>(B);
}

bool TNetAvlPointerTree::Equal(void* A, void* B) const { return A == B; }

void TNetAvlPointerTree::Notification(void*, bool) {}

PNetAvlPointerNode TNetAvlPointerTree::FindNode(void* Data) const
{
    PNetAvlPointerNode node = FRoot;
    while (node) {
        // Among duplicates the match nearest the root wins, which need not be the first in order.
        if (Equal(node->Data, Data))
            return node;
        node = node->Link[Less(node->Data, Data) ? 1 : 0];
    }
    return nullptr;
}

void TNetAvlPointerTree::ReplaceChild(PNetAvlPointerNode aParent, PNetAvlPointerNode aOld,
                                      PNetAvlPointerNode aNew)
{
    if (aNew)
        aNew->Up = aParent;
    // aOld is recognised by address, so the parent must still link to it; Rotate leaves that link
    // alone for this reason.
    if (!aParent)
        FRoot = aNew;
    else
        aParent->Link[aParent->Link[0] == aOld ? 0 : 1] = aNew;
}

// Walks up from aNode restoring heights and balance; stops as soon as a
// subtree keeps the height it had before the change.
void TNetAvlPointerTree::Rebalance(PNetAvlPointerNode aNode)
{
    while (aNode) {
        // Bal still holds the height from before the change, and the parent must be read before
        // Rotate rewrites Up.
        const int32_t oldHeight = aNode->Bal;
        PNetAvlPointerNode parent = aNode->Up;
        const int32_t h0 = HeightOf(aNode->Link[0]);
        const int32_t h1 = HeightOf(aNode->Link[1]);
        if (std::abs(h0 - h1) >= 2) {
            const int tall = h0 > h1 ? 0 : 1;
            PNetAvlPointerNode child = aNode->Link[tall];
            // A taller inner grandchild needs two rotations. Adding 1, 3, 2 leaves 1 with right
            // child 3, whose left child is 2: the first turn puts 2 above 3, the second puts 2
            // above 1. A tie takes the single rotation.
            if (HeightOf(child->Link[1 - tall]) > HeightOf(child->Link[tall])) {
                aNode->Link[tall] = Rotate(child, tall);
            }
            PNetAvlPointerNode top = Rotate(aNode, 1 - tall);
            ReplaceChild(parent, aNode, top);
            aNode = top;
        } else {
            FixHeight(aNode);
        }
        if (aNode->Bal == oldHeight)
            return;
        aNode = parent;
    }
}

bool TNetAvlPointerTree::Add(void* Data)
{
    PNetAvlPointerNode parent = nullptr;
    int dir = 0;
    for (PNetAvlPointerNode node = FRoot; node; node = node->Link[dir]) {
        if (!FAllowDups && Equal(node->Data, Data))
            return false;
        // Equal data is not Less and goes left, so a duplicate lands in front of its equals.
        dir = Less(node->Data, Data) ? 1 : 0;
        parent = node;
    }
    auto* node = new TNetAvlPointerNode;
    node->Data = Data;
    node->Up = parent;
    if (parent)
        parent->Link[dir] = node;
    else
        FRoot = node;
    ++FCount;
    // Heights are not repaired yet and parent is still needed, so an override must not change the
    // tree here.
    Notification(Data, false);
    Rebalance(parent);
    return true;
}

bool TNetAvlPointerTree::Remove(void* Data)
{
    PNetAvlPointerNode node = FindNode(Data);
    if (!node)
        return false;
    Notification(node->Data, true);
    if (FCurrent == node) {
        // Step back so that the next MoveNext continues with the entry after it.
        FCurrent = Neighbour(node, FIteratorDir == aidFromBeginning ? 0 : 1);
    }
    PNetAvlPointerNode start;
    if (node->Link[0] && node->Link[1]) {
        // The successor has no left child, so it can be unlinked in place of node once its data
        // has moved up.
        PNetAvlPointerNode succ = Extreme(node->Link[1], 0);
        node->Data = succ->Data;
        if (FCurrent == succ)
            FCurrent = node; // the entry moved, the position follows it
        // The lowest node whose subtree shrinks; it is node itself when succ is its direct right
        // child.
        start = succ->Up;
        ReplaceChild(succ->Up, succ, succ->Link[1]);
        delete succ;
    } else {
        PNetAvlPointerNode child = node->Link[0] ? node->Link[0] : node->Link[1];
        start = node->Up;
        ReplaceChild(node->Up, node, child);
        delete node;
    }
    --FCount;
    Rebalance(start);
    return true;
}

bool TNetAvlPointerTree::Contains(void* Data) const { return FindNode(Data) != nullptr; }

void* TNetAvlPointerTree::Find(void* Data, bool& Found) const
{
    PNetAvlPointerNode node = FindNode(Data);
    // Found tells a stored null pointer from a missing entry.
    Found = node != nullptr;
    return node ? node->Data : nullptr;
}

void* TNetAvlPointerTree::First() const
{
    PNetAvlPointerNode node = Extreme(FRoot, 0);
    return node ? node->Data : nullptr;
}

void* TNetAvlPointerTree::Last() const
{
    PNetAvlPointerNode node = Extreme(FRoot, 1);
    return node ? node->Data : nullptr;
}

void TNetAvlPointerTree::Clear()
{
    // Without recursion: rotate left children up until the node has none,
    // then report and free it; entries leave in ascending order.
    FCurrent = nullptr;
    PNetAvlPointerNode node = FRoot;
    // Detached first, so a Notification below sees an empty tree, though Count still gives the old
    // number. Up links are not maintained from here on.
    FRoot = nullptr;
    while (node) {
        if (PNetAvlPointerNode left = node->Link[0]) {
            node->Link[0] = left->Link[1];
            left->Link[1] = node;
            node = left;
        } else {
            PNetAvlPointerNode next = node->Link[1];
            Notification(node->Data, true);
            delete node;
            node = next;
        }
    }
    FCount = 0;
}

bool TNetAvlPointerTree::SetCurrent(void* Data)
{
    // A failed search also drops the old position.
    FCurrent = FindNode(Data);
    return FCurrent != nullptr;
}

bool TNetAvlPointerTree::MoveNext()
{
    const int dir = FIteratorDir == aidFromBeginning ? 1 : 0;
    // Without a position the walk starts at the first entry of its direction, so a call after the
    // end starts over.
    FCurrent = FCurrent ? Neighbour(FCurrent, dir) : Extreme(FRoot, 1 - dir);
    return FCurrent != nullptr;
}

TNetAvlPointerTreeEnumerator TNetAvlPointerTree::GetEnumerator()
{
    return TNetAvlPointerTreeEnumerator(this);
}

TNetAvlPointerTreeEnumerator::TNetAvlPointerTreeEnumerator(TNetAvlPointerTree* ATree)
    : FTree(ATree), FOldCurrent(ATree ? ATree->GetCurrent() : nullptr)
{
    if (FTree)
        FTree->ClearCurrent();
}

TNetAvlPointerTreeEnumerator::TNetAvlPointerTreeEnumerator(TNetAvlPointerTreeEnumerator&& aOther) noexcept
    : FTree(aOther.FTree), FOldCurrent(aOther.FOldCurrent)
{
    // Keeps the moved-from enumerator's destructor from restoring the position too.
    aOther.FTree = nullptr;
}

TNetAvlPointerTreeEnumerator::~TNetAvlPointerTreeEnumerator()
{
    if (!FTree)
        return;
    // The entry is searched again by its data, since its node may have been freed meanwhile; if it
    // is gone, no position remains.
    if (FOldCurrent)
        FTree->SetCurrent(FOldCurrent);
    else
        FTree->ClearCurrent();
}
