#pragma once
// A binding: one window control tied to one published property of one item,
// or to a collection of items whose selected item is the binding's own value.
// The control's change writes the property through its setter (which records
// undo and refreshes every binding of the property); a model change asks the
// binding to show the value again. Bindings also keep the window's actions
// (add, edit, remove, move, and the custom ones) in step with the value.
// Bindings are made and registered only through the binding manager's Open...
// members (framework/ui_manager.h).
#include "model/vesk_types.h"
#include <QAction>
#include <QList>
#include <QMetaObject>
#include <QMetaProperty>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <cmath>
#include <functional>
#include <limits>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QRect;
class QSlider;
class QWidget;
class TCardPanel;
class TComboBox;
class TImageList;
class TListBox;
class TNumberBox;
class TResourceGraphic;
class TResourceItem;
class TResourceItemCollection;
class TResourcePage;
class TTreeView;
class TLibraryUIControl;
class TUIControlKind;
namespace Vc { class TVcColorPicker; }
using Vc::TVcColorPicker;
class TVeskJSONComboBox;
class TVeskSwitch;
class TveskLEDColorComboBox;

enum TControlActionType : int {
    catDefaultAdd,
    catDefaultEdit,
    catDefaultRemove,
    catDefaultMoveUp,
    catDefaultMoveDown,
    catCustomAdd,
    catCustomEdit,
    catCustomRemove,
    catClearAssignment,
    catApplyToOne,
    catApplyToAll,
    catReloadAll,
    catRemoveAll,
    catUse,
    catPlaySound,
    catShowGrid,
    catSnapToGrid,
    catPagePreviewMode
};
constexpr int cControlActionTypeCount = 18;
// A set of action types: bit (1 << type).
using TControlActionTypes = quint32;
constexpr TControlActionTypes ActionTypeSet(TControlActionType aType) { return TControlActionTypes(1) << aType; }
// "catDefaultAdd" ...; the number for a value outside the enumeration.
QString ControlActionTypeName(int aType);

// Sender, then the control that changed.
using TNotifyEvent = std::function<void(QObject* aSender)>;
// Asked for every name of a name list; aValid := False leaves the entry out.
using TPrepareControlEvent = std::function<void(QObject* aSender, const QString& aName, int aIndex, bool& aValid)>;

// View kinds items choose their column texts and drawing by.
enum TViewKind : int { vkPlain = 0, vkProjectTree = 1, vkLibrary = 2, vkWatch = 3 };

class TUIControl
{
public:
    // The base of every binding: stores the control, the draggable flag and the
    // flags; with an owner, looks the property up (an empty name: none; a name
    // the owner lacks raises GetRttiProperty's error).
    TUIControl(QWidget* aControl, bool aDragable, TResourceItem* aPropertyOwner, const QString& aPropertyName,
               TUIControlFlags aUIControlFlags);
    virtual ~TUIControl();
    TUIControl(const TUIControl&) = delete;
    TUIControl& operator=(const TUIControl&) = delete;

    // Constructors by control kind (the manager's Open... members call them).
    static TUIControl* CreateEdit(QLineEdit* aEdit, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                  TUIControlFlags aUIControlFlags);
    static TUIControl* CreateEdit(QLineEdit* aEdit, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                  TUIControlFlags aUIControlFlags, TResourceItemCollection* aSourceItemCollection);
    static TUIControl* CreateMemo(QPlainTextEdit* aMemo, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                  TUIControlFlags aUIControlFlags);
    static TUIControl* CreateCheckBox(QCheckBox* aCheckBox, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                      TUIControlFlags aUIControlFlags);
    static TUIControl* CreateTrackBar(QSlider* aTrackBar, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                      TUIControlFlags aUIControlFlags);
    // NaN limits leave the number box's own.
    static TUIControl* CreateNumberBox(TNumberBox* aNumberBox, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                       TUIControlFlags aUIControlFlags, double aMinValue, double aMaxValue);
    static TUIControl* CreateVcColorPicker(TVcColorPicker* aVcColorPicker, TResourceItem* aPropertyOwner,
                                           const QString& aPropertyName, TUIControlFlags aUIControlFlags);
    static TUIControl* CreateJSONComboBox(TVeskJSONComboBox* aJSONComboBox, TResourceItem* aPropertyOwner,
                                          const QString& aPropertyName, TUIControlFlags aUIControlFlags);
    static TUIControl* CreateveskLEDColorComboBox(TveskLEDColorComboBox* aveskLEDColorComboBox, TResourceItem* aPropertyOwner,
                                                  const QString& aPropertyName, TUIControlFlags aUIControlFlags);
    static TUIControl* CreateComboBox(TComboBox* aComboBox, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                      TUIControlFlags aUIControlFlags, const QStringList& aNames,
                                      TPrepareControlEvent aPrepareControlEvent);
    static TUIControl* CreateComboBox(TComboBox* aComboBox, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                      TUIControlFlags aUIControlFlags, TCardPanel* aCardPanel,
                                      TPrepareControlEvent aPrepareControlEvent);
    static TUIControl* CreateComboBox(TComboBox* aComboBox, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                      TUIControlFlags aUIControlFlags, TResourceItemCollection* aSourceItemCollection);
    static TUIControl* CreateListBox(TListBox* aListBox, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                     TUIControlFlags aUIControlFlags, const QStringList& aNames,
                                     TPrepareControlEvent aPrepareControlEvent);
    static TUIControl* CreateListBox(TListBox* aListBox, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                     TUIControlFlags aUIControlFlags, TResourceItemCollection* aSourceItemCollection);
    static TUIControl* CreateVeskSwitch(TVeskSwitch* aVeskSwitch, TResourceItem* aPropertyOwner,
                                        TResourceItemCollection* aSourceItemCollection);
    static TUIControl* CreateTreeView(TTreeView* aTreeView);

    // Virtual operations in slot order.
    virtual int GetViewKind() const;
    virtual TResourceItemCollection* GetSourceItemCollection() const;
    virtual void PutValueIntoControl(const QVariant& aValue, TValueControlUpdateFlags aUpdateFlags);
    // The drop result 0..5 the drag object maps to its cursor; with aDrop the drop is done.
    virtual int DragOverDrop(bool aDrop, TUIControl* aSourceUIControl, const QPoint& aPoint, const QPoint& aHotSpot);
    // The library viewer's binding, else nil: what a dynamic_cast would give,
    // for the manager's lookup that every attached item makes.
    virtual TLibraryUIControl* AsLibraryUIControl() { return nullptr; }

    // Registration ---------------------------------------------------------------
    void SetSourceItemCollection(TResourceItemCollection* aCollection);
    // Nil: nothing. Visible := the type is in aControlActionTypes; the default
    // types run the binding's own DefaultActionExecute.
    void RegisterAction(TControlActionType aControlActionType, TControlActionTypes aControlActionTypes, QAction* aAction);
    void RegisterAction(TControlActionType aControlActionType, QAction* aAction);
    void RegisterAction(TControlActionType aControlActionType, QAction* aAction, const QString& aPropertyName);
    void RegisterProperty(const QString& aPropertyName);
    void RegisterDefaultResourceType(TDefaultResourceType aDefaultResourceType) { fDefaultResourceType = aDefaultResourceType; }
    void SetTextHint(const QString& aTextHint);
    void RegisterChangeEvent(TNotifyEvent aChangeEvent) { fChangeEvent = std::move(aChangeEvent); }
    // Taken at the next data refresh.
    void RegisterDynamicData(const QStringList& aDynamicData, TPrepareControlEvent aPrepareControlEvent);
    void RegisterVirtualImageList(TImageList* aVirtualImageList) { fVirtualImageList = aVirtualImageList; }
    void RegisterCardPanel(TCardPanel* aCardPanel) { fCardPanel = aCardPanel; }

    // Values ---------------------------------------------------------------------
    QVariant GetValueFromControl();
    QVariant GetValueFromProperty() const;
    QVariant GetCurrentValue();
    TResourceItem* GetCurrentItem();
    template<class T> T* GetValueAs() { return dynamic_cast<T*>(GetCurrentItem()); }
    // Into the property through its setter (owner and property set), else the temporary value.
    void StoreValue(const QVariant& aValue);
    // StoreValue, then shown at once.
    void SetValue(const QVariant& aValue, TValueControlUpdateFlags aUpdateFlags);
    virtual void PutPropertyIntoControl(TValueControlUpdateFlags aUpdateFlags);
    // The manager's refresh: dropped under the change lock, collected while
    // the manager is locked, else shown now.
    void UpdateControl(TValueControlUpdateFlags aUpdateFlags);
    // Shows what was collected while the manager was locked.
    void FlushPendingUpdate();
    // The control was changed by the user (its hooked event).
    void ControlChanged(QObject* aSender);
    // The item is being freed: the binding lets go of it. A selection it
    // held becomes none; a binding of its property or its list shows nothing
    // more (its window goes with the item).
    virtual void ItemFreed(TResourceItem* aItem);

    // Collections ------------------------------------------------------------------
    const QMetaObject* GetChildItemClass() const;
    TResourceItemCollection* GetResourceItemCollection();
    TResourceGraphic* GetResourceGraphics();
    TResourcePage* GetResourcePage();
    bool IsListView() const;
    bool IsTreeView() const;
    bool HasProperty() const { return fProperty.isValid(); }
    bool IsBoundTo(const TResourceItem* aPropertyOwner, const QMetaProperty& aProperty) const; // rule P
    bool IsBoundToProperty(const TResourceItem* aPropertyOwner, const QMetaProperty& aProperty) const
    {
        return IsBoundTo(aPropertyOwner, aProperty);
    }
    bool ShowsItem(const TResourceItem* aResourceItem) const; // rule S
    QString UniqueControlName() const;
    // The control while it exists; nil once it was freed before its binding.
    QWidget* LiveControl() const;

    // Actions ----------------------------------------------------------------------
    void UpdateAction(TControlActionType aType);
    void UpdateActions();
    bool GetActionEnabled(int aType);
    bool GetActionChecked(int aType);
    int GetActionImageIndex(int aType);
    void DefaultActionExecute(QAction* aSender);
    QAction* Action(TControlActionType aType) const { return fActions[aType]; }
    // Draws an entry of a combo box filled from names or card captions.
    void DrawNamedEntry(class QPainter& aCanvas, int aIndex, const QRect& aRect, quint32 aState);
    // Focuses the control (expanding collapsed category panels around it).
    void FocusControl();

    // Drag and drop ------------------------------------------------------------------
    // The item a drop at aPoint concerns; without a point the one under the selection.
    TResourceItem* GetDropTargetItem(const QPoint* aPoint);
    TResourceItem* StartDragDrop();
    void EndDragDrop() { fDragDropStartResource = nullptr; }
    void RestoreDragDropSelection();

    // Fields (read by the model through the binding manager) --------------------------
    bool fDragable;
    int fOnChangeLock = 0;
    TValueControlUpdateFlags fUpdateFlags = 0;
    QWidget* fControl; // Not owned.
    TResourceItem* fPropertyOwner;
    QMetaProperty fProperty;
    QVariant fTempPropertyValue;
    TUIControlFlags fUIControlFlags;
    std::array<QPointer<QAction>, cControlActionTypeCount> fActions{};
    TNotifyEvent fChangeEvent;
    TPrepareControlEvent fDynamicDataPrepareControlEvent;
    QStringList fDynamicData;
    TImageList* fVirtualImageList = nullptr; // Not owned.
    TCardPanel* fCardPanel = nullptr;        // Not owned.
    TResourceItemCollection* fSourceItemCollection = nullptr;
    TResourceItem* fDragDropStartResource = nullptr;
    bool fDragDropOriginalResourceState = false;
    TResourceGraphic* fDragDropOriginalResourceGraphic = nullptr;
    QList<QMetaProperty> fAdditionalProperties;
    TDefaultResourceType fDefaultResourceType = drtNone;
    // The owner of the property or the listed collection was freed.
    bool fItemGone = false;

protected:
    // Shows a refresh the manager asked for (UpdateControl, FlushPendingUpdate).
    virtual void Refresh(TValueControlUpdateFlags aUpdateFlags) { PutPropertyIntoControl(aUpdateFlags); }
    // The control's kind (the row of the value transfer table); nil for an unknown class.
    const TUIControlKind* Kind() const { return fKind; }
    // Nil once the control was freed before its binding.
    QPointer<QWidget> fControlGuard;
    // Rebuilds the entries of a combo or list box (names, card captions or items).
    void RebuildEntries();
    // After a value was shown: the focus when asked for, the actions, the change event.
    void ValueShown(TValueControlUpdateFlags aUpdateFlags);
    // The class name in the error texts ("TUIControl", "TFilteredUIControl" ...).
    virtual QString ClassName() const;
    [[noreturn]] void RaiseUnknownControlType(const char* aOperation) const;

private:
    friend class TUIControlKind;
    void Hook();
    void Unhook();
    void ControlDestroyed();

    const TUIControlKind* fKind = nullptr;
    QList<QMetaObject::Connection> fConnections;
    std::array<QMetaObject::Connection, 5> fDefaultActionConnections;
    // Closes the binding when its control is freed first.
    QMetaObject::Connection fControlDestroyedConnection;
    mutable QString fUniqueControlName;
    mutable bool fUniqueControlNameKnown = false;
};

// An item as a binding value, and back (nil for values that hold no item).
QVariant ItemValue(TResourceItem* aItem);
TResourceItem* ValueItem(const QVariant& aValue);
// aValue converted for writing into aProperty: an item for the property's
// item class (nil when of another class), an ordinal for an enumeration.
QVariant ValueForProperty(const QMetaProperty& aProperty, const QVariant& aValue);

constexpr double cNoLimit = std::numeric_limits<double>::quiet_NaN();
