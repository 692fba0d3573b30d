/*
 * Draws a switch with four keys and an LCD into an off-screen bitmap and turns mouse and key input
 * into callbacks to an owner. A setter that changes a value passes update flags to Changed, which
 * renders the affected parts at once or, while the update lock is held, gathers the flags until
 * the last EndUpdate. Render draws housing and keys first, then composes the display in its own
 * bitmap and copies it in; Paint merely shows the result. The owner supplies the items through the
 * On... events, and the switch holds them as plain pointers that it compares and hands back. A
 * mouse gesture runs from MouseDown through MouseMove to MouseUp and shares the fSizeMove...
 * fields, which AbortSizeMove resets.
 */
#include "design/vesk_switch.h"

#include "design/switch_pictures.h"
#include "model/colors.h"
#include "platform/key_state.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>
#include <cmath>
#include <exception>
#include <type_traits>

namespace
{
constexpr QRgb cGrey = 0x808080;
constexpr QRgb cSilver = 0xC0C0C0;
constexpr QRgb cRed = 0xFF0000;
constexpr QRgb cInvert = 0xFFFFFF;
// Four bytes per pixel, which PutPixel relies on when it treats a scan line as an array of QRgb.
// Pixels written there are opaque, so their premultiplied and plain colours are the same.
constexpr QImage::Format cBitmapFormat = QImage::Format_ARGB32_Premultiplied;

// Pixel routines on an opaque 32-bit bitmap; a pixel is either copied or
// exclusive-or'ed (the inverting pen mode), and only inside the bitmap.
void PutPixel(QImage& aImage, int aX, int aY, QRgb aColor, bool aXor)
{
    if (aX < 0 || aY < 0 || aX >= aImage.width() || aY >= aImage.height())
        return;
    QRgb* p = reinterpret_cast<QRgb*>(aImage.scanLine(aY)) + aX;
    // The mask leaves the alpha byte out of the exclusive-or, so an opaque pixel stays opaque.
    // Inverting the same pixel twice with the same colour restores it, which is why the callers
    // take care how often they touch a pixel.
    if (aXor)
        *p ^= (aColor & 0x00FFFFFF);
    else
        *p = 0xFF000000 | aColor;
}

// Horizontal line from aX1 up to but without aX2, the way a pen moves.
void HLine(QImage& aImage, int aX1, int aX2, int aY, QRgb aColor, bool aXor)
{
    for (int x = aX1; x < aX2; ++x)
        PutPixel(aImage, x, aY, aColor, aXor);
}

void VLine(QImage& aImage, int aX, int aY1, int aY2, QRgb aColor, bool aXor)
{
    for (int y = aY1; y < aY2; ++y)
        PutPixel(aImage, aX, y, aColor, aXor);
}

void FillArea(QImage& aImage, const QRect& aRect, QRgb aColor, bool aXor)
{
    // Clipping first keeps the loops short for a rectangle reaching far outside the bitmap. An
    // empty intersection has right below left or bottom below top, so nothing is drawn.
    const QRect r = aRect.intersected(aImage.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            PutPixel(aImage, x, y, aColor, aXor);
}

// Outline of aRect (right and bottom exclusive) with a dotted pen: every other
// pixel along the edge, clockwise from the top-left corner. aGap, when given,
// fills the pixels between the dots (a solid brush behind a dotted pen).
void DottedOutline(QImage& aImage, const QRect& aRect, QRgb aColor, bool aXor, const QRgb* aGap = nullptr)
{
    if (aRect.isEmpty())
        return;
    const int l = aRect.left(), t = aRect.top(), r = aRect.left() + aRect.width() - 1, b = aRect.top() + aRect.height() - 1;
    // Counts on across the corners, so the dots keep their rhythm around the whole edge. A 4 by 3
    // rectangle visits 4 + 2 + 3 + 1 = 10 pixels and sets 5 dots.
    int n = 0;
    auto dot = [&](int x, int y) {
        if (n++ % 2 == 0)
            PutPixel(aImage, x, y, aColor, aXor);
        else if (aGap)
            PutPixel(aImage, x, y, *aGap, aXor);
    };
    for (int x = l; x <= r; ++x)
        dot(x, t);
    for (int y = t + 1; y <= b; ++y)
        dot(r, y);
    // The last two sides are skipped for a rectangle one pixel high or wide. They would run over
    // the first sides again and, when inverting, cancel dots already drawn.
    if (b > t)
        for (int x = r - 1; x >= l; --x)
            dot(x, b);
    if (r > l)
        for (int y = b - 1; y > t; --y)
            dot(l, y);
}

// Swaps the red and blue bytes, as TColor holds red in the lowest byte and QRgb holds blue there:
// 0x112233 becomes 0x332211. The alpha byte of the result is 0, so it has to go through
// QColor::fromRgb, which ignores alpha.
QRgb ToRgb(TColor aColor)
{
    return QRgb(((aColor & 0xFF) << 16) | (aColor & 0xFF00) | ((aColor >> 16) & 0xFF));
}

// Rectangles as left, top, right, bottom (right and bottom exclusive).
QRect LTRB(int aLeft, int aTop, int aRight, int aBottom)
{
    return QRect(aLeft, aTop, aRight - aLeft, aBottom - aTop);
}
// The exclusive edge, one more than QRect::right() gives: x 10 and width 5 yield 15, not 14. LTRB
// expects this form.
int Right(const QRect& aRect) { return aRect.x() + aRect.width(); }
int Bottom(const QRect& aRect) { return aRect.y() + aRect.height(); }

// Swallows an error of the owner's drawing, as a render must always finish.
template<class F> void Guarded(F&& aDraw)
{
    try {
        aDraw();
    } catch (const std::exception& e) {
        qWarning("TVeskSwitch: drawing failed: %s", e.what());
    }
}

// Stores aValue in aField; true when that changed it.
template<class T> bool Assigned(T& aField, const std::type_identity_t<T>& aValue)
{
    if (aField == aValue)
        return false;
    aField = aValue;
    return true;
}

// The four real keys without bpNone. Loops over the keys use this list, so its values must be
// valid indexes of the per-key arrays.
constexpr TButtonPosition cKeys[] = {bpTopLeft, bpTopRight, bpBottomLeft, bpBottomRight};
} // namespace

TVeskSwitch::TVeskSwitch(QWidget* aParent) : TBaseControl(aParent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt reports moves just while a button is held, and the hover frame and the
    // handle cursors would not follow the pointer.
    setMouseTracking(true);
    fBitmap = std::make_unique<QImage>(cSwitchWidth, cSwitchHeight, cBitmapFormat);
    fLCDBitmap = std::make_unique<QImage>(cLCDWidth, cLCDHeight, cBitmapFormat);
    // Without a 32-bit bitmap nothing can render.
    if (fBitmap->isNull())
        fBitmap.reset();
    else
        fBitmap->fill(Qt::black);
    if (fLCDBitmap->isNull())
        fLCDBitmap.reset();
    else
        fLCDBitmap->fill(Qt::black);
    // Must come before Loaded, whose render passes sufAllButSnapPoints and so counts on the
    // default grid being there already.
    BuildDefaultSnapPoints();
    Loaded();
}

TVeskSwitch::~TVeskSwitch() = default;

// Takes the control's size from the housing picture of one fixed mode and colour, with the
// built-in size as fallback when there is no picture. The bitmap is replaced if its size differs,
// and the full render afterwards fills it again. If the new bitmap cannot be allocated, fBitmap
// becomes null and Render does nothing from then on.
void TVeskSwitch::Loaded()
{
    const QImage* housing = GetSwitchBitmap(samFrom145cm, scWhite);
    const QSize size = housing ? housing->size() : QSize(cSwitchWidth, cSwitchHeight);
    resize(size);
    if (fBitmap && fBitmap->size() != size) {
        *fBitmap = QImage(size, cBitmapFormat);
        if (fBitmap->isNull())
            fBitmap.reset();
        else
            fBitmap->fill(Qt::black);
    }
    Changed(sufAllButSnapPoints);
}

// Update lock ------------------------------------------------------------------------

void TVeskSwitch::EndUpdate()
{
    --fLockCounter;
    if (fLockCounter == 0 && fUpdateFlags != 0)
        Changed(fUpdateFlags);
}

void TVeskSwitch::Changed(TSwitchUpdateFlags aFlags)
{
    // While locked, the flags of several changes are merged. Two keys and the display changed
    // under one lock lead to a single render with all three flags set.
    if (fLockCounter > 0) {
        fUpdateFlags |= aFlags;
        return;
    }
    // The grid has to be rebuilt before Render, because DrawGrid reads fDefaultSnapPoints.
    if (aFlags & sufSnapPoints)
        BuildDefaultSnapPoints();
    Render(aFlags);
    update();
    fUpdateFlags = 0;
}

void TVeskSwitch::Init()
{
    // The lock turns up to eight single changes into one render.
    BeginUpdate();
    for (TButtonPosition key : cKeys) {
        SetLEDColor(key, vkcOff);
        SetKEYCaption(key, QString());
    }
    EndUpdate();
}

// Properties -------------------------------------------------------------------------

TSwitchUpdateFlags TVeskSwitch::ButtonPositionToUpdateFlags(TButtonPosition aKey)
{
    switch (aKey) {
    case bpTopLeft: return sufTopLeftKey;
    case bpTopRight: return sufTopRightKey;
    case bpBottomLeft: return sufBottomLeftKey;
    case bpBottomRight: return sufBottomRightKey;
    // For bpNone and other values no flag is set, so Changed has no key to redraw and the mask
    // test in RenderKeys fails.
    default: return 0;
    }
}

void TVeskSwitch::SetLEDColor(TButtonPosition aKey, TVeskLEDColor aColor)
{
    if (Assigned(fLEDColors[aKey], aColor))
        Changed(ButtonPositionToUpdateFlags(aKey));
}

void TVeskSwitch::SetKEYCaption(TButtonPosition aKey, const QString& aText)
{
    // The order matters: the text is stored even while captions are hidden, and just the redraw is
    // skipped. SetShowKEYCaptions later redraws the keys with the stored texts.
    if (Assigned(fKEYCaptions[aKey], aText) && fShowKEYCaptions)
        Changed(ButtonPositionToUpdateFlags(aKey));
}

void TVeskSwitch::SetKEYFontColor(TButtonPosition aKey, TColor aColor)
{
    if (Assigned(fKEYFontColors[aKey], aColor))
        Changed(ButtonPositionToUpdateFlags(aKey));
}

void TVeskSwitch::SetShowKEYCaptions(bool aValue)
{
    if (Assigned(fShowKEYCaptions, aValue))
        Changed(sufAllKeys);
}

void TVeskSwitch::SetShowSelections(bool aValue)
{
    if (Assigned(fShowSelections, aValue))
        Changed(sufAllKeys | sufDisplay);
}

void TVeskSwitch::SetAssemblyMode(TSwitchAssemblyMode aValue)
{
    if (Assigned(fAssemblyMode, aValue))
        Changed(sufAllButSnapPoints);
}

void TVeskSwitch::SetSwitchColor(TSwitchColor aValue)
{
    if (Assigned(fSwitchColor, aValue))
        Changed(sufAllButSnapPoints);
}

void TVeskSwitch::SetShowGrid(bool aValue)
{
    if (Assigned(fShowGrid, aValue))
        Changed(sufDisplay);
}

void TVeskSwitch::SetBackgroundColor(TColor aValue)
{
    if (Assigned(fBackgroundColor, aValue))
        Changed(sufDisplay);
}

void TVeskSwitch::SetUsableDrawArea(const QRect& aValue)
{
    if (Assigned(fUsableDrawArea, aValue))
        Changed(sufDisplay);
}

// The extra focus lies either on a display rectangle or on a key. Any change here, even to an
// empty rectangle, therefore clears the focus key, and the lock joins both changes into one
// render.
void TVeskSwitch::SetExtraFocusRect(const QRect& aValue)
{
    if (fExtraFocusRect == aValue)
        return;
    BeginUpdate();
    fExtraFocusRect = aValue;
    Changed(sufDisplay);
    if (fExtraFocusButton != bpNone) {
        fExtraFocusButton = bpNone;
        Changed(sufAllKeys);
    }
    EndUpdate();
}

// The counterpart of SetExtraFocusRect: a change of the key, also one to bpNone, drops the focus
// rectangle.
void TVeskSwitch::SetExtraFocusButton(TButtonPosition aValue)
{
    if (fExtraFocusButton == aValue)
        return;
    BeginUpdate();
    fExtraFocusButton = aValue;
    Changed(sufAllKeys);
    if (!fExtraFocusRect.isEmpty()) {
        fExtraFocusRect = QRect();
        Changed(sufDisplay);
    }
    EndUpdate();
}

void TVeskSwitch::SetExtraSnapPoints(const TSnapPoints& aValue)
{
    // The default grid leaves room around the extra points, so it has to be rebuilt together with
    // the display.
    if (Assigned(fExtraSnapPoints, aValue))
        Changed(sufDisplay | sufSnapPoints);
}

// Lays out a grid of up to 11 by 11 points, 16 pixels apart, from (8, 12) to (168, 172). A point
// is left out when the nearest extra point is reported at a distance of 32 or less, so the extra
// points win in their surroundings; a distance of exactly 32 still drops it. Without extra points
// all 121 remain.
void TVeskSwitch::BuildDefaultSnapPoints()
{
    fDefaultSnapPoints = TSnapPoints::Empty();
    for (int y = 12; y <= 172; y += 16)
        for (int x = 8; x <= 168; x += 16) {
            double distance = 0;
            if (fExtraSnapPoints.FindNearest(QPoint(x, y), true, distance) >= 0 && distance <= 32)
                continue;
            fDefaultSnapPoints.Add(QPoint(x, y));
        }
}

// Geometry ---------------------------------------------------------------------------

QRect TVeskSwitch::GetButtonRect(TButtonPosition aKey)
{
    const QPoint o = GetKeyDrawingArea(aKey).topLeft() - QPoint(4, 4);
    if (aKey == bpNone)
        return QRect();
    return LTRB(o.x(), o.y(), o.x() + 65, o.y() + 91);
}

// The area inside a key that RenderKeys restores and draws on, 58 by 84 pixels. For bpNone it is a
// null rectangle.
QRect TVeskSwitch::GetKeyDrawingArea(TButtonPosition aKey)
{
    QPoint o;
    switch (aKey) {
    case bpTopLeft: o = QPoint(1, 62); break;
    case bpTopRight: o = QPoint(245, 62); break;
    case bpBottomLeft: o = QPoint(1, 156); break;
    case bpBottomRight: o = QPoint(245, 156); break;
    default: return QRect();
    }
    return LTRB(o.x() + 4, o.y() + 4, o.x() + 62, o.y() + 88);
}

QPoint TVeskSwitch::GetLEDPosition(TButtonPosition aKey)
{
    switch (aKey) {
    case bpTopLeft: return QPoint(17, 92);
    case bpTopRight: return QPoint(266, 92);
    case bpBottomLeft: return QPoint(17, 190);
    case bpBottomRight: return QPoint(266, 190);
    default: return QPoint();
    }
}

// The four button rectangles do not overlap, so the order of the search has no effect. Points
// between or beside the keys give bpNone.
TButtonPosition TVeskSwitch::ClientToButtonPosition(const QPoint& aPoint)
{
    for (TButtonPosition key : cKeys)
        if (GetButtonRect(key).contains(aPoint))
            return key;
    return bpNone;
}

// Handles lie inside the extent: corners are 5 by 5, edge handles 4 along the edge and 5 deep.
// With a left of 100 and a width of 40 the top handle spans x 118 up to but without 122. DrawFrame
// and HitTest both use these rectangles, so what is drawn is also what can be grabbed.
QRect TVeskSwitch::GetHandleRect(const QRect& aExtent, TSizeMoveMode aMode)
{
    const int l = aExtent.x(), t = aExtent.y(), r = Right(aExtent), b = Bottom(aExtent);
    const int w = aExtent.width(), h = aExtent.height();
    switch (aMode) {
    case smmMove: return aExtent;
    case smmSizeTopLeft: return LTRB(l, t, l + 5, t + 5);
    case smmSizeTop: return LTRB(l + w / 2 - 2, t, l + w / 2 + 2, t + 5);
    case smmSizeTopRight: return LTRB(r - 5, t, r, t + 5);
    case smmSizeRight: return LTRB(r - 5, t + h / 2 - 2, r, t + h / 2 + 2);
    case smmSizeBottomRight: return LTRB(r - 5, b - 5, r, b);
    case smmSizeBottom: return LTRB(l + w / 2 - 2, b - 5, l + w / 2 + 2, b);
    case smmSizeBottomLeft: return LTRB(l, b - 5, l + 5, b);
    case smmSizeLeft: return LTRB(l, t + h / 2 - 2, l + 5, t + h / 2 + 2);
    case smmNone:
    default: return QRect();
    }
}

// Tests from the most specific to the most general: edge handles, corners, then the whole extent,
// which contains the others and would hide them if asked first. On a small extent where handles
// overlap, the edges win over the corners. An item that cannot move offers no sizing either.
TSizeMoveMode TVeskSwitch::HitTest(const QPoint& aPoint, const QRect& aExtent, bool aCanMove, bool aCanSizeX, bool aCanSizeY)
{
    if (!aCanMove)
        return smmNone;
    auto in = [&](TSizeMoveMode aMode) { return GetHandleRect(aExtent, aMode).contains(aPoint); };
    if (aCanSizeY) {
        if (in(smmSizeTop))
            return smmSizeTop;
        if (in(smmSizeBottom))
            return smmSizeBottom;
    }
    if (aCanSizeX) {
        if (in(smmSizeLeft))
            return smmSizeLeft;
        if (in(smmSizeRight))
            return smmSizeRight;
    }
    // One sizable direction is enough for the corners to count, which matches the handles
    // DrawFrame draws.
    if (aCanSizeX || aCanSizeY)
        for (TSizeMoveMode m : {smmSizeTopLeft, smmSizeTopRight, smmSizeBottomRight, smmSizeBottomLeft})
            if (in(m))
                return m;
    return in(smmMove) ? smmMove : smmNone;
}

// Rendering --------------------------------------------------------------------------

void TVeskSwitch::Render(TSwitchUpdateFlags aFlags)
{
    if (!fBitmap || !fLCDBitmap)
        return;
    ++fRenderCount;
    const QImage* housing = GetSwitchBitmap(fAssemblyMode, fSwitchColor);
    {
        QPainter canvas(fBitmap.get());
        canvas.setBrush(Qt::NoBrush);
        if ((aFlags & sufBackground) && housing) {
            // Source mode replaces the old pixels, including their alpha, instead of blending the
            // housing over the previous picture.
            canvas.setCompositionMode(QPainter::CompositionMode_Source);
            canvas.drawImage(0, 0, *housing);
            canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        RenderKeys(canvas, aFlags, housing);
    }
    // Comes after the housing, which would otherwise cover the display within the same render.
    if (aFlags & sufDisplay) {
        RenderDisplay();
        QPainter canvas(fBitmap.get());
        canvas.setCompositionMode(QPainter::CompositionMode_Source);
        canvas.drawImage(cLCDOrigin, *fLCDBitmap);
    }
}

void TVeskSwitch::RenderKeys(QPainter& aCanvas, TSwitchUpdateFlags aFlags, const QImage* aHousing)
{
    TButtonPosition highlighted = bpNone;
    // The extra focus key takes precedence, and the owner is not asked then. If the owner's
    // handler fails before setting a key, none is highlighted.
    if (fExtraFocusButton != bpNone)
        highlighted = fExtraFocusButton;
    else if (fShowSelections && OnGetSelectedButton)
        Guarded([&] { OnGetSelectedButton(this, highlighted); });

    for (TButtonPosition key : cKeys) {
        if (!(aFlags & ButtonPositionToUpdateFlags(key)))
            continue;
        QRect r = GetKeyDrawingArea(key);
        // Restores the bare housing under the key, which wipes the old LED, caption and highlight.
        // The highlight inverts pixels, so drawing it over its own earlier copy would erase it.
        if (aHousing) {
            aCanvas.setCompositionMode(QPainter::CompositionMode_Source);
            aCanvas.drawImage(r.topLeft(), *aHousing, r);
            aCanvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        if (const QImage* led = GetLEDBitmap(fSwitchColor, key, fLEDColors[key]))
            aCanvas.drawImage(GetLEDPosition(key), *led);
        if (!fKEYCaptions[key].isEmpty() && fShowKEYCaptions) {
            aCanvas.setFont(font());
            aCanvas.setPen(QColor::fromRgb(ToRgb(fKEYFontColors[key])));
            const bool rightKey = key == bpTopRight || key == bpBottomRight;
            aCanvas.drawText(r, Qt::TextWordWrap | Qt::AlignTop | (rightKey ? Qt::AlignRight : Qt::AlignLeft), fKEYCaptions[key]);
        }
        // Two nested rings, one and two pixels inside the drawing area, each inverting, so they
        // stand out on light and dark housings alike.
        if (key == highlighted) {
            r.adjust(1, 1, -1, -1);
            DottedOutline(*fBitmap, r, cInvert, true);
            r.adjust(1, 1, -1, -1);
            DottedOutline(*fBitmap, r, cInvert, true);
        }
    }
}

void TVeskSwitch::RenderDisplay()
{
    QImage& lcd = *fLCDBitmap;
    // Remembers the items framed during this render. An item handed out in both layers gets one
    // frame; a second inverting frame would cancel the first.
    fFramed.clear();
    {
        QPainter canvas(&lcd);
        // A chequerboard of 8 pixel squares marks the part of the display outside the usable area.
        // It is skipped when the area has the full display size, since the background fill then
        // covers it.
        if (fUsableDrawArea.width() != cLCDWidth || fUsableDrawArea.height() != cLCDHeight) {
            canvas.fillRect(lcd.rect(), QColor::fromRgb(cGrey));
            const QColor silver = QColor::fromRgb(cSilver);
            for (int j = 0; j <= cLCDWidth / 16; ++j)
                for (int k = 0; k <= cLCDWidth / 16; ++k) {
                    canvas.fillRect(LTRB(16 * j, 16 * k, 16 * j + 8, 16 * k + 8), silver);
                    canvas.fillRect(LTRB(16 * j + 8, 16 * k + 8, 16 * j + 16, 16 * k + 16), silver);
                }
        }
        const TColor background = fBackgroundColor == clNone ? clBlack : fBackgroundColor;
        canvas.fillRect(fUsableDrawArea, QColor::fromRgb(ToRgb(background)));
        DrawLayer(canvas, zlBottom);
        DrawLayer(canvas, zlTop);
    }
    // Drawn after both layers and after their painter has ended, so the grid inverts the finished
    // picture and shows on top of the items.
    if (fShowGrid)
        DrawGrid();
    fFramed.clear();
}

void TVeskSwitch::DrawLayer(QPainter& aCanvas, TZLayer aLayer)
{
    if (OnDrawBackground) {
        // Saving and restoring the painter keeps the owner's pen, clip or transform from leaking
        // into the next drawing step.
        aCanvas.save();
        Guarded([&] { OnDrawBackground(this, aCanvas, aLayer); });
        aCanvas.restore();
        // Drawn with the background of each layer, before that layer's items. The frame copies red
        // pixels rather than inverting, so the second pass does not erase the first.
        if (!fExtraFocusRect.isEmpty())
            DrawFrame(fExtraFocusRect, false, true, false, false);
    }
    if (!OnDrawResource)
        return;
    // Asks the owner for one item after another, with an index counting from 0, until it leaves
    // obj null. obj is reset before each call, so a handler that sets nothing ends the loop.
    void* obj = nullptr;
    int index = 0;
    do {
        QRect extent;
        bool selected = false, canMove = false, canSizeX = false, canSizeY = false;
        obj = nullptr;
        aCanvas.save();
        bool ok = true;
        try {
            OnDrawResource(this, aCanvas, aLayer, index, extent, selected, canMove, canSizeX, canSizeY, obj);
        } catch (const std::exception& e) {
            qWarning("TVeskSwitch: drawing an item failed: %s", e.what());
            ok = false;
        }
        aCanvas.restore();
        if (!ok)
            break; // the enumeration cannot go on without the owner
        if (obj) {
            const bool hover = obj == fHoverResource;
            // An extra focus rectangle suppresses the frames of selected items, while the hovered
            // item is still framed.
            if ((hover || (selected && fExtraFocusRect.isEmpty())) && !fFramed.contains(obj)) {
                fFramed.append(obj);
                DrawFrame(extent, hover, selected, canSizeX, canSizeY);
            }
            ++index;
        }
    } while (obj);
}

void TVeskSwitch::DrawFrame(const QRect& aRect, bool aHover, bool aSelected, bool aCanSizeX, bool aCanSizeY)
{
    if (aRect.isEmpty() || !(aHover || aSelected))
        return;
    QImage& lcd = *fLCDBitmap;
    // Selected: red, copied; hovered only: silver, inverting.
    const bool inverting = !aSelected;
    const QRgb pen = aSelected ? cRed : cSilver;
    DottedOutline(lcd, aRect, pen, inverting);
    if (!aCanSizeX && !aCanSizeY)
        return;
    auto handle = [&](TSizeMoveMode aMode) {
        const QRect h = GetHandleRect(aRect, aMode);
        if (h.isEmpty())
            return;
        // A solid red brush fills the inside and the gaps of the dotted pen.
        FillArea(lcd, h.adjusted(1, 1, -1, -1), cRed, inverting);
        DottedOutline(lcd, h, pen, inverting, &cRed);
    };
    if (aCanSizeY) {
        handle(smmSizeTop);
        handle(smmSizeBottom);
    }
    if (aCanSizeX) {
        handle(smmSizeLeft);
        handle(smmSizeRight);
    }
    for (TSizeMoveMode m : {smmSizeTopLeft, smmSizeTopRight, smmSizeBottomLeft, smmSizeBottomRight})
        handle(m);
}

// Inverting with 0x808080 flips the top bit of each colour channel, so a point shows on black as
// 0x808080 and on white as 0x7F7F7F. Extra points become crosses with arms 32 pixels long; both
// lines pass through the centre pixel, which is inverted twice and keeps its colour.
void TVeskSwitch::DrawGrid()
{
    QImage& lcd = *fLCDBitmap;
    for (int i = 0; i < fDefaultSnapPoints.Count(); ++i) {
        const QPoint p = fDefaultSnapPoints.GetPoint(i, true);
        if (p.x() >= 0 && p.x() < cLCDWidth && p.y() >= 0 && p.y() < cLCDHeight)
            PutPixel(lcd, p.x(), p.y(), cGrey, true);
    }
    for (int i = 0; i < fExtraSnapPoints.Count(); ++i) {
        const QPoint p = fExtraSnapPoints.GetPoint(i, true);
        HLine(lcd, p.x() - 16, p.x() + 16, p.y(), cGrey, true);
        VLine(lcd, p.x(), p.y() - 16, p.y() + 16, cGrey, true);
    }
}

void TVeskSwitch::Paint(QPainter& aCanvas)
{
    const QColor background = palette().color(QPalette::Window);
    if (!fBitmap) {
        aCanvas.fillRect(rect(), background);
        return;
    }
    aCanvas.drawImage(0, 0, *fBitmap);
    // The focus shows on the screen only, never in the bitmap (screenshots):
    // a frame in the highlight colour along the housing's edge.
    if (hasFocus()) {
        const QRect housing = QRect(QPoint(0, 0), fBitmap->size()).intersected(rect());
        aCanvas.save();
        aCanvas.setPen(QPen(palette().color(QPalette::Highlight), 2));
        aCanvas.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on the line, so moving it in by 1 keeps the stroke within
        // the housing.
        aCanvas.drawRect(QRectF(housing).adjusted(1, 1, -1, -1));
        aCanvas.restore();
    }
    if (width() > fBitmap->width())
        aCanvas.fillRect(QRect(fBitmap->width(), 0, width() - fBitmap->width(), height()), background);
    // Limited to the bitmap's width, because the strip on the right already covers the full
    // height.
    if (height() > fBitmap->height())
        aCanvas.fillRect(QRect(0, fBitmap->height(), std::min(width(), fBitmap->width()), height() - fBitmap->height()), background);
}

// Interaction ------------------------------------------------------------------------

namespace
{
// Holds the switch's update lock for one mouse event.
struct TUpdateScope
{
    TVeskSwitch* fSwitch;
    explicit TUpdateScope(TVeskSwitch* aSwitch) : fSwitch(aSwitch) { fSwitch->BeginUpdate(); }
    ~TUpdateScope() { fSwitch->EndUpdate(); }
};

// With IsBottomMode it tells MouseMove which edges are being dragged, so that the owner receives
// the position of the dragged edge rather than of the top-left corner.
bool IsRightMode(TSizeMoveMode aMode)
{
    return aMode == smmSizeTopRight || aMode == smmSizeRight || aMode == smmSizeBottomRight;
}

bool IsBottomMode(TSizeMoveMode aMode)
{
    return aMode == smmSizeBottomRight || aMode == smmSizeBottom || aMode == smmSizeBottomLeft;
}
} // namespace

Qt::KeyboardModifiers TVeskSwitch::HeldModifiers(Qt::KeyboardModifiers aFromEvent) const
{
    // Tests hold keys through the key-state service; else the event tells.
    const vesk::platform::TKeyStateService* service = vesk::platform::GetKeyStateService();
    if (!service)
        return aFromEvent;
    // With a service the modifiers of the event are ignored altogether, and no keys besides Shift,
    // Alt and Ctrl are reported.
    const quint32 keys = service->ModifierKeys();
    Qt::KeyboardModifiers m;
    if (keys & vesk::platform::mkShift)
        m |= Qt::ShiftModifier;
    if (keys & vesk::platform::mkAlt)
        m |= Qt::AltModifier;
    if (keys & vesk::platform::mkCtrl)
        m |= Qt::ControlModifier;
    return m;
}

void TVeskSwitch::SetModeCursor(TSizeMoveMode aMode)
{
    switch (aMode) {
    case smmMove: setCursor(Qt::SizeAllCursor); break;
    case smmSizeTopLeft:
    case smmSizeBottomRight: setCursor(Qt::SizeFDiagCursor); break;
    case smmSizeTop:
    case smmSizeBottom: setCursor(Qt::SizeVerCursor); break;
    case smmSizeTopRight:
    case smmSizeBottomLeft: setCursor(Qt::SizeBDiagCursor); break;
    case smmSizeRight:
    case smmSizeLeft: setCursor(Qt::SizeHorCursor); break;
    case smmNone:
    default: setCursor(Qt::ArrowCursor); break;
    }
}

// Records what MouseMove needs to follow the pointer. aStart is in client coordinates for the
// distance check, aP in display coordinates. The offset is the pointer's distance from the anchor:
// for an extent at (40, 30) sized 20 by 10 and a pointer at (45, 33) it is (5, 3), or (-5, -2)
// when anchored at the centre (50, 35).
void TVeskSwitch::PrepareGesture(void* aObj, const QPoint& aStart, const QPoint& aP, const QRect& aExtent, bool aSnapToCenter,
                                 TSizeMoveMode aMode)
{
    fSizeMoveStartOrigin = aStart;
    fSizeMoveResource = aObj;
    fSizeMoveOriginalExtent = aExtent;
    const QPoint anchor = aSnapToCenter ? QPoint(aExtent.x() + aExtent.width() / 2, aExtent.y() + aExtent.height() / 2)
                                        : aExtent.topLeft();
    fSizeMoveResourceOffset = aP - anchor;
    fSizeMoveMode = aMode;
}

void TVeskSwitch::MouseDown(Qt::MouseButton aButton, Qt::KeyboardModifiers aShift, int X, int Y)
{
    TUpdateScope scope(this);
    if (aButton == Qt::LeftButton) {
        const TButtonPosition key = ClientToButtonPosition(QPoint(X, Y));
        if (OnButtonDown && key != bpNone) {
            // Kept for MouseUp, which reports the release for this key even if the pointer has
            // left it by then.
            fDownButton = key;
            OnButtonDown(this, key);
            fButtonDown = true;
        } else if (OnFindResource) {
            fLeftMouseButtonDown = true;
            fSizeMoveStartOrigin = QPoint(X, Y);
            const QPoint p = ClientToLCD(QPoint(X, Y));
            void* obj = nullptr;
            QRect extent;
            bool selected = false, canMove = false, canSizeX = false, canSizeY = false, snapToCenter = false;
            OnFindResource(this, p, obj, extent, selected, canMove, canSizeX, canSizeY, snapToCenter);
            // Stays smmNone without OnSelectResource, so no gesture starts unless the owner
            // handles selection.
            TSizeMoveMode mode = smmNone;
            if (OnSelectResource) {
                OnSelectResource(this, obj, aShift);
                // The selection may have changed the answers.
                OnFindResource(this, p, obj, extent, selected, canMove, canSizeX, canSizeY, snapToCenter);
                if (obj)
                    mode = HitTest(p, extent, canMove, canSizeX, canSizeY);
            }
            SetModeCursor(mode);
            if (obj && mode != smmNone)
                PrepareGesture(obj, QPoint(X, Y), p, extent, snapToCenter, mode);
        }
    }
    // A press on a sizing handle belongs to the gesture and is not passed on; plain clicks and
    // moves are.
    if ((fSizeMoveMode == smmNone || fSizeMoveMode == smmMove) && OnMouseDown)
        OnMouseDown(this, aButton, aShift, X, Y);
}

void TVeskSwitch::MouseMove(Qt::KeyboardModifiers aShift, int X, int Y)
{
    TUpdateScope scope(this);
    if (fSizeMoveResource) {
        // A negative start origin marks a gesture that is under way; it is set to (-1, -1) below
        // once the threshold has been passed.
        const bool started = fSizeMoveStartOrigin.x() < 0 || fSizeMoveStartOrigin.y() < 0;
        const double dx = double(X) - fSizeMoveStartOrigin.x();
        const double dy = double(Y) - fSizeMoveStartOrigin.y();
        // Keeps a slightly shaky click from moving the item. From (100, 100) a move to (102, 102)
        // is about 2.8 pixels and does nothing, one to (103, 100) starts the gesture. Once
        // started, the distance no longer counts.
        if (started || std::sqrt(dx * dx + dy * dy) >= 3) {
            // A local copy, as the field is cleared when a drag begins and can be reset by a
            // handler that calls AbortSizeMove.
            void* obj = fSizeMoveResource;
            if (!started) {
                SetModeCursor(fSizeMoveMode);
                if (OnSizeMoveResource)
                    OnSizeMoveResource(this, obj, fSizeMoveResourceOffset, maStart, fSizeMoveMode);
                if (OnSelectResource)
                    OnSelectResource(this, obj, Qt::NoModifier);
                fSizeMoveStartOrigin = QPoint(-1, -1);
            }
            // Ctrl turns the gesture into a drag run by the owner. Clearing the item first stops
            // further maChange calls, and MouseUp then sends no maEnd.
            if (aShift & Qt::ControlModifier) {
                fSizeMoveResource = nullptr;
                if (OnStartDrag)
                    OnStartDrag(this);
            } else {
                // Subtracting the offset gives the new place of the anchor, and the original size
                // is added for a dragged right or bottom edge. With a top-left anchor at (40, 30),
                // size 20 by 10 and offset (18, 8), a pointer at (63, 41) gives (45, 33) and, for
                // the bottom-right handle, (65, 43).
                QPoint q = ClientToLCD(QPoint(X, Y)) - fSizeMoveResourceOffset;
                if (IsRightMode(fSizeMoveMode))
                    q.rx() += fSizeMoveOriginalExtent.width();
                if (IsBottomMode(fSizeMoveMode))
                    q.ry() += fSizeMoveOriginalExtent.height();
                // Alt reverses the grid setting for as long as it is held: it snaps when
                // fSnapToGrid is off and moves freely when it is on.
                if (bool(aShift & Qt::AltModifier) != fSnapToGrid)
                    q = SnapPointToGridPoints(q);
                if (OnSizeMoveResource)
                    OnSizeMoveResource(this, obj, q, maChange, fSizeMoveMode);
            }
        }
    } else if (OnFindResource) {
        const QPoint p = ClientToLCD(QPoint(X, Y));
        void* obj = nullptr;
        QRect extent;
        bool selected = false, canMove = false, canSizeX = false, canSizeY = false, snapToCenter = false;
        OnFindResource(this, p, obj, extent, selected, canMove, canSizeX, canSizeY, snapToCenter);
        TSizeMoveMode mode = smmNone;
        if ((aShift & Qt::ControlModifier) && obj && !selected && fLeftMouseButtonDown) {
            // Ctrl over an unselected item with the button down: select it and
            // prepare a gesture, so that the next move drags it.
            if (OnSelectResource) {
                OnSelectResource(this, obj, Qt::NoModifier);
                OnFindResource(this, p, obj, extent, selected, canMove, canSizeX, canSizeY, snapToCenter);
                if (obj)
                    mode = HitTest(p, extent, canMove, canSizeX, canSizeY);
                if (obj && mode != smmNone)
                    PrepareGesture(obj, QPoint(X, Y), p, extent, snapToCenter, mode);
            }
        } else if (obj && selected) {
            mode = HitTest(p, extent, canMove, canSizeX, canSizeY);
        }
        SetModeCursor(mode);
        // The display is redrawn just when the pointer enters another item or leaves one, not on
        // every move.
        if (obj != fHoverResource) {
            fHoverResource = obj;
            Changed(sufDisplay);
        }
    }
    if ((fSizeMoveMode == smmNone || fSizeMoveMode == smmMove) && OnMouseMove)
        OnMouseMove(this, Qt::NoButton, aShift, X, Y);
}

void TVeskSwitch::MouseUp(Qt::MouseButton aButton, Qt::KeyboardModifiers aShift, int X, int Y)
{
    TUpdateScope scope(this);
    if (aButton == Qt::LeftButton)
        fLeftMouseButtonDown = false;
    if (fButtonDown) {
        fButtonDown = false;
        if (OnButtonUp)
            OnButtonUp(this, fDownButton);
    }
    if (fSizeMoveResource) {
        // The end is reported only for a gesture that passed the threshold, so a plain click sends
        // neither maStart nor maEnd. It must precede AbortSizeMove, which clears the item and the
        // mode.
        if ((fSizeMoveStartOrigin.x() < 0 || fSizeMoveStartOrigin.y() < 0) && OnSizeMoveResource)
            OnSizeMoveResource(this, fSizeMoveResource, QPoint(0, 0), maEnd, fSizeMoveMode);
        AbortSizeMove(true, nullptr);
    }
    if (OnMouseUp)
        OnMouseUp(this, aButton, aShift, X, Y);
}

// Resets the gesture and tells whether there was one to abort. The original extent is cleared only
// when the caller takes it through aOriginalExtent. After MouseUp, which passes nullptr, a call
// with False and a rectangle can thus still fetch the extent from before the last gesture, once.
bool TVeskSwitch::AbortSizeMove(bool aAbortOnlyIfSizeMove, QRect* aOriginalExtent)
{
    const bool result = !fSizeMoveOriginalExtent.isEmpty() && (fSizeMoveMode != smmNone || !aAbortOnlyIfSizeMove);
    if (aOriginalExtent) {
        *aOriginalExtent = fSizeMoveOriginalExtent;
        fSizeMoveOriginalExtent = QRect();
    }
    fSizeMoveMode = smmNone;
    fSizeMoveResource = nullptr;
    fSizeMoveStartOrigin = QPoint(0, 0);
    SetModeCursor(smmNone);
    return result;
}

// Takes the nearer of the closest default and the closest extra point, with a tie going to the
// default grid. Without any snap point the point is returned unchanged.
QPoint TVeskSwitch::SnapPointToGridPoints(const QPoint& aPoint) const
{
    double dA = 0, dB = 0;
    const int a = fDefaultSnapPoints.FindNearest(aPoint, false, dA);
    const int b = fExtraSnapPoints.FindNearest(aPoint, false, dB);
    const int left = fUsableDrawArea.x(), top = fUsableDrawArea.y();
    const int right = Right(fUsableDrawArea), bottom = Bottom(fUsableDrawArea);
    // Works on each axis alone: a coordinate outside the usable area goes to its edge, one inside
    // goes to the grid value. With an area starting at (0, 0), the point (-5, 21) and the nearest
    // grid point (8, 28) give (0, 28).
    auto clampOr = [](int aValue, int aLow, int aHigh, int aOtherwise) {
        if (aValue < aLow)
            return aLow;
        if (aValue > aHigh)
            return aHigh;
        return aOtherwise;
    };
    if (a >= 0 && dB >= dA) {
        const QPoint g = fDefaultSnapPoints.GetPoint(a, false);
        return QPoint(clampOr(aPoint.x(), left, right, g.x()), clampOr(aPoint.y(), top, bottom, g.y()));
    }
    if (b >= 0 && dA >= dB) {
        const QPoint g = fExtraSnapPoints.GetPoint(b, false);
        // The area's edges win only while the default grid has points.
        if (fDefaultSnapPoints.Count() == 0)
            return g;
        return QPoint(clampOr(aPoint.x(), left, right, g.x()), clampOr(aPoint.y(), top, bottom, g.y()));
    }
    return aPoint;
}

int TVeskSwitch::GetDynamicHelpContext()
{
    int context = 0;
    if (OnGetResourceHelpContext)
        OnGetResourceHelpContext(this, context);
    return context;
}

// Qt events --------------------------------------------------------------------------

bool TVeskSwitch::event(QEvent* aEvent)
{
    // Tab and Backtab go to the owner's key handler instead of moving the focus.
    if (aEvent->type() == QEvent::KeyPress) {
        // Tab has to be caught here, because QWidget::event uses it to move the focus before
        // keyPressEvent would see it.
        auto* key = static_cast<QKeyEvent*>(aEvent);
        if (MovesFocusOn(key))
            return true;
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return TBaseControl::event(aEvent);
}

bool TVeskSwitch::MovesFocusOn(QKeyEvent* aKey)
{
    // With Ctrl, Tab and Backtab move the focus on, as in the controls that
    // take Tab, so that the keyboard can always leave the switch.
    if ((aKey->key() != Qt::Key_Tab && aKey->key() != Qt::Key_Backtab) || !(aKey->modifiers() & Qt::ControlModifier))
        return false;
    // Goes forward for Tab without Shift, and backward for Backtab or for Tab with Shift.
    focusNextPrevChild(aKey->key() == Qt::Key_Tab && !(aKey->modifiers() & Qt::ShiftModifier));
    return true;
}

// Runs as a filter on the whole application while the switch has the focus, hence the check that
// the event is meant for this control. Returning true consumes the key, so event() does not move
// the focus a second time.
bool TVeskSwitch::eventFilter(QObject* aWatched, QEvent* aEvent)
{
    if (aWatched == this && aEvent->type() == QEvent::KeyPress && MovesFocusOn(static_cast<QKeyEvent*>(aEvent)))
        return true;
    return TBaseControl::eventFilter(aWatched, aEvent);
}

void TVeskSwitch::focusInEvent(QFocusEvent* aEvent)
{
    TBaseControl::focusInEvent(aEvent);
    // A window area that cycles its windows by Ctrl+Tab filters every key
    // of the program: the switch watches them before it while it has the focus.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        // Qt asks the most recently installed filter first. Removing and installing again puts the
        // switch ahead of filters set earlier and keeps it from being registered twice.
        application->removeEventFilter(this);
        application->installEventFilter(this);
    }
    update(); // the focus frame
}

void TVeskSwitch::focusOutEvent(QFocusEvent* aEvent)
{
    TBaseControl::focusOutEvent(aEvent);
    // Ends the watch begun in focusInEvent; otherwise the switch would go on receiving the events
    // of the whole application.
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
    update();
}

void TVeskSwitch::leaveEvent(QEvent* aEvent)
{
    TBaseControl::leaveEvent(aEvent);
    // No more moves arrive once the pointer is outside, so MouseMove could not remove the hover
    // frame itself.
    ClearHover();
}

void TVeskSwitch::ClearHover()
{
    if (!fHoverResource)
        return;
    // Cleared before Changed, as the render compares items with this pointer and would draw the
    // frame again.
    fHoverResource = nullptr;
    Changed(sufDisplay);
}

void TVeskSwitch::mousePressEvent(QMouseEvent* aEvent)
{
    if (aEvent->button() == Qt::LeftButton && !hasFocus() && focusPolicy() != Qt::NoFocus && isEnabled())
        setFocus(Qt::MouseFocusReason);
    const QPoint p = aEvent->position().toPoint();
    MouseDown(aEvent->button(), HeldModifiers(aEvent->modifiers()), p.x(), p.y());
}

void TVeskSwitch::mouseDoubleClickEvent(QMouseEvent* aEvent)
{
    // Qt delivers the second press of a quick pair as a double click. Handling it as a press keeps
    // fast clicks on a key from losing every other one.
    mousePressEvent(aEvent);
}

void TVeskSwitch::mouseMoveEvent(QMouseEvent* aEvent)
{
    const QPoint p = aEvent->position().toPoint();
    MouseMove(HeldModifiers(aEvent->modifiers()), p.x(), p.y());
}

void TVeskSwitch::mouseReleaseEvent(QMouseEvent* aEvent)
{
    const QPoint p = aEvent->position().toPoint();
    MouseUp(aEvent->button(), HeldModifiers(aEvent->modifiers()), p.x(), p.y());
}

void TVeskSwitch::keyPressEvent(QKeyEvent* aEvent)
{
    // With a handler set the base class does not see the key, and the event stays accepted, so it
    // does not travel on to the parent widget.
    if (OnKeyDown)
        OnKeyDown(this, aEvent->key(), aEvent->modifiers());
    else
        TBaseControl::keyPressEvent(aEvent);
}
