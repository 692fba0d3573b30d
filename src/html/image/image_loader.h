#pragma once
// Turns bytes into the right kind of ThtImage. The format is recognised by
// the first bytes, never by a file name. The loader never raises: data that is
// no supported picture, damaged or too large gives nil.

#include "html/image/ht_image.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

class QIODevice;

enum class ThtImageFormat : uint8_t { ifUnknown, ifBmp, ifIco, ifCur, ifGif, ifPng, ifJpeg, ifTiff, ifMetafile };

// Reads up to 44 bytes from the device's current position.
ThtImageFormat DetectImageFormat(QIODevice& Stream);
ThtImageFormat DetectImageFormat(const QByteArray& Data);

class ThtImageLoader
{
public:
    // Registers the built-in kinds; a subclass registers more in its own constructor.
    ThtImageLoader();
    virtual ~ThtImageLoader();
    ThtImageLoader(const ThtImageLoader&) = delete;
    ThtImageLoader& operator=(const ThtImageLoader&) = delete;

    // Extensions: comma-separated; only those not known yet are added.
    void RegisterKind(const QString& Name, const QString& Extensions);
    // A file-dialog filter: "Name (*.a,*.b)|*.a;*.b|..."; AllKinds, when given,
    // names a first entry with every registered extension.
    QString GetFilter(const QString& AllKinds) const;

    virtual std::unique_ptr<TGraphic> LoadGraphicFromStream(QIODevice* Stream, ThtImageTransparency Transparent);
    virtual std::unique_ptr<ThtImage> LoadImageFromStream(QIODevice* Stream, ThtImageTransparency Transparent);
    std::unique_ptr<ThtImage> LoadImageFromBytes(const QByteArray& Data, ThtImageTransparency Transparent);

    const std::vector<std::pair<QString, QStringList>>& SupportedKinds() const { return FSupportedKinds; }
    const QStringList& SupportedExts() const { return FSupportedExts; }

    // Input and decoded-size limits: larger pictures are refused (nil).
    static constexpr qint64 MaxImageBytes = 64 * 1024 * 1024;
    static constexpr qint64 MaxImagePixels = qint64(1) << 25;

protected:
    virtual void RegisterKinds();

private:
    std::vector<std::pair<QString, QStringList>> FSupportedKinds;
    QStringList FSupportedExts;
};

// The process's loader, made on first use.
ThtImageLoader* SharedImageLoader();
// What the document model calls: LoadImageFromStream of the shared loader.
std::unique_ptr<ThtImage> LoadHtImage(QIODevice* Stream, ThtImageTransparency Transparent);
