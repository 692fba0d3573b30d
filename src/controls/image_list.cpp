/*
 * Holds pixmaps scaled to one size and emits Changed after each change of the list, so that its
 * users can redraw.
 */
#include "controls/image_list.h"

#include <QPainter>

TImageList::TImageList(int aWidth, int aHeight, QObject* aParent)
    : QObject(aParent), fWidth(aWidth), fHeight(aHeight)
{
}

QPixmap TImageList::Fit(const QPixmap& aImage) const
{
    // A null image stays null but still takes an index when added.
    if (aImage.isNull() || (aImage.width() == fWidth && aImage.height() == fHeight))
        return aImage;
    // The proportions are not kept: 32 x 16 in a 16 x 16 list becomes 16 x 16.
    return aImage.scaled(fWidth, fHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

int TImageList::Add(const QPixmap& aImage)
{
    fImages.append(Fit(aImage));
    emit Changed();
    return int(fImages.size()) - 1;
}

void TImageList::Replace(int aIndex, const QPixmap& aImage)
{
    if (aIndex < 0 || aIndex >= Count())
        return;
    fImages[aIndex] = Fit(aImage);
    emit Changed();
}

void TImageList::Delete(int aIndex)
{
    if (aIndex < 0 || aIndex >= Count())
        return;
    // Later images move down by one, so stored indexes above aIndex change meaning.
    fImages.removeAt(aIndex);
    emit Changed();
}

void TImageList::Clear()
{
    fImages.clear();
    emit Changed();
}

QPixmap TImageList::Image(int aIndex) const
{
    return aIndex >= 0 && aIndex < Count() ? fImages[aIndex] : QPixmap();
}

void TImageList::Draw(QPainter& aPainter, int aX, int aY, int aIndex) const
{
    const QPixmap p = Image(aIndex);
    if (!p.isNull())
        aPainter.drawPixmap(aX, aY, p);
}
