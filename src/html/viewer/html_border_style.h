#pragma once
// The frame a viewer draws around its page; the windows name it for their
// help panes without taking in the whole viewer.
#include <cstdint>

enum THtmlBorderStyle : uint8_t { htFocused, htNone, htSingle };
