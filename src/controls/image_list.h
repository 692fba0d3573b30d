#pragma once
#include <QList>
#include <QObject>
#include <QPixmap>

class QPainter;

// A list of equally sized images addressed by index, shared by list views,
// tree views and column headers. Images of another size are scaled on Add.
class TImageList : public QObject
{
    Q_OBJECT

public:
    TImageList(int aWidth, int aHeight, QObject* aParent = nullptr);

    int Width() const { return fWidth; }
    int Height() const { return fHeight; }
    int Count() const { return int(fImages.size()); }

    int Add(const QPixmap& aImage);
    void Replace(int aIndex, const QPixmap& aImage);
    void Delete(int aIndex);
    void Clear();
    // A null pixmap for an index outside the list.
    QPixmap Image(int aIndex) const;
    void Draw(QPainter& aPainter, int aX, int aY, int aIndex) const;

signals:
    void Changed();

private:
    QPixmap Fit(const QPixmap& aImage) const;

    int fWidth;
    int fHeight;
    QList<QPixmap> fImages;
};
