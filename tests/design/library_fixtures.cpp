#include "library_fixtures.h"
#include "design/design_library.h"
#include "design/resource_dataset.h"
#include "design/resource_graphic_editable.h"
#include "design/symbol_library.h"
#include "model/document_writer.h"
#include "model/global_repository.h"
#include "model/project_nodes.h"
#include "model/undo_recorder.h"
#include <QFile>

namespace
{
// A static text naming the page, inside its usable area.
void AddNameText(TResourcePage* aPage, const QString& aText)
{
    const QRect area = aPage->GetUsableDrawArea();
    auto* text = TResourceGraphicText::CreateManual(nullptr);
    text->SetPosAndSize(QRect(area.left(), area.top(), std::max(area.width(), 16), 16));
    text->LocalDataset()->SetResourceMode(rmStaticText);
    text->LocalDataset()->SetStaticText(aText);
    aPage->ResourceGraphics()->AddToEnd(text);
}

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
    TGlobalRepository* shared = TGlobalRepository::CreateManual();
    for (const char* name : {"Klassisch", "Modern"}) {
        TDesignLibrary* design = Publish(shared, TDesignLibrary::CreateManual(), QString::fromLatin1(name));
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
                continue;
            }
            QString pageName, hint;
            page->GetNameAndHint(pageName, hint);
            AddNameText(page, hint);
            if (page->SymbolType() == stOther && page->SymbolSubType() >= sstOtherSensor &&
                page->SymbolSubType() <= sstOtherSensorTemperature)
                page->SetDataValue0(QStringLiteral("Messwert"));
        }
    }
    return shared;
}

bool WriteSyntheticSharedLibrary(const QString& aFileName, bool aCompressed, QString& aError)
{
    std::unique_ptr<TGlobalRepository> shared(MakeSyntheticSharedLibrary());
    QFile file(aFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        aError = file.errorString();
        return false;
    }
    return TDocumentWriter::SaveToStream(*shared, &file, QString(), aCompressed, aError);
}
