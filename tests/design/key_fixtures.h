#pragma once
// Helpers for the switch layout, key and drag-and-drop tests: a binding
// manager double that knows the control of each test binding and records
// sounds and set values, and a project holding one switch layout.
#include "design/switch_design.h"
#include "live_fixtures.h"
#include "model/binding_refresher.h"
#include "quiet_bindings.h"
#include "model/project.h"
#include "model/project_nodes.h"
#include "model/repository.h"
#include "platform/key_state.h"

#include <QMap>
#include <deque>
#include <QStringList>

class TTestBindings : public TQuietBindings
{
public:
    TTestBindings() { SetBindingRefresher(this); }
    ~TTestBindings() override { SetBindingRefresher(nullptr); }

    // A binding is any address; the test names its control.
    void* Bind(QObject* aControl)
    {
        fControls.push_back(aControl);
        return &fControls.back();
    }

    void Lock() override { ++fLocked; }
    void Unlock() override { --fLocked; }
    bool IsLocked() const override { return fLocked > 0; }
    void SetControlValue(QObject* aControl, const QVariant& aValue, TValueControlUpdateFlags) override
    {
        fSetValues.append({aControl, aValue.value<TResourceItem*>()});
    }
    QObject* GetBindingControl(void* aBinding) const override
    {
        for (const QObject* const& control : fControls)
            if (&control == aBinding)
                return const_cast<QObject*>(control);
        return nullptr;
    }
    void PlaySound(TResourceItem* aSound, int aRepeatCount, double aPause) override
    {
        fSounds << QStringLiteral("play %1 %2 %3").arg(aSound ? aSound->EditName() : QStringLiteral("nil")).arg(aRepeatCount).arg(aPause);
    }
    void StopSound() override { fSounds << QStringLiteral("stop"); }
    bool DragDropOriginalRemembered(void*) const override { return fRemembered != nullptr; }
    void RememberDragDropOriginal(void*, TResourceItem* aGraphic) override { fRemembered = aGraphic; }

    int fLocked = 0;
    std::deque<QObject*> fControls; // stable addresses: a binding is one
    QList<QPair<QObject*, TResourceItem*>> fSetValues;
    QStringList fSounds;
    TResourceItem* fRemembered = nullptr;
};

// A project with one switch layout made as the user makes one.
struct TKeyProject
{
    TRecordingUndo fUndo;
    TTestBindings fBindings;
    TVeskIoTProject* fProject = TVeskIoTProject::New();
    TSwitchDesign* fDesign = Add(TSwitchDesign::CreateManual());

    ~TKeyProject() { delete fProject; }
    // Puts a resource into the project tree.
    template<class T> T* Add(T* aItem)
    {
        fProject->Repository()->Nodes()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(aItem));
        return aItem;
    }
    TSwitchDesignPage* Page(int aIndex = 0) const { return fDesign->Get(aIndex); }
};

// Holds modifier keys for the scope (vesk::platform::mkShift, mkAlt, mkCtrl).
struct THeldKeys
{
    explicit THeldKeys(quint32 aKeys)
    {
        vesk::platform::SetKeyStateService(std::make_unique<vesk::platform::TFixedKeyStateService>(aKeys));
    }
    ~THeldKeys() { vesk::platform::SetKeyStateService(nullptr); }
};
