/*
 * Builds a shared library in memory from generated texts and pictures, and can write it to a file.
 * Each design or icon library is created, published under a name in the repository's node tree,
 * and then filled page by page. Further helpers give the texts fonts of their own and supply
 * references for comparing thumbnails: one draws a page with a fresh painter, the other compares
 * two images byte by byte.
 */
#include "library_fixtures.h"
#include "design/design_library.h"
#include "design/resource_animation_image.h"
#include "design/resource_dataset.h"
#include "design/resource_graphic_animation.h"
#include "design/resource_graphic_editable.h"
#include "design/resource_library.h"
#include "design/symbol_library.h"
#include "model/document_writer.h"
#include "platform/file_replacement.h"
#include "model/colors.h"
#include "model/global_repository.h"
#include "model/switch_font.h"
#include "model/project_nodes.h"
#include "model/undo_recorder.h"
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cstring>

namespace
{
// A static text naming the page, inside its usable area.
void AddNameText(TResourcePage* aPage, const QString& aText)
{
    const QRect area = aPage->GetUsableDrawArea();
    auto* text = TResourceGraphicText::CreateManual(nullptr);
    // The text is at least 16 pixels wide, even where the page's usable area is narrower.
    text->SetPosAndSize(QRect(area.left(), area.top(), std::max(area.width(), 16), 16));
    text->LocalDataset()->SetResourceMode(rmStaticText);
    text->LocalDataset()->SetStaticText(aText);
    aPage->ResourceGraphics()->AddToEnd(text);
}

// An animation over three generated pictures filling the page's area: a
// simple one, or one driven by the first value of the link that shows it.
void AddAnimation(TResourcePage* aPage, const QString& aFolder, bool aDriven)
{
    const QRect area = aPage->GetUsableDrawArea();
    auto* animation = new TResourceGraphicAnimation();
    animation->SetPosAndSize(area);
    for (int frame = 0; frame < 3; ++frame) {
        QImage picture(area.size(), QImage::Format_ARGB32);
        // The hues 0, 120 and 240 give a red, a green and a blue frame, easy to tell apart in a
        // drawn result.
        picture.fill(QColor::fromHsv(frame * 120, 255, 255));
        // The file names repeat for every animation, so later pictures overwrite earlier ones.
        // That works because each image has read its file by then.
        const QString path = QStringLiteral("%1/frame%2.png").arg(aFolder).arg(frame);
        picture.save(path);
        int index = 0;
        animation->Images()->AddToEnd(TResourceAnimationImage::CreateManual(path, index));
    }
    aPage->ResourceGraphics()->AddToEnd(animation);
    if (aDriven) {
        animation->SetAnimationStyle(rasRegularSymetric);
        animation->SetAssignmentMode(ramDataAssignment);
        animation->SetDynamicDataAssignment(rdaValue0);
    } else {
        animation->SetAnimationStyle(rasSimpleAnimation);
    }
}

// Names the item and hangs a reference to it in the library's node tree, then returns it so that
// the caller can go on filling it.
template<class T> T* Publish(TGlobalRepository* aLibrary, T* aItem, const QString& aName)
{
    aItem->SetEditName(aName);
    aLibrary->Nodes()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(aItem));
    return aItem;
}
} // namespace

TGlobalRepository* MakeSyntheticSharedLibrary()
{
    TUndoLockGuard lock;
    QTemporaryDir pictures; // read into the images, which keep their bytes
    TGlobalRepository* shared = TGlobalRepository::CreateManual();
    for (const char* name : {"Klassisch", "Modern"}) {
        TDesignLibrary* design = Publish(shared, TDesignLibrary::CreateManual(), QString::fromLatin1(name));
        // The offset of 4 makes the two design libraries differ in more than their names.
        design->SetHorizontalOffset(QByteArray(name) == "Modern" ? 4 : 0);
        for (int i = 0; i < design->Count(); ++i) {
            TDesignLibraryPage* page = design->Get(i);
            QString pageName, hint;
            page->GetNameAndHint(pageName, hint);
            AddNameText(page, pageName);
        }
    }
    for (const char* name : {"Linien", "Flächen"}) {
        TSymbolLibrary* icons = Publish(shared, TSymbolLibrary::CreateManual(), QString::fromUtf8(name));
        if (QByteArray(name) == "Flächen") {
            // The heights are set before the loop that sizes texts and animations by each page's
            // usable area.
            icons->SetSymbolHeight(60);
            icons->SetTextHeight(20);
        }
        for (int i = 0; i < icons->Count(); ++i) {
            TSymbolLibraryPage* page = icons->Get(i);
            if (page->SymbolType() == stTitle) {
                // The title of the link that shows the icon.
                const QRect area = page->GetUsableDrawArea();
                auto* text = TResourceGraphicText::CreateManual(nullptr);
                text->SetPosAndSize(area);
                text->SetAssignmentMode(ramDataAssignment);
                text->SetDynamicDataAssignment(rdaTitle);
                page->ResourceGraphics()->AddToEnd(text);
                // Title pages get nothing but this text, which takes its content from the link, so
                // the name and animation steps are skipped.
                continue;
            }
            QString pageName, hint;
            page->GetNameAndHint(pageName, hint);
            const TSymbolSubType kind = page->SymbolSubType();
            // Play gets the simple animation, the other two kinds are driven by data. The number
            // of kinds listed here must agree with cSyntheticAnimatedIcons.
            if (kind == sstLightDimmerModern || kind == sstMultimediaPlay || kind == sstSymbolArrowAnimatedUp)
                AddAnimation(page, pictures.path(), kind != sstMultimediaPlay);
            AddNameText(page, hint);
            // The test for sensors is a range, so it depends on the sensor kinds standing together
            // in the enum, from sstOtherSensor to sstOtherSensorTemperature.
            if (page->SymbolType() == stOther && page->SymbolSubType() >= sstOtherSensor &&
                page->SymbolSubType() <= sstOtherSensorTemperature)
                page->SetDataValue0(QStringLiteral("Messwert"));
        }
    }
    return shared;
}

bool WriteSyntheticSharedLibrary(const QString& aFileName, bool aCompressed, QString& aError)
{
    // The library is needed only for writing, and is freed on return whether or not saving
    // succeeds.
    std::unique_ptr<TGlobalRepository> shared(MakeSyntheticSharedLibrary());
    vesk::platform::TFileReplacement file(aFileName);
    return TDocumentWriter::SaveToFile(*shared, file, QString(), aCompressed, aError);
}

// The counter runs on across pages and is raised before the font is chosen. Text 0 keeps the
// fallback font, texts 1, 2 and 3 get fonts 2, 0 and 1, text 4 is skipped again, and text 5 gets
// font 0. The result counts the skipped texts too.
int GiveTextsSwitchFonts(TGlobalRepository& aShared, const std::vector<TResourceLibraryPage*>& aPages)
{
    std::vector<TResourceFont*> fonts;
    for (const auto& [name, size] : {std::pair{QStringLiteral("DejaVu Serif"), 14}, {QStringLiteral("DejaVu Sans Mono"), 7},
                                     {QStringLiteral("DejaVu Sans"), 28}}) {
        TResourceFont* font = TResourceFont::CreateManual();
        font->SetFontName(name);
        font->SetFontSize(size);
        aShared.ResourceFonts()->AddToEnd(font);
        fonts.push_back(font);
    }
    int texts = 0;
    for (TResourceLibraryPage* page : aPages) {
        TResourceGraphic* graphics = page->ResourceGraphics();
        for (int i = 0; i < graphics->Count(); ++i)
            if (auto* text = dynamic_cast<TResourceGraphicText*>(graphics->Get(i)))
                if (texts++ % 4 != 0)
                    text->SetFont(fonts[size_t(texts) % fonts.size()]);
    }
    return texts;
}

// Bottom layer before top layer, and in each the background before the graphics, since later
// drawing covers earlier.
QImage ThumbnailDrawnAlone(TResourceLibraryPage* aPage)
{
    const QRect r = aPage->GetUsableDrawArea();
    QImage image(r.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so it is filled before anything is drawn on it.
    image.fill(DisplayColor(aPage->GetBackgroundColor()));
    QPainter canvas(&image);
    TDrawParamData params = TDrawParamData::CreateDataset(aPage->GetAnimationDatasetList());
    // Moves the usable area to the image's origin: an area starting at (10, 20) is drawn with the
    // offset (-10, -20).
    const QPoint offset(-r.x(), -r.y());
    aPage->DoDrawBackground(offset, canvas, zlBottom, aPage, &params);
    aPage->DoDraw(offset, canvas, zlBottom, aPage, &params);
    aPage->DoDrawBackground(offset, canvas, zlTop, aPage, &params);
    aPage->DoDraw(offset, canvas, zlTop, aPage, &params);
    return image;
}

// Compares row by row and only the visible width, so padding at the end of a scan line has no
// effect. The 4 bytes per pixel presume a 32-bit format, such as the one ThumbnailDrawnAlone
// returns. Two null images count as equal.
bool SameBytes(const QImage& aA, const QImage& aB)
{
    if (aA.size() != aB.size() || aA.format() != aB.format())
        return false;
    for (int y = 0; y < aA.height(); ++y)
        if (std::memcmp(aA.constScanLine(y), aB.constScanLine(y), size_t(aA.width()) * 4) != 0)
            return false;
    return true;
}
