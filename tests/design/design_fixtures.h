#pragma once
// Small helpers for the design tests: a graphic that fills its extent, a page
// list that counts its wake-ups, and an owner that shows a page on a switch
// the way the layout window does.
#include "design/resource_graphic_base.h"
#include "design/resource_page.h"
#include "design/vesk_switch.h"
#include "model/counted_objects.h"
#include <QImage>
#include <QPainter>

// A leaf that fills its extent with one colour.
class TTestGraphic : public TResourceGraphicBase
{
    Q_GADGET
    VESK_ITEM_CLASS

public:
    explicit TTestGraphic(TItem* aOwner = nullptr) : TResourceGraphicBase(aOwner) {}
    static TTestGraphic* Make(const QRect& aPosAndSize, QRgb aColor = 0xFF00FF00, bool aOnTop = false);

    QRgb fColor = 0xFF00FF00;
    int fDraws = 0;
    TZLayer fLastLayer = zlIgnore;
    QStringList* fLog = nullptr; // Not owned; "name layer" per draw when set.
    void DoDraw(const QPoint& aOffset, QPainter& aCanvas, TZLayer aZLayer, TResourcePage*, TDrawParamData*) override
    {
        ++fDraws;
        fLastLayer = aZLayer;
        if (fLog)
            *fLog << QStringLiteral("%1 %2").arg(EditName()).arg(int(aZLayer));
        aCanvas.fillRect(GetExtent(gstAll).translated(aOffset), QColor::fromRgb(fColor));
    }
};

// A page list stand-in: owns pages and counts wake-ups of its update thread.
class TTestPageList : public TResourceItemList, public TPageContainer
{
    Q_GADGET
    VESK_ITEM_CLASS

public:
    int fWakeUps = 0;
    TResourcePage* fActive = nullptr;
    int fThreadLocks = 0;
    void WakeUpPageUpdateThread() override { ++fWakeUps; }
    TResourcePage* GetActivePage() const override { return fActive; }
    void ThreadLock() override { ++fThreadLocks; }
    void ThreadUnLock() override { --fThreadLocks; }
};

// The owner's side of the switch for one page: draws the page's background
// and items by layer, finds, selects, moves and sizes items.
class TSwitchPageOwner
{
public:
    TSwitchPageOwner(TVeskSwitch* aSwitch, TResourcePage* aPage);
    TVeskSwitch* fSwitch;
    TResourcePage* fPage;
};

void RegisterDesignTestClasses();

// The colour of a pixel without alpha.
inline QRgb Pixel(const QImage& aImage, int aX, int aY)
{
    return aImage.pixel(aX, aY) & 0x00FFFFFF;
}
// A pixel of the display, in display coordinates.
inline QRgb LCDPixel(const TVeskSwitch& aSwitch, int aX, int aY)
{
    return Pixel(*aSwitch.Bitmap(), aX + 66, aY + 63);
}
