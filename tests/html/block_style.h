#pragma once
// Hand-made element properties for block tests, without a style sheet.
#include "html/style/html_fonts.h"
#include "html/style/style_properties.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <utility>
#include <vector>

using TStyleValues = std::vector<std::pair<ThtPropIndices, QVariant>>;

// The properties of an aTag element that sets aValues itself, with a font
// 16 px high (ex 8 px).
inline std::unique_ptr<TProperties> BlockStyle(const TStyleValues& aValues, const QString& aTag = QStringLiteral("div"))
{
    auto P = std::make_unique<TProperties>();
    P->PropTag = aTag;
    for (const auto& [I, V] : aValues) {
        P->Props[I] = V;
        P->Originals[I] = true;
    }
    P->TheFont = std::make_unique<ThtFont>();
    P->TheFont->EmSize = 16;
    P->TheFont->ExSize = 8;
    return P;
}
