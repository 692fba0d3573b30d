#pragma once
// Doubles for the binding tests: a binding that counts its refreshes, the
// main window's controls as a stand-in, message boxes by script, and the
// managers a binding test starts from.
#include "controls/list_view.h"
#include "controls/tree_view.h"
#include "framework/main_window_controls.h"
#include "framework/ui_manager.h"
#include "framework/undo_manager.h"
#include "model_fixtures.h"
#include "scripted_prompts.h"
#include <QLabel>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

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

// The main window as the binding manager sees it: status panels and the four lists.
class TMainWindowStandIn : public TMainWindowControls
{
public:
    explicit TMainWindowStandIn(int aPanels = 3) : fPanels(aPanels)
    {
        fLibrary.setObjectName(QStringLiteral("ListViewLibrary"));
        fWatch.setObjectName(QStringLiteral("ListViewWatch"));
        SetMainWindowControls(this);
    }
    ~TMainWindowStandIn() override { SetMainWindowControls(nullptr); }

    int StatusPanelCount() const override { return int(fPanels.size()); }
    QString StatusPanelText(int aIndex) const override { return fPanels.value(aIndex); }
    void SetStatusPanelText(int aIndex, const QString& aText) override
    {
        ++fPanelWrites;
        if (aIndex >= 0 && aIndex < fPanels.size())
            fPanels[aIndex] = aText;
    }
    TListView* ListViewLibrary() const override { return &fLibrary; }
    QLabel* LabelLibrary() const override { return &fLabel; }
    TListView* ListViewWatch() const override { return &fWatch; }
    TTreeView* TreeViewProjectTree() const override { return &fTree; }

    QStringList fPanels;
    int fPanelWrites = 0;
    mutable TListView fLibrary;
    mutable QLabel fLabel;
    mutable TListView fWatch;
    mutable TTreeView fTree;
};

// The managers bindings work with and a store of test items, new for each
// test; every binding still open is closed before the managers go.
struct TBindingTest : ::testing::Test
{
    void SetUp() override
    {
        undo = std::make_unique<TUndoManager>();
        ui = std::make_unique<TUIManager>();
        store = std::make_unique<TTestStore>();
    }
    void TearDown() override
    {
        while (ui->Count())
            delete ui->Get(0);
        store.reset();
        ui.reset();
        undo.reset();
    }
    std::unique_ptr<TUndoManager> undo;
    std::unique_ptr<TUIManager> ui;
    std::unique_ptr<TTestStore> store;
};
