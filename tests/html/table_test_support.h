#pragma once
// Building small tables by hand for the table tests: a table in a block of a
// document, rows, and cells whose content is a fixed-size test box.
#include "html/image/image_cache.h"
#include "html/layout/block_box.h"
#include "html/layout/html_document.h"
#include "html/layout/indent_manager.h"
#include "html/layout/section_cells.h"
#include "html/layout/table_model.h"
#include "layout_test_sections.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

struct TAttrSpec
{
    TAttrSymb Sym;
    double Value;
    const char* Text;
};

inline std::unique_ptr<TAttributeList> MakeAttrs(std::initializer_list<TAttrSpec> Specs)
{
    auto L = std::make_unique<TAttributeList>();
    for (const TAttrSpec& S : Specs)
        L->Add(S.Sym, S.Value, QStringLiteral("attr"), QString::fromUtf8(S.Text));
    return L;
}

struct TableFixture : ::testing::Test
{
    ThtImageCache Cache;  // outlives the document, as the viewer's does
    ThtDocument D{nullptr, nullptr};

    TableFixture() { D.ImageCache = &Cache; }
    TBlock* Block = nullptr;
    THtmlTable* T = nullptr;

    // A table without spacing and padding unless attributes say otherwise.
    THtmlTable& MakeTable(std::initializer_list<TAttrSpec> Specs = {{TAttrSymb::CellSpacingSy, 0, "0"},
                                                                     {TAttrSymb::CellPaddingSy, 0, "0"}},
                          const TProperties* Prop = nullptr)
    {
        auto B = MakeNode<TBlock>(&D, nullptr, nullptr);
        Block = B.get();
        D.Add(std::move(B), 0);
        auto A = MakeAttrs(Specs);
        auto Table = MakeNode<THtmlTable>(Block, Block->MyCell.get(), A.get(), Prop);
        T = Table.get();
        Block->MyCell->Add(std::move(Table), 0);
        return *T;
    }
    TCellList& AddRow(std::initializer_list<TAttrSpec> Specs = {}, TRowType Type = TRowType::TBody)
    {
        auto A = MakeAttrs(Specs);
        T->Rows.push_back(std::make_unique<TCellList>(A.get(), nullptr));
        T->Rows.back()->RowType = Type;
        return *T->Rows.back();
    }
    // A cell holding a test box of Text (minimum 2, maximum 10 pixels per
    // character) and Height; no box when Text is empty and Height is 0.
    TCellObj* AddCell(TCellList& Row, const QString& Text, int32_t Height,
                      std::initializer_list<TAttrSpec> Specs = {}, const TProperties* Prop = nullptr,
                      ThtAlignmentStyle VAlign = ThtAlignmentStyle::aTop)
    {
        auto A = MakeAttrs(Specs);
        auto C = std::make_unique<TCellObj>(Block, VAlign, A.get(), Prop);
        TCellObj* Raw = C.get();
        if (!Text.isEmpty() || Height > 0)
            Raw->Cell()->Add(std::unique_ptr<TSectionBase>(new TTestBox(Raw->Cell(), Height, Text)), 0);
        Row.Add(std::move(C));
        return Raw;
    }
    TTestBox* BoxOf(TCellObj* C) { return static_cast<TTestBox*>((*C->Cell())[0]); }

    // Lays the table out in a flow of Width pixels at Y.
    int32_t Layout(int32_t Width, int32_t Y = 0, int32_t AHeight = 0)
    {
        TIndentManager IMgr;
        IMgr.Init(0, Width);
        int32_t MaxWidth = 0, Curs = 0;
        return T->DrawLogic1(nullptr, 0, Y, 0, 0, Width, AHeight, 0, IMgr, MaxWidth, Curs);
    }
};
