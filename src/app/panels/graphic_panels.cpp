/*
 * Builds two property panels and ties their controls to the graphic that is open: one for a text,
 * one for an animation with its image list and preview. OpenResource binds controls to named
 * properties through the UI manager and registers Changed as the callback. Changed reopens the
 * parts that depend on the new value, then UpdateControls recomputes visibility, the active card
 * and the heights from the graphic's current state. The open graphic is held in one pointer per
 * frame, and that pointer being null means nothing is open, so the callbacks test it first.
 * CloseResource undoes the bindings before clearing the pointer, and both destructors end in it.
 */
#include "app/panels/graphic_panels.h"

#include "app/panels/selector_frames.h"
#include "controls/card_panel.h"
#include "controls/combo_box.h"
#include "controls/list_view.h"
#include "controls/number_box.h"
#include "controls/vesk_list_view.h"
#include "design/resource_animation_image.h"
#include "design/resource_graphic_animation.h"
#include "design/resource_graphic_editable.h"
#include "framework/base_form.h"
#include "framework/list_ui_controls.h"
#include "framework/ui_manager.h"
#include "model/repository.h"
#include "platform/ui_text.h"

#include <QAbstractItemView>
#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Limits in seconds, handed to the five time boxes of the animation panel when they are bound. The
// lower limit needs both of the decimals that NewSecondsBox sets up: with one decimal, 0.05 could
// not be shown.
constexpr double cMinTime = 0.05;
constexpr double cMaxTime = 3600.0;

// The two decimals set here and the two in the display format belong together; change them as a
// pair. The range is not set here but at binding time in OpenResource.
TNumberBox* NewSecondsBox(QWidget* aParent, const QString& aName)
{
    auto* box = new TNumberBox(aParent);
    box->setObjectName(aName);
    box->SetMode(nbmFloat);
    box->SetDecimal(2);
    box->SetDisplayFormat(TUiText::tr("0.00 Sek."));
    return box;
}

// Column gives the card its vertical layout. InfoText and the blocks that fill the cards fetch it
// again through card->layout() without a null check, so a card made without this step would crash
// them.
TCard* NewCard(TCardPanel* aPanel, const QString& aName, const QString& aCaption)
{
    TCard* card = aPanel->AddCard(aCaption);
    card->setObjectName(aName);
    Column(card);
    return card;
}

// Word wrap lets a long explanation grow in height instead of widening the panel. The cards share
// one object name for this label, so a lookup by name has to start from the card and not from the
// frame.
QLabel* InfoText(TCard* aCard, const QString& aText)
{
    auto* label = new QLabel(aText, aCard);
    label->setObjectName(QStringLiteral("LabelInfo"));
    label->setWordWrap(true);
    aCard->layout()->addWidget(label);
    return label;
}

// Gives null both for a null item and for an item whose repository is of another type. Callers
// test the result and then leave the colour and font selectors unopened while the rest of the
// panel still opens.
TRepository* RepositoryOf(TResourceItem* aItem)
{
    return aItem ? dynamic_cast<TRepository*>(aItem->GetRepository()) : nullptr;
}

// Each action type is turned into a set of its own before the sets are joined with |, because the
// enum values themselves are not masks to be combined.
constexpr TControlActionTypes cAddEditRemove =
    ActionTypeSet(catDefaultAdd) | ActionTypeSet(catDefaultEdit) | ActionTypeSet(catDefaultRemove);
// A local dataset can be edited or cleared from its frame; adding and removing are left out,
// unlike for colours and fonts.
constexpr TControlActionTypes cLocalDatasetActions = ActionTypeSet(catDefaultEdit) | ActionTypeSet(catClearAssignment);

} // namespace

// TGraphicTextSettingsFrame -----------------------------------------------------------------

TGraphicTextSettingsFrame::TGraphicTextSettingsFrame(QWidget* aOwner)
    : TPanelFrame(aOwner, QStringLiteral("GraphicTextSettingsFrame"), TUiText::tr("Text"), 201, 200, 17)
{
    QVBoxLayout* column = Column(this);
    ResourceSelectorTextColor = new TResourceSelectorFrame(this);
    ResourceSelectorTextColor->setObjectName(QStringLiteral("ResourceSelectorTextColor"));
    ResourceSelectorBackgroundColor = new TResourceSelectorFrame(this);
    ResourceSelectorBackgroundColor->setObjectName(QStringLiteral("ResourceSelectorBackgroundColor"));
    ResourceSelectorFont = new TResourceSelectorFrame(this);
    ResourceSelectorFont->setObjectName(QStringLiteral("ResourceSelectorFont"));
    // The order in this list is the order on screen from top to bottom.
    for (QWidget* w : {static_cast<QWidget*>(ResourceSelectorTextColor), static_cast<QWidget*>(ResourceSelectorBackgroundColor),
                       static_cast<QWidget*>(ResourceSelectorFont)})
        column->addWidget(w);
    LabelAssignmentMode = AddLabel(column, this, QStringLiteral("LabelAssignmentMode"), TUiText::tr("Zuordnungsmodus"));
    ComboBoxAssignmentMode = NewCombo(this, QStringLiteral("ComboBoxAssignmentMode"));
    column->addWidget(ComboBoxAssignmentMode);
    CardPanelAssignmentMode = new TCardPanel(this);
    CardPanelAssignmentMode->setObjectName(QStringLiteral("CardPanelAssignmentMode"));
    CardLocalDataset = NewCard(CardPanelAssignmentMode, QStringLiteral("CardLocalDataset"), TUiText::tr("Statische Zuordnung"));
    CardDataAssignment = NewCard(CardPanelAssignmentMode, QStringLiteral("CardDataAssignment"),
                                 TUiText::tr("Dynamische Zuordnung (Zuordnung erst im Schalterlayout)"));
    // The frame is a child of the card as well as an entry in its layout, so switching the card
    // hides it together with the card.
    LocalDatasetFrame = new TDatasetFrame(CardLocalDataset);
    LocalDatasetFrame->setObjectName(QStringLiteral("LocalDatasetFrame"));
    CardLocalDataset->layout()->addWidget(LocalDatasetFrame);
    DataAssignmentFrame = new TDataAssignmentFrame(CardDataAssignment);
    CardDataAssignment->layout()->addWidget(DataAssignmentFrame);
    column->addWidget(CardPanelAssignmentMode);
    column->addStretch(1);
    // Ties the two cards to the enum values they stand for. The same card panel is given to the
    // mode combo box in OpenResource, so cards and TResourceAssignmentMode have to be changed
    // together.
    TBaseForm::VerifyCardEnum<TResourceAssignmentMode>(this, CardDataAssignment, ramDataAssignment);
    TBaseForm::VerifyCardEnum<TResourceAssignmentMode>(this, CardLocalDataset, ramLocalDataset);
    // Runs after the child widgets exist and have their names. A frame with no TBaseForm among its
    // owners simply skips the stored settings.
    if (TBaseForm* form = TUIManager::FindOwnerComponent<TBaseForm>(aOwner))
        form->LoadFromRegistry(this);
}

// Bindings are released here because the child widgets still exist at this point; the QWidget base
// destructor deletes them afterwards.
TGraphicTextSettingsFrame::~TGraphicTextSettingsFrame() { CloseResource(); }

void TGraphicTextSettingsFrame::OpenResource(TResourceGraphicText* aResourceGraphicText)
{
    // The body works on fResourceGraphicText through OpenLocalDataset, which does not test it for
    // null, so OpenFrameOn must have stored the new graphic there before it runs the body.
    OpenFrameOn(this, aResourceGraphicText, fResourceGraphicText, [this] { CloseResource(); }, [&] {
        TResourceGraphicText* text = aResourceGraphicText;
        // ValidAssignmentModes is a bit mask with one bit per enum value, and the filter keeps the
        // modes whose bit is set. With a mask of 2, ordinal 0 gives 2 & 1 = 0 and is dropped,
        // while ordinal 1 gives 2 & 2 = 2 and is offered.
        TUIControl* mode = Bound(GetUIManager()->OpenComboBoxProperty(
            ComboBoxAssignmentMode, text, QStringLiteral("AssignmentMode"), CardPanelAssignmentMode,
            OfferOnly([text](int aOrdinal) { return (text->ValidAssignmentModes() & (1u << aOrdinal)) != 0; })));
        mode->RegisterChangeEvent([this](QObject* aSender) { Changed(aSender); });
        if (TRepository* repository = RepositoryOf(text)) {
            ResourceSelectorTextColor->OpenResource(text, QStringLiteral("Color"), drtTextColor, repository->ResourceColors(),
                                                    TUiText::tr("Textfarbe"), cAddEditRemove, 0);
            // The background may be transparent, hence the extra flag; the text colour and the
            // font pass 0.
            ResourceSelectorBackgroundColor->OpenResource(text, QStringLiteral("BackgroundColor"), drtTextBackgroundColor,
                                                          repository->ResourceColors(), TUiText::tr("Hintergrundfarbe"),
                                                          cAddEditRemove, uicfTransparentColorAllowed);
            ResourceSelectorFont->OpenResource(text, QStringLiteral("Font"), drtTextFont, repository->ResourceFonts(),
                                               TUiText::tr("Schriftart"), cAddEditRemove, 0);
        }
        OpenLocalDataset();
        // The data assignment frame is opened just for texts that permit the dynamic mode. The
        // same bit decides in UpdateControls whether the mode can be chosen on screen.
        if (text->ValidAssignmentModes() & (1u << ramDataAssignment))
            DataAssignmentFrame->OpenResource(text);
        // Comes last because no change callback has to fire during opening; without this call the
        // panel would keep the visibility of the previous graphic.
        UpdateControls();
    });
}

// Fetches LocalDataset() anew on each call, so the frame follows the graphic when a mode change
// gives it another dataset. The caller must make sure a graphic is open.
void TGraphicTextSettingsFrame::OpenLocalDataset()
{
    LocalDatasetFrame->OpenResourceEx(fResourceGraphicText, fResourceGraphicText->LocalDataset(), cLocalDatasetActions,
                                      [this](QObject* aSender) { Changed(aSender); });
}

void TGraphicTextSettingsFrame::Changed(QObject* aSender)
{
    // Null stands for a general refresh. Changes from senders other than the mode box stop here,
    // so a callback from the dataset frame does not reopen that frame while it is still reporting.
    if (!fResourceGraphicText || (aSender && aSender != ComboBoxAssignmentMode))
        return;
    // Held until the method returns, so that it spans both the reopening and the new layout.
    TDrawLock lock(this);
    OpenLocalDataset();
    UpdateControls();
}

void TGraphicTextSettingsFrame::UpdateControls()
{
    if (!fResourceGraphicText)
        return;
    // Whether the mode can be chosen and which mode is set are separate questions: a text with a
    // single permitted mode hides the box and label but still shows the card for its mode.
    const bool choice = (fResourceGraphicText->ValidAssignmentModes() & (1u << ramDataAssignment)) != 0;
    const TResourceAssignmentMode mode = fResourceGraphicText->AssignmentMode();
    ComboBoxAssignmentMode->setVisible(choice);
    LabelAssignmentMode->setVisible(choice);
    DataAssignmentFrame->setVisible(mode == ramDataAssignment);
    LocalDatasetFrame->setVisible(mode == ramLocalDataset);
    // A mode other than ramDataAssignment falls back to the static card, whose dataset frame is
    // visible for ramLocalDataset alone.
    CardPanelAssignmentMode->SetActiveCard(mode == ramDataAssignment ? CardDataAssignment : CardLocalDataset);
    CardPanelAssignmentMode->setFixedHeight(40);
    // Visibility and the card panel's fixed height are settled first, so the frame height is
    // worked out from the new state.
    UpdateFrameHeight();
}

void TGraphicTextSettingsFrame::CloseResource()
{
    // Makes a second close do nothing, as when the frame is destroyed after its graphic was
    // closed.
    if (!fResourceGraphicText)
        return;
    CloseBindings();
    ResourceSelectorTextColor->CloseResource();
    ResourceSelectorBackgroundColor->CloseResource();
    ResourceSelectorFont->CloseResource();
    LocalDatasetFrame->CloseResource();
    DataAssignmentFrame->CloseResource();
    // Cleared after the nested frames are closed. From here on, a late Changed or UpdateControls
    // call returns at its first test.
    fResourceGraphicText = nullptr;
}

// TGraphicAnimationSettingsFrame -----------------------------------------------------------------

TGraphicAnimationSettingsFrame::TGraphicAnimationSettingsFrame(QWidget* aOwner)
    : TPanelFrame(aOwner, QStringLiteral("GraphicAnimationSettingsFrame"), TUiText::tr("Animation/Bild"), 301, 480, 18)
{
    // PanelTop, the style cards, the two assignment frames and the image area are stacked in this
    // order; the image area alone has a stretch factor and takes the spare height.
    QVBoxLayout* column = Column(this);
    PanelTop = new QWidget(this);
    PanelTop->setObjectName(QStringLiteral("PanelTop"));
    QVBoxLayout* top = Column(PanelTop);
    ResourceSelectorBackgroundColor = new TResourceSelectorFrame(PanelTop);
    ResourceSelectorBackgroundColor->setObjectName(QStringLiteral("ResourceSelectorBackgroundColor"));
    top->addWidget(ResourceSelectorBackgroundColor);
    LabelAnimationStyle = AddLabel(top, PanelTop, QStringLiteral("LabelAnimationStyle"), TUiText::tr("Stil"));
    ComboBoxAnimationStyle = NewCombo(PanelTop, QStringLiteral("ComboBoxAnimationStyle"));
    top->addWidget(ComboBoxAnimationStyle);
    LabelAssignmentMode = AddLabel(top, PanelTop, QStringLiteral("LabelAssignmentMode"), TUiText::tr("Zuordnungsmodus"));
    ComboBoxAssignmentMode = NewCombo(PanelTop, QStringLiteral("ComboBoxAssignmentMode"));
    top->addWidget(ComboBoxAssignmentMode);
    column->addWidget(PanelTop);

    CardPanelAnimationStyle = new TCardPanel(this);
    CardPanelAnimationStyle->setObjectName(QStringLiteral("CardPanelAnimationStyle"));
    CardAnimationStyleStaticImage = NewCard(CardPanelAnimationStyle, QStringLiteral("CardAnimationStyleStaticImage"), TUiText::tr("Fixes Bild"));
    InfoText(CardAnimationStyleStaticImage, TUiText::tr("Es wird immer das gleiche Bild angezeigt!"));
    CardAnimationStyleSimpleAnimation =
        NewCard(CardPanelAnimationStyle, QStringLiteral("CardAnimationStyleSimpleAnimation"), TUiText::tr("Einfache Animation"));
    {
        // The cast relies on NewCard having installed a QVBoxLayout through Column. With another
        // layout type the addWidget calls below would work on the wrong class.
        auto* layout = static_cast<QVBoxLayout*>(CardAnimationStyleSimpleAnimation->layout());
        QWidget* card = CardAnimationStyleSimpleAnimation;
        AddLabel(layout, card, QStringLiteral("LabelSimpleAnimationMode"), TUiText::tr("Ablauf"));
        ComboBoxSimpleAnimationMode = NewCombo(card, QStringLiteral("ComboBoxSimpleAnimationMode"));
        layout->addWidget(ComboBoxSimpleAnimationMode);
        AddLabel(layout, card, QStringLiteral("LabelSimpleAnimationTime"), TUiText::tr("Anzeigedauer pro Bild"));
        NumberBoxSimpleAnimationTime = NewSecondsBox(card, QStringLiteral("NumberBoxSimpleAnimationTime"));
        layout->addWidget(NumberBoxSimpleAnimationTime);
        AddLabel(layout, card, QStringLiteral("LabelSimpleAnimationExtraBreakMaxTime"), TUiText::tr("Sonderpause (max)"));
        NumberBoxSimpleAnimationExtraBreakMaxTime = NewSecondsBox(card, QStringLiteral("NumberBoxSimpleAnimationExtraBreakMaxTime"));
        layout->addWidget(NumberBoxSimpleAnimationExtraBreakMaxTime);
        AddLabel(layout, card, QStringLiteral("LabelSimpleAnimationExtraBreakMinTime"), TUiText::tr("Sonderpause (min)"));
        NumberBoxSimpleAnimationExtraBreakMinTime = NewSecondsBox(card, QStringLiteral("NumberBoxSimpleAnimationExtraBreakMinTime"));
        layout->addWidget(NumberBoxSimpleAnimationExtraBreakMinTime);
    }
    CardAnimationStyleRegularSymetric = NewCard(CardPanelAnimationStyle, QStringLiteral("CardAnimationStyleRegularSymetric"),
                                                TUiText::tr("Linear (symmetrische Aufteilung)"));
    InfoText(CardAnimationStyleRegularSymetric,
             TUiText::tr("Die Bilder werden linear in Abhängigkeit vom Prozentwert ausgewählt (0% entspricht dem 1. Bild und 100% dem letzten Bild)"));
    CardAnimationStyleRegularAsymetric = NewCard(CardPanelAnimationStyle, QStringLiteral("CardAnimationStyleRegularAsymetric"),
                                                 TUiText::tr("Linear (asymmetrische Aufteilung)"));
    InfoText(CardAnimationStyleRegularAsymetric,
             TUiText::tr("Die Bilder werden linear in Abhängigkeit vom Prozentwert ausgewählt. Das Erste und letzte Bild für die Werte 0% "
                         "bzw. 100% verwendet, Werte größer 0% und kleiner 100% verwenden die Bilder dazwischen."));
    CardAnimationStyleRegularCircle =
        NewCard(CardPanelAnimationStyle, QStringLiteral("CardAnimationStyleRegularCircle"), TUiText::tr("Linear (Kreiswinkel)"));
    InfoText(CardAnimationStyleRegularCircle,
             TUiText::tr("Die Bilder bilden einen Kreis: bei vier Bildern gilt 0-12,5% für das erste, 12,5-37,5% für das zweite, "
                         "37,5-62,5% für das dritte, 62,5-87,5% für das vierte und 87,5-100% wieder für das erste Bild."));
    CardAnimationStyleRegularSpinning =
        NewCard(CardPanelAnimationStyle, QStringLiteral("CardAnimationStyleRegularSpinning"), TUiText::tr("Rotierend"));
    ActionRegularSpinningTestModeSlow = new QAction(TUiText::tr("Testen"), this);
    ActionRegularSpinningTestModeSlow->setObjectName(QStringLiteral("ActionRegularSpinningTestModeSlow"));
    ActionRegularSpinningTestModeSlow->setToolTip(TUiText::tr("Mit dem langsamen Intervall testen"));
    ActionRegularSpinningTestModeFast = new QAction(TUiText::tr("Testen"), this);
    ActionRegularSpinningTestModeFast->setObjectName(QStringLiteral("ActionRegularSpinningTestModeFast"));
    ActionRegularSpinningTestModeFast->setToolTip(TUiText::tr("Mit dem schnellen Intervall testen"));
    {
        auto* layout = static_cast<QVBoxLayout*>(CardAnimationStyleRegularSpinning->layout());
        QWidget* card = CardAnimationStyleRegularSpinning;
        // Builds one line with a seconds box and its test button. mid(9) cuts the nine letters of
        // "NumberBox" off the name, so "NumberBoxRegularSpinningMinInterval" yields
        // "LabelRegularSpinningMinInterval" and "ToolBarRegularSpinningMinInterval". Box names
        // passed in must therefore start with that prefix.
        auto row = [&](const QString& aLabel, const QString& aBox, QAction* aAction) {
            AddLabel(layout, card, QStringLiteral("Label") + aBox.mid(9), aLabel);
            auto* line = new QWidget(card);
            auto* h = new QHBoxLayout(line);
            h->setContentsMargins(0, 0, 0, 0);
            TNumberBox* box = NewSecondsBox(line, aBox);
            h->addWidget(box, 1);
            auto* bar = MakeFrameToolBar(line, QStringLiteral("ToolBar") + aBox.mid(9));
            // The picture is found from the action's object name, so the name has to be set before
            // this lambda runs.
            SetActionPicture(aAction, FrameActionPictureName(aAction->objectName()));
            // Checkable makes the button stay down while its test mode runs; ActionExecute sets
            // the mark from the graphic's real mode.
            aAction->setCheckable(true);
            aAction->setProperty("Category", QStringLiteral("SpinningTest"));
            bar->addAction(aAction);
            h->addWidget(bar);
            layout->addWidget(line);
            return box;
        };
        NumberBoxRegularSpinningMinInterval =
            row(TUiText::tr("Intervall (langsam)"), QStringLiteral("NumberBoxRegularSpinningMinInterval"), ActionRegularSpinningTestModeSlow);
        NumberBoxRegularSpinningMaxInterval =
            row(TUiText::tr("Intervall (schnell)"), QStringLiteral("NumberBoxRegularSpinningMaxInterval"), ActionRegularSpinningTestModeFast);
        InfoText(CardAnimationStyleRegularSpinning, TUiText::tr("Die Animation dreht sich wiederholend abhängig vom Prozentwert"));
    }
    // The pointer is captured by value, since the loop variable is gone by the time the signal
    // fires. ActionExecute tells the two buttons apart by this pointer.
    for (QAction* a : {ActionRegularSpinningTestModeSlow, ActionRegularSpinningTestModeFast})
        connect(a, &QAction::triggered, this, [this, a] { ActionExecute(a); });
    column->addWidget(CardPanelAnimationStyle);

    DataAssignmentFrame = new TDataAssignmentFrame(this);
    column->addWidget(DataAssignmentFrame);
    LocalDatasetFrame = new TDatasetFrame(this);
    LocalDatasetFrame->setObjectName(QStringLiteral("LocalDatasetFrame"));
    column->addWidget(LocalDatasetFrame);

    PanelImages = new QWidget(this);
    PanelImages->setObjectName(QStringLiteral("PanelImages"));
    QVBoxLayout* images = Column(PanelImages);
    ToolBarImages = MakeFrameToolBar(PanelImages, QStringLiteral("ToolBarImages"));
    ActionDefaultAdd = AddToolAction(ToolBarImages, QStringLiteral("ActionDefaultAdd"), TUiText::tr("Hinzufügen"));
    ActionDefaultEdit = AddToolAction(ToolBarImages, QStringLiteral("ActionDefaultEdit"), TUiText::tr("Bearbeiten"));
    ActionDefaultRemove = AddToolAction(ToolBarImages, QStringLiteral("ActionDefaultRemove"), TUiText::tr("Löschen"));
    ToolBarImages->addSeparator();
    ActionDefaultMoveUp = AddToolAction(ToolBarImages, QStringLiteral("ActionDefaultMoveUp"), TUiText::tr("Nach oben"));
    ActionDefaultMoveDown = AddToolAction(ToolBarImages, QStringLiteral("ActionDefaultMoveDown"), TUiText::tr("Nach unten"));
    ActionCustomReloadAll = AddToolAction(ToolBarImages, QStringLiteral("ActionCustomReloadAll"), TUiText::tr("Bilder neu laden"));
    for (QAction* a : {ActionDefaultAdd, ActionDefaultEdit, ActionDefaultRemove, ActionDefaultMoveUp, ActionDefaultMoveDown,
                       ActionCustomReloadAll})
        a->setProperty("Category", QStringLiteral("Images"));
    // Connected directly to ActionExecute. Adding, editing, removing and moving have no connection
    // here and get their function when OpenResource registers them with the list binding.
    connect(ActionCustomReloadAll, &QAction::triggered, this, [this] { ActionExecute(ActionCustomReloadAll); });
    images->addWidget(ToolBarImages);
    Splitter = new QSplitter(Qt::Horizontal, PanelImages);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setChildrenCollapsible(false);
    ListViewImages = new TVeskListView(Splitter);
    ListViewImages->setObjectName(QStringLiteral("ListViewImages"));
    ListViewImages->SetViewStyle(vsReport);
    ListViewImages->SetOwnerData(true);
    ListViewImages->SetOwnerDraw(true);
    ListViewImages->SetReadOnly(true);
    ListViewImages->SetColumnClick(false);
    ListViewImages->setMinimumWidth(116);
    // Key events go to the widget that has the focus, which may be the list or the view inside it,
    // so eventFilter is installed on both.
    ListViewImages->installEventFilter(this);
    if (QAbstractItemView* view = ListViewImages->CurrentView())
        view->installEventFilter(this);
    PanelImagePreview = new QWidget(Splitter);
    PanelImagePreview->setObjectName(QStringLiteral("PanelImagePreview"));
    PanelImagePreview->setMinimumWidth(116);
    ImagePreview = new QLabel(PanelImagePreview);
    ImagePreview->setObjectName(QStringLiteral("ImagePreview"));
    ImagePreview->setAlignment(Qt::AlignCenter);
    Column(PanelImagePreview)->addWidget(ImagePreview);
    // Both widgets are already children of the splitter; adding them again moves them to the end
    // in turn, which settles the list at index 0 and the preview at index 1. The stretch factors,
    // setSizes and the destructor rely on these indexes.
    Splitter->addWidget(ListViewImages);
    Splitter->addWidget(PanelImagePreview);
    // The list takes what the panel gains; the preview keeps its width.
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 0);
    images->addWidget(Splitter, 1);
    column->addWidget(PanelImages, 1);

    // UpdateControls uses the style's number directly as a card index, so the card at a given
    // index must be the one for that style. A new style needs its card at the matching place and a
    // line here.
    TBaseForm::VerifyCardEnum<TResourceAnimationStyle>(this, CardAnimationStyleStaticImage, rasStaticImage);
    TBaseForm::VerifyCardEnum<TResourceAnimationStyle>(this, CardAnimationStyleSimpleAnimation, rasSimpleAnimation);
    TBaseForm::VerifyCardEnum<TResourceAnimationStyle>(this, CardAnimationStyleRegularSymetric, rasRegularSymetric);
    TBaseForm::VerifyCardEnum<TResourceAnimationStyle>(this, CardAnimationStyleRegularAsymetric, rasRegularAsymetric);
    TBaseForm::VerifyCardEnum<TResourceAnimationStyle>(this, CardAnimationStyleRegularCircle, rasRegularCircle);
    TBaseForm::VerifyCardEnum<TResourceAnimationStyle>(this, CardAnimationStyleRegularSpinning, rasRegularSpinning);

    fForm = TUIManager::FindOwnerComponent<TBaseForm>(aOwner);
    // The preview starts at its least width so the picture list gets the rest.
    int previewWidth = 116;
    // The stored width is filed under the frame's object name, the same key the destructor writes.
    // Without a form, or without a stored value, the width stays at 116.
    if (fForm) {
        fForm->LoadFromRegistry(this);
        previewWidth = fForm->LoadValue(objectName(), QStringLiteral("PanelImagePreview.Width"), previewWidth);
    }
    PanelImagePreview->resize(previewWidth, PanelImagePreview->height());
    // The list gets what the preview leaves of the minimum width, but at least 116. With a minimum
    // width of 400, a preview of 116 gives 284 and 116; a preview of 350 would leave 50, so the
    // list is raised to 116.
    Splitter->setSizes({std::max(116, minimumWidth() - previewWidth), previewWidth});
    UpdateFrameHeight();
}

TGraphicAnimationSettingsFrame::~TGraphicAnimationSettingsFrame()
{
    // Must precede CloseResource, which sets the graphic pointer to null. The column settings are
    // finished through the graphic itself, so this step is skipped when none is open.
    if (fResourceGraphicAnimation)
        fResourceGraphicAnimation->ListViewDoneColumns(ListViewImages, fListViewImagesColumnSettings);
    if (fForm) {
        const QList<int> sizes = Splitter->sizes();
        // The splitter's figure is preferred. If the preview has size 0 there, or the splitter
        // does not hold two parts, the widget's own width is stored, so a collapsed 0 is not taken
        // over from the splitter.
        const int width = sizes.size() == 2 && sizes[1] > 0 ? sizes[1] : PanelImagePreview->width();
        fForm->StoreValue(objectName(), QStringLiteral("PanelImagePreview.Width"), width);
    }
    CloseResource();
}

void TGraphicAnimationSettingsFrame::OpenResource(TResourceGraphicAnimation* aResourceGraphicAnimation)
{
    // As in the text frame, the body expects fResourceGraphicAnimation to be set already: Changed
    // and ActionExecute at its end return at once when it is null.
    OpenFrameOn(this, aResourceGraphicAnimation, fResourceGraphicAnimation, [this] { CloseResource(); }, [&] {
        TResourceGraphicAnimation* item = aResourceGraphicAnimation;
        TUIManager* m = GetUIManager();
        // The settings object belongs to the frame and goes into each column call, so the column
        // state is not tied to one opened graphic.
        item->ListViewInitColumns(ListViewImages, fListViewImagesColumnSettings);
        TUIControl* list = Bound(m->OpenListViewProperty(ListViewImages, item, 0, item->Images()));
        list->RegisterAction(catDefaultAdd, ActionDefaultAdd);
        list->RegisterAction(catDefaultEdit, ActionDefaultEdit);
        list->RegisterAction(catDefaultRemove, ActionDefaultRemove);
        list->RegisterAction(catDefaultMoveUp, ActionDefaultMoveUp);
        list->RegisterAction(catDefaultMoveDown, ActionDefaultMoveDown);
        list->RegisterAction(catReloadAll, ActionCustomReloadAll);
        // These strings are property names of the graphic, looked up by text, so a renamed
        // property has to be renamed here by hand.
        for (const char* p : {"AnimationStaticImage", "AnimationFirstAndOffImage", "AnimationLastAndOnImage", "AnimationHaltImage",
                              "AnimationDisabledImage", "AnimationErrorImage", "AnimationInvalidImage"})
            list->RegisterProperty(QString::fromLatin1(p));
        // Reports from the list arrive in Changed with the list as sender, which is what refreshes
        // the preview.
        list->RegisterChangeEvent([this](QObject* aSender) { Changed(aSender); });
        item->ListViewInitColumns(ListViewImages, fListViewImagesColumnSettings);

        QStringList modes;
        // Both ends are included and the entries follow the enum's order. The loop counts through
        // integers, so the values between the two ends must be without gaps.
        for (int i = samRepeatUp; i <= samOnceDownWithStop; ++i)
            modes << TResourceGraphicAnimation::SimpleAnimationModeName(TSimpleAnimationMode(i));
        Bound(m->OpenComboBoxProperty(ComboBoxSimpleAnimationMode, item, QStringLiteral("SimpleAnimationMode"), modes))
            ->RegisterChangeEvent([this](QObject* aSender) { Changed(aSender); });
        // The two captions stand in the order of TResourceAssignmentMode, because the filter uses
        // the ordinal as a bit number in the mask of permitted modes.
        Bound(m->OpenComboBoxProperty(ComboBoxAssignmentMode, item, QStringLiteral("AssignmentMode"),
                                      {TUiText::tr("Statische Zuordnung"), TUiText::tr("Dynamische Zuordnung (Zuordnung erst im Switchdesign)")},
                                      OfferOnly([item](int aOrdinal) { return (item->ValidAssignmentModes() & (1u << aOrdinal)) != 0; })))
            ->RegisterChangeEvent([this](QObject* aSender) { Changed(aSender); });
        // The asymmetric style is kept for animations that have it, not offered to others.
        Bound(m->OpenComboBoxProperty(ComboBoxAnimationStyle, item, QStringLiteral("AnimationStyle"), CardPanelAnimationStyle,
                                      OfferOnly([item](int aOrdinal) {
                                          // The style is read each time the filter is asked, not
                                          // once at opening. That is why the delayed refresh in
                                          // Changed can drop the entry after the user has left the
                                          // asymmetric style.
                                          return aOrdinal != rasRegularAsymetric || item->AnimationStyle() == rasRegularAsymetric;
                                      })))
            ->RegisterChangeEvent([this](QObject* aSender) { Changed(aSender); });
        if (TRepository* repository = RepositoryOf(item))
            ResourceSelectorBackgroundColor->OpenResource(item, QStringLiteral("BackgroundColor"), drtGraphicBackgroundColor,
                                                          repository->ResourceColors(), TUiText::tr("Hintergrundfarbe"),
                                                          cAddEditRemove, uicfTransparentColorAllowed);
        // Box names and property names differ for the spinning intervals: the boxes say
        // "RegularSpinning", the properties just "Spinning". The five boxes share the same limits.
        const std::pair<TNumberBox*, const char*> boxes[] = {
            {NumberBoxSimpleAnimationTime, "SimpleAnimationTime"},
            {NumberBoxSimpleAnimationExtraBreakMinTime, "SimpleAnimationExtraBreakMinTime"},
            {NumberBoxSimpleAnimationExtraBreakMaxTime, "SimpleAnimationExtraBreakMaxTime"},
            {NumberBoxRegularSpinningMinInterval, "SpinningMinInterval"},
            {NumberBoxRegularSpinningMaxInterval, "SpinningMaxInterval"}};
        for (const auto& [box, property] : boxes)
            Bound(m->OpenNumberBoxProperty(box, item, QString::fromLatin1(property), cMinTime, cMaxTime));
        if (item->ValidAssignmentModes() & (1u << ramDataAssignment))
            DataAssignmentFrame->OpenResource(item);
        // A null sender passes the sender tests in Changed except the one for the style list, so
        // dataset, columns, test buttons and preview are brought in line with the new graphic.
        Changed(nullptr);
        // With null no action runs; the call just sets the check marks of the two test buttons.
        ActionExecute(nullptr);
    });
}

void TGraphicAnimationSettingsFrame::OpenLocalDataset()
{
    LocalDatasetFrame->OpenResourceEx(fResourceGraphicAnimation, fResourceGraphicAnimation->LocalDataset(), cLocalDatasetActions,
                                      [this](QObject* aSender) { Changed(aSender); });
}

// Sorts changes by sender. Style and simple-mode changes reopen the dataset and set the columns
// again, assignment-mode and dataset changes update buttons and controls, and a list change
// updates controls alone. Null counts as a full refresh.
void TGraphicAnimationSettingsFrame::Changed(QObject* aSender)
{
    if (!fResourceGraphicAnimation)
        return;
    TDrawLock lock(this);
    if (!aSender || aSender == ComboBoxAssignmentMode || aSender == ComboBoxAnimationStyle || aSender == ComboBoxSimpleAnimationMode ||
        aSender == LocalDatasetFrame) {
        // Two flags guard the refresh. fStyleRefreshPending merges several style changes into one
        // timer call; fRefreshingStyles keeps the refresh from ordering the next one. Going from
        // asymmetric to circle sets pending, the timer rebuilds the list without the asymmetric
        // entry, and a change event raised by that rebuild skips this block.
        if (aSender == ComboBoxAnimationStyle && !fRefreshingStyles && !fStyleRefreshPending) {
            // The style list depends on the style (the asymmetric one stays only
            // while chosen): rebuilt once the box's own change is over.
            fStyleRefreshPending = true;
            // Passing this as context cancels the call if the frame is destroyed first. The
            // graphic may also be closed or replaced in the meantime, so the binding is looked up
            // again inside and a missing one ends the call.
            QTimer::singleShot(0, this, [this] {
                fStyleRefreshPending = false;
                TUIControl* binding = fResourceGraphicAnimation ? GetUIManager()->FindByControl(ComboBoxAnimationStyle, false) : nullptr;
                if (!binding)
                    return;
                // Set around the update because change events raised during it come back into
                // Changed before UpdateControl returns.
                fRefreshingStyles = true;
                binding->UpdateControl(vcufSelection | vcufData);
                fRefreshingStyles = false;
            });
        }
        if (!aSender || aSender == ComboBoxAnimationStyle || aSender == ComboBoxSimpleAnimationMode) {
            OpenLocalDataset();
            fResourceGraphicAnimation->ListViewInitColumns(ListViewImages, fListViewImagesColumnSettings);
        }
        // Asked again after each of these changes, so the test buttons follow the graphic's
        // present state.
        const bool available = fResourceGraphicAnimation->IsSpinningTestModeAvailable();
        ActionRegularSpinningTestModeSlow->setEnabled(available);
        ActionRegularSpinningTestModeFast->setEnabled(available);
        UpdateControls();
    }
    if (!aSender || aSender == ListViewImages)
        UpdateControls();
}

void TGraphicAnimationSettingsFrame::UpdateControls()
{
    if (!fResourceGraphicAnimation)
        return;
    TResourceGraphicAnimation* item = fResourceGraphicAnimation;
    const TResourceAnimationStyle style = item->AnimationStyle();
    // These four styles pick their image by a percent value and so need a data source. For the
    // static image and the simple animation the mode box, its label and both assignment frames are
    // hidden, even if the graphic still holds a mode: simple with ramDataAssignment shows none of
    // them.
    const bool dataBound = style == rasRegularSymetric || style == rasRegularAsymetric || style == rasRegularCircle ||
                           style == rasRegularSpinning;
    const bool choice = (item->ValidAssignmentModes() & (1u << ramDataAssignment)) != 0;
    const TResourceAssignmentMode mode = item->AssignmentMode();
    ComboBoxAssignmentMode->setVisible(choice && dataBound);
    LabelAssignmentMode->setVisible(choice && dataBound);
    DataAssignmentFrame->setVisible(mode == ramDataAssignment && dataBound);
    LocalDatasetFrame->setVisible(mode == ramLocalDataset && dataBound);
    CardPanelAnimationStyle->SetActiveCardIndex(int(style));
    // Read after the card switch, so the height is that of the new card; the panel grows or
    // shrinks with the number of controls on it.
    if (QWidget* card = CardPanelAnimationStyle->currentWidget(); card && card->layout())
        CardPanelAnimationStyle->setFixedHeight(card->layout()->sizeHint().height());
    // Hidden widgets do not count in a box layout's size hint, so this must follow the setVisible
    // calls. Taken earlier, it would leave a gap where the mode box was.
    PanelTop->setFixedHeight(PanelTop->layout()->sizeHint().height());
    // The value bound to the list is the selected image. It is null without a fitting selection,
    // and the preview is then cleared.
    auto* image = GetUIManager()->GetBoundValue<TResourceAnimationImage>(ListViewImages);
    const QImage* bitmap = image ? image->GetImageBitmap() : nullptr;
    // Compares addresses, not pixels, so the many calls that leave the selection alone do not
    // convert the image again. fromImage makes a pixmap of its own, so the label does not depend
    // on the bitmap afterwards.
    if (bitmap != fLastImageBitmap) {
        fLastImageBitmap = bitmap;
        if (bitmap)
            ImagePreview->setPixmap(QPixmap::fromImage(*bitmap));
        else
            ImagePreview->clear();
    }
    UpdateFrameHeight();
}

// A test button works as a switch between its own mode and none. If fast is running and slow is
// pressed, the mode becomes slow; pressing slow again gives astmNone.
void TGraphicAnimationSettingsFrame::ActionExecute(QObject* aSender)
{
    TResourceGraphicAnimation* item = fResourceGraphicAnimation;
    if (!item)
        return;
    if (aSender == ActionRegularSpinningTestModeSlow)
        item->SetSpinningTestMode(item->SpinningTestMode() == astmSlow ? astmNone : astmSlow);
    else if (aSender == ActionRegularSpinningTestModeFast)
        item->SetSpinningTestMode(item->SpinningTestMode() == astmFast ? astmNone : astmFast);
    else if (aSender == ActionCustomReloadAll) {
        item->Images()->DoUserReload(ListViewImages);
        // The reload may have given the selected image another bitmap, so the preview is compared
        // again.
        UpdateControls();
    }
    if (!aSender || aSender == ActionRegularSpinningTestModeSlow || aSender == ActionRegularSpinningTestModeFast) {
        // Qt has already flipped the pressed button's mark, but not the other one's. Both are set
        // from the graphic, so at most one stays down. setChecked does not emit triggered, so this
        // does not call back into ActionExecute.
        ActionRegularSpinningTestModeSlow->setChecked(item->SpinningTestMode() == astmSlow);
        ActionRegularSpinningTestModeFast->setChecked(item->SpinningTestMode() == astmFast);
    }
}

bool TGraphicAnimationSettingsFrame::eventFilter(QObject* aWatched, QEvent* aEvent)
{
    // Delete in the image list runs "Löschen" while it is enabled.
    if ((aWatched == ListViewImages || aWatched == ListViewImages->CurrentView()) && aEvent->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(aEvent)->key() == Qt::Key_Delete && ActionDefaultRemove->isEnabled() && fResourceGraphicAnimation) {
        // Triggering the action takes the same path as the toolbar button. Returning true then
        // keeps the key from the list; with the action disabled, the key goes on to the base
        // class.
        ActionDefaultRemove->trigger();
        return true;
    }
    return TPanelFrame::eventFilter(aWatched, aEvent);
}

void TGraphicAnimationSettingsFrame::CloseResource()
{
    if (!fResourceGraphicAnimation)
        return;
    // The bindings go first, while the graphic pointer is still valid; the nested frames follow,
    // and the pointer is cleared after them.
    CloseBindings();
    ResourceSelectorBackgroundColor->CloseResource();
    DataAssignmentFrame->CloseResource();
    LocalDatasetFrame->CloseResource();
    fResourceGraphicAnimation = nullptr;
    // The bitmap belongs to an image of the closed graphic, so its address must not be kept.
    // Starting from null also makes the next graphic's first bitmap count as new.
    if (fLastImageBitmap) {
        fLastImageBitmap = nullptr;
        ImagePreview->clear();
    }
}
