#pragma once
// Doubles for the binding tests: a binding that counts its refreshes, the
// main window's controls as a stand-in, and message boxes by script.
#include "controls/list_view.h"
#include "controls/tree_view.h"
#include "framework/main_window_controls.h"
#include "framework/ui_manager.h"
#include "platform/prompt_service.h"
#include <QLabel>
#include <QStringList>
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

// Installs a scripted prompt service for a scope and hands its records.
class TScriptedPrompts
{
public:
    explicit TScriptedPrompts(const QStringList& aAnswers = {})
    {
        auto service = std::make_unique<vesk::platform::TScriptedPromptService>(aAnswers);
        fService = service.get();
        vesk::platform::SetPromptService(std::move(service));
    }
    ~TScriptedPrompts() { vesk::platform::SetPromptService(nullptr); }
    QStringList Texts() const
    {
        QStringList texts;
        for (const auto& r : fService->Records())
            texts << r.text;
        return texts;
    }
    vesk::platform::TScriptedPromptService* fService;
};
