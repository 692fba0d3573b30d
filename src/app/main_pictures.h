#pragma once
// The main window's pictures: small drawings by index for its actions, the
// sort arrows of its list columns and the project tree's nodes, in an enabled
// and a disabled look. Indexes without a picture are empty (transparent).
#include <QPixmap>
#include <QString>

class QObject;
class TImageList;

constexpr int cMainPictureCount = 114;
constexpr int cMainPictureSize = 16;

// Indexes the actions use beside those their hints name (10-15) and the
// project tree nodes' own (100-113).
enum TMainPicture : int {
    mpProjectNew = 0,
    mpProjectOpen = 1,
    mpProjectSave = 2,
    mpProjectSaveAs = 3,
    mpProjectExit = 4,
    mpWindowCascade = 5,
    mpWindowTileVertical = 6,
    mpWindowTileHorizontal = 7,
    mpWindowCloseAll = 8,
    mpEditCut = 10,
    mpEditCopy = 11,
    mpEditPaste = 12,
    mpEditPickup = 13,
    mpEditUndo = 14,
    mpEditRedo = 15,
    mpToolsLiveTest = 16,
    mpToolsVideoRecording = 17,
    mpHelpShowIntegrated = 20,
    mpHelpHideIntegrated = 21,
    mpHelpOverview = 22,
    mpHelpFirstSteps = 23,
    mpHelpOpenExternal = 24,
    mpHelpManual = 25,
    mpHelpSearchForUpdates = 26,
    mpHelpAbout = 27,
    mpHelpChangeLog = 28,
    mpHelpIoTStats = 29,
    mpLanguageGerman = 30,
    mpLanguageEnglish = 31,
    mpTreeAdd = 32,
    mpTreeEdit = 33,
    mpTreeRemove = 34,
    mpTreeRename = 35,
    mpHelpInstallUpdateNormal = 36,
    mpHelpInstallUpdateInverted = 37,
    mpSortDescending = 40,
    mpSortAscending = 41,
    mpLibraryLargeIcons = 42,
    mpLibraryMediumIcons = 43,
    mpLibrarySmallIcons = 44,
    mpLibraryShowAll = 48,
    mpSelectItemAdd = 50,
    mpSelectItemEdit = 51,
    mpSelectItemRemove = 52,
    mpSelectItemClearAssignment = 54,
    mpSelectItemReload = 55,
    mpSelectItemAudioPlay = 56,
    mpSelectItemAudioStop = 57,
    mpWatchEditValue = 60,
    mpWatchRemove = 61,
    mpWatchRemoveAll = 62,
    mpEventsClearAll = 63,
    mpNodeAddOn = 100,
    mpNodeDesignLibrary = 101,
    mpNodeSymbolLibrary = 102,
    mpNodeMQTTBroker = 103,
    mpNodeFolder = 104,
    mpNodeProject = 105,
    mpNodeSwitchDesign = 106,
    mpNodeSound = 107,
    mpNodeVeskSwitch = 108,
    mpNodeVariable = 109,
    mpNodeDate = 110,
    mpNodeTime = 111,
    mpNodeGlobalRoot = 112,
    mpNodeDocu = 113,
};

// "000_ProjectNew" ... "113_Docu"; "%03d_Empty" for an empty index, empty outside 0..113.
QString MainPictureName(int aIndex);
// The picture in one look; transparent for an empty index, null outside 0..113.
QPixmap MainPicture(int aIndex, bool aDisabled = false);
// The filled image lists of all pictures in the enabled and the disabled
// look, owned by aParent; each picture is drawn once for both.
void CreateMainImageLists(TImageList*& aEnabled, TImageList*& aDisabled, QObject* aParent);
