/*
 * Checks how a text graphic picks its text, colours and font, mostly by drawing it and counting
 * pixels. The fixture puts a page, a variable and three colours into a test store; a test then
 * adds a graphic, renders the page onto a black image and counts exact colour matches inside a
 * rectangle. Other tests read the properties back directly, after loading from JSON or after
 * changing the defaults of a store. Reading a property inside a store can fill in a missing
 * reference, so the order of reads and checks matters there.
 */
#include "model/project.h"
#include "model/repository.h"
#include "design/resource_graphic_editable.h"
#include "design_fixtures.h"
#include "live_fixtures.h"
#include "model/document_reader.h"
#include "model/document_writer.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace
{
struct TextFixture : ::testing::Test
{
    TTestDesignStore fStore;
    TResourcePage* fPage = new TResourcePage();
    TTestVariable* fVariable = new TTestVariable();
    // Colours are created with red in the low byte, while Count takes a QRgb with red in the high
    // byte: 0x0000FF here is looked for as 0xFF0000 in the image.
    TResourceColor* fRed = TResourceColor::CreateManual(0x0000FF);
    TResourceColor* fBlue = TResourceColor::CreateManual(0xFF0000);
    TResourceColor* fGreen = TResourceColor::CreateManual(0x00FF00);
    TextFixture()
    {
        fStore.fPages->AddToEnd(fPage);
        fStore.fVariables->AddToEnd(fVariable);
        fStore.fColors->AddToEnd(fRed);
        fStore.fColors->AddToEnd(fBlue);
        fStore.fColors->AddToEnd(fGreen);
    }
    // The page rendered on black, without and with draw parameters.
    QImage Render(TDrawParamData* aParams = nullptr)
    {
        QImage image(176, 184, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter canvas(&image);
        fPage->DoDraw(QPoint(0, 0), canvas, zlBottom, fPage, aParams);
        return image;
    }
    // Counts exact matches only, so a blended edge pixel counts neither as text nor as background.
    // The mask drops the alpha byte of aColor, and the loops use <= because bottom() and right()
    // of a QRect are inclusive.
    static int Count(const QImage& aImage, QRgb aColor, const QRect& aArea)
    {
        int n = 0;
        for (int y = aArea.top(); y <= aArea.bottom(); ++y)
            for (int x = aArea.left(); x <= aArea.right(); ++x)
                n += Pixel(aImage, x, y) == (aColor & 0xFFFFFF);
        return n;
    }
};
} // namespace

TEST_F(TextFixture, MadeForAVariableIs64By16AndShowsItsDescription)
{
    // Neither text of this test is added to a page, so the test deletes both itself.
    TResourceGraphicText* text = TResourceGraphicText::CreateManual(fVariable);
    EXPECT_EQ(text->PosAndSize(), QRect(12, 14, 64, 16));
    EXPECT_EQ(text->AssignmentMode(), ramLocalDataset);
    EXPECT_EQ(text->LocalDataset()->DataAssignment(), rdaTitle);
    EXPECT_EQ(text->LocalDataset()->Variable(), fVariable);
    delete text;
    TResourceGraphicText* plain = TResourceGraphicText::CreateManual(nullptr);
    EXPECT_EQ(plain->LocalDataset()->Variable(), nullptr);
    delete plain;
}

TEST_F(TextFixture, DrawsClippedToItsExtentAtTheContentOrigin)
{
    // The text is far wider than the 40 pixels of the extent, so without clipping red pixels would
    // appear to its right.
    fVariable->DoValueChange(QStringLiteral("WWWWWWWWWWWWWWWWWWWWWW"), false);
    TResourceGraphicText* text = AddText(fPage, fVariable, QRect(20, 30, 40, 16));
    text->LocalDataset()->SetResourceMode(rmVariableValue);
    text->SetColor(fRed);
    text->SetBackgroundColor(fBlue);
    const QImage image = Render();
    const QRect extent(20, 30, 40, 16);
    EXPECT_GT(Count(image, 0xFF0000, extent), 0);                      // the red text inside
    EXPECT_GT(Count(image, 0x0000FF, extent), 0);                      // on the blue background
    EXPECT_EQ(Count(image, 0xFF0000, QRect(0, 0, 176, 184)), Count(image, 0xFF0000, extent)); // nothing outside
    // The extent has 40 * 16 = 640 pixels, each expected to be plain red or plain blue. Smoothed
    // glyph edges inside it or blue pixels outside it would upset the sum.
    EXPECT_EQ(Count(image, 0x0000FF, QRect(0, 0, 176, 184)), 40 * 16 - Count(image, 0xFF0000, extent));

    // Left alignment puts the first glyph at the extent's left edge; a short text centred does not.
    fVariable->DoValueChange(QStringLiteral("I"), false);
    text->SetAlignHorizontal(haLeft);
    const QImage left = Render();
    text->SetAlignHorizontal(haRight);
    const QImage right = Render();
    // The extent covers x 20 to 59. This probe is its leftmost ten columns; the one starting at x
    // 50 is its rightmost ten.
    EXPECT_GT(Count(left, 0xFF0000, QRect(20, 30, 10, 16)), 0);
    EXPECT_EQ(Count(right, 0xFF0000, QRect(20, 30, 10, 16)), 0);
    EXPECT_GT(Count(right, 0xFF0000, QRect(50, 30, 10, 16)), 0);
}

TEST_F(TextFixture, DataAssignmentWithoutDrawParametersShowsUnknown)
{
    // Outside a store the stored mode is kept as it is.
    TResourcePage page;
    auto* text = new TResourceGraphicText();
    page.ResourceGraphics()->AddToEnd(text);
    text->SetAssignmentMode(ramDataAssignment);
    text->SetFont(fStore.fFonts->Get(0));
    text->SetColor(fRed);
    // The expected picture is drawn rather than stored: a static text "unknown" with the same font
    // and colour must give the same pixels, whatever font the machine has.
    auto* reference = new TResourceGraphicText();
    page.ResourceGraphics()->AddToEnd(reference);
    reference->LocalDataset()->SetResourceMode(rmStaticText);
    reference->LocalDataset()->SetStaticText(QStringLiteral("unknown"));
    reference->SetFont(fStore.fFonts->Get(0));
    reference->SetColor(fRed);
    QImage a(176, 184, QImage::Format_ARGB32_Premultiplied), b(176, 184, QImage::Format_ARGB32_Premultiplied);
    a.fill(Qt::black);
    b.fill(Qt::black);
    {
        // Both painters end with this block, before the images are compared.
        QPainter canvas(&a);
        text->DoDraw(QPoint(0, 0), canvas, zlBottom, &page, nullptr);
        QPainter other(&b);
        reference->DoDraw(QPoint(0, 0), other, zlBottom, &page, nullptr);
    }
    EXPECT_EQ(a, b);
    // Two blank images would be equal too, so this makes sure that something was drawn.
    EXPECT_GT(Count(a, 0xFF0000, QRect(0, 0, 176, 184)), 0);

    // In a store the same graphic falls back to its own dataset ("Var ???" without a variable).
    auto* stored = new TResourceGraphicText();
    // fPage belongs to the fixture's store, unlike the local page above, and here the setter does
    // not keep ramDataAssignment.
    fPage->ResourceGraphics()->AddToEnd(stored);
    {
        TUndoLockGuard lock;
        stored->SetAssignmentMode(ramDataAssignment);
    }
    EXPECT_EQ(stored->AssignmentMode(), ramLocalDataset);
}

TEST_F(TextFixture, ColoursByStateAndDrawParameters)
{
    TResourceGraphicText* text = AddText(fPage, nullptr, QRect(0, 0, 80, 20));
    text->SetColor(fRed);
    // With a transparent background only glyph pixels can carry a colour, so the counts below
    // speak for the text alone.
    text->SetBackgroundColor(fStore.fColors->GetTransparentColor());
    const QRect all(0, 0, 176, 184);
    // No variable: the text's own colour, or the disabled colour of the draw parameters.
    EXPECT_GT(Count(Render(), 0xFF0000, all), 0);
    TDrawParamData params;
    params.fDisabledDrawColor = fGreen;
    params.fDrawColor = fBlue;
    const QImage disabled = Render(&params);
    EXPECT_GT(Count(disabled, 0x00FF00, all), 0);
    // No red is left: the disabled colour replaces the text's own colour and is not mixed with it.
    EXPECT_EQ(Count(disabled, 0xFF0000, all), 0);
    // With a variable the draw colour wins over the text's own.
    text->LocalDataset()->SetVariable(fVariable);
    fVariable->DoValueChange(QStringLiteral("42"), false);
    const QImage bound = Render(&params);
    EXPECT_GT(Count(bound, 0x0000FF, all), 0); // blue
    EXPECT_EQ(Count(bound, 0x00FF00, all), 0);
    // A hidden variable draws nothing, not even the background.
    text->SetBackgroundColor(fGreen);
    fVariable->DoValueChange(QStringLiteral("!hide"), false);
    const QImage hidden = Render(&params);
    EXPECT_EQ(Count(hidden, 0x000000, all), 176 * 184);
}

TEST_F(TextFixture, AColourMissingInTheFileIsFilledInOnFirstRead)
{
    TVeskIoTProject* project = TVeskIoTProject::New(); // a project is open
    auto* text = new TResourceGraphicText();
    TDocumentReader().LoadFromJSONString(*text, QStringLiteral(R"({"Object":{"Classname":"TResourceGraphicText",)"
                                                               R"("GUID":"{0E3B8C2A-1111-4222-8333-444455556667}"}})"));
    EXPECT_EQ(text->LocalDataset()->DataAssignment(), rdaTitle);
    fPage->ResourceGraphics()->AddToEnd(text);
    // Taken after the graphic was added, so that a higher count later comes from reading the
    // properties and not from AddToEnd.
    const int modified = fStore.fModifiedCount;
    // This getter changes state: the JSON held no colour, so the first read inside the store fills
    // in the fallback text colour and marks the store as modified.
    TResourceColor* color = text->Color();
    EXPECT_EQ(color, fStore.fColors->GetFallbackTextColor());
    EXPECT_FALSE(color->Transparent());
    EXPECT_GT(fStore.fModifiedCount, modified);
    EXPECT_TRUE(text->BackgroundColor()->Transparent());
    EXPECT_EQ(text->Font(), fStore.fFonts->Get(0));
    // Saved through the getters: the filled-in references are written.
    QString saved;
    TDocumentWriter::SaveToJSONString(*text, saved, 0);
    EXPECT_TRUE(saved.contains(QStringLiteral("\"Color\":{")));
    EXPECT_TRUE(saved.contains(QStringLiteral("\"Font\":{")));
    EXPECT_TRUE(saved.contains(QStringLiteral("\"LocalDataset\":{\"Classname\":\"TResourceDataset\"")));
    delete project;
}

TEST(TextGraphic, ANewTextTakesTheStoresDefaults)
{
    TVeskIoTProject* project = TVeskIoTProject::New();
    TRepository* store = project->Repository();
    TResourceColorList* colors = store->ResourceColors();
    // Text and background get different entries, so mixing up the two defaults would show.
    store->SetDefaultTextColor(colors->Get(3));
    store->SetDefaultTextBackgroundColor(colors->Get(4));
    store->SetDefaultTextFont(store->ResourceFonts()->Get(0));
    TResourceGraphicText* text = TResourceGraphicText::CreateManual(nullptr);
    EXPECT_EQ(text->Color(), colors->Get(3));
    EXPECT_EQ(text->BackgroundColor(), colors->Get(4));
    EXPECT_EQ(text->Font(), store->ResourceFonts()->Get(0));
    // Deleted before the project, whose store holds the colours and the font the text refers to.
    delete text;
    // A store without defaults leaves them empty, to be filled when read inside a store.
    store->SetDefaultTextColor(nullptr);
    store->SetDefaultTextBackgroundColor(nullptr);
    store->SetDefaultTextFont(nullptr);
    // This text is in no page, so its getters return null here instead of filling in a fallback as
    // they do inside a store.
    text = TResourceGraphicText::CreateManual(nullptr);
    EXPECT_EQ(text->Color(), nullptr);
    EXPECT_EQ(text->BackgroundColor(), nullptr);
    EXPECT_EQ(text->Font(), nullptr);
    delete text;
    delete project;
}
