#pragma once
// A synthetic shared library made by our own generator: two design libraries
// and two complete icon libraries. Every background and icon holds a text of
// its own name; title pages show the title of the icon link that uses them;
// the sensor icons carry data titles; a few icons are animated by three
// generated pictures (kept in the file, as imported pictures are). Only classes of the program are used,
// so any test executable that registers the design classes can read it.
#include <QString>
#include <vector>

class QImage;
class TGlobalRepository;
class TResourceLibraryPage;

// The kinds whose icons are animated.
constexpr int cSyntheticAnimatedIcons = 3;

// A new shared library (not installed); the caller frees it.
TGlobalRepository* MakeSyntheticSharedLibrary();
// Writes the synthetic library as a shared library file; False with aError set on failure.
bool WriteSyntheticSharedLibrary(const QString& aFileName, bool aCompressed, QString& aError);

// Adds three switch fonts to aShared and gives them in turn to the texts of
// aPages, each fourth text keeping the store's fallback font; the number of texts.
int GiveTextsSwitchFonts(TGlobalRepository& aShared, const std::vector<TResourceLibraryPage*>& aPages);
// The thumbnail as a painter of its own draws it: the page's colour under a
// new painter, then the page's layers.
QImage ThumbnailDrawnAlone(TResourceLibraryPage* aPage);
// Same size, format and pixels.
bool SameBytes(const QImage& aA, const QImage& aB);
