#pragma once
// The two passes that copy the selected text out of a document: the first
// counts, the second fills a caller's buffer. The placeholder characters the
// document text uses for controls and objects are not copied.

#include <cstdint>

class TSelTextCount
{
public:
    virtual ~TSelTextCount() = default;

    // Counts the characters other than #2 and #4.
    virtual void AddText(const char16_t* P, int32_t Size);
    // AddText, then a carriage return and a line feed.
    void AddTextCR(const char16_t* P, int32_t Size);
    virtual int32_t Terminate();

    int32_t Leng = 0;

protected:
    char16_t* Buffer = nullptr;
    int32_t BufferLeng = 0;
};

// Copies into ABuffer: at most Size - 1 characters and a terminating zero.
// #8 is dropped too, so a buffer sized by TSelTextCount is large enough.
class TSelTextBuf : public TSelTextCount
{
public:
    TSelTextBuf(char16_t* ABuffer, int32_t Size);
    void AddText(const char16_t* P, int32_t Size) override;
    // Ends the text with a zero; returns the length including it.
    int32_t Terminate() override;
};
