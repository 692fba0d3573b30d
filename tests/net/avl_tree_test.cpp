/*
 * Exercises an AVL tree of untyped pointers: adding, finding, removing, iterating and reporting
 * changes. Most tests pack small integers into the pointers with P and read them back with V, so
 * those entries must never be dereferenced; the keyed test stores real addresses instead.
 * CheckTree follows the links from the root to verify the structure, while Walk reads the order
 * through the tree's own iterator. That iterator position is part of the tree, so Walk moves it
 * and a caller cannot rely on an earlier position afterwards.
 */
#include "net/avl_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace {

// Entries start at 1 because P(0) would be a null pointer, which the tree also returns for
// "nothing found" and "no current entry".
void* P(intptr_t aValue) { return reinterpret_cast<void*>(aValue); }
intptr_t V(void* aPtr) { return reinterpret_cast<intptr_t>(aPtr); }

// Checks parent links, recorded heights, the AVL balance and the order;
// returns the subtree's height.
int32_t CheckSubtree(PNetAvlPointerNode aNode, PNetAvlPointerNode aUp, int& aCount)
{
    // An absent child counts as height -1, which gives a leaf max(-1, -1) + 1 = 0.
    if (!aNode)
        return -1;
    ++aCount;
    EXPECT_EQ(aNode->Up, aUp);
    const int32_t h0 = CheckSubtree(aNode->Link[0], aNode, aCount);
    const int32_t h1 = CheckSubtree(aNode->Link[1], aNode, aCount);
    EXPECT_LE(std::abs(h0 - h1), 1) << "unbalanced at " << V(aNode->Data);
    // Bal holds the height of the subtree, not the difference between its two sides.
    EXPECT_EQ(aNode->Bal, std::max(h0, h1) + 1);
    if (aNode->Link[0]) {
        // Equal values are allowed on either side, since a tree with duplicates may hold them
        // there. Only direct children are compared here; the order across whole subtrees shows in
        // Walk.
        EXPECT_LE(V(aNode->Link[0]->Data), V(aNode->Data));
    }
    if (aNode->Link[1]) {
        EXPECT_GE(V(aNode->Link[1]->Data), V(aNode->Data));
    }
    return aNode->Bal;
}

void CheckTree(const TNetAvlPointerTree& aTree)
{
    int count = 0;
    CheckSubtree(aTree.Root(), nullptr, count);
    EXPECT_EQ(count, aTree.Count());
}

std::vector<intptr_t> Walk(TNetAvlPointerTree& aTree)
{
    std::vector<intptr_t> out;
    // Without the reset, MoveNext would go on from wherever the position was left.
    aTree.ClearCurrent();
    while (aTree.MoveNext())
        out.push_back(V(aTree.GetCurrent()));
    return out;
}

// Records notifications, as a subclass that frees entries would see them.
class TRecordingTree : public TNetAvlPointerTree
{
public:
    using TNetAvlPointerTree::TNetAvlPointerTree;
    // Clear has to run here, while this class's override and its vectors still exist. Called from
    // the base destructor, the virtual call would no longer reach this Notification.
    ~TRecordingTree() override { Clear(); }
    std::vector<intptr_t> Added, Removed;

protected:
    void Notification(void* Data, bool aRemoved) override
    {
        (aRemoved ? Removed : Added).push_back(V(Data));
    }
};

// Orders records by the first 64-bit value they point to, as the per-thread store does.
class TKeyedTree : public TNetAvlPointerTree
{
public:
    TKeyedTree() : TNetAvlPointerTree(false) {}

protected:
    // Less and Equal must read the same key, or a search could pass by an entry that Equal would
    // accept. Each entry must point to a readable uint64_t that outlives its stay in the tree.
    bool Less(void* A, void* B) const override
    {
        return *static_cast<uint64_t*>(A) < *static_cast<uint64_t*>(B);
    }
    bool Equal(void* A, void* B) const override
    {
        return *static_cast<uint64_t*>(A) == *static_cast<uint64_t*>(B);
    }
};

} // namespace

TEST(AvlTree, DuplicatesBannedOrAllowed)
{
    TNetAvlPointerTree banned(false);
    EXPECT_TRUE(banned.Add(P(5)));
    EXPECT_FALSE(banned.Add(P(5)));
    EXPECT_EQ(banned.Count(), 1);

    TNetAvlPointerTree dups(true);
    EXPECT_TRUE(dups.Add(P(5)));
    EXPECT_TRUE(dups.Add(P(5)));
    EXPECT_TRUE(dups.Add(P(3)));
    EXPECT_EQ(dups.Count(), 3);
    EXPECT_EQ(Walk(dups), (std::vector<intptr_t>{3, 5, 5}));
    // Removes just one of the two equal entries.
    EXPECT_TRUE(dups.Remove(P(5)));
    EXPECT_EQ(Walk(dups), (std::vector<intptr_t>{3, 5}));
    CheckTree(dups);
}

TEST(AvlTree, AscendingInsertStaysBalanced)
{
    TNetAvlPointerTree tree;
    for (intptr_t i = 1; i <= 1000; ++i)
        ASSERT_TRUE(tree.Add(P(i)));
    // 1000 entries lie between 2^9 and 2^10, so 9 is the smallest possible height. Without
    // rebalancing, ascending input would form a chain of height 999.
    EXPECT_EQ(tree.Root()->Bal, 9);
    EXPECT_EQ(V(tree.First()), 1);
    EXPECT_EQ(V(tree.Last()), 1000);
    CheckTree(tree);
}

TEST(AvlTree, RandomAddRemoveKeepsInvariants)
{
    // The fixed seed repeats the same sequence of steps in each run.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<intptr_t> dist(1, 400);
    TNetAvlPointerTree tree;
    std::set<intptr_t> model;
    for (int step = 0; step < 4000; ++step) {
        const intptr_t v = dist(rng);
        // About a third of the steps remove. With only 400 values over 4000 steps, duplicates and
        // absent values come up often, and the tree's result must agree with std::set each time.
        if (rng() % 3 == 0) {
            EXPECT_EQ(tree.Remove(P(v)), model.erase(v) == 1);
        } else {
            EXPECT_EQ(tree.Add(P(v)), model.insert(v).second);
        }
        if (step % 100 == 0)
            CheckTree(tree);
    }
    CheckTree(tree);
    EXPECT_EQ(Walk(tree), std::vector<intptr_t>(model.begin(), model.end()));
    tree.SetIteratorDirection(aidFromEnd);
    EXPECT_EQ(Walk(tree), std::vector<intptr_t>(model.rbegin(), model.rend()));
}

TEST(AvlTree, FindAbsentAndRemoveAbsentChangeNothing)
{
    TNetAvlPointerTree tree;
    // Starts as true so that the check proves Find resets it.
    bool found = true;
    EXPECT_EQ(tree.Find(P(1), found), nullptr);
    EXPECT_FALSE(found);
    EXPECT_FALSE(tree.Remove(P(1)));
    EXPECT_EQ(tree.First(), nullptr);

    for (intptr_t i : {10, 20, 30})
        tree.Add(P(i));
    // 25 falls between stored entries, so the search has to descend through a filled tree before
    // it fails.
    EXPECT_EQ(tree.Find(P(25), found), nullptr);
    EXPECT_FALSE(found);
    EXPECT_FALSE(tree.Remove(P(25)));
    EXPECT_EQ(tree.Count(), 3);
    EXPECT_EQ(V(tree.Find(P(20), found)), 20);
    EXPECT_TRUE(found);
}

TEST(AvlTree, FindReturnsTheStoredEntryNotTheKey)
{
    // The key equals stored[2] in value but has another address, which tells the stored entry from
    // the key.
    uint64_t stored[3] = {7, 1, 4}, key = 4;
    TKeyedTree tree;
    for (auto& s : stored)
        tree.Add(&s);
    uint64_t dup = 7;
    EXPECT_FALSE(tree.Add(&dup));
    bool found = false;
    EXPECT_EQ(tree.Find(&key, found), &stored[2]);
    EXPECT_TRUE(found);
    EXPECT_EQ(tree.First(), &stored[1]);
    EXPECT_TRUE(tree.Remove(&key));
    EXPECT_FALSE(tree.Contains(&stored[2]));
}

TEST(AvlTree, RemovingDuringIterationVisitsEveryOtherEntryOnce)
{
    for (TAvlIteratorDirection dir : {aidFromBeginning, aidFromEnd}) {
        for (int pattern = 0; pattern < 3; ++pattern) {
            TNetAvlPointerTree tree;
            for (intptr_t i = 1; i <= 200; ++i)
                tree.Add(P(i));
            tree.SetIteratorDirection(dir);
            std::vector<intptr_t> visited;
            tree.ClearCurrent();
            while (tree.MoveNext()) {
                const intptr_t v = V(tree.GetCurrent());
                visited.push_back(v);
                // Remove every entry, every even one, or every third one while iterating.
                if (pattern == 0 || (pattern == 1 && v % 2 == 0) || (pattern == 2 && v % 3 == 0)) {
                    // Removes the entry the iterator stands on; the next MoveNext must still reach
                    // its successor in the chosen direction.
                    ASSERT_TRUE(tree.Remove(P(v)));
                }
            }
            // All 200 values are expected for every pattern, because an entry is removed only
            // after it has been visited.
            std::vector<intptr_t> expected;
            for (intptr_t i = 1; i <= 200; ++i)
                expected.push_back(i);
            if (dir == aidFromEnd)
                std::reverse(expected.begin(), expected.end());
            EXPECT_EQ(visited, expected) << "dir " << dir << " pattern " << pattern;
            CheckTree(tree);
        }
    }
}

TEST(AvlTree, ClearReportsAscendingAndEmpties)
{
    TRecordingTree tree(false);
    std::vector<intptr_t> values = {50, 10, 90, 30, 70, 20, 80, 40, 60};
    for (intptr_t v : values)
        tree.Add(P(v));
    EXPECT_EQ(tree.Added, values);
    tree.Clear();
    // Additions were reported in insertion order, but Clear reports in ascending order, hence the
    // sort before comparing.
    std::sort(values.begin(), values.end());
    EXPECT_EQ(tree.Removed, values);
    EXPECT_EQ(tree.Count(), 0);
    EXPECT_EQ(tree.First(), nullptr);
    EXPECT_EQ(tree.GetCurrent(), nullptr);
    EXPECT_FALSE(tree.MoveNext());
}

TEST(AvlTree, RemoveReportsBeforeFreeing)
{
    TRecordingTree tree(false);
    for (intptr_t v = 1; v <= 5; ++v)
        tree.Add(P(v));
    tree.Remove(P(3));
    // Checked while the tree still lives; its destructor calls Clear, which reports the other four
    // as well.
    EXPECT_EQ(tree.Removed, (std::vector<intptr_t>{3}));
}

TEST(AvlTree, EnumeratorRestoresCurrentPosition)
{
    TNetAvlPointerTree tree;
    for (intptr_t i = 1; i <= 10; ++i)
        tree.Add(P(i));
    ASSERT_TRUE(tree.SetCurrent(P(4)));
    {
        // The enumerator visits all ten entries, not just those after 4, and moves the tree's own
        // position to the end. When it goes out of scope, the position returns to 4.
        auto e = tree.GetEnumerator();
        std::vector<intptr_t> all;
        while (e.MoveNext())
            all.push_back(V(e.Current()));
        EXPECT_EQ(all.size(), 10u);
        EXPECT_EQ(tree.GetCurrent(), nullptr);
    }
    EXPECT_EQ(V(tree.GetCurrent()), 4);
    // A failed SetCurrent does not keep the old position 4 but clears it.
    EXPECT_FALSE(tree.SetCurrent(P(42)));
    EXPECT_EQ(tree.GetCurrent(), nullptr);
}
