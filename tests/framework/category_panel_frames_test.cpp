// Category panels made around frames, and the check of card order against an enumeration.
#include "controls/card_panel.h"
#include "controls/category_panel.h"
#include "controls/frame.h"
#include "design/design_types.h"
#include "framework/base_form.h"
#include "framework/draw_manager.h"
#include "framework/ui_manager.h"
#include "platform/vesk_error.h"

#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Supplies the figures the first test expects back: the hint has to turn up as the panel's caption
// when no caption is passed, and the minimum height of 120 goes into the panel's full height.
// Whoever changes either value has to change the expectations with it.
class THintFrame : public TFrame
{
public:
    explicit THintFrame(QWidget* aOwner) : TFrame(aOwner)
    {
        SetHint(QStringLiteral("Seite"));
        setMinimumSize(201, 120);
    }
};

// Throws from the constructor body, when the TFrame base has already been built with its owner.
// C++ then destroys that base part again, and the search for TFrame children in the window checks
// that nothing of it stays behind.
class TBrokenFrame : public TFrame
{
public:
    explicit TBrokenFrame(QWidget* aOwner) : TFrame(aOwner) { throw EVeskError(QStringLiteral("cards out of step")); }
};

} // namespace

TEST(CategoryPanelFrames, PanelTakesTheFrameWithStateAndCaption)
{
    QWidget window;
    auto* group = new TCategoryPanelGroup(&window);
    struct TCase
    {
        // Works as two bits: the low one shows the panel, the next one leaves it expanded. So 1 is
        // visible but collapsed, and 2 is hidden but open.
        int state;
        QString caption;
        bool shown;
        bool collapsed;
        QString expectedCaption;
    };
    const TCase cases[] = {{0, {}, false, true, QStringLiteral("Seite")},
                           {1, {}, true, true, QStringLiteral("Seite")},
                           {2, QStringLiteral("Linke obere Taste"), false, false, QStringLiteral("Linke obere Taste")},
                           {3, {}, true, false, QStringLiteral("Seite")}};
    int collapses = 0;
    for (const TCase& c : cases) {
        TCategoryPanel* panel = TDrawManager::CreateCategoryPanel<THintFrame>(&window, group, [&] { ++collapses; }, nullptr, c.state,
                                                                               c.caption, QStringLiteral("X"));
        ASSERT_NE(panel, nullptr) << c.state;
        // The window is never shown, so isVisible() would be false for every panel; isHidden()
        // still tells the panel's own state.
        EXPECT_EQ(!panel->isHidden(), c.shown) << c.state;
        EXPECT_EQ(panel->Collapsed(), c.collapsed) << c.state;
        EXPECT_EQ(panel->Caption(), c.expectedCaption) << c.state;
        TFrame* frame = TUIManager::GetCategoryPanelChildFrame(panel);
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->objectName().endsWith(QStringLiteral("_X")));
        // Sized around the frame's minimum height, collapsed or not.
        EXPECT_EQ(panel->FullHeight(), group->HeaderHeight() + 120 + 6) << c.state;
    }
    // The events are set after the initial collapse: none reported yet.
    EXPECT_EQ(collapses, 0);
    EXPECT_EQ(group->PanelCount(), 4);
}

TEST(CategoryPanelFrames, FailingFrameLeavesNoPanel)
{
    QWidget window;
    auto* group = new TCategoryPanelGroup(&window);
    // The exception must not get out of CreateCategoryPanel: the caller sees a null pointer, and
    // the group counts no panel.
    EXPECT_EQ(TDrawManager::CreateCategoryPanel<TBrokenFrame>(&window, group, nullptr, nullptr, 3), nullptr);
    EXPECT_EQ(group->PanelCount(), 0);
    EXPECT_TRUE(window.findChildren<TFrame*>().isEmpty());
}

TEST(CategoryPanelFrames, CardOrderIsCheckedAgainstTheEnumeration)
{
    QWidget form;
    form.setObjectName(QStringLiteral("GraphicTextSettingsFrame"));
    TCardPanel cards(&form);
    TCard* first = cards.AddCard(QString());
    first->setObjectName(QStringLiteral("CardLocalDataset"));
    TCard* second = cards.AddCard(QString());
    second->setObjectName(QStringLiteral("CardDataAssignment"));

    // A card's position counts from 0 and has to equal the enumeration value, so the first card
    // fits ramLocalDataset. On a match the caption passed along is written to the card.
    TBaseForm::VerifyCardEnum<TResourceAssignmentMode>(&form, first, ramLocalDataset, QStringLiteral("Statische Zuordnung"));
    EXPECT_EQ(first->Caption(), QStringLiteral("Statische Zuordnung"));
    EXPECT_NO_THROW(TBaseForm::VerifyCardEnum<TResourceAssignmentMode>(&form, second, ramDataAssignment));
    EXPECT_TRUE(second->Caption().isEmpty());

    try {
        // The second card is at index 1 and the value asks for 0, so this throws. The caption must
        // not be written before the comparison: the card's is still empty afterwards.
        TBaseForm::VerifyCardEnum<TResourceAssignmentMode>(&form, second, ramLocalDataset, QStringLiteral("nie"));
        FAIL() << "no exception";
    } catch (const EVeskError& e) {
        // Form and card appear under their object names, which is why the test sets both.
        EXPECT_STREQ(e.what(), "VerifyCardEnum Critical Error in GraphicTextSettingsFrame on CardDataAssignment:\r"
                               "The Cardindex 1 does not match the enumvalue ramLocalDataset!");
    }
    EXPECT_TRUE(second->Caption().isEmpty());
    // A card beyond the enumeration's values never matches.
    TCard* third = cards.AddCard(QString());
    third->setObjectName(QStringLiteral("CardExtra"));
    EXPECT_THROW(TBaseForm::VerifyCardEnum<TResourceAssignmentMode>(&form, third, ramDataAssignment), EVeskError);
}
