#pragma once
// A page parsed without a screen, for the layout tests: bytes in code page
// 1252, fonts "Serif" and "Mono" at 12 points, laid out and painted on
// request. The parser lives as long as the document, as it does in a viewer.
#include "html/foundation/input_buffer.h"
#include "html/layout/block_box.h"
#include "html/layout/html_document.h"
#include "html/layout/html_forms.h"
#include "html/parser/html_parser.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QString>

#include <memory>

struct TParsedPage
{
    std::unique_ptr<TBuffer> Buffer;
    std::unique_ptr<ThtDocument> Doc = std::make_unique<ThtDocument>(nullptr, nullptr);
    std::unique_ptr<THtmlParser> Parser;
    TIncludeType Include;
    TMetaType Meta;
    TLinkType Link;
    QImage Image;

    // The resolution is set before the fonts, which size from it.
    explicit TParsedPage(const QByteArray& aHtml, int32_t aMarginHeight = 5, int32_t aMarginWidth = 10,
                         int32_t aPixelsPerInch = 96)
    {
        Buffer = std::make_unique<TBuffer>(aHtml.constData(), int32_t(aHtml.size()), 1252, QStringLiteral("t.htm"));
        Doc->SetPixelsPerInch(aPixelsPerInch);
        Doc->SetFonts(QStringLiteral("Serif"), QStringLiteral("Mono"), 12, 0, 0xFF0000, 0x800080, 0x0000FF, 0xFFFFFF,
                      false, true, 1252, 1, aMarginHeight, aMarginWidth);
        Parser = std::make_unique<THtmlParser>(Buffer.get());
        Parser->ParseHtml(Doc.get(), Include, nullptr, Meta, Link, nullptr);
    }
    ~TParsedPage()
    {
        Parser.reset();
        Doc.reset();
    }
    TParsedPage(const TParsedPage&) = delete;
    TParsedPage& operator=(const TParsedPage&) = delete;

    void Layout(int32_t aWidth = 400, int32_t aHeight = 300)
    {
        int32_t SW = 0, Curs = 0;
        Doc->DoLogic(nullptr, 0, aWidth, aHeight, 0, SW, Curs);
    }
    // Paints the laid-out page on white.
    const QImage& Paint(int32_t aWidth = 400, int32_t aHeight = 300)
    {
        Image = QImage(aWidth, aHeight, QImage::Format_RGB32);
        Image.fill(Qt::white);
        QPainter Canvas(&Image);
        Doc->Draw(&Canvas, QRect(0, 0, aWidth, aHeight), aWidth, 0, 0, 0, 0);
        return Image;
    }
    QRgb Pixel(int X, int Y) const { return Image.pixel(X, Y) | 0xFF000000u; }

    TBlock& Body() const { return dynamic_cast<TBlock&>(*(*Doc)[0]); }
    TFormControlObj* Control(int I) const { return Doc->HtmlFormList.at(0)->Control(I); }
};
