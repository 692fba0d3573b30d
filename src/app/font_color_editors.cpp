/*
 * Builds the font and colour dialogs on a shared base that supplies the name field, the default
 * check box and the button row. Each derived constructor lays out its own content, calls
 * FinishForm to bind it to the resource item, fills the controls and then calls Changed(nullptr)
 * for the first display. From then on user input arrives in Changed with the control as sender.
 * The font dialog keeps its working font in the preview label and pushes it to the item from
 * there, while the colour dialog sends each colour through ShowColor. fLockCounter and fShowing
 * keep programmatic updates of the controls from coming back as user input. The destructors close
 * the bindings while the bound controls still exist.
 */
#include "app/font_color_editors.h"

#include "controls/list_box.h"
#include "controls/screen_pickup.h"
#include "controls/search_box.h"
#include "controls/vc_color_picker.h"
#include "controls/vc_types.h"
#include "framework/help_tools.h"
#include "framework/ui_control.h"
#include "framework/ui_manager.h"
#include "model/switch_font.h"
#include "platform/ui_text.h"

#include <QAction>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace {

// Dark window colour shared by both dialogs; the font preview sets its text to white to stand out
// against it.
const QColor kBackground(25, 29, 34);

// The buddy makes the '&' shortcut in the caption work: with "&Name", Alt+N moves the focus to
// aBuddy. The label belongs to aParent.
QLabel* Caption(const QString& aText, QWidget* aBuddy, QWidget* aParent)
{
    auto* label = new QLabel(aText, aParent);
    label->setBuddy(aBuddy);
    return label;
}

// The picture "013_EditPickup" when the program has it, else a drawn cross hair.
QIcon PickupIcon()
{
    // An icon built from a missing file is not reliably null, so the test asks whether it offers
    // any size at all.
    QIcon icon(QStringLiteral(":/images/013_EditPickup.png"));
    if (!icon.availableSizes().isEmpty())
        return icon;
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined content and must be cleared before the cross hair is painted on
    // it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QPen(Qt::white, 1));
    p.drawEllipse(3, 3, 9, 9);
    p.drawLine(8, 0, 8, 15);
    p.drawLine(0, 8, 15, 8);
    return QIcon(pixmap);
}

// Tells whether a key may stand in for a click on the button. isVisibleTo() ignores whether the
// window itself is shown yet, so what counts is that the button has not been hidden within it.
// Null gives false.
bool Pressable(QPushButton* aButton)
{
    return aButton && aButton->isVisibleTo(aButton->window()) && aButton->isEnabled();
}

} // namespace

// ---------------------------------------------------------------------------
// TResourceEditorFormBase

TResourceEditorFormBase::TResourceEditorFormBase(TResourceItem* aResourceItem, bool aCanCancel, int aDefaultResourceType)
    : TEditForm(aResourceItem, aCanCancel, aDefaultResourceType)
{
    setWindowFlags(Qt::Tool | Qt::WindowSystemMenuHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBackground);
    setPalette(pal);
    setAutoFillBackground(true);

    // The name field and the default check box are created without a place; the derived
    // constructor adds them to its own layout, which moves them to the content panel.
    EditEditName = new QLineEdit(this);
    EditEditName->setObjectName(QStringLiteral("EditEditName"));
    CheckBoxUseAsDefault = new QCheckBox(TUiText::tr("Als Standard verwenden"), this);
    CheckBoxUseAsDefault->setObjectName(QStringLiteral("CheckBoxUseAsDefault"));

    fPanelButtons = new QWidget(this);
    fPanelButtons->setObjectName(QStringLiteral("PanelButtons"));
    auto* row = new QHBoxLayout(fPanelButtons);
    ActionHelp = new QAction(TUiText::tr("Hilfe"), this);
    ActionHelp->setShortcut(QKeySequence(Qt::Key_F1));
    // The F1 shortcut works only once the action belongs to a widget. The help button triggers the
    // same action, so key and click take one path.
    addAction(ActionHelp);
    ButtonHelp = new QPushButton(ActionHelp->text(), fPanelButtons);
    ButtonHelp->setObjectName(QStringLiteral("ButtonHelp"));
    // In a dialog, Enter presses an auto-default button. Switching this off for help and discard
    // keeps Enter from triggering them; the close button keeps the default behaviour.
    ButtonHelp->setAutoDefault(false);
    connect(ButtonHelp, &QPushButton::clicked, ActionHelp, &QAction::trigger);
    ButtonDiscard = new QPushButton(TUiText::tr("Verwerfen"), fPanelButtons);
    ButtonDiscard->setObjectName(QStringLiteral("ButtonDiscard"));
    ButtonDiscard->setAutoDefault(false);
    ButtonClose = new QPushButton(TUiText::tr("&Schließen"), fPanelButtons);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    row->addWidget(ButtonHelp);
    row->addStretch(1);
    row->addWidget(ButtonDiscard);
    row->addWidget(ButtonClose);
}

// Second half of the construction, to be called once by the derived constructor after its content
// panel is filled. It binds the name and default controls, hands the buttons to the base class and
// sets the initial size. Without a manager or an item the bindings are skipped.
void TResourceEditorFormBase::FinishForm(int aHelpContext, QWidget* aPanelContent, bool aCanCancel)
{
    TUIManager* ui = GetUIManager();
    if (ui && ResourceItem()) {
        ui->OpenEditProperty(EditEditName, ResourceItem(), QStringLiteral("EditName"));
        ui->OpenUseAsDefault(CheckBoxUseAsDefault, ResourceItem(), DefaultResourceType());
    }
    // The default name shows as a placeholder while the field is empty, without becoming the
    // item's name.
    if (ResourceItem())
        EditEditName->setPlaceholderText(ResourceItem()->GetDefaultName());
    // clicked() is emitted for user action and not for setChecked(), so setting the box from code
    // does not write the default back. The manager is fetched again at each click instead of being
    // kept in the lambda.
    connect(CheckBoxUseAsDefault, &QCheckBox::clicked, this, [this] {
        if (TUIManager* m = GetUIManager())
            m->SetUseAsDefault(CheckBoxUseAsDefault, ResourceItem(), DefaultResourceType());
    });
    InitEditForm(aHelpContext, ActionHelp, ButtonDiscard, ButtonClose, aPanelContent, fPanelButtons, aCanCancel);
    // The close button keeps its own caption; the base names it for cancellable dialogs.
    ButtonClose->setText(TUiText::tr("&Schließen"));
    resize(300, 320);
}

// Detaches the given controls from the manager; null entries and a missing manager are tolerated.
// Derived destructors call it because the child widgets are deleted later, in the QWidget
// destructor, and are still valid at that point.
void TResourceEditorFormBase::CloseBindings(const QList<QWidget*>& aControls)
{
    if (TUIManager* ui = GetUIManager())
        for (QWidget* w : aControls)
            if (w)
                ui->Close(w);
}

void TResourceEditorFormBase::resizeEvent(QResizeEvent* aEvent)
{
    TEditForm::resizeEvent(aEvent);
    DoResize();
}

// ---------------------------------------------------------------------------
// TFontEditorForm

TFontEditorForm::TFontEditorForm(TResourceItem* aResourceItem, bool aCanCancel, int aDefaultResourceType)
    : TResourceEditorFormBase(aResourceItem, aCanCancel, aDefaultResourceType)
{
    setWindowTitle(TUiText::tr("Schriftart"));
    // Held until the controls carry the item's values. Otherwise filling the search boxes would
    // run Changed and push a half-initialised font to the item.
    ++fLockCounter;
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("PanelContent"));
    auto* grid = new QGridLayout(content);

    SearchBoxFontName = new TSearchBox(content);
    SearchBoxFontName->setObjectName(QStringLiteral("SearchBoxFontName"));
    ListBoxFontName = new TListBox(content);
    ListBoxFontName->setObjectName(QStringLiteral("ListBoxFontName"));
    // Both lists refuse the focus so that it stays in the search box above them; eventFilter moves
    // their selection with the arrow keys instead.
    ListBoxFontName->setFocusPolicy(Qt::NoFocus);
    SearchBoxFontSize = new TSearchBox(content);
    SearchBoxFontSize->setObjectName(QStringLiteral("SearchBoxFontSize"));
    // Digits only, and the empty text is valid too, so the field can be cleared while typing.
    SearchBoxFontSize->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), SearchBoxFontSize));
    ListBoxFontSize = new TListBox(content);
    ListBoxFontSize->setObjectName(QStringLiteral("ListBoxFontSize"));
    ListBoxFontSize->setFocusPolicy(Qt::NoFocus);
    CheckBoxFontStyleBold = new QCheckBox(TUiText::tr("Fett"), content);
    CheckBoxFontStyleItalic = new QCheckBox(TUiText::tr("Kursiv"), content);
    CheckBoxFontStyleUnderline = new QCheckBox(TUiText::tr("Unterstrichen"), content);
    LabelFontPreview = new QLabel(QStringLiteral("AaBbYyZz"), content);
    LabelFontPreview->setObjectName(QStringLiteral("LabelFontPreview"));
    LabelFontPreview->setAlignment(Qt::AlignCenter);
    // With no offset the shadow surrounds the glyphs evenly and acts as a dark outline for the
    // white preview text.
    auto* glow = new QGraphicsDropShadowEffect(LabelFontPreview);
    glow->setOffset(0, 0);
    glow->setBlurRadius(4);
    glow->setColor(Qt::black);
    LabelFontPreview->setGraphicsEffect(glow);
    LabelFontInfo = new QLabel(content);
    LabelFontInfo->setObjectName(QStringLiteral("LabelFontInfo"));

    grid->addWidget(Caption(TUiText::tr("&Name"), EditEditName, content), 0, 0, 1, 2);
    grid->addWidget(EditEditName, 1, 0, 1, 2);
    grid->addWidget(Caption(TUiText::tr("&Schriftart"), SearchBoxFontName, content), 2, 0);
    grid->addWidget(Caption(TUiText::tr("Schriftgrad"), SearchBoxFontSize, content), 2, 1);
    grid->addWidget(SearchBoxFontName, 3, 0);
    grid->addWidget(SearchBoxFontSize, 3, 1);
    grid->addWidget(ListBoxFontName, 4, 0);
    grid->addWidget(ListBoxFontSize, 4, 1);
    auto* styles = new QHBoxLayout();
    styles->addWidget(CheckBoxFontStyleBold);
    styles->addWidget(CheckBoxFontStyleItalic);
    styles->addWidget(CheckBoxFontStyleUnderline);
    grid->addLayout(styles, 5, 0, 1, 2);
    grid->addWidget(LabelFontInfo, 6, 0, 1, 2);
    grid->addWidget(LabelFontPreview, 7, 0, 1, 2);
    grid->addWidget(CheckBoxUseAsDefault, 8, 0, 1, 2);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 1);

    // Each name as a font object reports it.
    ListBoxFontName->BeginUpdate();
    for (const QString& family : QFontDatabase::families())
        ListBoxFontName->AddItem(QFontInfo(QFont(family)).family());
    ListBoxFontName->EndUpdate();
    // Offers the even sizes 4, 6, 8 up to 30, which makes 14 entries.
    for (int size = 4; size <= 30; size += 2)
        ListBoxFontSize->AddItem(QString::number(size));

    SearchBoxFontName->installEventFilter(this);
    SearchBoxFontSize->installEventFilter(this);
    SearchBoxFontName->OnChange = [this] { Changed(SearchBoxFontName); };
    SearchBoxFontSize->OnChange = [this] { Changed(SearchBoxFontSize); };
    ListBoxFontName->OnClick = [this] { Changed(ListBoxFontName); };
    ListBoxFontSize->OnClick = [this] { Changed(ListBoxFontSize); };
    for (QCheckBox* box : {CheckBoxFontStyleBold, CheckBoxFontStyleItalic, CheckBoxFontStyleUnderline})
        connect(box, &QCheckBox::clicked, this, [this, box] { Changed(box); });

    FinishForm(20, content, aCanCancel);
    if (TResourceFont* font = Font()) {
        SearchBoxFontName->SetText(font->FontName());
        SearchBoxFontSize->SetText(QString::number(font->FontSize()));
        CheckBoxFontStyleBold->setChecked(font->FontStyle() & fsBold);
        CheckBoxFontStyleItalic->setChecked(font->FontStyle() & fsItalic);
        CheckBoxFontStyleUnderline->setChecked(font->FontStyle() & fsUnderline);
        // The preview takes over the item's complete font, because Changed starts from the preview
        // and alters just the attribute that was edited.
        LabelFontPreview->setFont(font->WindowsFont());
    }
    QPalette pal = LabelFontPreview->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    LabelFontPreview->setPalette(pal);
    // The lock must be released first, or Changed would return at once. A null sender then looks
    // up both search texts, selects the matching list entries and fills the memory info.
    --fLockCounter;
    Changed(nullptr);
}

TFontEditorForm::~TFontEditorForm()
{
    CloseBindings({EditEditName});
}

// Null when there is no item or it is of another type; Changed tests this before it does anything.
TResourceFont* TFontEditorForm::Font() const
{
    return dynamic_cast<TResourceFont*>(ResourceItem());
}

// Writes the preview font to the item. The caller must have checked Font(), and the preview must
// already hold the new font.
void TFontEditorForm::PushFont()
{
    const QFont f = LabelFontPreview->font();
    Font()->UpdateWindowsFont(&f);
}

// Selects the entry equal to aText, ignoring case and outer blanks, and returns whether there was
// one. Without an exact match the selection is cleared and the list merely scrolls to the first
// entry with that beginning: in the size list "1" selects nothing but brings "10" to the top.
bool TFontEditorForm::LookUp(TListBox* aList, const QString& aText)
{
    const QString text = aText.trimmed();
    int found = -1;
    for (int i = 0; i < aList->Count() && found < 0; ++i)
        if (aList->ItemText(i).compare(text, Qt::CaseInsensitive) == 0)
            found = i;
    aList->SetItemIndex(found);
    int top = found;
    // Runs only when no exact match was found. The empty text is excluded because every entry
    // starts with it, which would scroll the list back to its top.
    for (int i = 0; i < aList->Count() && top < 0 && !text.isEmpty(); ++i)
        if (aList->ItemText(i).startsWith(text, Qt::CaseInsensitive))
            top = i;
    if (top >= 0)
        aList->scrollToItem(aList->item(top), QAbstractItemView::PositionAtTop);
    return found >= 0;
}

// Applies the edit made in aSender to a copy of the preview font, then sets and pushes it if
// something changed. A list choice is copied into its search box; a search text counts only when
// LookUp finds it in the list, so partly typed names leave the font alone. Ignored while locked or
// without a font item.
void TFontEditorForm::Changed(QObject* aSender)
{
    if (fLockCounter > 0 || !Font())
        return;
    QFont f = LabelFontPreview->font();
    bool push = false;
    if (aSender == ListBoxFontName && ListBoxFontName->ItemIndex() >= 0) {
        const QString name = ListBoxFontName->ItemText(ListBoxFontName->ItemIndex());
        // SetText reports back through OnChange. The lock stops that nested call, which would
        // otherwise look the name up and push the font a second time.
        ++fLockCounter;
        SearchBoxFontName->SetText(name);
        --fLockCounter;
        f.setFamily(name);
        push = true;
    } else if (aSender == ListBoxFontSize && ListBoxFontSize->ItemIndex() >= 0) {
        ++fLockCounter;
        SearchBoxFontSize->SetText(ListBoxFontSize->ItemText(ListBoxFontSize->ItemIndex()));
        --fLockCounter;
        bool ok = false;
        const int size = SearchBoxFontSize->Text().toInt(&ok);
        if (ok && size > 0)
            f.setPointSize(size);
        push = true;
    } else if (aSender == CheckBoxFontStyleBold) {
        f.setBold(CheckBoxFontStyleBold->isChecked());
        push = true;
    } else if (aSender == CheckBoxFontStyleItalic) {
        f.setItalic(CheckBoxFontStyleItalic->isChecked());
        push = true;
    } else if (aSender == CheckBoxFontStyleUnderline) {
        f.setUnderline(CheckBoxFontStyleUnderline->isChecked());
        push = true;
    }
    if (!aSender || aSender == SearchBoxFontName) {
        if (LookUp(ListBoxFontName, SearchBoxFontName->Text())) {
            f.setFamily(ListBoxFontName->ItemText(ListBoxFontName->ItemIndex()));
            push = true;
        }
    }
    if (!aSender || aSender == SearchBoxFontSize) {
        if (LookUp(ListBoxFontSize, SearchBoxFontSize->Text())) {
            f.setPointSize(SearchBoxFontSize->Text().trimmed().toInt());
            push = true;
        }
    }
    if (push) {
        LabelFontPreview->setFont(f);
        PushFont();
    }
    // Read after the push, so the size belongs to the font just set.
    LabelFontInfo->setText(TUiText::tr("Vorschau (Speicherbedarf ca. %1kB)").arg(Font()->GetFontMemorySize() / 1024));
}

// Lets the search boxes steer their lists and the dialog. Up and Down move the list selection,
// Enter clicks close and Escape clicks discard, provided those buttons are pressable. These keys
// are consumed even when nothing happens, so neither the text field nor the dialog handles them
// again.
bool TFontEditorForm::eventFilter(QObject* aWatched, QEvent* aEvent)
{
    if (aEvent->type() == QEvent::KeyPress && (aWatched == SearchBoxFontName || aWatched == SearchBoxFontSize)) {
        auto* key = static_cast<QKeyEvent*>(aEvent);
        TListBox* list = aWatched == SearchBoxFontName ? ListBoxFontName : ListBoxFontSize;
        switch (key->key()) {
        case Qt::Key_Down:
        case Qt::Key_Up: {
            // With no selection the index is -1: Down then gives 0 and picks the first entry,
            // while Up gives -2 and is ignored. At either end of the list the selection stays.
            const int next = list->ItemIndex() + (key->key() == Qt::Key_Down ? 1 : -1);
            if (next >= 0 && next < list->Count()) {
                list->SetItemIndex(next);
                // Called directly with the list as sender, so a key press takes the same path as a
                // click on the entry.
                Changed(list);
            }
            return true;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (Pressable(ButtonClose))
                ButtonClose->click();
            return true;
        case Qt::Key_Escape:
            if (Pressable(ButtonDiscard))
                ButtonDiscard->click();
            return true;
        default:
            break;
        }
    }
    return TResourceEditorFormBase::eventFilter(aWatched, aEvent);
}

// ---------------------------------------------------------------------------
// TColorEditorForm

TColorEditorForm::TColorEditorForm(TResourceItem* aResourceItem, bool aCanCancel, int aDefaultResourceType)
    : TResourceEditorFormBase(aResourceItem, aCanCancel, aDefaultResourceType)
    , fPickup(std::make_unique<Vc::TScreenColorPickup>())
{
    setWindowTitle(TUiText::tr("Farbe"));
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("PanelContent"));
    auto* column = new QVBoxLayout(content);

    VcColorPicker = new Vc::TVcColorPicker(content);
    VcColorPicker->setObjectName(QStringLiteral("VcColorPicker"));
    VcColorPicker->SetBorderOuter(Vc::fsFlat);
    VcColorPicker->SetBorderInner(Vc::fsNone);
    VcColorPicker->SetBorderColor(clWhite);
    VcColorPicker->SetShowCustomColor(false);
    VcColorPicker->OnDblClick = [this] { accept(); };

    PanelSelectedColor = new QWidget(content);
    PanelSelectedColor->setObjectName(QStringLiteral("PanelSelectedColor"));
    PanelSelectedColor->setAutoFillBackground(true);
    PanelSelectedColor->setMinimumHeight(32);
    auto* panelRow = new QHBoxLayout(PanelSelectedColor);
    LabelSelectedColor = new QLabel(TUiText::tr("Vorschau"), PanelSelectedColor);
    LabelColorPickupInfo = new QLabel(TUiText::tr("Farbe vom Bildschirm abnehmen, Abbruch mit ESC."), PanelSelectedColor);
    LabelColorPickupInfo->setVisible(false);
    panelRow->addWidget(LabelSelectedColor);
    panelRow->addWidget(LabelColorPickupInfo);

    ButtonedEditColorCode = new QLineEdit(content);
    ButtonedEditColorCode->setObjectName(QStringLiteral("ButtonedEditColorCode"));
    // Room for '#' and six hex digits.
    ButtonedEditColorCode->setMaxLength(7);
    ButtonedEditColorCode->installEventFilter(this);
    ActionColorPickup = ButtonedEditColorCode->addAction(PickupIcon(), QLineEdit::TrailingPosition);
    ActionColorPickup->setObjectName(QStringLiteral("ActionColorPickup"));
    connect(ActionColorPickup, &QAction::triggered, this,
            [this] { SetPickupMode(fPickingUp ? pmCancel : pmStart); });
    // textEdited is not emitted for setText(), so the code that ShowColor writes into the field
    // does not come back as an edit.
    connect(ButtonedEditColorCode, &QLineEdit::textEdited, this, [this] { Changed(ButtonedEditColorCode); });
    connect(ButtonedEditColorCode, &QLineEdit::editingFinished, this, [this] { Changed(ButtonedEditColorCode); });

    TimerColorPickup = new QTimer(this);
    TimerColorPickup->setInterval(100);
    // While a pickup runs, the colour below the cursor is applied live ten times a second. A tick
    // without a readable pixel is skipped and the last colour stays.
    connect(TimerColorPickup, &QTimer::timeout, this, [this] {
        const TColor c = PixelUnderCursor();
        if (c != clNone)
            ShowColor(c, csTimer);
    });

    column->addWidget(Caption(TUiText::tr("&Name"), EditEditName, content));
    column->addWidget(EditEditName);
    column->addWidget(VcColorPicker);
    column->addWidget(PanelSelectedColor);
    column->addWidget(Caption(TUiText::tr("RGB Farbcode"), ButtonedEditColorCode, content));
    column->addWidget(ButtonedEditColorCode);
    column->addWidget(CheckBoxUseAsDefault);
    column->addStretch(1);

    FinishForm(19, content, aCanCancel);
    // "Verwerfen" ends a running pickup instead of closing.
    disconnect(ButtonDiscard, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonDiscard, &QPushButton::clicked, this, [this] { DiscardClicked(); });
    if (TUIManager* ui = GetUIManager(); ui && Color())
        if (TUIControl* b = ui->OpenVcColorPickerProperty(VcColorPicker, Color(), QStringLiteral("Color")))
            b->RegisterChangeEvent([this](QObject* aSender) { Changed(aSender); });
    // Comes after the binding because the first display reads its colour from the picker, not from
    // the item.
    Changed(nullptr);
}

TColorEditorForm::~TColorEditorForm()
{
    // The dialog may be destroyed in the middle of a pickup, so it is ended before the controls go
    // away.
    fPickup->Stop();
    CloseBindings({EditEditName, VcColorPicker});
}

TResourceColor* TColorEditorForm::Color() const
{
    return dynamic_cast<TResourceColor*>(ResourceItem());
}

// A reader set in fPixelReader takes precedence over the real screen. The result may be clNone
// when no pixel could be read.
TColor TColorEditorForm::PixelUnderCursor() const
{
    return fPixelReader ? fPixelReader() : fPickup->ColorAtCursor();
}

// Brings the preview panel, item, picker and code field to one colour, leaving out the one it came
// from. csPicker does not set the picker again, csEdit does not rewrite the text being typed, and
// csNone is pure display that leaves the item untouched. Color() must not be null.
void TColorEditorForm::ShowColor(TColor aColor, TColorSource aSource)
{
    TResourceColor* color = Color();
    // Repeated colours, such as timer ticks over an even area, end here. The picker is exempt
    // because its binding may already have changed the item while panel and code are still old;
    // csNone is exempt because the first display must fill controls for an unchanged colour.
    if (aColor == color->Color() && aSource != csPicker && aSource != csNone)
        return;
    // While this is set, Changed ignores the notifications caused by the updates below. It is
    // restored on every way out of the function.
    const QScopedValueRollback<bool> showing(fShowing, true);
    QPalette pal = PanelSelectedColor->palette();
    pal.setColor(QPalette::Window, ColorToQColor(aColor));
    PanelSelectedColor->setPalette(pal);
    if (aSource != csNone)
        color->SetColor(aColor);
    if (aSource != csPicker)
        VcColorPicker->SetSelectedColor(aColor);
    if (aSource != csEdit) {
        const QColor c = ColorToQColor(aColor);
        ButtonedEditColorCode->setText(QString::asprintf("#%.2X%.2X%.2X", c.red(), c.green(), c.blue()));
    }
}

void TColorEditorForm::Changed(QObject* aSender)
{
    if (!Color() || fShowing)
        return;
    // The picker and the code field may report without ending a pickup; every other sender, null
    // included, cancels it.
    if (aSender != VcColorPicker && aSender != ButtonedEditColorCode)
        SetPickupMode(pmCancel);
    if (!aSender || aSender == VcColorPicker) {
        ShowColor(VcColorPicker->SelectedColor(), aSender ? csPicker : csNone);
    } else if (aSender == ButtonedEditColorCode) {
        QString code = ButtonedEditColorCode->text().trimmed();
        if (code.startsWith(QLatin1Char('#')))
            code.remove(0, 1);
        // Short codes are filled with zeros on the left: "#F" becomes "00000F", which is red 0,
        // green 0, blue 15. Of a longer text the first six characters count.
        while (code.size() < 6)
            code.prepend(QLatin1Char('0'));
        auto pair = [&code](int aAt) {
            bool ok = false;
            const int v = code.mid(aAt, 2).toInt(&ok, 16);
            // Pasted text can hold other characters; a pair that is not hexadecimal counts as 0,
            // so "12#456" gives 18, 0, 86.
            return ok ? v : 0;
        };
        ShowColor(Vc::RGB(pair(0), pair(2), pair(4)), csEdit);
    }
}

// Starts, accepts or cancels the screen pickup. Since the timer writes passing colours into the
// item, the colour at the start is kept in fBackupColor and put back on cancel; accepting drops it
// and applies aColor.
void TColorEditorForm::SetPickupMode(TPickupMode aMode, TColor aColor)
{
    // Filters calls that change nothing: a start while a pickup is running, and an accept or
    // cancel while none is.
    if ((aMode == pmStart) == fPickingUp)
        return;
    if (aMode == pmAccept && aColor == clNone)
        return; // the screen did not hand out the pixel
    if (aMode == pmStart) {
        fPickingUp = true;
        // Both buttons are disabled until the pickup ends, so they cannot close the dialog while a
        // temporary colour is applied.
        ButtonDiscard->setEnabled(false);
        ButtonClose->setEnabled(false);
        TimerColorPickup->start();
        fPickup->Start(this);
        LabelSelectedColor->setVisible(false);
        LabelColorPickupInfo->setVisible(true);
        // Taken before the timer can fire for the first time, so it is still the colour from
        // before the pickup.
        fBackupColor = Color()->Color();
        return;
    }
    fPickingUp = false;
    ButtonDiscard->setEnabled(true);
    ButtonClose->setEnabled(true);
    TimerColorPickup->stop();
    fPickup->Stop();
    LabelColorPickupInfo->setVisible(false);
    LabelSelectedColor->setVisible(true);
    if (aMode == pmAccept) {
        fBackupColor = clNone;
        ShowColor(aColor, csScreen);
    } else if (fBackupColor != clNone) {
        const TColor backup = fBackupColor;
        fBackupColor = clNone;
        ShowColor(backup, csScreen);
    }
}

void TColorEditorForm::DiscardClicked()
{
    if (fPickingUp)
        SetPickupMode(pmCancel);
    else
        reject();
}

// Restricts typing in the code field to '#' and hex digits. Keys without printable text, such as
// the arrows, and control characters below 32 pass through, which keeps Backspace and the
// clipboard shortcuts working.
bool TColorEditorForm::eventFilter(QObject* aWatched, QEvent* aEvent)
{
    if (aWatched == ButtonedEditColorCode && aEvent->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(aEvent);
        const QString text = key->text();
        if (text.size() == 1 && text.at(0).unicode() >= 32) {
            const QChar ch = text.at(0).toUpper();
            const bool allowed = ch == QLatin1Char('#') || (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
                || (ch >= QLatin1Char('A') && ch <= QLatin1Char('F'));
            if (!allowed)
                return true;
            // A small letter is replaced by its capital: typing "a" inserts "A" at the cursor, or
            // over the selection, and the original key is consumed so that it does not appear as
            // well.
            if (ch != text.at(0)) {
                ButtonedEditColorCode->insert(QString(ch));
                Changed(ButtonedEditColorCode);
                return true;
            }
        }
    }
    return TResourceEditorFormBase::eventFilter(aWatched, aEvent);
}

// Escape would reject a QDialog, so during a pickup it is caught first and ends just the pickup.
void TColorEditorForm::keyPressEvent(QKeyEvent* aEvent)
{
    if (aEvent->key() == Qt::Key_Escape && fPickingUp) {
        SetPickupMode(pmCancel);
        return;
    }
    TResourceEditorFormBase::keyPressEvent(aEvent);
}

// A left click during a pickup accepts the pixel under the cursor. If that pixel is unreadable,
// SetPickupMode leaves the pickup running and the user can click again.
void TColorEditorForm::mousePressEvent(QMouseEvent* aEvent)
{
    if (fPickingUp && aEvent->button() == Qt::LeftButton) {
        SetPickupMode(pmAccept, PixelUnderCursor());
        return;
    }
    TResourceEditorFormBase::mousePressEvent(aEvent);
}

// Hands over the meta objects, not instances, so the item classes can refer to their dialogs
// without knowing the types. It has to run before such an editor is requested.
void RegisterFontColorEditors()
{
    TResourceFont::SetEditFormClass(&TFontEditorForm::staticMetaObject);
    TResourceColor::SetEditFormClass(&TColorEditorForm::staticMetaObject);
}
