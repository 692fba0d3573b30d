#pragma once
// Persistent classes are created by their class name through this registry.
#include <QMetaObject>
#include <string_view>

class TItem;

using TItemFactory = TItem* (*)();

// Registers a class under its meta-object's class name (and optional extra names).
void RegisterItemClass(const QMetaObject* aClass, TItemFactory aFactory);
template<class T> void RegisterItemClass()
{
    RegisterItemClass(&T::staticMetaObject, []() -> TItem* { return new T(); });
}
// Creates an item of the named class; nil when no class has that name.
TItem* CreateItemByClassName(std::string_view aClassName);
const QMetaObject* FindItemClass(std::string_view aClassName);
// The class of that name and its factory in one look-up; False when no class has that name.
bool FindItemClass(std::string_view aClassName, const QMetaObject*& aClass, TItemFactory& aFactory);
// Creates an item of the given class (nil when the class is not registered).
TItem* CreateItemOfClass(const QMetaObject* aClass);

// The constructor for the user of a class (asks for a file, picks images ...):
// registered where a class has one. It may raise EAbort to cancel silently.
void RegisterManualFactory(const QMetaObject* aClass, TItemFactory aFactory);
// An item made as the user adds it: the class's manual factory when it has
// one, else the plain factory and InitManual, with undo recording locked.
// Nil when the class is not registered; EAbort passes through.
TItem* CreateManualOfClass(const QMetaObject* aClass);
