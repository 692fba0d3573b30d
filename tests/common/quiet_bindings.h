/*
 * Gives each overridden call an empty body or a false result, so model code can run against a
 * binding manager without any control being touched. It holds no state, and a test derives from it
 * to replace single methods.
 */
#pragma once
// A binding manager double that does nothing: tests override what they
// watch or answer.
#include "model/binding_refresher.h"

#include <QMetaProperty>
#include <QVariant>

class TQuietBindings : public TBindingRefresher
{
public:
    void Lock() override {}
    void Unlock() override {}
    // Stays false even between Lock and Unlock, as neither records anything.
    bool IsLocked() const override { return false; }
    void UpdateByProperty(TResourceItem*, const QMetaProperty&, TValueControlUpdateFlags) override {}
    void UpdateByResource(TResourceItem*, TValueControlUpdateFlags) override {}
    void UpdateByResourceAndProperty(TResourceItem*, const QMetaProperty&, TValueControlUpdateFlags) override {}
    void UpdateBySourceItemCollection(TResourceItemCollection*, TValueControlUpdateFlags) override {}
    void ReplaceTempPropertyValue(const QVariant&, const QVariant&) override {}
    void UpdateLibraryViewer(TValueControlUpdateFlags) override {}
    void UpdateControl(QObject*, TValueControlUpdateFlags) override {}
    void SetControlValue(QObject*, const QVariant&, TValueControlUpdateFlags) override {}
    // Returns false without filling the info argument, so a caller must check the result before
    // reading it.
    bool FindControlBinding(QObject*, TControlBindingInfo&) const override { return false; }
    void UpdateLibraryMenuEntry(TResourceItem*, QObject*) override {}
    bool RemoveLibraryMenuEntry(TResourceItem*) override { return false; }
};
