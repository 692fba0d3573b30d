#pragma once
// Float and indent bookkeeping of one block while it is laid out and drawn:
// where a line may start and end at a given Y, where a float fits, and how far
// down content must go to clear the floats. X values in the records are
// relative to LfEdge; the public queries add it back.

#include <cstdint>
#include <memory>
#include <vector>

// The block an indent record belongs to; null for floats. Opaque here.
using TIndentOwner = const void*;

struct TIndentRec
{
    int32_t X = 0;   // left records: first free X; right records: where the taken space starts
    int32_t YT = 0;  // first Y of the band
    int32_t YB = 0;  // first Y below the band
    TIndentOwner ID = nullptr;
};

class TIndentRecList
{
public:
    int Count() const { return int(FItems.size()); }
    TIndentRec* Get(int Index) const;  // throws on a bad index
    TIndentRec* operator[](int Index) const { return FItems[size_t(Index)].get(); }
    int Add(std::unique_ptr<TIndentRec> Rec);
    void Delete(int Index);  // throws on a bad index
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TIndentRec>> FItems;
};

class TIndentManager
{
public:
    TIndentManager() = default;
    TIndentManager(const TIndentManager&) = delete;
    TIndentManager& operator=(const TIndentManager&) = delete;

    void Init(int32_t Lf, int32_t Wd);
    void Reset(int32_t Lf);

    // Relative edges at Y.
    int32_t LeftEdge(int32_t Y) const;
    int32_t RightEdge(int32_t Y) const;
    // Absolute edges at Y.
    int32_t LeftIndent(int32_t Y) const;
    int32_t RightSide(int32_t Y) const;

    TIndentRec* AddLeft(int32_t YT, int32_t YB, int32_t W);
    TIndentRec* AddRight(int32_t YT, int32_t YB, int32_t W);
    // Indent records of CurrentID from Y down; the index frees them again.
    int SetLeftIndent(int32_t XLeft, int32_t Y);
    int SetRightIndent(int32_t XRight, int32_t Y);
    void FreeLeftIndentRec(int I);
    void FreeRightIndentRec(int I);

    // Absolute X of a float W wide on that side; may move Y down.
    int32_t AlignLeft(int32_t& Y, int32_t W) const;
    int32_t AlignRight(int32_t& Y, int32_t W) const;

    void GetClearY(int32_t& CL, int32_t& CR) const;
    int32_t GetNextWiderY(int32_t Y) const;
    int32_t ImageBottom() const;
    // Pushes records from the given indices on down after a band of Height
    // was inserted at Y.
    void AdjustY(int FirstLeftIndex, int FirstRightIndex, int32_t Y, int32_t Height);

    int32_t LfEdge = 0;
    int32_t Width = 0;
    int32_t ClipWidth = 0;  // set by the drawing code
    TIndentRecList L;
    TIndentRecList R;
    TIndentOwner CurrentID = nullptr;
    int32_t LTopMin = 0;
    int32_t RTopMin = 0;

private:
    bool Counts(const TIndentRec& Rec) const { return Rec.ID == nullptr || Rec.ID == CurrentID; }
    bool IsOwn(const TIndentRec& Rec) const { return Rec.ID == CurrentID; }
    // X of the last left record of the current owner, if any.
    bool LastOwnLeftX(int32_t& X) const;
};
