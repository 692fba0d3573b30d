/*
 * Counts or copies text with one shared routine for line ends: AddTextCR calls the virtual
 * AddText, so each pass applies its own filter and limit.
 */
#include "html/layout/sel_text.h"

void TSelTextCount::AddText(const char16_t* P, int32_t Size)
{
    for (int32_t I = 0; I < Size; ++I)
        if (P[I] != 2 && P[I] != 4)
            ++Leng;
}

void TSelTextCount::AddTextCR(const char16_t* P, int32_t Size)
{
    static const char16_t CRLF[] = {13, 10};
    AddText(P, Size);
    AddText(CRLF, 2);
}

int32_t TSelTextCount::Terminate()
{
    return Leng;
}

TSelTextBuf::TSelTextBuf(char16_t* ABuffer, int32_t Size)
{
    Buffer = ABuffer;
    BufferLeng = Size;
}

void TSelTextBuf::AddText(const char16_t* P, int32_t Size)
{
    for (int32_t I = 0; I < Size; ++I) {
        const char16_t C = P[I];
        // One place stays free for the zero: a BufferLeng of 5 takes 4 characters and drops the
        // rest.
        if (C != 2 && C != 4 && C != 8 && Leng < BufferLeng - 1)
            Buffer[Leng++] = C;
    }
}

int32_t TSelTextBuf::Terminate()
{
    // A buffer of no characters gets no terminator either.
    if (Leng < BufferLeng)
        Buffer[Leng] = 0;
    return Leng + 1;
}
