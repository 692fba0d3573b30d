#include "framework/ui_control.h"
#include "platform/ui_text.h"

#include "controls/card_panel.h"
#include "controls/category_panel.h"
#include "controls/combo_box.h"
#include "controls/image_list.h"
#include "controls/json_combo_box.h"
#include "controls/led_color_combo_box.h"
#include "controls/list_box.h"
#include "controls/list_view.h"
#include "controls/number_box.h"
#include "controls/owner_draw.h"
#include "controls/search_box.h"
#include "controls/tree_view.h"
#include "controls/vc_color_picker.h"
#include "design/resource_graphic.h"
#include "design/resource_page.h"
#include "design/resource_page_list.h"
#include "design/resource_sound.h"
#include "design/vesk_switch.h"
#include "framework/base_form.h"
#include "framework/general_helpers.h"
#include "framework/main_window_controls.h"
#include "framework/ui_manager.h"
#include "live/resource_variable.h"
#include "model/project_nodes.h"
#include "model/resource_item_collection.h"
#include "model/rtti_property.h"
#include "model/undo_recorder.h"
#include "platform/vesk_error.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSlider>
#include <QSignalBlocker>
#include <algorithm>
#include <cstring>

namespace
{
const char* const cActionTypeNames[cControlActionTypeCount] = {
    "catDefaultAdd",    "catDefaultEdit",    "catDefaultRemove", "catDefaultMoveUp", "catDefaultMoveDown", "catCustomAdd",
    "catCustomEdit",    "catCustomRemove",   "catClearAssignment", "catApplyToOne",  "catApplyToAll",      "catReloadAll",
    "catRemoveAll",     "catUse",            "catPlaySound",     "catShowGrid",      "catSnapToGrid",      "catPagePreviewMode"};

enum class TValueKind { Other, Integer, Float };

TValueKind KindOfValue(const QVariant& aValue)
{
    const QMetaType t = aValue.metaType();
    if (t.flags() & QMetaType::IsEnumeration)
        return TValueKind::Integer;
    switch (t.id()) {
    case QMetaType::Bool: // a combo box of "Aus", "Ein" shows a flag by its ordinal
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
        return TValueKind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return TValueKind::Float;
    default:
        return TValueKind::Other;
    }
}

// The ordinal of an integer or enumeration value; -1 for anything else.
qint64 OrdinalOf(const QVariant& aValue)
{
    const QMetaType t = aValue.metaType();
    if (t.flags() & QMetaType::IsEnumeration) {
        switch (t.sizeOf()) {
        case 1: return *static_cast<const qint8*>(aValue.constData());
        case 2: return *static_cast<const qint16*>(aValue.constData());
        case 8: return *static_cast<const qint64*>(aValue.constData());
        default: return *static_cast<const qint32*>(aValue.constData());
        }
    }
    bool ok = false;
    const qint64 v = aValue.toLongLong(&ok);
    return ok ? v : -1;
}

TResourceItem* DataItem(void* aData)
{
    // Tree nodes and list rows carry their item as the data pointer.
    return aData ? dynamic_cast<TResourceItem*>(static_cast<TItem*>(aData)) : nullptr;
}

bool IsMainProjectTree(const QWidget* aControl)
{
    const TMainWindowControls* w = GetMainWindowControls();
    return aControl && w && static_cast<const QWidget*>(w->TreeViewProjectTree()) == aControl;
}

QString NoItemText(TUIControlFlags aFlags)
{
    return (aFlags & uicfNILIsDefault) ? TUiText::tr("(Standard)") : TUiText::tr("(Keine)");
}

template<class TBox> void WriteEntry(TBox* aBox, int aIndex, const QString& aText, const QVariant& aObject)
{
    if (aIndex < aBox->Count()) {
        if (aBox->ItemText(aIndex) != aText)
            aBox->SetItemText(aIndex, aText);
        if (aBox->ItemObject(aIndex) != aObject)
            aBox->SetItemObject(aIndex, aObject);
    } else
        aBox->AddItem(aText, aObject);
}

void InsertEntry(TListBox* aBox, int aIndex, const QString& aText, const QVariant& aObject)
{
    aBox->InsertItem(aIndex, aText, aObject);
}

void InsertEntry(TCustomComboBox* aBox, int aIndex, const QString& aText, const QVariant& aObject)
{
    const QSignalBlocker block(aBox);
    const int selected = aBox->ItemIndex();
    aBox->insertItem(aIndex, aText);
    aBox->SetItemObject(aIndex, aObject);
    aBox->setCurrentIndex(selected >= aIndex ? selected + 1 : selected);
}

template<class TBox> void DeleteFrom(TBox* aBox, int aCount)
{
    while (aBox->Count() > aCount)
        aBox->DeleteItem(aBox->Count() - 1);
}

template<class TBox> int EntryOfItem(TBox* aBox, const TResourceItem* aItem)
{
    for (int i = 0; i < aBox->Count(); ++i)
        if (ValueItem(aBox->ItemObject(i)) == aItem)
            return i;
    return -1;
}

template<class TBox> int EntryOfOrdinal(TBox* aBox, qint64 aOrdinal)
{
    for (int i = 0; i < aBox->Count(); ++i) {
        const QVariant o = aBox->ItemObject(i);
        if (o.isValid() && !ValueItem(o) && KindOfValue(o) == TValueKind::Integer && OrdinalOf(o) == aOrdinal)
            return i;
    }
    return -1;
}
} // namespace

QString ControlActionTypeName(int aType)
{
    return aType >= 0 && aType < cControlActionTypeCount ? QString::fromLatin1(cActionTypeNames[aType]) : QString::number(aType);
}

QVariant ItemValue(TResourceItem* aItem) { return QVariant::fromValue<TResourceItem*>(aItem); }

namespace
{
// The address of the item a value holds, read without touching the item
// (which may be on its way out); nil for values that hold no item.
const void* HeldItemAddress(const QVariant& aValue)
{
    if (!aValue.isValid() || !(aValue.metaType().flags() & QMetaType::PointerToGadget))
        return nullptr;
    const QMetaObject* mo = aValue.metaType().metaObject();
    if (!mo || !mo->inherits(&TItem::staticMetaObject))
        return nullptr;
    return *static_cast<void* const*>(aValue.constData());
}
} // namespace

TResourceItem* ValueItem(const QVariant& aValue)
{
    if (!aValue.isValid())
        return nullptr;
    const QMetaType t = aValue.metaType();
    if (!(t.flags() & QMetaType::PointerToGadget))
        return nullptr;
    const QMetaObject* mo = t.metaObject();
    if (!mo || !mo->inherits(&TItem::staticMetaObject))
        return nullptr;
    // Items are gadgets whose first base is TItem: the pointer is the item's address.
    auto* item = static_cast<TItem*>(*static_cast<void* const*>(aValue.constData()));
    return dynamic_cast<TResourceItem*>(item);
}

QVariant ValueForProperty(const QMetaProperty& aProperty, const QVariant& aValue)
{
    if (!aProperty.isValid())
        return aValue;
    const QMetaType t = aProperty.metaType();
    if (t.flags() & QMetaType::PointerToGadget) {
        TResourceItem* item = ValueItem(aValue);
        const QMetaObject* mo = t.metaObject();
        void* p = item && mo && item->GetMetaObject()->inherits(mo) ? static_cast<void*>(static_cast<TItem*>(item)) : nullptr;
        return QVariant(t, &p);
    }
    if ((t.flags() & QMetaType::IsEnumeration) && KindOfValue(aValue) == TValueKind::Integer && aValue.metaType() != t) {
        QVariant v(t);
        const qint64 o = OrdinalOf(aValue);
        switch (t.sizeOf()) {
        case 1: *static_cast<qint8*>(v.data()) = qint8(o); break;
        case 2: *static_cast<qint16*>(v.data()) = qint16(o); break;
        case 8: *static_cast<qint64*>(v.data()) = o; break;
        default: *static_cast<qint32*>(v.data()) = qint32(o); break;
        }
        return v;
    }
    return aValue;
}

// The value transfer by control class. The rows are tested in this order, so
// a class derived from an earlier row's class takes that row.
class TUIControlKind
{
public:
    const char* fName;
    bool (*fIs)(const QWidget* aControl);
    QVariant (*fRead)(TUIControl& aBinding);
    void (*fShow)(TUIControl& aBinding, const QVariant& aValue);
    void (*fRebuild)(TUIControl& aBinding); // nil: nothing to rebuild
    void (*fHook)(TUIControl& aBinding);    // nil: nothing hooked
    void (*fUnhook)(TUIControl& aBinding);

    static const TUIControlKind* Of(const QWidget* aControl);

    // Row helpers.
    template<class T> static bool Is(const QWidget* aControl) { return qobject_cast<const T*>(aControl) != nullptr; }
    template<class T> static T* Control(TUIControl& aBinding) { return static_cast<T*>(aBinding.fControl); }
    static void Changed(TUIControl& aBinding) { aBinding.ControlChanged(aBinding.fControl); }
    template<class T> static void HookOnChange(TUIControl& aBinding)
    {
        TUIControl* b = &aBinding;
        Control<T>(aBinding)->OnChange = [b] { Changed(*b); };
    }
    template<class T> static void UnhookOnChange(TUIControl& aBinding) { Control<T>(aBinding)->OnChange = nullptr; }
    // Qt controls: aSignal of the control says the user changed the value.
    template<class T, auto aSignal> static void HookSignal(TUIControl& aBinding)
    {
        TUIControl* b = &aBinding;
        Connected(aBinding, QObject::connect(Control<T>(aBinding), aSignal, [b] { Changed(*b); }));
    }
    // Controls whose value is one getter and one setter.
    template<class T, auto aGetter> static QVariant ReadValue(TUIControl& aBinding)
    {
        return QVariant((Control<T>(aBinding)->*aGetter)());
    }
    template<class T, class V, auto aSetter> static void ShowValue(TUIControl& aBinding, const QVariant& aValue)
    {
        (Control<T>(aBinding)->*aSetter)(aValue.value<V>());
    }
    static void Disconnect(TUIControl& aBinding)
    {
        for (const QMetaObject::Connection& c : std::as_const(aBinding.fConnections))
            QObject::disconnect(c);
        aBinding.fConnections.clear();
    }
    static void Connected(TUIControl& aBinding, QMetaObject::Connection aConnection) { aBinding.fConnections.append(aConnection); }

    // The factories: a binding of the control, set up by aPrepare, then hooked to the control.
    static TUIControl* CreateHooked(QWidget* aControl, bool aDragable, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                    TUIControlFlags aUIControlFlags, const std::function<void(TUIControl&)>& aPrepare = {})
    {
        auto* b = new TUIControl(aControl, aDragable, aPropertyOwner, aPropertyName, aUIControlFlags);
        if (aPrepare)
            aPrepare(*b);
        b->Hook();
        return b;
    }
    // Combo and list boxes of fixed names.
    static std::function<void(TUIControl&)> Names(const QStringList& aNames, TPrepareControlEvent& aPrepareControlEvent)
    {
        return [&aNames, &aPrepareControlEvent](TUIControl& aBinding) {
            aBinding.fDynamicData = aNames;
            aBinding.fDynamicDataPrepareControlEvent = std::move(aPrepareControlEvent);
        };
    }
    // Controls that list the items of a collection.
    static std::function<void(TUIControl&)> Items(TResourceItemCollection* aSourceItemCollection)
    {
        return [aSourceItemCollection](TUIControl& aBinding) { aBinding.SetSourceItemCollection(aSourceItemCollection); };
    }

    // Combo and list boxes.
    template<class TBox> static QVariant ReadBox(TUIControl& aBinding)
    {
        TBox* box = Control<TBox>(aBinding);
        const int i = box->ItemIndex();
        const QVariant o = i >= 0 && i < box->Count() ? box->ItemObject(i) : QVariant();
        if (aBinding.GetSourceItemCollection())
            return ItemValue(ValueItem(o));
        if (!o.isValid() || ValueItem(o))
            return QVariant();
        return ValueForProperty(aBinding.fProperty, QVariant(int(OrdinalOf(o))));
    }
    template<class TBox> static void ShowBox(TUIControl& aBinding, const QVariant& aValue)
    {
        TBox* box = Control<TBox>(aBinding);
        const int i = aBinding.GetSourceItemCollection() ? EntryOfItem(box, ValueItem(aValue))
                      : KindOfValue(aValue) == TValueKind::Integer ? EntryOfOrdinal(box, OrdinalOf(aValue))
                                                                     : -1;
        if (box->ItemIndex() != i)
            box->SetItemIndex(i);
    }
    template<class TBox> static void RebuildBox(TUIControl& aBinding)
    {
        TBox* box = Control<TBox>(aBinding);
        box->BeginUpdate();
        struct TEnd
        {
            TBox* b;
            ~TEnd() { b->EndUpdate(); }
        } end{box};
        const int selected = box->ItemIndex();
        const QVariant selectedObject = selected >= 0 && selected < box->Count() ? box->ItemObject(selected) : QVariant();
        int i = 0;
        if (TResourceItemCollection* c = aBinding.GetSourceItemCollection()) {
            for (TResourceItem* item : c->Items())
                if (item->IsSelectable(aBinding.fUIControlFlags))
                    WriteEntry(box, i++, QString(), ItemValue(item));
            DeleteFrom(box, i);
            if ((aBinding.fUIControlFlags & uicfNilIsSelectable) && !HasNilEntry(box)) {
                InsertEntry(box, 0, NoItemText(aBinding.fUIControlFlags), ItemValue(nullptr));
            }
        } else if (aBinding.fCardPanel && !aBinding.fDynamicData.size()) {
            TCardPanel* cards = aBinding.fCardPanel;
            for (int j = 0; j < cards->CardCount(); ++j) {
                TCard* card = cards->Cards(j);
                const QString caption = card ? card->Caption() : QString();
                bool valid = true;
                if (aBinding.fDynamicDataPrepareControlEvent)
                    aBinding.fDynamicDataPrepareControlEvent(aBinding.fControl, caption, j, valid);
                if (valid)
                    WriteEntry(box, i++, caption, QVariant(j));
            }
            DeleteFrom(box, i);
        } else {
            for (int j = 0; j < aBinding.fDynamicData.size(); ++j) {
                bool valid = true;
                if (aBinding.fDynamicDataPrepareControlEvent)
                    aBinding.fDynamicDataPrepareControlEvent(aBinding.fControl, aBinding.fDynamicData[j], j, valid);
                if (valid)
                    WriteEntry(box, i++, aBinding.fDynamicData[j], QVariant(j));
            }
            DeleteFrom(box, i);
        }
        // Rewriting the entries must not move the selection by itself.
        const int again = selectedObject.isValid() ? box->IndexOfObject(selectedObject) : -1;
        if (box->ItemIndex() != again)
            box->SetItemIndex(again);
    }
    template<class TBox> static bool HasNilEntry(TBox* aBox)
    {
        for (int i = 0; i < aBox->Count(); ++i) {
            const QVariant o = aBox->ItemObject(i);
            if (o.isValid() && (o.metaType().flags() & QMetaType::PointerToGadget) && !ValueItem(o))
                return true;
        }
        return false;
    }
};

namespace
{
// List views: the filtered list binding does the rows and the selection.
QVariant ReadListView(TUIControl& aBinding)
{
    TListItem* focused = TUIControlKind::Control<TListView>(aBinding)->ItemFocused();
    return ItemValue(focused ? DataItem(focused->Data()) : nullptr);
}
void ShowNothing(TUIControl&, const QVariant&) {}

QVariant ReadTreeView(TUIControl& aBinding)
{
    TTreeNode* node = TUIControlKind::Control<TTreeView>(aBinding)->Selected();
    return ItemValue(node ? DataItem(node->Data()) : nullptr);
}
void ShowTreeView(TUIControl& aBinding, const QVariant& aValue)
{
    auto* node = dynamic_cast<TBaseNode*>(ValueItem(aValue));
    if (node && node->TreeNode()) {
        TUIControlKind::Control<TTreeView>(aBinding)->SetSelected(node->TreeNode());
        node->TreeNode()->MakeVisible();
    }
}

QVariant ReadJSON(TUIControl& aBinding) { return QVariant(TUIControlKind::Control<TVeskJSONComboBox>(aBinding)->GetJSON()); }
void ShowJSON(TUIControl& aBinding, const QVariant& aValue)
{
    auto* box = TUIControlKind::Control<TVeskJSONComboBox>(aBinding);
    const QString path = aValue.toString();
    box->SetJSON(path);
    // The control normalises the path: its own form goes back into the property.
    if (box->GetJSON() != path && aBinding.HasProperty() && aBinding.fPropertyOwner)
        aBinding.StoreValue(ReadJSON(aBinding));
}
void RebuildJSON(TUIControl& aBinding)
{
    if (aBinding.GetSourceItemCollection() || !aBinding.fDynamicData.isEmpty())
        return;
    if (auto* variable = dynamic_cast<TResourceVariable*>(aBinding.fPropertyOwner))
        TUIControlKind::Control<TVeskJSONComboBox>(aBinding)->UpdateJSONData(variable->SourceData());
}

QVariant ReadLED(TUIControl& aBinding)
{
    return QVariant::fromValue(TVeskLEDColor(TUIControlKind::Control<TveskLEDColorComboBox>(aBinding)->GetLEDColor()));
}
void ShowLED(TUIControl& aBinding, const QVariant& aValue)
{
    TUIControlKind::Control<TveskLEDColorComboBox>(aBinding)->SetLEDColor(int(OrdinalOf(aValue)));
}


QVariant ReadEdit(TUIControl& aBinding)
{
    if (aBinding.GetSourceItemCollection())
        return ItemValue(nullptr);
    return QVariant(TUIControlKind::Control<QLineEdit>(aBinding)->text());
}
void ShowEdit(TUIControl& aBinding, const QVariant& aValue)
{
    auto* edit = TUIControlKind::Control<QLineEdit>(aBinding);
    QString text;
    if (aBinding.GetSourceItemCollection()) {
        TResourceItem* item = ValueItem(aValue);
        text = item ? item->GetCaption(ctCaption, true) : TUiText::tr("(Keine)");
    } else
        text = aValue.toString();
    if (edit->text() != text)
        edit->setText(text);
}

// A topic box hands its text over once the edit is finished.
void ShowTopic(TUIControl& aBinding, const QVariant& aValue)
{
    TUIControlKind::Control<TveskTopicSearchBox>(aBinding)->ShowTopic(aValue.toString());
}
void HookTopic(TUIControl& aBinding)
{
    TUIControl* b = &aBinding;
    TUIControlKind::Control<TveskTopicSearchBox>(aBinding)->OnEditFinished = [b] { TUIControlKind::Changed(*b); };
}
void UnhookTopic(TUIControl& aBinding)
{
    auto* box = TUIControlKind::Control<TveskTopicSearchBox>(aBinding);
    box->OnEditFinished = nullptr;
    box->ForgetTopic();
}

QVariant ReadMemo(TUIControl& aBinding) { return QVariant(TUIControlKind::Control<QPlainTextEdit>(aBinding)->toPlainText()); }
void ShowMemo(TUIControl& aBinding, const QVariant& aValue)
{
    auto* memo = TUIControlKind::Control<QPlainTextEdit>(aBinding);
    if (memo->toPlainText() != aValue.toString())
        memo->setPlainText(aValue.toString());
}
void DisconnectAll(TUIControl& aBinding) { TUIControlKind::Disconnect(aBinding); }

QVariant ReadVcColorPicker(TUIControl& aBinding)
{
    return QVariant(int(TUIControlKind::Control<TVcColorPicker>(aBinding)->SelectedColor()));
}
void ShowVcColorPicker(TUIControl& aBinding, const QVariant& aValue)
{
    TUIControlKind::Control<TVcColorPicker>(aBinding)->SetSelectedColor(TColor(aValue.toLongLong()));
}

QVariant ReadSwitch(TUIControl& aBinding)
{
    TResourceGraphic* graphics = aBinding.GetResourceGraphics();
    return ItemValue(graphics ? graphics->SelectedTopItem() : nullptr);
}
void ShowSwitch(TUIControl& aBinding, const QVariant& aValue)
{
    TResourceGraphic* graphics = aBinding.GetResourceGraphics();
    TResourceItem* item = ValueItem(aValue);
    if (!graphics || !item || graphics->IndexOf(item) < 0 || graphics->SelectedTopItem() == item)
        return;
    graphics->SetSelectedSingleItem(dynamic_cast<TResourceGraphic*>(item));
}

void HookComboBox(TUIControl& aBinding);
void UnhookComboBox(TUIControl& aBinding);
void HookListBox(TUIControl& aBinding);
void UnhookListBox(TUIControl& aBinding);

const TUIControlKind cKinds[] = {
    {"TListView", &TUIControlKind::Is<TListView>, ReadListView, ShowNothing, nullptr, nullptr, nullptr},
    {"TTreeView", &TUIControlKind::Is<TTreeView>, ReadTreeView, ShowTreeView, nullptr, nullptr, nullptr},
    {"TVeskJSONComboBox", &TUIControlKind::Is<TVeskJSONComboBox>, ReadJSON, ShowJSON, RebuildJSON,
     &TUIControlKind::HookOnChange<TVeskJSONComboBox>, &TUIControlKind::UnhookOnChange<TVeskJSONComboBox>},
    {"TveskLEDColorComboBox", &TUIControlKind::Is<TveskLEDColorComboBox>, ReadLED, ShowLED, nullptr,
     &TUIControlKind::HookOnChange<TveskLEDColorComboBox>, &TUIControlKind::UnhookOnChange<TveskLEDColorComboBox>},
    {"TComboBox", &TUIControlKind::Is<TCustomComboBox>, &TUIControlKind::ReadBox<TCustomComboBox>,
     &TUIControlKind::ShowBox<TCustomComboBox>, nullptr, HookComboBox, UnhookComboBox},
    {"TListBox", &TUIControlKind::Is<TListBox>, &TUIControlKind::ReadBox<TListBox>, &TUIControlKind::ShowBox<TListBox>,
     nullptr, HookListBox, UnhookListBox},
    // Toggled, not clicked: a value written into the box fires it as well, and
    // the change lock is what keeps that from going back into the property.
    {"TCheckBox", &TUIControlKind::Is<QCheckBox>, &TUIControlKind::ReadValue<QCheckBox, &QCheckBox::isChecked>,
     &TUIControlKind::ShowValue<QCheckBox, bool, &QCheckBox::setChecked>, nullptr,
     &TUIControlKind::HookSignal<QCheckBox, &QCheckBox::toggled>, DisconnectAll},
    {"TTrackBar", &TUIControlKind::Is<QSlider>, &TUIControlKind::ReadValue<QSlider, &QSlider::value>,
     &TUIControlKind::ShowValue<QSlider, int, &QSlider::setValue>, nullptr,
     &TUIControlKind::HookSignal<QSlider, &QSlider::valueChanged>, DisconnectAll},
    // Before "TEdit", which it is as well.
    {"TveskTopicSearchBox", &TUIControlKind::Is<TveskTopicSearchBox>, ReadEdit, ShowTopic, nullptr, HookTopic, UnhookTopic},
    {"TEdit", &TUIControlKind::Is<QLineEdit>, ReadEdit, ShowEdit, nullptr, &TUIControlKind::HookSignal<QLineEdit, &QLineEdit::textChanged>,
     DisconnectAll},
    {"TMemo", &TUIControlKind::Is<QPlainTextEdit>, ReadMemo, ShowMemo, nullptr,
     &TUIControlKind::HookSignal<QPlainTextEdit, &QPlainTextEdit::textChanged>, DisconnectAll},
    {"TNumberBox", &TUIControlKind::Is<TNumberBox>, nullptr, nullptr, nullptr, &TUIControlKind::HookOnChange<TNumberBox>,
     &TUIControlKind::UnhookOnChange<TNumberBox>},
    {"TVcColorPicker", &TUIControlKind::Is<TVcColorPicker>, ReadVcColorPicker, ShowVcColorPicker, nullptr,
     &TUIControlKind::HookOnChange<TVcColorPicker>, &TUIControlKind::UnhookOnChange<TVcColorPicker>},
    {"TVeskSwitch", &TUIControlKind::Is<TVeskSwitch>, ReadSwitch, ShowSwitch, nullptr, nullptr, nullptr},
};
const TUIControlKind& cNumberBoxKind =
    *std::find_if(std::begin(cKinds), std::end(cKinds), [](const TUIControlKind& k) { return std::strcmp(k.fName, "TNumberBox") == 0; });
} // namespace

const TUIControlKind* TUIControlKind::Of(const QWidget* aControl)
{
    if (!aControl)
        return nullptr;
    for (const TUIControlKind& k : cKinds)
        if (k.fIs(aControl))
            return &k;
    return nullptr;
}

namespace
{
// Combo boxes: the names or card captions are drawn by the binding, items by their collection.
void HookComboBox(TUIControl& aBinding)
{
    auto* box = TUIControlKind::Control<TCustomComboBox>(aBinding);
    box->SetStyle(csOwnerDrawFixed);
    TUIControlKind::HookOnChange<TCustomComboBox>(aBinding);
    TUIControl* b = &aBinding;
    box->OnDrawItem = [b, box](QPainter& aCanvas, int aIndex, const QRect& aRect, TOwnerDrawState aState) {
        TResourceItemCollection* c = b->GetSourceItemCollection();
        if (!c) {
            b->DrawNamedEntry(aCanvas, aIndex, aRect, aState);
            return;
        }
        PrepareOwnerDrawCanvas(aCanvas, box, aState);
        aCanvas.fillRect(aRect, aCanvas.brush());
        const QVariant o = aIndex >= 0 && aIndex < box->Count() ? box->ItemObject(aIndex) : QVariant();
        c->DrawComboItem(&aCanvas, box->ItemText(aIndex), ValueItem(o), aRect, b->fUIControlFlags);
    };
}
void UnhookComboBox(TUIControl& aBinding)
{
    auto* box = TUIControlKind::Control<TCustomComboBox>(aBinding);
    box->OnChange = nullptr;
    box->OnDrawItem = nullptr;
}
void HookListBox(TUIControl& aBinding)
{
    auto* box = TUIControlKind::Control<TListBox>(aBinding);
    TUIControl* b = &aBinding;
    box->OnClick = [b] { TUIControlKind::Changed(*b); };
    if (aBinding.fSourceItemCollection) {
        box->SetStyle(lbOwnerDrawFixed);
        box->OnDrawItem = [b, box](QPainter& aCanvas, int aIndex, const QRect& aRect, TOwnerDrawState aState) {
            TResourceItemCollection* c = b->GetSourceItemCollection();
            if (!c)
                return;
            PrepareOwnerDrawCanvas(aCanvas, box, aState);
            aCanvas.fillRect(aRect, aCanvas.brush());
            c->DrawListItem(&aCanvas, box->ItemText(aIndex), ValueItem(box->ItemObject(aIndex)), aRect, b->fUIControlFlags);
        };
    }
}
void UnhookListBox(TUIControl& aBinding)
{
    auto* box = TUIControlKind::Control<TListBox>(aBinding);
    box->OnClick = nullptr;
    box->OnDrawItem = nullptr;
}
} // namespace

// Construction ---------------------------------------------------------------------------

TUIControl::TUIControl(QWidget* aControl, bool aDragable, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                       TUIControlFlags aUIControlFlags)
    : fDragable(aDragable), fControl(aControl), fPropertyOwner(aPropertyOwner), fUIControlFlags(aUIControlFlags),
      fKind(TUIControlKind::Of(aControl))
{
    fControlGuard = aControl;
    if (aPropertyOwner)
        fProperty = GetRttiProperty(aPropertyOwner, aPropertyName, true);
    // Last: a constructor that throws must leave nothing connected to this.
    if (aControl)
        fControlDestroyedConnection = QObject::connect(aControl, &QObject::destroyed, [this] { ControlDestroyed(); });
}

TUIControl::~TUIControl()
{
    QObject::disconnect(fControlDestroyedConnection);
    if (TUIManager* m = GetUIManager())
        m->Unregister(this);
    for (int t = catDefaultAdd; t <= catDefaultMoveDown; ++t)
        QObject::disconnect(fDefaultActionConnections[t]);
    Unhook();
}

void TUIControl::ControlDestroyed()
{
    // The control is half torn down: nothing may reach it any more. A
    // registered binding goes with it, so no later refresh finds a dead control.
    fControlGuard = nullptr;
    TUIManager* m = GetUIManager();
    if (m && m->Contains(this))
        delete this;
}

void TUIControl::Hook()
{
    if (fKind && fKind->fHook)
        fKind->fHook(*this);
}

void TUIControl::Unhook()
{
    // A control freed before its binding has nothing left to unhook.
    if (fKind && fKind->fUnhook && fControlGuard)
        fKind->fUnhook(*this);
    TUIControlKind::Disconnect(*this);
}

void TUIControl::DrawNamedEntry(QPainter& aCanvas, int aIndex, const QRect& aRect, quint32 aState)
{
    auto* box = static_cast<TCustomComboBox*>(fControl);
    PrepareOwnerDrawCanvas(aCanvas, box, aState);
    aCanvas.fillRect(aRect, aCanvas.brush());
    int left = aRect.left();
    if (fVirtualImageList && aIndex >= 0 && aIndex < box->Count()) {
        const int top = aRect.top() + std::max(0, (aRect.height() - fVirtualImageList->Height()) / 2);
        fVirtualImageList->Draw(aCanvas, aRect.left(), top, int(OrdinalOf(box->ItemObject(aIndex))));
        left += fVirtualImageList->Width();
    }
    const QRect text(left + 2, aRect.top(), aRect.right() - left - 2, aRect.height());
    aCanvas.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, box->ItemText(aIndex));
}

TUIControl* TUIControl::CreateEdit(QLineEdit* aEdit, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                   TUIControlFlags aUIControlFlags)
{
    return TUIControlKind::CreateHooked(aEdit, true, aPropertyOwner, aPropertyName, aUIControlFlags);
}

TUIControl* TUIControl::CreateEdit(QLineEdit* aEdit, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                   TUIControlFlags aUIControlFlags, TResourceItemCollection* aSourceItemCollection)
{
    // Hooked first, then given the collection.
    TUIControl* b = TUIControlKind::CreateHooked(aEdit, true, aPropertyOwner, aPropertyName, aUIControlFlags);
    b->SetSourceItemCollection(aSourceItemCollection);
    return b;
}

TUIControl* TUIControl::CreateMemo(QPlainTextEdit* aMemo, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                   TUIControlFlags aUIControlFlags)
{
    return TUIControlKind::CreateHooked(aMemo, false, aPropertyOwner, aPropertyName, aUIControlFlags);
}

TUIControl* TUIControl::CreateCheckBox(QCheckBox* aCheckBox, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                       TUIControlFlags aUIControlFlags)
{
    return TUIControlKind::CreateHooked(aCheckBox, false, aPropertyOwner, aPropertyName, aUIControlFlags);
}

TUIControl* TUIControl::CreateTrackBar(QSlider* aTrackBar, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                       TUIControlFlags aUIControlFlags)
{
    return TUIControlKind::CreateHooked(aTrackBar, false, aPropertyOwner, aPropertyName, aUIControlFlags);
}

TUIControl* TUIControl::CreateNumberBox(TNumberBox* aNumberBox, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                        TUIControlFlags aUIControlFlags, double aMinValue, double aMaxValue)
{
    TUIControl* b = TUIControlKind::CreateHooked(aNumberBox, false, aPropertyOwner, aPropertyName, aUIControlFlags);
    ++b->fOnChangeLock;
    if (!std::isnan(aMinValue))
        aNumberBox->SetMinValue(aMinValue);
    if (!std::isnan(aMaxValue))
        aNumberBox->SetMaxValue(aMaxValue);
    --b->fOnChangeLock;
    return b;
}

TUIControl* TUIControl::CreateVcColorPicker(TVcColorPicker* aVcColorPicker, TResourceItem* aPropertyOwner,
                                            const QString& aPropertyName, TUIControlFlags aUIControlFlags)
{
    return TUIControlKind::CreateHooked(aVcColorPicker, false, aPropertyOwner, aPropertyName, aUIControlFlags);
}

TUIControl* TUIControl::CreateJSONComboBox(TVeskJSONComboBox* aJSONComboBox, TResourceItem* aPropertyOwner,
                                           const QString& aPropertyName, TUIControlFlags aUIControlFlags)
{
    return TUIControlKind::CreateHooked(aJSONComboBox, false, aPropertyOwner, aPropertyName, aUIControlFlags);
}

TUIControl* TUIControl::CreateveskLEDColorComboBox(TveskLEDColorComboBox* aveskLEDColorComboBox, TResourceItem* aPropertyOwner,
                                                   const QString& aPropertyName, TUIControlFlags aUIControlFlags)
{
    return TUIControlKind::CreateHooked(aveskLEDColorComboBox, false, aPropertyOwner, aPropertyName, aUIControlFlags);
}

TUIControl* TUIControl::CreateComboBox(TComboBox* aComboBox, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                       TUIControlFlags aUIControlFlags, const QStringList& aNames,
                                       TPrepareControlEvent aPrepareControlEvent)
{
    return TUIControlKind::CreateHooked(aComboBox, false, aPropertyOwner, aPropertyName, aUIControlFlags,
                                        TUIControlKind::Names(aNames, aPrepareControlEvent));
}

TUIControl* TUIControl::CreateComboBox(TComboBox* aComboBox, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                       TUIControlFlags aUIControlFlags, TCardPanel* aCardPanel,
                                       TPrepareControlEvent aPrepareControlEvent)
{
    return TUIControlKind::CreateHooked(aComboBox, false, aPropertyOwner, aPropertyName, aUIControlFlags,
                                        [aCardPanel, &aPrepareControlEvent](TUIControl& aBinding) {
                                            aBinding.fDynamicDataPrepareControlEvent = std::move(aPrepareControlEvent);
                                            aBinding.RegisterCardPanel(aCardPanel);
                                        });
}

TUIControl* TUIControl::CreateComboBox(TComboBox* aComboBox, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                       TUIControlFlags aUIControlFlags, TResourceItemCollection* aSourceItemCollection)
{
    return TUIControlKind::CreateHooked(aComboBox, true, aPropertyOwner, aPropertyName, aUIControlFlags,
                                        TUIControlKind::Items(aSourceItemCollection));
}

TUIControl* TUIControl::CreateListBox(TListBox* aListBox, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                      TUIControlFlags aUIControlFlags, const QStringList& aNames,
                                      TPrepareControlEvent aPrepareControlEvent)
{
    return TUIControlKind::CreateHooked(aListBox, false, aPropertyOwner, aPropertyName, aUIControlFlags,
                                        TUIControlKind::Names(aNames, aPrepareControlEvent));
}

TUIControl* TUIControl::CreateListBox(TListBox* aListBox, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                      TUIControlFlags aUIControlFlags, TResourceItemCollection* aSourceItemCollection)
{
    return TUIControlKind::CreateHooked(aListBox, true, aPropertyOwner, aPropertyName, aUIControlFlags,
                                        TUIControlKind::Items(aSourceItemCollection));
}

TUIControl* TUIControl::CreateVeskSwitch(TVeskSwitch* aVeskSwitch, TResourceItem* aPropertyOwner,
                                         TResourceItemCollection* aSourceItemCollection)
{
    auto* b = new TUIControl(aVeskSwitch, true, aPropertyOwner, QString(), 0);
    b->SetSourceItemCollection(aSourceItemCollection);
    return b;
}

TUIControl* TUIControl::CreateTreeView(TTreeView* aTreeView)
{
    return new TUIControl(aTreeView, true, nullptr, QString(), 0);
}

QString TUIControl::ClassName() const { return QStringLiteral("TUIControl"); }

void TUIControl::RaiseUnknownControlType(const char* aOperation) const
{
    throw EVeskError(QStringLiteral("%1.%2: Unknown Control Type %3!")
                         .arg(ClassName(), QLatin1String(aOperation),
                              fControl ? QString::fromLatin1(fControl->metaObject()->className()) : QStringLiteral("nil")));
}

// Registration ------------------------------------------------------------------------------

void TUIControl::SetSourceItemCollection(TResourceItemCollection* aCollection)
{
    fSourceItemCollection = aCollection;
    if (fProperty.isValid() || !aCollection || aCollection->Count() == 0 || (fUIControlFlags & uicfNilIsSelectable))
        fTempPropertyValue = ItemValue(nullptr);
    else
        fTempPropertyValue = ItemValue(aCollection->FirstItem());
}

void TUIControl::RegisterAction(TControlActionType aControlActionType, TControlActionTypes aControlActionTypes, QAction* aAction)
{
    if (!aAction || aControlActionType < 0 || aControlActionType >= cControlActionTypeCount)
        return;
    fActions[aControlActionType] = aAction;
    aAction->setVisible((aControlActionTypes & ActionTypeSet(aControlActionType)) != 0);
    UpdateAction(aControlActionType);
    if (aControlActionType <= catDefaultMoveDown) {
        QObject::disconnect(fDefaultActionConnections[aControlActionType]);
        fDefaultActionConnections[aControlActionType] =
            QObject::connect(aAction, &QAction::triggered, [this, aAction] { DefaultActionExecute(aAction); });
    }
}

void TUIControl::RegisterAction(TControlActionType aControlActionType, QAction* aAction)
{
    RegisterAction(aControlActionType, ActionTypeSet(aControlActionType), aAction);
}

void TUIControl::RegisterAction(TControlActionType aControlActionType, QAction* aAction, const QString& aPropertyName)
{
    RegisterAction(aControlActionType, aAction);
    RegisterProperty(aPropertyName);
}

void TUIControl::RegisterProperty(const QString& aPropertyName)
{
    if (aPropertyName.isEmpty())
        return;
    const QMetaProperty p = GetRttiProperty(fPropertyOwner, aPropertyName, true);
    if (p.isValid())
        fAdditionalProperties.append(p);
}

void TUIControl::SetTextHint(const QString& aTextHint)
{
    if (auto* edit = qobject_cast<QLineEdit*>(fControl))
        edit->setPlaceholderText(aTextHint);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(fControl))
        memo->setPlaceholderText(aTextHint);
    else if (auto* number = qobject_cast<TNumberBox*>(fControl))
        number->SetTextHint(aTextHint);
}

void TUIControl::RegisterDynamicData(const QStringList& aDynamicData, TPrepareControlEvent aPrepareControlEvent)
{
    fDynamicData = aDynamicData;
    fDynamicDataPrepareControlEvent = std::move(aPrepareControlEvent);
}

// Values ------------------------------------------------------------------------------------------

namespace
{
struct TChangeLock
{
    explicit TChangeLock(int& aLock) : fLock(aLock) { ++fLock; }
    ~TChangeLock() { --fLock; }
    int& fLock;
};
} // namespace

QVariant TUIControl::GetValueFromControl()
{
    TChangeLock lock(fOnChangeLock);
    if (!fKind)
        RaiseUnknownControlType("GetValueFromControl");
    if (fKind == &cNumberBoxKind) {
        auto* box = static_cast<TNumberBox*>(fControl);
        const QVariant current = fProperty.isValid() && fPropertyOwner ? GetValueFromProperty() : fTempPropertyValue;
        switch (KindOfValue(current)) {
        case TValueKind::Integer: return ValueForProperty(fProperty, QVariant(box->ValueInt()));
        case TValueKind::Float: return QVariant(box->ValueFloat());
        default:
            throw EVeskError(QStringLiteral("%1.GetValueFromControl: Unknown Kind for Control %2!")
                                 .arg(ClassName(), QString::fromLatin1(fControl->metaObject()->className())));
        }
    }
    return fKind->fRead(*this);
}

QVariant TUIControl::GetValueFromProperty() const
{
    if (!fProperty.isValid() || !fPropertyOwner)
        throw EVeskError(QStringLiteral("%1.GetValueFromProperty: Property not valid!").arg(ClassName()));
    return ReadRttiProperty(fPropertyOwner, fProperty);
}

QVariant TUIControl::GetCurrentValue()
{
    if (fProperty.isValid() && fPropertyOwner)
        return GetValueFromProperty();
    return GetValueFromControl();
}

TResourceItem* TUIControl::GetCurrentItem()
{
    // Property-less bindings without a known control kind hold their value themselves.
    if (!(fProperty.isValid() && fPropertyOwner) && !fKind)
        return ValueItem(fTempPropertyValue);
    return ValueItem(GetCurrentValue());
}

void TUIControl::StoreValue(const QVariant& aValue)
{
    if (fPropertyOwner && fProperty.isValid())
        WriteRttiProperty(fPropertyOwner, fProperty, ValueForProperty(fProperty, aValue));
    else
        fTempPropertyValue = aValue;
}

void TUIControl::SetValue(const QVariant& aValue, TValueControlUpdateFlags aUpdateFlags)
{
    StoreValue(aValue);
    PutPropertyIntoControl(aUpdateFlags);
}

void TUIControl::RebuildEntries()
{
    if (!fKind)
        return;
    if (fKind->fRead == &TUIControlKind::ReadBox<TCustomComboBox>)
        TUIControlKind::RebuildBox<TCustomComboBox>(*this);
    else if (fKind->fRead == &TUIControlKind::ReadBox<TListBox>)
        TUIControlKind::RebuildBox<TListBox>(*this);
    else if (fKind->fRebuild)
        fKind->fRebuild(*this);
}

void TUIControl::PutValueIntoControl(const QVariant& aValue, TValueControlUpdateFlags aUpdateFlags)
{
    TChangeLock lock(fOnChangeLock);
    if (!fKind)
        RaiseUnknownControlType("PutValueIntoControl");
    if (aUpdateFlags & vcufData)
        RebuildEntries();
    if (aUpdateFlags & vcufSelection) {
        if (fKind == &cNumberBoxKind) {
            auto* box = static_cast<TNumberBox*>(fControl);
            switch (KindOfValue(aValue)) {
            case TValueKind::Integer: box->SetValueInt(int(OrdinalOf(aValue))); break;
            case TValueKind::Float: box->SetValueFloat(aValue.toDouble()); break;
            default:
                throw EVeskError(QStringLiteral("%1.PutValueIntoControl: Unknown Kind for Control %2!")
                                     .arg(ClassName(), QString::fromLatin1(fControl->metaObject()->className())));
            }
        } else
            fKind->fShow(*this, aValue);
    }
    ValueShown(aUpdateFlags);
}

void TUIControl::ValueShown(TValueControlUpdateFlags aUpdateFlags)
{
    if (aUpdateFlags & vcufFocusControl)
        FocusControl();
    UpdateActions();
    if (fChangeEvent)
        fChangeEvent(fControl);
}

void TUIControl::PutPropertyIntoControl(TValueControlUpdateFlags aUpdateFlags)
{
    if (fItemGone)
        return;
    if (qobject_cast<TVeskSwitch*>(fControl)) {
        // The switch draws the model itself.
        UpdateActions();
        if (fChangeEvent)
            fChangeEvent(fControl);
        if (aUpdateFlags & vcufFocusControl)
            FocusControl();
        return;
    }
    if (fProperty.isValid() && fPropertyOwner)
        PutValueIntoControl(GetValueFromProperty(), aUpdateFlags);
    else
        PutValueIntoControl(fTempPropertyValue, aUpdateFlags);
}

void TUIControl::UpdateControl(TValueControlUpdateFlags aUpdateFlags)
{
    if (fOnChangeLock > 0 || fItemGone)
        return;
    TUIManager* m = GetUIManager();
    if (m && m->IsLocked()) {
        fUpdateFlags |= aUpdateFlags;
        return;
    }
    fUpdateFlags = 0;
    Refresh(aUpdateFlags);
}

void TUIControl::FlushPendingUpdate()
{
    if (!fUpdateFlags)
        return;
    const TValueControlUpdateFlags flags = fUpdateFlags;
    fUpdateFlags = 0;
    if (fOnChangeLock > 0 || fItemGone)
        return;
    Refresh(flags);
}

void TUIControl::ControlChanged(QObject* aSender)
{
    if (fOnChangeLock > 0 || aSender != fControl || fItemGone)
        return;
    const QVariant v = GetValueFromControl();
    if (fProperty.isValid() && fPropertyOwner) {
        if (SameValue(ValueForProperty(fProperty, v), GetValueFromProperty()))
            return;
    } else if (SameValue(v, fTempPropertyValue))
        return;
    TChangeLock lock(fOnChangeLock);
    StoreValue(v);
    UpdateActions();
    if (fChangeEvent)
        fChangeEvent(fControl);
}

void TUIControl::ItemFreed(TResourceItem* aItem)
{
    if (HeldItemAddress(fTempPropertyValue) == static_cast<const void*>(static_cast<TItem*>(aItem)))
        fTempPropertyValue = ItemValue(nullptr);
    if (fDragDropStartResource == aItem)
        fDragDropStartResource = nullptr;
    if (fDragDropOriginalResourceGraphic && static_cast<TResourceItem*>(fDragDropOriginalResourceGraphic) == aItem)
        fDragDropOriginalResourceGraphic = nullptr;
    if (fPropertyOwner == aItem || (fSourceItemCollection && static_cast<TResourceItem*>(fSourceItemCollection) == aItem)) {
        fPropertyOwner = nullptr;
        fSourceItemCollection = nullptr;
        fUpdateFlags = 0;
        fItemGone = true;
    }
}

// Collections ---------------------------------------------------------------------------------

int TUIControl::GetViewKind() const { return IsMainProjectTree(fControl) ? vkProjectTree : vkPlain; }

TResourceItemCollection* TUIControl::GetSourceItemCollection() const { return fSourceItemCollection; }

const QMetaObject* TUIControl::GetChildItemClass() const
{
    TResourceItemCollection* c = GetSourceItemCollection();
    return c ? c->GetChildItemClass() : nullptr;
}

TResourceItemCollection* TUIControl::GetResourceItemCollection()
{
    if (auto* tree = qobject_cast<TTreeView*>(fControl)) {
        TTreeNode* node = tree->Selected();
        auto* item = dynamic_cast<TBaseNode*>(node ? DataItem(node->Data()) : nullptr);
        return item ? item->SubNodes() : nullptr;
    }
    return GetSourceItemCollection();
}

TResourceGraphic* TUIControl::GetResourceGraphics()
{
    TResourceItemCollection* c = GetResourceItemCollection();
    if (auto* graphics = dynamic_cast<TResourceGraphic*>(c))
        return graphics;
    if (auto* pages = dynamic_cast<TResourcePageList*>(c))
        if (TResourcePage* page = pages->ActivePage())
            return page->ResourceGraphics();
    return nullptr;
}

TResourcePage* TUIControl::GetResourcePage()
{
    auto* graphics = dynamic_cast<TResourceGraphic*>(GetResourceItemCollection());
    for (TItem* owner = graphics ? graphics->Owner() : nullptr; owner; owner = owner->Owner())
        if (auto* page = dynamic_cast<TResourcePage*>(owner))
            return page;
    return nullptr;
}

bool TUIControl::IsListView() const { return qobject_cast<const TListView*>(LiveControl()) != nullptr; }
bool TUIControl::IsTreeView() const { return qobject_cast<const TTreeView*>(LiveControl()) != nullptr; }

bool TUIControl::IsBoundTo(const TResourceItem* aPropertyOwner, const QMetaProperty& aProperty) const
{
    if (fItemGone)
        return false;
    if (fPropertyOwner == aPropertyOwner && fProperty.isValid() && SameRttiProperty(fProperty, aProperty))
        return true;
    if (!fAdditionalProperties.isEmpty()) {
        for (const QMetaProperty& p : fAdditionalProperties)
            if (SameRttiProperty(p, aProperty))
                return true;
        return false;
    }
    if (IsTreeView())
        return aProperty.isValid() && qstricmp(aProperty.name(), "EditName") == 0;
    return false;
}

bool TUIControl::ShowsItem(const TResourceItem* aResourceItem) const
{
    TResourceItemCollection* c = fItemGone ? nullptr : GetSourceItemCollection();
    if (!c || !aResourceItem)
        return false;
    if (c == aResourceItem || c == aResourceItem->Owner() || c->IndexOf(aResourceItem) >= 0)
        return true;
    return dynamic_cast<TResourceGraphic*>(c) && aResourceItem->IsOwnedBy(c);
}

QWidget* TUIControl::LiveControl() const { return fControlGuard.data(); }

QString TUIControl::UniqueControlName() const
{
    if (!fUniqueControlNameKnown) {
        fUniqueControlName = GetUniqueControlName(fControl);
        fUniqueControlNameKnown = true;
    }
    return fUniqueControlName;
}

// Actions --------------------------------------------------------------------------------------------

void TUIControl::UpdateAction(TControlActionType aType)
{
    QAction* action = aType >= 0 && aType < cControlActionTypeCount ? fActions[aType].data() : nullptr;
    if (!action)
        return;
    action->setEnabled(GetActionEnabled(aType));
    if (aType == catShowGrid || aType == catSnapToGrid || aType == catPagePreviewMode) {
        action->setCheckable(true);
        action->setChecked(GetActionChecked(aType));
    }
    if (aType == catPagePreviewMode)
        action->setProperty("ImageIndex", GetActionImageIndex(aType));
}

void TUIControl::UpdateActions()
{
    for (int t = 0; t < cControlActionTypeCount; ++t)
        UpdateAction(TControlActionType(t));
    if (fCardPanel && qobject_cast<TComboBox*>(fControl)) {
        const qint64 ordinal = OrdinalOf(GetCurrentValue());
        fCardPanel->SetActiveCardIndex(ordinal < 0 ? -1 : int(ordinal));
    }
}

bool TUIControl::GetActionEnabled(int aType)
{
    TResourceItemCollection* c = GetSourceItemCollection();
    auto current = [this] { return GetCurrentItem(); };
    auto allowed = [this](TResourceItem* aItem, TUserOperation aOperation) {
        return aItem->UserOperationAllowed(aOperation, fPropertyOwner);
    };
    switch (aType) {
    case catDefaultAdd:
    case catCustomAdd:
        return c && c->UserAddItemAllowed(nullptr);
    case catDefaultEdit:
    case catCustomEdit: {
        TResourceItem* i = current();
        return i && allowed(i, uoEdit);
    }
    case catDefaultRemove:
    case catCustomRemove: {
        TResourceItem* i = current();
        // An item outside the listed collection counts as removable.
        return i && (c != i->Owner() || allowed(i, uoRemove));
    }
    case catDefaultMoveUp:
    case catDefaultMoveDown: {
        TResourceItem* i = current();
        return i && c && c == i->Owner() && allowed(i, aType == catDefaultMoveUp ? uoMoveUp : uoMoveDown);
    }
    case catClearAssignment:
    case catApplyToOne:
    case catUse:
        return current() != nullptr;
    case catApplyToAll:
        return true;
    case catReloadAll:
    case catRemoveAll:
        return c && c->Count() > 0;
    case catPlaySound: {
        TResourceItem* i = current();
        return dynamic_cast<TResourceSound*>(i) != nullptr;
    }
    case catShowGrid:
    case catSnapToGrid:
    case catPagePreviewMode:
        return dynamic_cast<TResourcePageList*>(fPropertyOwner) != nullptr;
    default:
        throw EVeskError(QStringLiteral("%1.GetActionEnabled: Unknown ActionType %2").arg(ClassName(), ControlActionTypeName(aType)));
    }
}

bool TUIControl::GetActionChecked(int aType)
{
    auto* pages = dynamic_cast<TResourcePageList*>(fPropertyOwner);
    switch (aType) {
    case catShowGrid: return pages && pages->ShowGrid();
    case catSnapToGrid: return pages && pages->SnapToGrid();
    case catPagePreviewMode: return pages && pages->PagePreviewMode() == VeskDesign::ppmLarge;
    default:
        if (aType >= 0 && aType < cControlActionTypeCount)
            return false;
        throw EVeskError(QStringLiteral("%1.GetActionChecked: Unknown ActionType %2").arg(ClassName(), ControlActionTypeName(aType)));
    }
}

int TUIControl::GetActionImageIndex(int aType)
{
    if (aType != catPagePreviewMode)
        return -1;
    auto* pages = dynamic_cast<TResourcePageList*>(fPropertyOwner);
    return 44 + (pages ? int(pages->PagePreviewMode()) : 0);
}

void TUIControl::DefaultActionExecute(QAction* aSender)
{
    // What a box holds typed is taken (or refused) before an entry is added,
    // edited, removed or moved.
    if (!aSender || !FinishFocusedEdit())
        return;
    if (aSender == fActions[catDefaultAdd]) {
        if (auto* list = dynamic_cast<TResourceItemList*>(fSourceItemCollection)) {
            TUndoSectionGuard step(list, fControl);
            list->DoUserAdd(fControl, 0);
        }
        return;
    }
    TResourceItem* item = GetCurrentItem();
    if (!item)
        return;
    TUndoSectionGuard step(item, fControl);
    if (aSender == fActions[catDefaultEdit])
        item->DoUserEdit(fControl, false);
    else if (aSender == fActions[catDefaultRemove])
        item->DoUserRemove(fControl);
    else if (aSender == fActions[catDefaultMoveUp])
        item->DoUserMove(fControl, true);
    else if (aSender == fActions[catDefaultMoveDown])
        item->DoUserMove(fControl, false);
}

void TUIControl::FocusControl()
{
    if (!LiveControl() || !fControl->isEnabled() || fControl->focusPolicy() == Qt::NoFocus || !fControl->window()->isVisible())
        return;
    // Showing: nothing hidden up to the window, except by a collapsed category panel.
    QList<TCategoryPanel*> collapsed;
    for (QWidget* w = fControl; w && !w->isWindow(); w = w->parentWidget()) {
        if (auto* panel = qobject_cast<TCategoryPanel*>(w); panel && panel->Collapsed())
            collapsed.append(panel);
        if (w->isHidden() && !(qobject_cast<TCategoryPanelSurface*>(w) && qobject_cast<TCategoryPanel*>(w->parentWidget()) &&
                               static_cast<TCategoryPanel*>(w->parentWidget())->Collapsed()))
            return;
    }
    for (TCategoryPanel* panel : collapsed)
        panel->Expand();
    fControl->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(fControl))
        edit->selectAll();
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(fControl))
        memo->selectAll();
}

// Drag and drop -------------------------------------------------------------------------------------

TResourceItem* TUIControl::GetDropTargetItem(const QPoint* aPoint)
{
    if (IsMainProjectTree(fControl)) {
        if (!aPoint)
            return GetCurrentItem();
        TTreeNode* node = static_cast<TTreeView*>(fControl)->GetNodeAt(aPoint->x(), aPoint->y());
        return node ? DataItem(node->Data()) : nullptr;
    }
    if (qobject_cast<TVeskSwitch*>(fControl))
        return fSourceItemCollection;
    if (fPropertyOwner && (qobject_cast<QLineEdit*>(fControl) || qobject_cast<TCustomComboBox*>(fControl)))
        return fPropertyOwner;
    TResourceItem* item = GetCurrentItem();
    if (!item && IsListView())
        return GetSourceItemCollection();
    return item;
}

TResourceItem* TUIControl::StartDragDrop()
{
    fDragDropStartResource = GetDropTargetItem(nullptr);
    return fDragDropStartResource;
}

void TUIControl::RestoreDragDropSelection()
{
    if (!fDragDropOriginalResourceState)
        return;
    if (TResourceGraphic* graphics = GetResourceGraphics())
        graphics->SetSelectedSingleItem(fDragDropOriginalResourceGraphic);
    fDragDropOriginalResourceState = false;
    fDragDropOriginalResourceGraphic = nullptr;
}

int TUIControl::DragOverDrop(bool aDrop, TUIControl* aSourceUIControl, const QPoint& aPoint, const QPoint& aHotSpot)
{
    if (!aSourceUIControl || !aSourceUIControl->fDragDropStartResource)
        return 0;
    const quint32 keys = GetModifierKeys();
    const int mode = (keys & 1) ? 1 : (keys & 4) ? 2 : (keys & 2) ? 3 : 0;
    int result = 0;
    TResourceItem* item = GetDropTargetItem(&aPoint);
    while (item) {
        if (!item->DragOverDrop(aDrop, aSourceUIControl->fDragDropStartResource, aSourceUIControl, this, mode, aPoint, aHotSpot, result))
            break;
        if (result != 0)
            break;
        item = dynamic_cast<TResourceItem*>(item->Owner());
    }
    return result;
}
