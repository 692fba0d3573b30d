#pragma once
// A page as the item model sees it when a change must be shown on it
// (UpdateAffectedPages): the switch design pages implement it.
class TResourceItem;

class TPageUpdateTarget
{
public:
    virtual ~TPageUpdateTarget() = default;
    // The thread lock of the page list that holds the page; nothing without one.
    // While held, wake-ups of the list's update thread are only collected.
    virtual void PageListThreadLock() = 0;
    virtual void PageListThreadUnLock() = 0;
    // Whether the page shows that variable on a key LED.
    virtual bool UsesLEDVariable(TResourceItem* aVariable) const = 0;
};
