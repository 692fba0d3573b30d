#pragma once
// A project that links into a shared library of its own (icons, a page
// background, a colour), and the references of a saved document's text as
// written, for the tests of what a project keeps when another library (or
// none) is loaded.
#include "design/design_library.h"
#include "design/resource_graphic_editable.h"
#include "design/switch_design.h"
#include "design/symbol_library.h"
#include "design/symbol_link.h"
#include "model/colors.h"
#include "model/document_writer.h"
#include "model/global_repository.h"
#include "model/project.h"
#include "model/project_nodes.h"
#include "model/repository.h"
#include "model/undo_recorder.h"

#include <QRegularExpression>
#include <QStringList>
#include <memory>
#include <string>

// Every reference of a document's text in order, each as written: its key
// and its object.
inline QStringList ReferencesIn(const QByteArray& aText)
{
    static const QRegularExpression reference(
        QString::fromLatin1(R"re("\w+":\s*\{\s*"(?:List|Node)":\s*"\{[0-9A-F-]{36}\}",\s*"Item":\s*"\{[0-9A-F-]{36}\}"\s*\})re"));
    QStringList found;
    for (auto it = reference.globalMatch(QString::fromUtf8(aText)); it.hasNext();)
        found << it.next().captured();
    return found;
}

inline QStringList ReferencesIn(const std::string& aText)
{
    return ReferencesIn(QByteArray::fromStdString(aText));
}

// An item's document in the plain file form the program writes.
inline std::string FileText(const TItem& aItem)
{
    QByteArray bytes;
    QString error;
    return TDocumentWriter::SaveToBytes(aItem, false, bytes, error) ? bytes.toStdString() : std::string();
}

// A shared library with an icon library, a background library and a colour
// of its own.
struct TOwnLibrary
{
    std::unique_ptr<TGlobalRepository> store{TGlobalRepository::CreateManual()};
    TSymbolLibrary* icons = nullptr;
    TDesignLibrary* backgrounds = nullptr;
    TResourceColor* colour = nullptr;
    TOwnLibrary()
    {
        TUndoLockGuard lock;
        icons = TSymbolLibrary::CreateManual();
        icons->SetEditName(QStringLiteral("Eigene Icons"));
        store->Nodes()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(icons));
        backgrounds = TDesignLibrary::CreateManual();
        backgrounds->SetEditName(QStringLiteral("Eigene Hintergründe"));
        store->Nodes()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(backgrounds));
        colour = TResourceColor::CreateManual(0x00336699);
        store->ResourceColors()->AddToEnd(colour);
    }
};

// The text of a project "Haus" whose layout "Wohnen" has its first page's
// background from aOwn's library and shows three of its icons and a text in
// its colour. aOwn's library is installed while the project is made.
inline std::string ProjectWithLibraryLinks(TOwnLibrary& aOwn)
{
    TGlobalRepository* before = GetGlobalRepository();
    SetGlobalRepository(aOwn.store.get());
    std::string text;
    {
        auto project = std::make_unique<TVeskIoTProject>();
        TUndoLockGuard lock;
        project->SetEditName(QStringLiteral("Haus"));
        TSwitchDesign* design = TSwitchDesign::CreateManual();
        design->SetEditName(QStringLiteral("Wohnen"));
        project->Repository()->Nodes()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(design));
        if (design->Count() > 0) {
            TSwitchDesignPage* page = design->Get(0);
            page->SetDesignLibrary(aOwn.backgrounds);
            for (int i = 0; i < 3; ++i)
                page->ResourceGraphics()->AddToEnd(TResourceGraphicSymbolLink::CreateManual(aOwn.icons->FindPage(stLight, sstLightDefault)));
            auto* label = new TResourceGraphicText();
            page->ResourceGraphics()->AddToEnd(label);
            label->SetColor(aOwn.colour);
        }
        text = FileText(*project);
    }
    SetGlobalRepository(before);
    return text;
}
