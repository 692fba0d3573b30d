#pragma once
// A document with fixed character widths (10 pixels, font em height 16 so
// the cell is 16 high with a descent of 4) and text sections whose lines are
// set by hand, as layout would leave them, so that painting and hit tests
// run without line breaking.
#include "fixed_text_metrics.h"
#include "html/layout/html_document.h"
#include "html/layout/html_prop_stack.h"
#include "html/layout/text_section.h"
#include "html/style/html_fonts.h"

#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

class TextLinesFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetFontCache().Clear();
        auto Root = std::make_unique<TProperties>(D.PropStack(), false, 96);
        Root->Props[FontFamily] = QStringLiteral("Arial");
        Root->Props[FontSize] = 12.0;
        D.PropStack()->Add(std::move(Root));
    }
    void TearDown() override
    {
        D.Clear();
        GetFontCache().Clear();
    }

    // A section of D holding Text (source positions from 10 on), placed at
    // document position StartCurs with its content top at ContentTop.
    TSection* AddSection(const QString& Text, int32_t StartCurs = 0, int32_t ContentTop = 50)
    {
        return AddBuilt([&](TSection& S) { S.AddText(Text, 10); }, StartCurs, ContentTop);
    }

    // The same for content that Fill appends.
    TSection* AddBuilt(const std::function<void(TSection&)>& Fill, int32_t StartCurs = 0, int32_t ContentTop = 50)
    {
        auto New = MakeNode<TSection>(&D, nullptr, D.PropStack()->Last(), nullptr, false);
        Fill(*New);
        TSection* S = D.Add(std::move(New), 0);
        EXPECT_NE(S, nullptr);
        S->StartCurs = StartCurs;
        S->ContentTop = ContentTop;
        S->YDraw = ContentTop;
        S->DrawTop = ContentTop;
        for (int I = 0; I < S->Fonts.Count(); ++I) {
            ThtFont& F = *S->Fonts.GetFont(I)->TheFont;
            F.Color = 0;
            F.bgColor = clNone;
        }
        return S;
    }

    // Appends a line of Ln characters from Start, 20 high (descent 4), drawn
    // at DrawXX with the given width; lines follow each other downwards.
    ThtLineRec& AddLine(TSection& S, int32_t Start, int32_t Ln, int32_t DrawXX = 100, int32_t DrawWidth = 300)
    {
        int32_t Top = S.ContentTop;
        for (const auto& L : S.Lines)
            Top += L->SpaceBefore + L->LineHt + L->SpaceAfter;
        auto LR = std::make_unique<ThtLineRec>(&D);
        LR->Start = Start;
        LR->Ln = Ln;
        LR->LineHt = 20;
        LR->LineImgHt = 20;
        LR->Descent = 4;
        LR->DrawXX = DrawXX;
        LR->DrawWidth = DrawWidth;
        LR->DrawY = Top;
        LR->Drawn = true;
        S.Lines.push_back(std::move(LR));
        S.SectionHeight = Top + 20 - S.ContentTop;
        S.DrawHeight = S.SectionHeight;
        return *S.Lines.back();
    }

    TFixedTextMetricsScope Metrics;
    QWidget Panel;
    ThtDocument D{nullptr, &Panel};
};
