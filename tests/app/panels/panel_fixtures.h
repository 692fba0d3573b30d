#pragma once
// A project with a switch layout in its store, ready for property frames.
#include "app/app_fixtures.h"

#include "controls/combo_box.h"
#include "design/switch_design.h"
#include "model/project_nodes.h"
#include "model/repository.h"

#include <QStandardItemModel>

class PanelTest : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        SetGlobalRepository(TGlobalRepository::CreateManual());
        fProject = TVeskIoTProject::New();
        fDesign = Add(TSwitchDesign::CreateManual());
    }
    template<class T> T* Add(T* aItem)
    {
        fProject->Repository()->Nodes()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(aItem));
        return aItem;
    }
    TSwitchDesignPage* Page() const { return static_cast<TSwitchDesignPage*>(fDesign->Get(0)); }
    // The entries of a combo box as shown, with "!" before those that cannot be chosen.
    static QStringList Entries(TComboBox* aBox)
    {
        QStringList entries;
        auto* model = qobject_cast<QStandardItemModel*>(aBox->model());
        for (int i = 0; i < aBox->Count(); ++i) {
            const bool enabled = !model || !model->item(i) || model->item(i)->isEnabled();
            entries << (enabled ? QString() : QStringLiteral("!")) + aBox->ItemText(i);
        }
        return entries;
    }
    // Picks an entry as the user does (the box reports it as activated).
    static void Choose(TComboBox* aBox, int aIndex)
    {
        ASSERT_GE(aIndex, 0);
        aBox->setCurrentIndex(aIndex);
        emit aBox->activated(aIndex);
    }
    static void Choose(TComboBox* aBox, const QString& aText) { Choose(aBox, aBox->IndexOf(aText)); }
    static int UndoSteps() { return GetUndoManager() ? GetUndoManager()->StepCount() : 0; }

    TVeskIoTProject* fProject = nullptr;
    TSwitchDesign* fDesign = nullptr;
    QWidget fOwner;
};
