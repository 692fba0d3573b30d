#pragma once
// The frame a viewer draws around its page; shared by the program's viewer
// and the rich-text help pane, which the windows can use in its place.
#include <cstdint>

enum THtmlBorderStyle : uint8_t { htFocused, htNone, htSingle };
