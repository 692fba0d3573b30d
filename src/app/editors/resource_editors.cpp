/*
 * Builds the small editor dialogs for system variables, sounds and documentation, and supplies
 * toolbar pictures by name. TSmallEditorForm sets up the common shell of content panel, button row
 * and help action. A derived constructor adds its controls to the content layout, binds them to
 * the item's properties through the UI manager and calls Finish last, which hands the shell to
 * InitEditForm. Each destructor closes the bindings it opened while the controls still exist.
 * RegisterEditorForms ties the dialogs to their resource classes and has to run before an editor
 * is asked for.
 */
#include "app/editors/resource_editors.h"

#include "app/editors/mqtt_editors.h"
#include "app/editors/removal_confirmation.h"
#include "app/main_pictures.h"
#include "controls/combo_box.h"
#include "controls/list_box.h"
#include "design/resource_file_item.h"
#include "design/resource_sound.h"
#include "framework/help_tools.h"
#include "framework/ui_control.h"
#include "framework/ui_manager.h"
#include "live/system_variable.h"
#include "model/model_services.h"
#include "platform/prompt_service.h"
#include "platform/vesk_error.h"
#include "platform/ui_text.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QIcon>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Stacks the label above its control. The buddy link makes a mnemonic in the caption work: with
// "&Name", Alt+N moves the focus to the control. Both widgets end up owned by the widget that
// carries the layout.
QLabel* AddLabeled(QVBoxLayout* aLayout, const QString& aCaption, QWidget* aControl)
{
    auto* label = new QLabel(aCaption);
    label->setBuddy(aControl);
    aLayout->addWidget(label);
    aLayout->addWidget(aControl);
    return label;
}

// Does nothing when there is no UI manager, so a form can still be destroyed after the manager has
// gone.
void CloseBinding(QWidget* aControl)
{
    if (TUIManager* m = GetUIManager())
        m->Close(aControl);
}

} // namespace

namespace {

// Pictures the main window's lists do not hold, light on the program's dark
// background. False when the name has no drawing of its own.
bool DrawEditorPicture(QPainter& p, const QString& aName)
{
    const QColor line(220, 220, 220);
    const QColor green(60, 200, 80), red(220, 60, 50), blue(90, 160, 230);
    // Draws the shaft and then a triangular head along the unit vector u, with n at right angles
    // to it. From (1.5, 8) to (8, 8), u is (1, 0) and n is (0, 1), so the tip lies at (9, 8) and
    // the base corners at (4, 11.5) and (4, 4.5).
    auto arrow = [&](QPointF aFrom, QPointF aTo, const QColor& aColor) {
        p.setPen(QPen(aColor, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(aFrom, aTo);
        const QPointF d = aTo - aFrom;
        // The lower bound of 1.0 avoids a division by zero when both points are the same.
        const double len = std::max(1.0, std::hypot(d.x(), d.y()));
        const QPointF u(d.x() / len, d.y() / len), n(-u.y(), u.x());
        p.setPen(Qt::NoPen);
        p.setBrush(aColor);
        p.drawPolygon(QPolygonF({ aTo + u * 1.0, aTo - u * 4.0 + n * 3.5, aTo - u * 4.0 - n * 3.5 }));
    };
    auto box = [&](const QRectF& aRect, const QColor& aFill) {
        p.setPen(QPen(line, 1));
        p.setBrush(aFill);
        p.drawRect(aRect);
    };
    // An icon with its caption lines above and/or below (the icon title positions).
    auto symbolInfo = [&](bool aTop, bool aBottom, Qt::PenStyle aStyle) {
        // The half-pixel coordinates centre the one-pixel outline on whole pixels, which keeps it
        // sharp under antialiasing.
        box(QRectF(4.5, 4.5, 7, 7), blue);
        p.setPen(QPen(line, 1.6, aStyle));
        if (aTop)
            p.drawLine(QPointF(2, 1.8), QPointF(14, 1.8));
        if (aBottom)
            p.drawLine(QPointF(2, 14.2), QPointF(14, 14.2));
    };
    if (aName == QLatin1String("074_ListItemApplyToOne")) {
        box(QRectF(9.5, 5.5, 5, 5), blue);
        arrow(QPointF(1.5, 8), QPointF(8, 8), green);
    } else if (aName == QLatin1String("075_ListItemApplyToAll")) {
        // The three boxes start at 1.5, 6.5 and 11.5, so the last one ends at 15 and stays inside
        // the 16-pixel picture.
        for (int i = 0; i < 3; ++i)
            box(QRectF(10.5, 1.5 + i * 5, 4, 3.5), blue);
        arrow(QPointF(1.5, 8), QPointF(9, 8), green);
    } else if (aName == QLatin1String("078_ListItemRemoveAll")) {
        p.setPen(QPen(line, 1.4));
        // Four lines at heights 2.5, 6, 9.5 and 13; the red cross is drawn afterwards so that it
        // lies on top of them.
        for (int i = 0; i < 4; ++i)
            p.drawLine(QPointF(1.5, 2.5 + i * 3.5), QPointF(10, 2.5 + i * 3.5));
        p.setPen(QPen(red, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9, 8), QPointF(14.5, 13.5));
        p.drawLine(QPointF(14.5, 8), QPointF(9, 13.5));
    } else if (aName == QLatin1String("ListItemMoveUp")) {
        arrow(QPointF(8, 14), QPointF(8, 2.5), blue);
    } else if (aName == QLatin1String("ListItemMoveDown")) {
        arrow(QPointF(8, 2), QPointF(8, 13.5), blue);
    } else if (aName == QLatin1String("SymbolInfoNone")) {
        symbolInfo(false, false, Qt::SolidLine);
    } else if (aName == QLatin1String("SymbolInfoAuto")) {
        symbolInfo(true, true, Qt::DotLine);
    } else if (aName == QLatin1String("SymbolInfoTop")) {
        symbolInfo(true, false, Qt::SolidLine);
    } else if (aName == QLatin1String("SymbolInfoBottom")) {
        symbolInfo(false, true, Qt::SolidLine);
    } else {
        // Nothing has been painted at this point, so the caller can draw its placeholder on an
        // empty pixmap.
        return false;
    }
    return true;
}

} // namespace

// Tries three sources in turn: an image resource of that name, the main window's numbered
// pictures, and the drawings above. An unknown name ends as an empty square, so the caller still
// gets an icon that can be seen and clicked.
QIcon EditorPicture(const QString& aName)
{
    QIcon icon(QStringLiteral(":/images/%1.png").arg(aName));
    // An icon built from a missing file is not reliably null, so the test is whether it offers any
    // size.
    if (!icon.availableSizes().isEmpty())
        return icon;
    // A name of the main window's pictures ("055_SelectItemReload") is drawn by them.
    bool numbered = false;
    // "055_SelectItemReload" gives 55, while "ListItemMoveUp" starts with "Lis" and leaves
    // numbered false.
    const int index = aName.left(3).toInt(&numbered);
    // Comparing the whole name keeps a picture that merely shares a number with one of the main
    // window's from being replaced by it.
    if (numbered && aName.size() > 4 && MainPictureName(index) == aName) {
        icon.addPixmap(MainPicture(index), QIcon::Normal);
        // Setting the disabled pixmap explicitly keeps Qt from deriving a greyed version of its
        // own.
        icon.addPixmap(MainPicture(index, true), QIcon::Disabled);
        return icon;
    }
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (!DrawEditorPicture(p, aName)) {
        p.setPen(QPen(QColor(220, 220, 220), 1));
        p.drawRect(QRectF(2.5, 2.5, 11, 11));
    }
    // Painting has to end before the pixmap is handed to the icon, as a pixmap should not be
    // copied while a painter is active on it.
    p.end();
    return QIcon(pixmap);
}

// TSmallEditorForm ------------------------------------------------------------

TSmallEditorForm::TSmallEditorForm(TResourceItem* aResourceItem, bool aCanCancel, int aDefaultResourceType)
    : TEditForm(aResourceItem, aCanCancel, aDefaultResourceType)
{
    // CustomizeWindowHint switches off the default title bar set, so only the title, the system
    // menu and the close button named here are requested.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(25, 29, 34));
    setPalette(p);
    setAutoFillBackground(true);
    fContent = new QWidget(this);
    fContent->setObjectName(QStringLiteral("PanelContent"));
    fContent->setMinimumWidth(250);
    fContent->resize(300, 300);
    // The layout installs itself on fContent and is owned by it. Derived constructors fetch it
    // again with a static_cast to QVBoxLayout, so its type must not change here alone.
    new QVBoxLayout(fContent);
    fButtons = new QWidget(this);
    fButtons->setObjectName(QStringLiteral("PanelButtons"));
    auto* row = new QHBoxLayout(fButtons);
    fButtonHelp = new QPushButton(TUiText::tr("Hilfe"), fButtons);
    fButtonHelp->setObjectName(QStringLiteral("ButtonHelp"));
    fButtonDiscard = new QPushButton(TUiText::tr("Verwerfen"), fButtons);
    fButtonDiscard->setObjectName(QStringLiteral("ButtonDiscard"));
    fButtonClose = new QPushButton(TUiText::tr("&Schließen"), fButtons);
    fButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    row->addWidget(fButtonHelp);
    row->addStretch(1);
    row->addWidget(fButtonDiscard);
    row->addWidget(fButtonClose);
    fActionHelp = new QAction(TUiText::tr("Hilfe"), this);
    fActionHelp->setObjectName(QStringLiteral("ActionHelp"));
    fActionHelp->setShortcut(QKeySequence(Qt::Key_F1));
    // The action sits in no menu, so it has to be added to the window itself for F1 to work there.
    addAction(fActionHelp);
    // The button goes through the action, so F1 and a click take the same path, and a disabled
    // action ignores both.
    connect(fButtonHelp, &QPushButton::clicked, fActionHelp, &QAction::trigger);
}

// Completes the shell and must be called after the derived constructor has added its controls: the
// stretch belongs below the last of them, and InitEditForm receives the finished panels.
void TSmallEditorForm::Finish(int aHelpContext, bool aCanCancel, bool aStretch)
{
    // The stretch takes up spare height at the bottom, so the rows stay together at the top when
    // the window grows.
    if (aStretch)
        static_cast<QVBoxLayout*>(fContent->layout())->addStretch(1);
    InitEditForm(aHelpContext, fActionHelp, fButtonDiscard, fButtonClose, fContent, fButtons, aCanCancel);
    // InitEditForm receives the help action and may change its state. The button copies that state
    // once and does not follow later changes.
    fButtonHelp->setEnabled(fActionHelp->isEnabled());
    resize(300, 300);
}

void TSmallEditorForm::resizeEvent(QResizeEvent* aEvent)
{
    TEditForm::resizeEvent(aEvent);
    // Hook for derived forms that arrange things by size, such as the broker editor. It runs after
    // the base class has handled the event.
    DoResize();
}

// TSystemVariableEditorForm ------------------------------------------------------

TSystemVariableEditorForm::TSystemVariableEditorForm(TResourceItem* aResourceItem, bool aCanCancel,
                                                     int aDefaultResourceType)
    : TSmallEditorForm(aResourceItem, aCanCancel, aDefaultResourceType)
{
    setWindowTitle(TUiText::tr("Systemvariable"));
    // The type is checked before any binding is opened. A constructor that throws never gets its
    // destructor run, so a binding opened earlier would not be closed.
    auto* variable = dynamic_cast<TResourceSystemVariable*>(aResourceItem);
    if (!variable)
        throw EVeskError(QStringLiteral("TSystemVariableEditorForm: Internal Error (no system variable)!"));
    auto* layout = static_cast<QVBoxLayout*>(fContent->layout());
    EditEditName = new QLineEdit(fContent);
    EditEditName->setObjectName(QStringLiteral("EditEditName"));
    AddLabeled(layout, TUiText::tr("Name"), EditEditName);
    EditDescription = new QLineEdit(fContent);
    EditDescription->setObjectName(QStringLiteral("EditDescription"));
    AddLabeled(layout, TUiText::tr("Beschreibung"), EditDescription);
    CheckBoxWatch = new QCheckBox(TUiText::tr("Variable im Überwachungsfenster anzeigen"), fContent);
    CheckBoxWatch->setObjectName(QStringLiteral("CheckBoxWatch"));
    layout->addWidget(CheckBoxWatch);
    ListBoxFormat = new TListBox(fContent);
    ListBoxFormat->setObjectName(QStringLiteral("ListBoxFormat"));
    AddLabeled(layout, TUiText::tr("Formatierung"), ListBoxFormat);

    TUIManager* m = GetUIManager();
    if (TUIControl* c = m->OpenEditProperty(EditEditName, variable, QStringLiteral("EditName")))
        c->SetTextHint(variable->GetDefaultName());
    m->OpenEditProperty(EditDescription, variable, QStringLiteral("Description"));
    m->OpenCheckBoxProperty(CheckBoxWatch, variable, QStringLiteral("Watch"));
    m->OpenListBoxProperty(ListBoxFormat, variable, QStringLiteral("Format"), variable->GetFormatNames());
    // Qt calls slots in the order they were connected. Connecting after the binding means that a
    // binding listening to the same signal has stored the name before Changed reads the caption.
    connect(EditEditName, &QLineEdit::textChanged, this, [this] { Changed(EditEditName); });
    ListBoxFormat->OnDblClick = [this] { DblClicked(ListBoxFormat); };
    // A null sender stands for the first fill, since the signal above was not yet connected when
    // the binding was opened.
    Changed(nullptr);
    Finish(28, aCanCancel);
}

TSystemVariableEditorForm::~TSystemVariableEditorForm()
{
    // The list box is a child and is deleted only in the base destructor, after this part of the
    // form is gone. Clearing the callback keeps it from reaching a dead this pointer.
    ListBoxFormat->OnDblClick = nullptr;
    CloseBinding(EditEditName);
    CloseBinding(EditDescription);
    CloseBinding(CheckBoxWatch);
    CloseBinding(ListBoxFormat);
}

// Shows the item's current caption as the placeholder of the description, so it follows each
// change of the name. Senders other than the name field are ignored.
void TSystemVariableEditorForm::Changed(QObject* aSender)
{
    if (aSender && aSender != EditEditName)
        return;
    EditDescription->setPlaceholderText(ResourceItem()->GetCaption(ctCaption));
}

void TSystemVariableEditorForm::DblClicked(QObject* aSender)
{
    (void)aSender;
    // A double click on a format acts like the close button, but only while that button could be
    // pressed by hand. click() alone would also work on a hidden button.
    if (fButtonClose->isVisible() && fButtonClose->isEnabled())
        fButtonClose->click();
}

// TSoundEditorForm ----------------------------------------------------------------

TSoundEditorForm::TSoundEditorForm(TResourceItem* aResourceItem, bool aCanCancel, int aDefaultResourceType)
    : TSmallEditorForm(aResourceItem, aCanCancel, aDefaultResourceType)
{
    setWindowTitle(TUiText::tr("Sound"));
    auto* sound = dynamic_cast<TResourceSound*>(aResourceItem);
    if (!sound)
        throw EVeskError(QStringLiteral("TSoundEditorForm: Internal Error (no sound)!"));
    auto* layout = static_cast<QVBoxLayout*>(fContent->layout());
    auto* toolBar = new QToolBar(fContent);
    toolBar->setObjectName(QStringLiteral("ToolBar"));
    toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Creates an action, puts it on the toolbar and routes it to ActionExecute. This lambda
    // captures by reference and is used only inside the constructor; the slot outlives it and
    // therefore holds its own copies of this and a.
    auto makeAction = [&](const char* aName, const QString& aCaption, const QString& aHint, const QString& aPicture) {
        auto* a = new QAction(aCaption, this);
        a->setObjectName(QLatin1String(aName));
        a->setIcon(EditorPicture(aPicture));
        // Keeps the picture's name on the action, since a QIcon does not reveal which name it was
        // made from.
        a->setProperty("ImageName", aPicture);
        a->setToolTip(aHint);
        a->setStatusTip(aHint);
        toolBar->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { ActionExecute(a); });
        return a;
    };
    ActionCustomFileOpen = makeAction("ActionCustomFileOpen", TUiText::tr("Bearbeiten"), TUiText::tr("Sounddatei öffnen"),
                                      QStringLiteral("001_ProjectOpen"));
    ActionCustomFileReload = makeAction("ActionCustomFileReload", TUiText::tr("Neu laden"), TUiText::tr("Sounddatei neu einlesen"),
                                        QStringLiteral("055_SelectItemReload"));
    ActionCustomAudioPlay = makeAction("ActionCustomAudioPlay", TUiText::tr("Abspielen"),
                                       TUiText::tr("Sound auf dem Lautsprecher des Computers abspielen"),
                                       QStringLiteral("056_SelectItemAudioPlay"));
    ActionCustomAudioStop = makeAction("ActionCustomAudioStop", TUiText::tr("Stop"), TUiText::tr("Abspielen des Sounds anhalten"),
                                       QStringLiteral("057_SelectItemAudioStop"));
    layout->addWidget(toolBar);

    EditEditName = new QLineEdit(fContent);
    EditEditName->setObjectName(QStringLiteral("EditEditName"));
    AddLabeled(layout, TUiText::tr("&Name"), EditEditName);
    // The label and the combo box share this panel, so one setVisible call hides or shows both.
    PanelType = new QWidget(fContent);
    PanelType->setObjectName(QStringLiteral("PanelType"));
    auto* typeLayout = new QVBoxLayout(PanelType);
    typeLayout->setContentsMargins(0, 0, 0, 0);
    ComboBoxType = new TComboBox(PanelType);
    ComboBoxType->setObjectName(QStringLiteral("ComboBoxType"));
    AddLabeled(typeLayout, TUiText::tr("&Typ"), ComboBoxType);
    layout->addWidget(PanelType);
    EditFileName = new QLineEdit(fContent);
    EditFileName->setObjectName(QStringLiteral("EditFileName"));
    // Only displays the path and has no binding; the file changes through ActionCustomFileOpen,
    // and Changed then fills the field again.
    EditFileName->setReadOnly(true);
    AddLabeled(layout, TUiText::tr("&Datei"), EditFileName);
    LabelSoundInfo = new QLabel(fContent);
    LabelSoundInfo->setObjectName(QStringLiteral("LabelSoundInfo"));
    LabelSoundInfo->setWordWrap(true);
    layout->addWidget(LabelSoundInfo);

    TUIManager* m = GetUIManager();
    if (TUIControl* c = m->OpenEditProperty(EditEditName, sound, QStringLiteral("EditName")))
        c->SetTextHint(sound->GetDefaultName());
    QStringList types;
    // Only the types listed here can be picked, so a new sound type has to be added to this list
    // as well.
    for (TResourceSound::TResourceSoundType t : { TResourceSound::rstAlarm, TResourceSound::rstDoorbell, TResourceSound::rstKeyCLick,
                                                 TResourceSound::rstNotification, TResourceSound::rstCustom })
        types << TResourceSound::SoundTypeName(t);
    m->OpenComboBoxProperty(ComboBoxType, sound, QStringLiteral("Type"), types);
    PanelType->setVisible(sound->IsTypeAvailable());
    // setVisible on a child of an unshown window only records the wish.
    if (!sound->IsTypeAvailable())
        PanelType->setAttribute(Qt::WA_WState_ExplicitShowHide);
    Changed(nullptr);
    Finish(8, aCanCancel);
}

// Playback is stopped first, while the sound and the form are both still there, and then the two
// bindings are closed. The file name and info fields were never bound and need no closing.
TSoundEditorForm::~TSoundEditorForm()
{
    // No sound outlives its editor.
    if (TUIManager* m = GetUIManager())
        m->StopSound();
    CloseBinding(EditEditName);
    CloseBinding(ComboBoxType);
}

TResourceSound* TSoundEditorForm::Sound() const
{
    // The unchecked cast holds because the constructor throws for an item that is not a
    // TResourceSound.
    return static_cast<TResourceSound*>(ResourceItem());
}

// Refreshes the two unbound fields, but only for a null sender, which the constructor and a
// successful reload use. The bound controls are left to their bindings.
void TSoundEditorForm::Changed(QObject* aSender)
{
    if (aSender)
        return;
    EditFileName->setText(Sound()->Filename());
    LabelSoundInfo->setText(Sound()->GetSoundInfo());
}

// Serves all four toolbar actions and tells them apart by pointer.
void TSoundEditorForm::ActionExecute(QAction* aSender)
{
    if (aSender == ActionCustomFileOpen) {
        vesk::platform::TFilePromptRequest request;
        request.caption = TUiText::tr("Sounddatei öffnen");
        request.filter = vesk::platform::FilterFromPairs(
            TUiText::tr("Alle Sounddateien (*.wav;*.mp3)|*.wav;*.mp3|WAV Audiodateien (*.wav)|*.wav|"
                        "MP3 Audiodateien (*.mp3)|*.mp3"));
        request.fileName = Sound()->Filename();
        // The dialog starts in the folder of the current file, "/sounds" for "/sounds/bell.wav".
        // Without a file name there is no folder to derive, so the request keeps its default.
        if (!Sound()->Filename().isEmpty())
            request.folder = QFileInfo(Sound()->Filename()).absolutePath();
        QStringList files;
        int filterIndex = 1;
        // Cancelling the prompt, or getting no file back, leaves the sound as it was.
        if (!vesk::platform::GetPromptService().SelectFiles(request, files, filterIndex) || files.isEmpty())
            return;
        // Only the first file of the selection is loaded. When loading reports failure, the fields
        // keep what they showed.
        if (Sound()->ReloadSound(files.first()))
            Changed(nullptr);
    } else if (aSender == ActionCustomFileReload) {
        // The empty name asks for a reload without choosing another file.
        if (Sound()->ReloadSound(QString()))
            Changed(nullptr);
    } else if (aSender == ActionCustomAudioPlay) {
        if (TUIManager* m = GetUIManager())
            m->PlaySound(Sound(), 1, 0.0);
    } else if (aSender == ActionCustomAudioStop) {
        if (TUIManager* m = GetUIManager())
            m->StopSound();
    }
}

// TDocuEditorForm ------------------------------------------------------------------

TDocuEditorForm::TDocuEditorForm(TResourceItem* aResourceItem, bool aCanCancel, int aDefaultResourceType)
    : TSmallEditorForm(aResourceItem, aCanCancel, aDefaultResourceType)
{
    // Needs no type check like the other two forms: it uses only calls that TResourceItem itself
    // offers and reaches the rest by property name.
    setWindowTitle(TUiText::tr("Dokumentation"));
    auto* layout = static_cast<QVBoxLayout*>(fContent->layout());
    EditEditName = new QLineEdit(fContent);
    EditEditName->setObjectName(QStringLiteral("EditEditName"));
    AddLabeled(layout, TUiText::tr("&Name"), EditEditName);
    MemoDescription = new QPlainTextEdit(fContent);
    MemoDescription->setObjectName(QStringLiteral("MemoDescription"));
    MemoDescription->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Long lines run on to the right instead of wrapping, so the line breaks on screen are exactly
    // those in the text. The horizontal scroll bar is needed to reach the ends.
    MemoDescription->setLineWrapMode(QPlainTextEdit::NoWrap);
    AddLabeled(layout, TUiText::tr("&Beschreibung"), MemoDescription);
    // Gives the memo a share of the spare height, which the name field and the labels do not get.
    layout->setStretchFactor(MemoDescription, 1);
    TUIManager* m = GetUIManager();
    if (TUIControl* c = m->OpenEditProperty(EditEditName, aResourceItem, QStringLiteral("EditName")))
        c->SetTextHint(aResourceItem->GetDefaultName());
    m->OpenMemoProperty(MemoDescription, aResourceItem, QStringLiteral("Description"));
    Finish(8, aCanCancel);
}

TDocuEditorForm::~TDocuEditorForm()
{
    // The bindings go before the base destructor deletes the two controls, so no binding is left
    // pointing at a deleted widget.
    CloseBinding(EditEditName);
    CloseBinding(MemoDescription);
}

// Stores a meta object per resource class, from which the matching editor can be created without
// the model knowing the form's type. Such a class needs Q_OBJECT and an invokable constructor
// taking the item, the cancel flag and the default resource type.
void RegisterEditorForms()
{
    TResourceSystemVariable::SetEditFormClass(&TSystemVariableEditorForm::staticMetaObject);
    TResourceSound::SetEditFormClass(&TSoundEditorForm::staticMetaObject);
    TResourceDocu::SetEditFormClass(&TDocuEditorForm::staticMetaObject);
    RegisterMQTTEditorForms();
    InstallRemovalConfirmation();
}
