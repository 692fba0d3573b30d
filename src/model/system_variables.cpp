/*
 * Holds one registration record per process, default-built on first use inside a function so that
 * registering during static initialisation works whatever the link order.
 */
#include "model/system_variables.h"
#include "model/resource_item.h"

namespace
{
TSystemVariableClass& Registered()
{
    static TSystemVariableClass value;
    return value;
}
} // namespace

void RegisterSystemVariableClass(const TSystemVariableClass& aClass)
{
    Registered() = aClass;
}

const TSystemVariableClass& GetSystemVariableClass()
{
    return Registered();
}

TSystemVariableAccess* AsSystemVariable(TResourceItem* aItem)
{
    return dynamic_cast<TSystemVariableAccess*>(aItem);
}
