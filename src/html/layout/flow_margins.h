#pragma once
// What vertical margins collapse through: a text section that holds nothing
// but white space takes no room, and an absolutely positioned block is out of
// the flow; neither separates the margins of the blocks around it.
class TSectionBase;

bool SkipForMargins(TSectionBase* S);
