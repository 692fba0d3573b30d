#pragma once
// Font character sets, shared by the charset names and the viewer.
#include <cstdint>

constexpr int16_t ANSI_CHARSET = 0;
constexpr int16_t DEFAULT_CHARSET = 1;
