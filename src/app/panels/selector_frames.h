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
class TResourceItemCollection;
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

// A frame that shows the property of an item which references a node of one
// class (TNodeDisplayFrame, TNodeSelectorFrame): opening and closing are the
// same for both, only the control bound differs. Each closes in its own
// destructor, while all of it still stands.
class TNodeReferenceFrame : public TPanelFrame
{
    Q_OBJECT

public:
    TNodeReferenceFrame(QWidget* aOwner, const QString& aName, int aWidth);

    void CloseResource();
    TResourceItem* PropertyOwner() const { return fPropertyOwner; }

protected:
    // Without an owner or a class the frame closes; on the same owner and
    // class it stays as it is. Otherwise it closes, takes the new ones and
    // aBind binds the controls to the class's nodes, under one draw lock.
    void OpenNodeReference(TResourceItem* aPropertyOwner, const QMetaObject* aResourceItemClass,
                           TActionEvent aOnActionExecute, TNotifyEvent aOnChangeEvent,
                           const std::function<void(TResourceItemCollection* aCollection)>& aBind);

    TNotifyEvent fOnChangeEvent;
    TActionEvent fOnActionExecute;
    TResourceItem* fPropertyOwner = nullptr;
    const QMetaObject* fItemClass = nullptr;
};

class TNodeDisplayFrame : public TNodeReferenceFrame, public TDragDropFrame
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
    void ActionExecute(QObject* aSender);
    // The edit box when aControl is this frame or lies in it, else nil.
    QWidget* FindDragDropControl(QWidget* aControl) override;

    QLabel* LabelNodeDisplay;
    QLineEdit* EditNodeDisplay;
    QToolBar* ToolBar;
    QAction* ActionDefaultEdit;
    QAction* ActionCustomPlaySound;
    QAction* ActionCustomClearAssignment;
    QAction* ActionCustomApplyToAll;

private:
    void Changed(QObject* aSender);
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

class TNodeSelectorFrame : public TNodeReferenceFrame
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
    void ActionExecute(QObject* aSender);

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

    QString fApplyToOneHint;
    QString fApplyToAllHint;
};
