#pragma once
// The editor dialogs of switch fonts and colours.
#include "framework/edit_form.h"
#include "model/colors.h"

#include <QTimer>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TListBox;
class TSearchBox;
class TResourceColor;
class TResourceFont;
namespace Vc { class TVcColorPicker; class TScreenColorPickup; class TVcCustomPanel; }

// Buttons, help action and look both dialogs share.
class TResourceEditorFormBase : public TEditForm
{
    Q_OBJECT

public:
    TResourceEditorFormBase(TResourceItem* aResourceItem, bool aCanCancel, int aDefaultResourceType);

    QLineEdit* EditEditName = nullptr;
    QCheckBox* CheckBoxUseAsDefault = nullptr;
    QPushButton* ButtonDiscard = nullptr;
    QPushButton* ButtonClose = nullptr;
    QPushButton* ButtonHelp = nullptr;
    QAction* ActionHelp = nullptr;

protected:
    // Binds the name and the use-as-default box, then finishes the base.
    void FinishForm(int aHelpContext, QWidget* aPanelContent, bool aCanCancel);
    void CloseBindings(const QList<QWidget*>& aControls);
    void resizeEvent(QResizeEvent* aEvent) override;

private:
    QWidget* fPanelButtons = nullptr;
};

class TFontEditorForm : public TResourceEditorFormBase
{
    Q_OBJECT

public:
    Q_INVOKABLE TFontEditorForm(TResourceItem* aResourceItem, bool aCanCancel, int aDefaultResourceType);
    ~TFontEditorForm() override;

    // A control changed (nullptr: everything).
    void Changed(QObject* aSender);

    TSearchBox* SearchBoxFontName = nullptr;
    TListBox* ListBoxFontName = nullptr;
    TSearchBox* SearchBoxFontSize = nullptr;
    TListBox* ListBoxFontSize = nullptr;
    QCheckBox* CheckBoxFontStyleBold = nullptr;
    QCheckBox* CheckBoxFontStyleItalic = nullptr;
    QCheckBox* CheckBoxFontStyleUnderline = nullptr;
    QLabel* LabelFontPreview = nullptr;
    QLabel* LabelFontInfo = nullptr;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    TResourceFont* Font() const;
    void PushFont();
    // Selects the whole entry equal to aText, else scrolls to the first one
    // starting with it; True when found.
    bool LookUp(TListBox* aList, const QString& aText);

    int fLockCounter = 0;
};

class TColorEditorForm : public TResourceEditorFormBase
{
    Q_OBJECT

public:
    enum TColorSource { csNone, csPicker, csEdit, csTimer, csScreen };
    enum TPickupMode { pmStart, pmAccept, pmCancel };

    Q_INVOKABLE TColorEditorForm(TResourceItem* aResourceItem, bool aCanCancel, int aDefaultResourceType);
    ~TColorEditorForm() override;

    void Changed(QObject* aSender);
    // Switches the screen pickup; aColor is the accepted colour.
    void SetPickupMode(TPickupMode aMode, TColor aColor = clNone);
    bool PickingUp() const { return fPickingUp; }
    TColor BackupColor() const { return fBackupColor; }
    // Where the pickup reads its pixels (the screen by default; tests set it).
    void SetPixelReader(std::function<TColor()> aReader) { fPixelReader = std::move(aReader); }

    Vc::TVcColorPicker* VcColorPicker = nullptr;
    QWidget* PanelSelectedColor = nullptr;
    QLabel* LabelSelectedColor = nullptr;
    QLineEdit* ButtonedEditColorCode = nullptr;
    QAction* ActionColorPickup = nullptr;
    QLabel* LabelColorPickupInfo = nullptr;
    QTimer* TimerColorPickup = nullptr;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;
    void keyPressEvent(QKeyEvent* aEvent) override;
    void mousePressEvent(QMouseEvent* aEvent) override;

private:
    TResourceColor* Color() const;
    void ShowColor(TColor aColor, TColorSource aSource);
    TColor PixelUnderCursor() const;
    void DiscardClicked();

    TColor fBackupColor = clNone;
    bool fPickingUp = false;
    // Set while a colour is shown: the picker's echo of it is no new choice.
    bool fShowing = false;
    std::unique_ptr<Vc::TScreenColorPickup> fPickup;
    std::function<TColor()> fPixelReader;
};

// Installs both dialogs as the editors of fonts and colours.
void RegisterFontColorEditors();
