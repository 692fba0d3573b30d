/*
 * Declares four property frames that share one shape: OpenResource takes the object to edit,
 * CloseResource lets go of it, and Resource() hands out the pointer held in between. That pointer
 * starts as null, so a frame that has not been opened reports no resource. The controls are public
 * members without initialisers, so they hold no usable value until a constructor assigns them. The
 * icon library frame also holds a design settings frame as a member, which is why that class is
 * declared first.
 */
#pragma once
// The property panels of the libraries: an icon library with its text
// colours per background design, a background design library, and its
// active design page.
#include "app/panels/panel_frame.h"

// Forward declarations are enough here because the classes are used only through pointers. A
// source file that calls into one of them has to include its full header.
class QAction;
class QLabel;
class QLineEdit;
class QToolBar;
class TComboBox;
class TDesignLibrary;
class TDesignLibraryPage;
class TNodeSelectorFrame;
class TNumberBox;
class TResourceSelectorFrame;
class TSymbolLibrary;
class TSymbolLibraryDesignSettings;

class TSymbolLibraryDesignSettingsFrame : public TPanelFrame
{
    Q_OBJECT

public:
    explicit TSymbolLibraryDesignSettingsFrame(QWidget* aOwner);
    ~TSymbolLibraryDesignSettingsFrame() override;

    void OpenResource(TSymbolLibraryDesignSettings* aSettings);
    void CloseResource();
    TSymbolLibraryDesignSettings* Resource() const { return fSymbolLibraryDesignSettings; }

    TResourceSelectorFrame* ResourceSelectorTextInfoColor;
    TResourceSelectorFrame* ResourceSelectorTextInfoBackgroundColor;
    TResourceSelectorFrame* ResourceSelectorTextDisabledColor;

private:
    // Null means that no settings object is open, so callers of Resource() have to test for it.
    TSymbolLibraryDesignSettings* fSymbolLibraryDesignSettings = nullptr;
};

class TSymbolLibrarySettingsFrame : public TPanelFrame
{
    Q_OBJECT

public:
    explicit TSymbolLibrarySettingsFrame(QWidget* aOwner);
    ~TSymbolLibrarySettingsFrame() override;

    void OpenResource(TSymbolLibrary* aSymbolLibrary);
    void CloseResource();
    void ActionExecute(QObject* aSender);
    TSymbolLibrary* Resource() const { return fSymbolLibrary; }

    QLineEdit* EditEditName;
    QAction* ActionReloadAllImages;
    TResourceSelectorFrame* ResourceSelectorPreviewBackgroundColor;
    TNumberBox* NumberBoxSymbolWidth;
    TNumberBox* NumberBoxSymbolHeight;
    TNumberBox* NumberBoxTextWidth;
    TNumberBox* NumberBoxTextHeight;
    TNodeSelectorFrame* NodeSelectorDesignSettings;
    // A nested panel with its own resource pointer: its Resource() is a
    // TSymbolLibraryDesignSettings, while this frame's is the TSymbolLibrary. The two can
    // therefore be open or empty independently of each other.
    TSymbolLibraryDesignSettingsFrame* SymbolLibraryDesignSettings;

private:
    void Changed(QObject* aSender);
    void UpdateLimits();

    TSymbolLibrary* fSymbolLibrary = nullptr;
};

class TDesignLibrarySettingsFrame : public TPanelFrame
{
    Q_OBJECT

public:
    explicit TDesignLibrarySettingsFrame(QWidget* aOwner);
    ~TDesignLibrarySettingsFrame() override;

    void OpenResource(TDesignLibrary* aDesignLibrary);
    void CloseResource();
    void ActionExecute(QObject* aSender);
    TDesignLibrary* Resource() const { return fDesignLibrary; }

    QLineEdit* EditEditName;
    QAction* ActionReloadAllImages;
    TNumberBox* NumberBoxHorizontalOffset;
    TNumberBox* NumberBoxVerticalOffset;
    TResourceSelectorFrame* ResourceSelectorBackgroundColor;

private:
    TDesignLibrary* fDesignLibrary = nullptr;
};

class TDesignLibraryPageSettingsFrame : public TPanelFrame
{
    Q_OBJECT

public:
    explicit TDesignLibraryPageSettingsFrame(QWidget* aOwner);
    ~TDesignLibraryPageSettingsFrame() override;

    void OpenResource(TDesignLibraryPage* aDesignLibraryPage);
    void CloseResource();
    TDesignLibraryPage* Resource() const { return fDesignLibraryPage; }

    TNumberBox* NumberBoxTopSymbolVerticalOffset;
    TNumberBox* NumberBoxBottomSymbolVerticalOffset;
    TNumberBox* NumberBoxLeftSymbolHorizontalOffset;
    TNumberBox* NumberBoxRightSymbolHorizontalOffset;
    TComboBox* ComboBoxTopAutoSymbolInfo;
    TComboBox* ComboBoxCenterAutoSymbolInfo;
    TComboBox* ComboBoxBottomAutoSymbolInfo;

private:
    void UpdateControls();

    // Starts out null like the pointers of the other frames, so UpdateControls can be reached with
    // no page open.
    TDesignLibraryPage* fDesignLibraryPage = nullptr;
    QList<QLabel*> fLabels; // the labels of the seven controls, in their order
};
