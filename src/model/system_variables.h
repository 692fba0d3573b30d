#pragma once
// What the project tree and the project need of the system variables, which
// the variables layer builds: it registers them here and its system
// variables implement TSystemVariableAccess.
#include "model/vesk_types.h"
#include <functional>

class TResourceItem;

class TSystemVariableAccess
{
public:
    virtual ~TSystemVariableAccess() = default;
    // The variable's type as its position in the list of types.
    virtual int SystemVariableType() const = 0;
    // The group of the project tree that holds the variable.
    virtual TSystemVariableNodeType SystemVariableNodeType() const = 0;
    // Recalculates the value when its next refresh time has come.
    virtual void RefreshIfDue() = 0;
};

struct TSystemVariableClass
{
    // How many types there are; every project holds one variable of each.
    int TypeCount = 0;
    // A new variable of a type, made with undo recording locked.
    std::function<TResourceItem*(int aType)> CreateManual;
    // The variables' clock (local time in days).
    std::function<double()> Now;
};

void RegisterSystemVariableClass(const TSystemVariableClass& aClass);
// Empty (TypeCount 0) until the variables layer registered itself.
const TSystemVariableClass& GetSystemVariableClass();
// The interface of a resource that is a system variable; nil otherwise.
TSystemVariableAccess* AsSystemVariable(TResourceItem* aItem);
