#pragma once
// Shared by the drawing, panel and picker tests: a palette in which every
// system colour the routines use is told apart, and pixel helpers.
#include "controls/vc_colors.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <gtest/gtest.h>

namespace VcTest
{

// Sets a palette with one distinct colour per role for the test's lifetime
// and restores the style mode and palette afterwards.
class DistinctPalette : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fOld = QApplication::palette();
        QPalette p;
        auto set = [&](QPalette::ColorRole aRole, QColor aColor) {
            p.setColor(QPalette::Active, aRole, aColor);
            p.setColor(QPalette::Inactive, aRole, aColor);
            p.setColor(QPalette::Disabled, aRole, aColor.darker(150));
        };
        set(QPalette::Light, QColor(250, 250, 250));    // button highlight
        set(QPalette::Midlight, QColor(220, 220, 200)); // 3D light
        set(QPalette::Button, QColor(200, 200, 200));   // button face
        set(QPalette::Mid, QColor(170, 170, 170));
        set(QPalette::Dark, QColor(120, 120, 120));     // button shadow
        set(QPalette::Shadow, QColor(30, 30, 30));      // 3D dark shadow
        set(QPalette::Base, QColor(255, 255, 240));     // window
        set(QPalette::Window, QColor(210, 215, 220));
        set(QPalette::Text, QColor(10, 0, 0));
        set(QPalette::WindowText, QColor(0, 10, 0));
        set(QPalette::ButtonText, QColor(0, 0, 10));
        set(QPalette::Highlight, QColor(40, 90, 200));
        set(QPalette::HighlightedText, QColor(255, 255, 255));
        set(QPalette::ToolTipBase, QColor(255, 255, 200));
        set(QPalette::ToolTipText, QColor(5, 5, 5));
        QApplication::setPalette(p);
        fStyle = Vc::StyleServicesEnabled();
    }
    void TearDown() override
    {
        QApplication::setPalette(fOld);
        Vc::SetStyleServicesEnabled(fStyle);
    }

private:
    QPalette fOld;
    bool fStyle = true;
};

// The colour value a system colour resolves to now.
inline QRgb Rgb(TColor aColor)
{
    return Vc::ToQColor(aColor).rgb();
}

constexpr QRgb cBackground = 0xFFFF00FF; // magenta: "not painted"

inline QImage Canvas(int aWidth, int aHeight)
{
    QImage image(aWidth, aHeight, QImage::Format_RGB32);
    image.fill(cBackground);
    return image;
}

} // namespace VcTest
