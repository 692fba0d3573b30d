#pragma once
// Caches a thread keeps while it builds documents (the fonts and texts of the
// last elements, made fonts): they save work between the elements of a page
// and hold the last page's values once it is gone. When the last document
// of a thread goes, they are emptied, so that nothing of a closed page stays.
class TDocumentCaches
{
public:
    using TClear = void (*)();
    // Adds a cache; called once per cache while statics are made.
    static bool Register(TClear Clear);
    // A document of this thread was made, or one went (the last one empties
    // this thread's caches).
    static void Opened();
    static void Closed();
};
