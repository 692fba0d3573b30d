#pragma once
// A binding of the real binding manager that counts its refreshes.
#include "framework/ui_manager.h"

class TTestBinding : public TUIControl
{
public:
    using TUIControl::TUIControl;
    void PutPropertyIntoControl(TValueControlUpdateFlags aUpdateFlags) override
    {
        ++fRefreshes;
        fLastFlags = aUpdateFlags;
    }
    int fRefreshes = 0;
    TValueControlUpdateFlags fLastFlags = 0;
};
