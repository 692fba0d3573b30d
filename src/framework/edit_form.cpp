/*
 * Builds the frame shared by edit dialogs, a splitter with the content on the left and an optional
 * help pane on the right, and installs the model service that opens them. The constructor only
 * makes the empty splitter; InitEditForm must follow, since ShowHelpPane does nothing without a
 * content panel. The help pane is created when first shown, later only hidden, and its visibility
 * and width are kept as settings. fActiveHelpContext follows the active control, even while the
 * pane is closed.
 */
#include "framework/edit_form.h"
#include "platform/ui_text.h"

#include "controls/number_box.h"
#include "framework/draw_manager.h"
#include "framework/help_tools.h"
#include "model/model_services.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

const QString kSettings = QStringLiteral("Settings");
constexpr int kSplitterWidth = 4;
constexpr int kSplitterLeftMargin = 4;
constexpr int kDefaultPaneWidth = 300;
constexpr int kMinPaneWidth = 200;

// When set, runs each dialog of the service in place of exec().
std::function<int(TEditForm&)> gRunner;

} // namespace

TEditForm::TEditForm(TResourceItem* aResourceItem, bool aCanCancel, int aDefaultResourceType)
    : TBaseDialogForm(nullptr)
    , fResourceItem(aResourceItem)
    , fDefaultResourceType(TDefaultResourceType(aDefaultResourceType))
{
    (void)aCanCancel; // the descendant passes it on to InitEditForm
    setObjectName(QString::fromLatin1(metaObject()->className()).mid(1));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    fSplitterHelp = new QSplitter(Qt::Horizontal, this);
    fSplitterHelp->setObjectName(QStringLiteral("SplitterHelp"));
    fSplitterHelp->setChildrenCollapsible(false);
    fSplitterHelp->setHandleWidth(kSplitterWidth);
    // With opaque resize off the panes change size only when the handle is released.
    fSplitterHelp->setOpaqueResize(false);
    layout->addWidget(fSplitterHelp, 1);
}

TEditForm::~TEditForm()
{
    // Order matters: the flag keeps ShowHelpPane from resizing a dying dialog, and the visibility
    // is stored before the pane is hidden, or it would always be stored as false.
    fDestroying = true;
    StoreValue(kSettings, QStringLiteral("HTMLPaneHelp.Visible"), HelpPaneVisible());
    ShowHelpPane(false);
    DestroyForm();
}

void TEditForm::InitEditForm(int aHelpContext, QAction* aHelpAction, QPushButton* aDiscardButton,
                             QPushButton* aCloseButton, QWidget* aPanelContent, QWidget* aPanelButtons,
                             bool aCanCancel)
{
    fHelpContext = aHelpContext;
    SetHelpContext(this, aHelpContext);
    fPanelContent = aPanelContent;
    fPanelButtons = aPanelButtons;
    if (fPanelContent && fPanelContent->parentWidget() != fSplitterHelp)
        fSplitterHelp->insertWidget(0, fPanelContent);
    // The cast relies on the QVBoxLayout from the constructor; the buttons land below the
    // splitter.
    if (fPanelButtons)
        static_cast<QVBoxLayout*>(layout())->addWidget(fPanelButtons);

    if (aHelpAction) {
        aHelpAction->setEnabled(aHelpContext != 0);
        connect(aHelpAction, &QAction::triggered, this, [this] { ShowHelpPane(!HelpPaneVisible()); });
    }
    if (aDiscardButton && aCloseButton) {
        if (aCanCancel) {
            aDiscardButton->setVisible(true);
            aCloseButton->setVisible(true);
            aCloseButton->setText(TUiText::tr("&Übernehmen"));
            fEscapeButton = aDiscardButton;
        } else {
            aDiscardButton->setVisible(false);
            aCloseButton->setVisible(true);
            aCloseButton->setText(TUiText::tr("&Schließen"));
            // Without cancelling, Escape and the title bar's close press this button as well and
            // so accept the dialog.
            fEscapeButton = aCloseButton;
        }
        aCloseButton->setDefault(true);
        aCloseButton->setAutoDefault(true);
        connect(aDiscardButton, &QPushButton::clicked, this, &QDialog::reject);
        // Discarding takes nothing typed, refused or not.
        TNumberBox::LetClicksPass(aDiscardButton);
        connect(aCloseButton, &QPushButton::clicked, this, &QDialog::accept);
    }
    CreateForm();
    // While a video is recorded the dialogs open without their help.
    if (IsVideoRecording()) {
        ShowHelpPane(false);
        return;
    }
    if (aHelpContext > 0 && LoadValue(kSettings, QStringLiteral("HTMLPaneHelp.Visible"), false))
        ShowHelpPane(true);
}

bool TEditForm::HelpPaneVisible() const
{
    // isHidden asks for the pane's own state, so a shown pane still counts after the dialog itself
    // has closed; isVisible would be false then, and the destructor would store the wrong value.
    return fHTMLPaneHelp && !HelpPaneWidget(fHTMLPaneHelp)->isHidden();
}

void TEditForm::ShowHelpPane(bool aShow)
{
    if (!fPanelContent)
        return;
    TDrawManager::DirectLock(this);
    // Runs on every return below: the layout settles first and only then drawing resumes, so no
    // half-arranged state is painted.
    struct TFinally
    {
        TEditForm* fForm;
        ~TFinally()
        {
            if (QLayout* l = fForm->layout())
                l->activate();
            TDrawManager::DirectUnLock(fForm);
        }
    } finally { this };

    if (!aShow) {
        if (!fHTMLPaneHelp || HelpPaneWidget(fHTMLPaneHelp)->isHidden())
            return;
        const int contentWidth = fPanelContent->width();
        StoreValue(kSettings, QStringLiteral("HTMLPaneHelp.Width"), HelpPaneWidget(fHTMLPaneHelp)->width());
        HelpPaneWidget(fHTMLPaneHelp)->hide();
        if (!fDestroying)
            resize(qMax(contentWidth, fPanelContent->minimumWidth()), height());
        return;
    }
    if (HelpPaneVisible())
        return;
    const int contentWidth = fPanelContent->width();
    if (!fHTMLPaneHelp) {
        // Single border, the dialog's colour (parent colour on), text selectable.
        THelpPaneSettings help;
        help.BorderStyle = htSingle;
        help.MinimumWidth = kMinPaneWidth;
        const QColor back = palette().color(QPalette::Window);
        // Red goes to the lowest byte: 240, 241 and 242 for red, green and blue become 0xF2F1F0.
        help.Background = quint32(back.red()) | (quint32(back.green()) << 8) | (quint32(back.blue()) << 16);
        help.ParentColor = true;
        fHTMLPaneHelp = CreateHelpPane(fSplitterHelp, help);
        fSplitterHelp->addWidget(HelpPaneWidget(fHTMLPaneHelp));
        // A wider dialog gives the extra width to the help pane; the content keeps its own.
        fSplitterHelp->setStretchFactor(0, 0);
        fSplitterHelp->setStretchFactor(1, 1);
        connect(fSplitterHelp, &QSplitter::splitterMoved, this, [this] {
            TDrawManager::DirectLock(this);
            layout()->activate();
            TDrawManager::DirectUnLock(this);
        });
    }
    HelpPaneWidget(fHTMLPaneHelp)->show();
    if (fActiveHelpContext == 0)
        fActiveHelpContext = fHelpContext;
    LoadHelpTopic(fActiveHelpContext, fHTMLPaneHelp);
    int paneWidth = LoadValue(kSettings, QStringLiteral("HTMLPaneHelp.Width"), kDefaultPaneWidth);
    if (paneWidth <= kMinPaneWidth)
        paneWidth = kMinPaneWidth;
    // The splitter's left margin stays with the content side.
    resize(kSplitterWidth + kSplitterLeftMargin + contentWidth + paneWidth, height());
    // The splitter must have its new width before it is divided. Content of 500 and a pane of 300
    // make the dialog 808 wide, split into 504 and 300 plus the 4 pixel handle.
    layout()->activate();
    fSplitterHelp->setSizes({ contentWidth + kSplitterLeftMargin, paneWidth });
}

void TEditForm::ActiveControlChanged(QWidget* aControl)
{
    // Buttons directly on the button panel and controls of other windows leave the current topic
    // as it is.
    if (!aControl || (fPanelButtons && aControl->parentWidget() == fPanelButtons) || aControl->window() != this)
        return;
    for (QWidget* w = aControl; w; w = w->parentWidget())
        if (w == HelpPaneWidget(fHTMLPaneHelp))
            return;
    int context = 0;
    // Takes the nearest non-zero context going outwards; a control without one ends at the dialog,
    // whose context InitEditForm set.
    for (QWidget* w = aControl; w && !context; w = w->parentWidget())
        context = GetHelpContext(w);
    if (!context || context == fActiveHelpContext)
        return;
    fActiveHelpContext = context;
    if (HelpPaneVisible())
        LoadHelpTopic(fActiveHelpContext, fHTMLPaneHelp);
}

void TEditForm::EditCallback(TResourceItem* aSender, TEditCallbackType aCallbackType)
{
    (void)aSender;
    (void)aCallbackType;
}

void TEditForm::keyPressEvent(QKeyEvent* aEvent)
{
    if (aEvent->key() == Qt::Key_Escape && aEvent->modifiers() == Qt::NoModifier && fEscapeButton) {
        fEscapeButton->click();
        return;
    }
    TBaseDialogForm::keyPressEvent(aEvent);
}

void TEditForm::closeEvent(QCloseEvent* aEvent)
{
    // Closing by the title bar takes the same way as Escape. click() runs accept or reject before
    // it returns, so isVisible below already tells whether the dialog went away.
    if (isVisible() && fEscapeButton && fEscapeButton->isEnabled())
        fEscapeButton->click();
    else if (isVisible())
        reject();
    // Still open: the close button found a refused number.
    aEvent->setAccepted(!isVisible());
}

void InstallEditDialogService()
{
    ModelServices().EditDialog = [](const QMetaObject* aFormClass, TResourceItem* aItem, bool aCanCancel,
                                    TDefaultResourceType aType) {
        // newInstance needs an invokable constructor with exactly these argument types, which is
        // why the enum travels as int. Without one it returns null and the service answers false,
        // as for a cancelled dialog.
        QObject* created = aFormClass->newInstance(Q_ARG(TResourceItem*, aItem), Q_ARG(bool, aCanCancel),
                                                   Q_ARG(int, int(aType)));
        auto* form = qobject_cast<TEditForm*>(created);
        if (!form) {
            delete created;
            return false;
        }
        // Declared before removeCallback and therefore destroyed after it: the item loses its
        // callback before the form goes. The item must outlive this call.
        std::unique_ptr<TEditForm> owner(form);
        // The item tells its open dialog of changes through the callback.
        QPointer<TEditForm> guard(form);
        aItem->fEditCallback = [guard](TResourceItem* aSender, int aType) {
            if (guard)
                guard->EditCallback(aSender, TEditCallbackType(aType));
        };
        struct TRemoveCallback
        {
            TResourceItem* fItem;
            ~TRemoveCallback() { fItem->fEditCallback = nullptr; }
        } removeCallback{ aItem };
        const int result = gRunner ? gRunner(*form) : form->exec();
        return result == QDialog::Accepted;
    };
}

void RemoveEditDialogService()
{
    ModelServices().EditDialog = nullptr;
}

void SetEditDialogRunner(std::function<int(TEditForm&)> aRunner)
{
    // An empty function brings exec() back.
    gRunner = std::move(aRunner);
}
