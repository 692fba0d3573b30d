#pragma once
// Small frames that show and change one reference or one small group of
// properties of an item through the binding manager: the data slot of an
// editable graphic, a read-only display of a referenced node, one dataset,
// a colour or font picked from a store list, and a node picked from the
// tree. Opening binds, closing unbinds; nothing is written directly.
#include "app/panels/panel_frame.h"
#include "framework/drag_object.h"
#include "live/dataset_types.h"

#include <QList>

class QAction;
class QLabel;
class QLineEdit;
class QToolBar;
class TCard;
class TCardPanel;
class TComboBox;
class TNumberBox;
class TResourceDataset;
class TResourceDatasetList;
class TResourceGraphic;
class TResourceGraphicEditable;
class TResourceItemList;

// The display names of the data slots: on a design library page the title
// slot is "Zusatzinfo", elsewhere "Icontitel".
QStringList DataAssignmentNames(bool aDesignLibrary);

class TDataAssignmentFrame : public TPanelFrame
{
    Q_OBJECT

public:
    explicit TDataAssignmentFrame(QWidget* aOwner);
    ~TDataAssignmentFrame() override;

    void OpenResource(TResourceGraphicEditable* aResourceGraphicEditable);
    void CloseResource();
    TResourceGraphicEditable* Resource() const { return fResourceGraphicEditable; }
    // The library page property that holds a slot's title ("DataTitle",
    // "DataValue0" ...); raises for a slot outside the eleven.
    static QString DataTitlePropertyName(TResourceDataAssignment aSlot);

    QLabel* LabelDataAssignment;
    TComboBox* ComboBoxDataAssignment;
    QLabel* LabelDataTitle;
    QLineEdit* EditDataTitle;

private:
    void Changed(QObject* aSender);
    void BindTitle();

    TResourceGraphicEditable* fResourceGraphicEditable = nullptr;
};

class TNodeDisplayFrame : public TPanelFrame, public TDragDropFrame
{
    Q_OBJECT

public:
    explicit TNodeDisplayFrame(QWidget* aOwner);
    ~TNodeDisplayFrame() override;

    void OpenResource(TResourceItem* aPropertyOwner, const QString& aPropertyName, const QMetaObject* aResourceItemClass,
                      const QString& aCaption, TActionEvent aOnActionExecute, TControlActionTypes aControlActionTypes);
    void OpenResourceEx(TResourceItem* aPropertyOwner, const QString& aPropertyName, const QMetaObject* aResourceItemClass,
                        const QString& aCaption, TActionEvent aOnActionExecute, TControlActionTypes aControlActionTypes,
                        TNotifyEvent aOnChangeEvent);
    void CloseResource();
    void ActionExecute(QObject* aSender);
    // The edit box when aControl is this frame or lies in it, else nil.
    QWidget* FindDragDropControl(QWidget* aControl) override;
    TResourceItem* PropertyOwner() const { return fPropertyOwner; }

    QLabel* LabelNodeDisplay;
    QLineEdit* EditNodeDisplay;
    QToolBar* ToolBar;
    QAction* ActionDefaultEdit;
    QAction* ActionCustomPlaySound;
    QAction* ActionCustomClearAssignment;
    QAction* ActionCustomApplyToAll;

private:
    void Changed(QObject* aSender);

    TNotifyEvent fOnChangeEvent;
    TActionEvent fOnActionExecute;
    TResourceItem* fPropertyOwner = nullptr;
    const QMetaObject* fItemClass = nullptr;
};

class TDatasetFrame : public TPanelFrame, public TDragDropFrame
{
    Q_OBJECT

public:
    explicit TDatasetFrame(QWidget* aOwner);
    ~TDatasetFrame() override;

    void OpenResource(TResourceGraphic* aResourceGraphics, TResourceDataset* aDataset, TControlActionTypes aControlActionTypes);
    void OpenResourceEx(TResourceGraphic* aResourceGraphics, TResourceDataset* aDataset, TControlActionTypes aControlActionTypes,
                        TNotifyEvent aOnChangeEvent);
    void CloseResource();
    void ActionExecute(QObject* aSender);
    QWidget* FindDragDropControl(QWidget* aControl) override;
    TResourceDataset* Dataset() const { return fDataset; }
    TResourceGraphic* Graphics() const { return fResourceGraphics; }

    QLabel* LabelMode;
    TComboBox* ComboBoxMode;
    TCardPanel* CardPanel;
    TCard* CardVariable;
    TCard* CardStaticPagename;
    TCard* CardStaticText;
    TCard* CardStaticImageType;
    TCard* CardStaticImageIndex;
    TNodeDisplayFrame* NodeDisplayVariable;
    QLabel* LabelStaticPagename;
    QLineEdit* EditStaticPagename;
    QLineEdit* EditStaticText;
    TComboBox* ComboBoxStaticImageType;
    TNumberBox* NumberBoxStaticImageIndex;

private:
    void Changed(QObject* aSender);
    void ShowModeCard();

    TNotifyEvent fOnChangeEvent;
    TResourceGraphic* fResourceGraphics = nullptr;
    TResourceDataset* fDataset = nullptr;
    TResourceModes fValidResourceModes = 0;
};

using TDatasetFrameArray = QList<TDatasetFrame*>;

// One dataset frame per data slot in use by aGraphics (title, then values 0
// to 9), stacked in aPanel from aTopOffset; frames are made on demand and
// kept for reuse (hidden and closed); the panel shows only when one is used.
void UpdateDatasetFrames(TPanelFrame* aOwnerFrame, QWidget* aPanel, TResourceGraphic* aGraphics,
                         TResourceDatasetList* aDatasetList, TControlActionTypes aControlActionTypes,
                         TDatasetFrameArray& aDatasetFrames, int aTopOffset);
// The height the visible dataset frames take.
int DatasetFramesHeight(const TDatasetFrameArray& aDatasetFrames);

class TResourceSelectorFrame : public TPanelFrame
{
    Q_OBJECT

public:
    explicit TResourceSelectorFrame(QWidget* aOwner);
    ~TResourceSelectorFrame() override;

    void OpenResource(TResourceItem* aPropertyOwner, const QString& aPropertyName, TDefaultResourceType aDefaultResourceType,
                      TResourceItemList* aResourceItemList, const QString& aCaption, TControlActionTypes aControlActionTypes,
                      TUIControlFlags aControlFlags);
    void CloseResource();
    TResourceItem* PropertyOwner() const { return fPropertyOwner; }

    QLabel* LabelResourceSelector;
    TComboBox* ComboBoxResourceSelector;
    QToolBar* ToolBar;
    QAction* ActionDefaultAdd;
    QAction* ActionDefaultEdit;
    QAction* ActionDefaultRemove;

private:
    TResourceItem* fPropertyOwner = nullptr;
    TResourceItemList* fResourceItemList = nullptr;
};

class TNodeSelectorFrame : public TPanelFrame
{
    Q_OBJECT

public:
    explicit TNodeSelectorFrame(QWidget* aOwner);
    ~TNodeSelectorFrame() override;

    void OpenResource(TResourceItem* aPropertyOwner, const QString& aPropertyName, const QMetaObject* aResourceItemClass,
                      const QString& aCaption, TActionEvent aOnActionExecute, TControlActionTypes aControlActionTypes,
                      TUIControlFlags aControlFlags, const QString& aApplyToOneHint = {}, const QString& aApplyToAllHint = {});
    void OpenResourceEx(TResourceItem* aPropertyOwner, const QString& aPropertyName, const QMetaObject* aResourceItemClass,
                        const QString& aCaption, TActionEvent aOnActionExecute, TControlActionTypes aControlActionTypes,
                        TUIControlFlags aControlFlags, TNotifyEvent aOnChangeEvent, const QString& aApplyToOneHint = {},
                        const QString& aApplyToAllHint = {});
    void CloseResource();
    void ActionExecute(QObject* aSender);
    TResourceItem* PropertyOwner() const { return fPropertyOwner; }

    QLabel* LabelNodeSelector;
    TComboBox* ComboBoxNodeSelector;
    QToolBar* ToolBar;
    QAction* ActionCustomAdd;
    QAction* ActionDefaultEdit;
    QAction* ActionCustomClearAssignment;
    QAction* ActionCustomApplyToOne;
    QAction* ActionCustomApplyToAll;

private:
    void Changed(QObject* aSender);

    TNotifyEvent fOnChangeEvent;
    TActionEvent fOnActionExecute;
    TResourceItem* fPropertyOwner = nullptr;
    const QMetaObject* fItemClass = nullptr;
    QString fApplyToOneHint;
    QString fApplyToAllHint;
};
