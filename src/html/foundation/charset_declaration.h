// The charset a page declares for itself, looked for in its bytes before it
// is decoded, where browsers look: META elements in the first 1024 bytes and
// further on while only head elements have appeared, and failing those an
// XML declaration at the very start. The first declaration that names one of
// the Encoding Standard's labels decides for the whole page.
#pragma once

#include <cstddef>
#include <cstdint>

// The code page of that declaration, or -1 when the page declares none.
// A name of UTF-16 gives UTF-8 (65001): a page read as bytes is no UTF-16.
int32_t FindDeclaredCodePage(const uint8_t* aText, size_t aLength);
