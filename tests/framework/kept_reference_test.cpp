// Links of a project into its shared library, loaded while another library
// (or none) is there: each is kept as the file wrote it, written again
// unchanged, told once, and resolved again with the project's own library.
// Undo, copies and the fallback colours and fonts leave them so.
#include "common/library_links.h"
#include "framework/undo_manager.h"
#include "model/document_reader.h"
#include "model/left_out_items.h"
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>

namespace
{
// References without the indentation, which depends on how deep they lie.
QStringList Compact(QStringList aReferences)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    for (QString& reference : aReferences)
        reference.remove(space);
    return aReferences;
}

struct KeptReferences : ::testing::Test
{
    void SetUp() override { undo = std::make_unique<TUndoManager>(); }
    void TearDown() override
    {
        undo->Cleanup();
        project.reset();
        SetGlobalRepository(nullptr);
        undo.reset();
    }
    // Loads aText into a new project with aLibrary installed (nil: none).
    std::string Load(const std::string& aText, TGlobalRepository* aLibrary, QList<TLoadProblem>* aProblems = nullptr)
    {
        undo->Cleanup();
        project.reset();
        SetGlobalRepository(aLibrary);
        project = std::make_unique<TVeskIoTProject>();
        TDocumentReader reader;
        {
            TUndoLockGuard lock;
            reader.LoadFromJSONUtf8(*project, aText);
        }
        if (aProblems)
            *aProblems = reader.LoadProblems();
        return FileText(*project);
    }
    TSwitchDesign* Layout() const
    {
        auto* node = dynamic_cast<TReferenceNode*>(project->Repository()->Nodes()->SubNodes()->Get(0));
        return node ? dynamic_cast<TSwitchDesign*>(node->GetReference()) : nullptr;
    }
    TResourceGraphic* Graphics() const { return Layout()->Get(0)->ResourceGraphics(); }
    TResourceGraphicSymbolLink* Link(int aIndex) const { return dynamic_cast<TResourceGraphicSymbolLink*>(Graphics()->Get(aIndex)); }
    TResourceGraphicText* Text() const { return dynamic_cast<TResourceGraphicText*>(Graphics()->Get(Graphics()->Count() - 1)); }

    std::unique_ptr<TUndoManager> undo;
    std::unique_ptr<TVeskIoTProject> project;
};
} // namespace

TEST_F(KeptReferences, LinksIntoAnotherLibraryAreSavedAsWrittenToldOnceAndResolvedByTheirOwn)
{
    TOwnLibrary own;
    const std::string written = ProjectWithLibraryLinks(own);
    const QStringList references = ReferencesIn(written);
    ASSERT_EQ(references.filter(QStringLiteral("\"SymbolLibrary\"")).size(), 3) << written;
    ASSERT_EQ(references.filter(QStringLiteral("\"DesignLibrary\"")).size(), 1);
    ASSERT_EQ(references.filter(QStringLiteral("\"Color\"")).size(), 1);

    // Another library, then none: every reference is written again byte for byte.
    std::unique_ptr<TGlobalRepository> other(TGlobalRepository::CreateManual());
    QList<TLoadProblem> problems;
    const std::string underOther = Load(written, other.get(), &problems);
    EXPECT_EQ(ReferencesIn(underOther), references);
    EXPECT_EQ(Link(0)->SymbolLibrary(), nullptr);
    EXPECT_EQ(Layout()->Get(0)->DesignLibrary(), nullptr);
    // Drawing takes the store's fallback colour, which does not take the link's place.
    EXPECT_NE(Text()->Color(), nullptr);
    EXPECT_EQ(ReferencesIn(FileText(*project)), references);
    // Told as links that stay unresolved: each with its item and key.
    TUnresolvedLinks unresolved;
    unresolved.Take(QStringLiteral("Haus.veskiot"), problems);
    QStringList told;
    for (const TLoadProblem& link : unresolved.Links())
        told << link.ClassName + QLatin1Char(' ') + link.Key + QLatin1Char(' ') + GUIDToString(link.GUID);
    told.sort();
    EXPECT_EQ(told, QStringList({QStringLiteral("TResourceGraphicSymbolLink SymbolLibrary ") + GUIDToString(own.icons->GUID()),
                                 QStringLiteral("TResourceGraphicSymbolLink SymbolLibrary ") + GUIDToString(own.icons->GUID()),
                                 QStringLiteral("TResourceGraphicSymbolLink SymbolLibrary ") + GUIDToString(own.icons->GUID()),
                                 QStringLiteral("TResourceGraphicText Color ") + GUIDToString(own.colour->GUID()),
                                 QStringLiteral("TSwitchDesignPage DesignLibrary ") + GUIDToString(own.backgrounds->GUID())}));
    const QString lines = unresolved.Lines().join(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("(ohne Namen), Klasse TResourceGraphicText, in Haus\\Wohnen\\1. Seite: Color"))) << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("„1. Seite“, Klasse TSwitchDesignPage, in Haus\\Wohnen: DesignLibrary"))) << lines.toStdString();

    const std::string underNone = Load(underOther, nullptr);
    EXPECT_EQ(ReferencesIn(underNone), references);

    // With its own library the project is whole again, and nothing is told.
    Load(underNone, own.store.get(), &problems);
    unresolved.Take(QString(), problems);
    EXPECT_TRUE(unresolved.IsEmpty());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Link(i)->SymbolLibrary(), own.icons);
    EXPECT_EQ(Layout()->Get(0)->DesignLibrary(), own.backgrounds);
    EXPECT_EQ(Text()->Color(), own.colour);
}

TEST_F(KeptReferences, UndoCopyAndChangesKeepOrReplaceThemAsTheUserDid)
{
    TOwnLibrary own;
    const std::string written = ProjectWithLibraryLinks(own);
    const QStringList references = ReferencesIn(written);
    std::unique_ptr<TGlobalRepository> other(TGlobalRepository::CreateManual());
    TSymbolLibrary* otherIcons = nullptr;
    {
        TUndoLockGuard lock;
        otherIcons = TSymbolLibrary::CreateManual();
        other->Nodes()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(otherIcons));
    }
    Load(written, other.get());
    undo->Cleanup();
    const QString ownIcons = GUIDToString(own.icons->GUID());
    auto linksToOwn = [&] { return ReferencesIn(FileText(*project)).filter(ownIcons).size(); };
    ASSERT_EQ(linksToOwn(), 3);

    // The user points a link at another library: that is saved; undo brings
    // the kept link back, redo the user's choice again.
    {
        TUndoSectionGuard section(Link(0));
        Link(0)->SetSymbolLibrary(otherIcons);
    }
    EXPECT_EQ(linksToOwn(), 2);
    undo->Undo(1);
    EXPECT_EQ(Link(0)->SymbolLibrary(), nullptr);
    EXPECT_EQ(linksToOwn(), 3);
    undo->Redo(1);
    EXPECT_EQ(Link(0)->SymbolLibrary(), otherIcons);
    EXPECT_EQ(linksToOwn(), 2);
    // Taken away by the user, it stays away.
    {
        TUndoSectionGuard section(Link(0));
        Link(0)->SetSymbolLibrary(nullptr);
    }
    EXPECT_EQ(linksToOwn(), 2);
    undo->Undo(1);
    undo->Undo(1);
    EXPECT_EQ(linksToOwn(), 3);

    // A copy of a link and of the text keeps what they keep.
    std::unique_ptr<TResourceItem> linkCopy(Link(1)->CloneItem(0, nullptr));
    std::unique_ptr<TResourceItem> textCopy(Text()->CloneItem(0, nullptr));
    ASSERT_NE(linkCopy, nullptr);
    ASSERT_NE(textCopy, nullptr);
    EXPECT_EQ(Compact(ReferencesIn(FileText(*linkCopy))), Compact(references.filter(ownIcons).mid(0, 1)));
    EXPECT_EQ(Compact(ReferencesIn(FileText(*textCopy)).filter(QStringLiteral("\"Color\""))),
              Compact(references.filter(QStringLiteral("\"Color\""))));
    // Assigned from an item that points at a resource, the copy points there too.
    linkCopy->Assign(Link(0), 0, nullptr);
    EXPECT_EQ(Compact(ReferencesIn(FileText(*linkCopy))), Compact(references.filter(ownIcons).mid(0, 1)));
    {
        TUndoLockGuard lock;
        Link(2)->SetSymbolLibrary(otherIcons);
    }
    linkCopy->Assign(Link(2), 0, nullptr);
    EXPECT_EQ(dynamic_cast<TResourceGraphicSymbolLink*>(linkCopy.get())->SymbolLibrary(), otherIcons);
    EXPECT_EQ(ReferencesIn(FileText(*linkCopy)).filter(ownIcons).size(), 0);
    linkCopy.reset();
    textCopy.reset();
}
