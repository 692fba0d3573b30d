// Pictures in the text flow and the document's image supply: placeholders,
// real files, the cache, pictures delivered later, request handlers, data
// URLs, animation, hover frames and replacement.
#include "html/foundation/html_symbols.h"
#include "html/image/gif_image.h"
#include "html/image/ht_image.h"
#include "html/image/image_cache.h"
#include "html/image/image_loader.h"
#include "html/layout/block_box.h"
#include "html/layout/font_runs.h"
#include "html/layout/html_document.h"
#include "html/layout/image_objects.h"
#include "html/layout/text_section.h"
#include "html/style/html_fonts.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <gtest/gtest.h>

#include "fixed_text_metrics.h"
#include <climits>
#include <map>

namespace {

QString ImagePath(const char* Name) { return QStringLiteral(VESK_TEST_DATA_DIR "/html_images/") + QLatin1String(Name); }

// Gives an empty array if the file cannot be opened, which then shows up as a picture that does
// not load.
QByteArray ImageBytes(const char* Name)
{
    QFile F(ImagePath(Name));
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// Builds the attribute list of an image tag from symbols and texts. Each entry keeps both number
// and text: "50%" gives 50 along with the text that still has the percent sign, and "menu" gives
// 0.
std::unique_ptr<TAttributeList> Attrs(std::initializer_list<std::pair<TAttrSymb, QString>> Specs)
{
    auto L = std::make_unique<TAttributeList>();
    for (const auto& [Sym, Text] : Specs)  // the number the text starts with, as the tokenizer gives it
        L->Add(Sym, QString(Text).remove(u'%').toDouble(), QString(), Text);
    return L;
}

// Holds one document with a cache and, once InstallImageHandler is called, a handler that serves
// pictures from memory. Tests create image objects through Image and fetch and measure them
// through Layout.
struct ImageObjects : ::testing::Test
{
    ThtImageCache Cache;  // outlives the document, as the viewer's does
    // Declared after the cache, so it is destroyed before it.
    ThtDocument D{nullptr, nullptr};
    std::map<QString, QByteArray> Served;  // what the image handler delivers
    QStringList Deferred;                   // names the handler answers later
    QStringList Asked;
    // The handler gives out bare pointers that the document reads after the handler has returned,
    // so the buffers are kept here until the test ends.
    std::vector<std::unique_ptr<QBuffer>> Streams;

    void SetUp() override { D.ImageCache = &Cache; }
    void TearDown() override { D.Clear(); }

    void InstallImageHandler()
    {
        // Records each request before answering, so Asked shows repeated and missing requests
        // alike. There are three answers: later, a stream with the picture, or no picture.
        D.GetImage = [this](QObject*, const QString& Src, QIODevice*& Stream) {
            Asked << Src;
            if (Deferred.contains(Src))
                Stream = DeferredImageStream();
            else if (auto It = Served.find(Src); It != Served.end()) {
                Streams.push_back(std::make_unique<QBuffer>());
                Streams.back()->setData(It->second);
                Streams.back()->open(QIODevice::ReadOnly);
                Stream = Streams.back().get();
            } else
                Stream = NoImageStream();
        };
    }

    std::unique_ptr<TImageObj> Image(std::initializer_list<std::pair<TAttrSymb, QString>> Specs,
                                     const TProperties* Prop = nullptr)
    {
        auto L = Attrs(Specs);
        // The attribute list is gone when this function returns, so the object has to take what it
        // needs while it is being constructed.
        auto O = std::make_unique<TImageObj>(&D, 0, L.get(), Prop);
        O->AfterConstruction();
        return O;
    }

    // Lays the object out in a room 400 wide and 300 high. This is also the step that fetches the
    // picture, so Image() is looked at after it.
    static void Layout(TImageObj& O, TFontObj* FO = nullptr) { O.DrawLogicInline(nullptr, FO, 400, 300); }
};

// Leftmost and topmost pixel in the box that is neither white nor a frame colour.
QPoint FirstInk(const QImage& Img, const QRect& Box, QRgb Dark, QRgb Light)
{
    // The two minimums are found separately, so the point returned need not be a coloured pixel
    // itself. If nothing is found both stay at INT_MAX and the upper limit in the caller fails.
    int MinX = INT_MAX, MinY = INT_MAX;
    for (int Y = Box.top() + 1; Y < Box.bottom(); ++Y)
        for (int X = Box.left() + 1; X < Box.right(); ++X) {
            const QRgb P = Img.pixel(X, Y) & 0xFFFFFF;
            if (P != 0xFFFFFF && P != (Dark & 0xFFFFFF) && P != (Light & 0xFFFFFF)) {
                MinX = std::min(MinX, X);
                MinY = std::min(MinY, Y);
            }
        }
    return {MinX, MinY};
}

TEST_F(ImageObjects, MissingPicturesShowASunkenBoxWithTheAltText)
{
    auto Bare = Image({});
    Layout(*Bare);
    EXPECT_EQ(Bare->Image(), BrokenImage());
    // An image without a source gets a box of at least 24 pixels each way, or more if the broken
    // picture is larger.
    EXPECT_EQ(Bare->ClientWidth(), std::max(24, BrokenImage()->Width()));
    EXPECT_EQ(Bare->ClientHeight(), std::max(24, BrokenImage()->Height()));

    QImage Canvas(200, 80, QImage::Format_RGB32);
    Canvas.fill(Qt::white);
    ThtColor Light = 0, Dark = 0;
    {
        QPainter P(&Canvas);
        D.GetAltFrameColors(&P, Light, Dark);
        Bare->DrawInline(&P, 5, 5, 5 + Bare->ClientHeight(), nullptr);
    }
    // The last column and row inside the box, not the first ones after it; hence the -1.
    const int R = 5 + Bare->ClientWidth() - 1, B = 5 + Bare->ClientHeight() - 1;
    const QRgb DarkRgb = qRgb(GetRValue(Dark), GetGValue(Dark), GetBValue(Dark));
    const QRgb LightRgb = qRgb(GetRValue(Light), GetGValue(Light), GetBValue(Light));
    // If both colours were the same, the four checks below could not tell a sunken frame from a
    // raised one.
    ASSERT_NE(DarkRgb, LightRgb);
    // Dark on the left and top with light on the right and bottom makes the box look sunken. Y and
    // X 15 are well away from the corners, where the sides meet.
    EXPECT_EQ(Canvas.pixel(5, 15), DarkRgb) << "left side";
    EXPECT_EQ(Canvas.pixel(15, 5), DarkRgb) << "top side";
    EXPECT_EQ(Canvas.pixel(R, 15), LightRgb) << "right side";
    EXPECT_EQ(Canvas.pixel(15, B), LightRgb) << "bottom side";

    auto Short = Image({{TAttrSymb::SrcSy, ImagePath("no-such.gif")}, {TAttrSymb::AltSy, QStringLiteral("Map")}});
    auto Long = Image({{TAttrSymb::SrcSy, ImagePath("no-such.gif")},
                       {TAttrSymb::AltSy, QStringLiteral("A much longer description")}});
    Layout(*Short);
    Layout(*Long);
    EXPECT_EQ(Short->Image(), BrokenImage());
    EXPECT_GT(Short->AltWidth, 26);
    EXPECT_GT(Long->AltWidth, Short->AltWidth);
    EXPECT_GE(Long->AltHeight, 24);
    EXPECT_EQ(Long->ClientWidth(), Long->AltWidth);
    // Without a title attribute, the alt text is used as the title too.
    EXPECT_EQ(Long->Title, QStringLiteral("A much longer description"));

    Canvas.fill(Qt::white);
    {
        QPainter P(&Canvas);
        Long->DrawInline(&P, 10, 10, 10 + Long->ClientHeight(), nullptr);
    }
    const QRect Box(10, 10, Long->AltWidth, Long->AltHeight);
    // The search leaves out the first 24 columns, so that nothing drawn there is taken for the
    // start of the text.
    const QPoint Ink = FirstInk(Canvas, QRect(Box.left() + 24, Box.top(), Box.width() - 24, Box.height()), DarkRgb,
                                LightRgb);
    EXPECT_GE(Ink.x(), Box.left() + 24) << "the text starts 24 pixels into the box";
    EXPECT_LT(Ink.x(), Box.left() + 30);
    EXPECT_GE(Ink.y(), Box.top() + 4) << "and 4 pixels below its top";
}

TEST_F(ImageObjects, AttributesSetBorderMapTitleAndName)
{
    auto Thick = Image({{TAttrSymb::BorderSy, QStringLiteral("25")}});
    // The border attribute is limited to 10, so 25 does not get through.
    EXPECT_EQ(Thick->BorderWidth, 10);
    EXPECT_FALSE(Thick->NoBorder);

    struct Case
    {
        QString Value, Map;
    };
    // Blanks around the name go, a leading # goes and the rest is put in upper case. A lone # is
    // kept, and a name without # is taken too.
    for (const Case& C : {Case{QStringLiteral(" #nav "), QStringLiteral("NAV")}, Case{QStringLiteral("#"), QStringLiteral("#")},
                          Case{QStringLiteral("menu"), QStringLiteral("MENU")}}) {
        auto O = Image({{TAttrSymb::UseMapSy, C.Value}});
        EXPECT_TRUE(O->UseMap);
        EXPECT_EQ(O->MapName, C.Map) << C.Value.toStdString();
    }

    // The alt text also loses its line break at the end.
    auto Titled = Image({{TAttrSymb::TitleSy, QStringLiteral("title")}, {TAttrSymb::AltSy, QStringLiteral("alt\r\n")}});
    EXPECT_EQ(Titled->Title, QStringLiteral("title")) << "a title attribute wins over the alt text";
    EXPECT_EQ(Titled->Alt(), QStringLiteral("alt"));

    // Inside a link an image gets a border of 1 unless a CSS border style is set.
    TFontObj Link(nullptr, nullptr, ThtFont(), 0);
    // A target with an address is what makes this font count as a link during layout.
    Link.UrlTarget->URL = QStringLiteral("http://example.org/");
    auto InLink = Image({});
    Layout(*InLink, &Link);
    // No border attribute was given, so the link brings its own border of 1. The next two cases
    // each switch that off, one by the attribute and one by style.
    EXPECT_EQ(InLink->BorderWidth, 1);
    auto Zero = Image({{TAttrSymb::BorderSy, QStringLiteral("0")}});
    Layout(*Zero, &Link);
    EXPECT_EQ(Zero->BorderWidth, 0) << "border=\"0\" keeps a linked image frameless";
    TProperties Styled(false, 96);
    Styled.AddPropertyByName(QStringLiteral("border-top-style"), QStringLiteral("solid"), false);
    Styled.AddPropertyByName(QStringLiteral("border-top-width"), QStringLiteral("2px"), false);
    auto Css = Image({}, &Styled);
    // The style has to be worked into the object before layout, where the link border is decided.
    Css->ProcessProperties(&Styled);
    Layout(*Css, &Link);
    EXPECT_EQ(Css->BorderWidth, 0);

    {
        auto Named = Image({{TAttrSymb::NameSy, QStringLiteral("pic")}});
        // The list must find the same entry by object and by name. Two failed searches would both
        // give -1 and be equal as well, so the next check rules that out.
        EXPECT_EQ(D.IDNameList()->IndexOfObject(Named.get()), D.IDNameList()->IndexOf(QStringLiteral("pic")));
        EXPECT_GE(D.IDNameList()->IndexOf(QStringLiteral("pic")), 0);
    }
    EXPECT_LT(D.IDNameList()->IndexOf(QStringLiteral("pic")), 0) << "a freed image leaves the id list";
}

TEST_F(ImageObjects, FilesAreCachedOnceAndUsesAreGivenBack)
{
    auto A = Image({{TAttrSymb::SrcSy, ImagePath("plain.gif")}});
    // Blanks before and after the name are dropped before the cache is asked.
    auto B = Image({{TAttrSymb::SrcSy, QStringLiteral("  ") + ImagePath("plain.gif") + QStringLiteral(" ")}});
    Layout(*A);
    Layout(*B);
    ASSERT_NE(A->Image(), nullptr);
    EXPECT_EQ(A->Image(), B->Image()) << "names with and without blanks share one cache entry";
    EXPECT_EQ(Cache.Count(), 1);
    EXPECT_EQ(A->ClientWidth(), 16);
    EXPECT_EQ(A->ClientHeight(), 12);
    EXPECT_TRUE(A->ClientSizeKnown);
    // Each object counts as one use. When both are gone the count is back at 0, but the entry
    // itself stays in the cache for the next request.
    EXPECT_EQ(Cache.GetCachable(0)->UsageCount, 2);
    A.reset();
    B.reset();
    EXPECT_EQ(Cache.GetCachable(0)->UsageCount, 0);
}

TEST_F(ImageObjects, EachUseOfAnAnimationRunsItsOwnCopy)
{
    auto A = Image({{TAttrSymb::SrcSy, ImagePath("animated.gif")}});
    auto B = Image({{TAttrSymb::SrcSy, ImagePath("animated.gif")}});
    Layout(*A);
    Layout(*B);
    ASSERT_NE(A->Image(), nullptr);
    // Two uses of a still picture share one object, but an animation has a current frame, so the
    // second use gets a clone. The first one runs the cache entry itself.
    EXPECT_NE(A->Image(), B->Image());
    EXPECT_EQ(B->GetOrigImage(), A->Image()) << "the second use clones the cache entry";
    ASSERT_EQ(D.AniList.size(), 2u);
    EXPECT_TRUE(A->Image()->Animate());
    EXPECT_TRUE(B->Image()->Animate());
    B.reset();
    ASSERT_EQ(D.AniList.size(), 1u) << "a freed clone leaves the animation list";
    EXPECT_EQ(D.AniList[0], A->Image());
}

TEST_F(ImageObjects, HoverImagesShowTheirFrames)
{
    // The Active attribute makes this a hover image, whose frames stand for mouse states instead
    // of moments in time.
    auto H = Image({{TAttrSymb::SrcSy, ImagePath("animated.gif")}, {TAttrSymb::ActiveSy, QString()}});
    Layout(*H);
    auto* G = dynamic_cast<ThtGifImage*>(H->Image());
    ASSERT_NE(G, nullptr);
    ASSERT_EQ(G->Gif()->NumFrames(), 3);
    EXPECT_FALSE(G->Gif()->Animate()) << "hover images do not run";
    EXPECT_TRUE(D.AniList.empty());
    // Frames count from 1: the first is the resting picture, the second is for the mouse over it
    // and the third for the mouse pressed on it.
    H->SetHover(ThtHover::hvOverUp);
    EXPECT_EQ(G->Gif()->CurrentFrame(), 2);
    H->SetHover(ThtHover::hvOverDown);
    EXPECT_EQ(G->Gif()->CurrentFrame(), 3);
    H->SetHover(ThtHover::hvOff);
    EXPECT_EQ(G->Gif()->CurrentFrame(), 1);

    auto Plain = Image({{TAttrSymb::SrcSy, ImagePath("plain.gif")}, {TAttrSymb::ActiveSy, QString()}});
    Layout(*Plain);
    // The still picture has no frames to switch to, so the request is ignored and the state stays
    // off.
    Plain->SetHover(ThtHover::hvOverUp);
    EXPECT_EQ(Plain->Hover(), ThtHover::hvOff) << "only GIF pictures change with hovering";
}

TEST_F(ImageObjects, AwaitedPicturesAreDeliveredToEveryWaitingObject)
{
    InstallImageHandler();
    Deferred << QStringLiteral("a.gif") << QStringLiteral("b.gif");
    auto A1 = Image({{TAttrSymb::SrcSy, QStringLiteral("a.gif")}});
    auto A2 = Image({{TAttrSymb::SrcSy, QStringLiteral("a.gif")}});
    auto B = Image({{TAttrSymb::SrcSy, QStringLiteral("b.gif")}});
    for (TImageObj* O : {A1.get(), A2.get(), B.get()}) {
        Layout(*O);
        EXPECT_EQ(O->Image(), WaitingImage());
        EXPECT_TRUE(O->Missing);
    }
    EXPECT_EQ(Asked.count(QStringLiteral("a.gif")), 1) << "a name already awaited is not asked for again";
    // The list has one entry for each waiting object, not for each name, so both users of a.gif
    // are in it.
    ASSERT_EQ(D.MissingImages.size(), 3u);

    QBuffer Picture;
    Picture.setData(ImageBytes("plain.gif"));
    Picture.open(QIODevice::ReadOnly);
    bool Reformat = false;
    // The blanks around the name must not keep it from matching. A single delivery serves both
    // objects and takes their entries off the list.
    D.InsertImage(QStringLiteral(" a.gif "), &Picture, Reformat);
    EXPECT_TRUE(Reformat);
    for (TImageObj* O : {A1.get(), A2.get()}) {
        EXPECT_NE(O->Image(), WaitingImage());
        EXPECT_FALSE(O->Missing);
        // The delivery changes the picture but not the measured size, which is why Reformat asks
        // for a new layout.
        Layout(*O);
        EXPECT_EQ(O->ClientWidth(), 16);
    }
    EXPECT_EQ(B->Image(), WaitingImage());
    ASSERT_EQ(D.MissingImages.size(), 1u);
    EXPECT_EQ(D.MissingImages[0].Image, B.get());

    QBuffer Junk;
    Junk.setData("no picture");
    Junk.open(QIODevice::ReadOnly);
    D.InsertImage(QStringLiteral("nobody.gif"), &Junk, Reformat);
    // Reformat was still true from the delivery before, so the call itself has set it to false.
    EXPECT_FALSE(Reformat) << "a name nobody waits for changes nothing";
    EXPECT_EQ(Cache.IndexOf(QStringLiteral("nobody.gif")), -1);

    D.InsertImage(QStringLiteral("b.gif"), &Junk, Reformat);
    EXPECT_EQ(B->Image(), BrokenImage()) << "a delivery that is no picture breaks the waiting image";
    // Even a failed delivery ends the wait; otherwise the object would stay on the list for good.
    EXPECT_TRUE(D.MissingImages.empty());
}

TEST_F(ImageObjects, ACachedNameIsHandedOutWithoutDecodingTheDelivery)
{
    InstallImageHandler();
    Deferred << QStringLiteral("c.gif");
    auto C = Image({{TAttrSymb::SrcSy, QStringLiteral("c.gif")}});
    // The object has to begin waiting before the name enters the cache; in the other order layout
    // would find the picture at once.
    Layout(*C);
    QBuffer Real;
    Real.setData(ImageBytes("plain.gif"));
    Real.open(QIODevice::ReadOnly);
    // The cache takes the image over, hence release(). The name is given in capitals, so the
    // delivery for c.gif below also shows that letter case does not matter.
    Cache.AddObject(QStringLiteral("C.GIF"), LoadHtImage(&Real, ThtImageTransparency::itrNone).release());
    Cache.DecUsage(QStringLiteral("C.GIF"));

    QBuffer Junk;
    Junk.setData("no picture");
    Junk.open(QIODevice::ReadOnly);
    bool Reformat = false;
    D.InsertImage(QStringLiteral("c.gif"), &Junk, Reformat);
    EXPECT_TRUE(Reformat);
    EXPECT_EQ(C->Image(), Cache.GetCachable(0));
    // The bytes are no picture, so decoding them could not have given the image found above
    // either.
    EXPECT_EQ(Junk.pos(), 0) << "the stream was not read";
}

TEST_F(ImageObjects, AnObjectFreedWhileWaitingIsNotServed)
{
    InstallImageHandler();
    Deferred << QStringLiteral("late.gif");
    auto Gone = Image({{TAttrSymb::SrcSy, QStringLiteral("late.gif")}});
    Layout(*Gone);
    ASSERT_EQ(D.MissingImages.size(), 1u);
    // The object must take itself off the waiting list when freed, as the list holds plain
    // pointers and a later delivery would follow a dead one.
    Gone.reset();
    EXPECT_TRUE(D.MissingImages.empty());
    QBuffer Picture;
    Picture.setData(ImageBytes("plain.gif"));
    Picture.open(QIODevice::ReadOnly);
    // Starts as true, so the false expected below has to come from the call.
    bool Reformat = true;
    D.InsertImage(QStringLiteral("late.gif"), &Picture, Reformat);
    EXPECT_FALSE(Reformat);
}

TEST_F(ImageObjects, RequestHandlersAreAskedInTurn)
{
    QStringList Calls;
    // Declines by handing back the special bitmap that means no picture, which sends the search on
    // to the next source.
    D.GetBitmap = [&](QObject*, const QString& Src, QImage& Bitmap, ThtColor&) {
        Calls << QStringLiteral("bitmap ") + Src;
        Bitmap = NoImageBitmap();
    };
    D.GetImage = [&](QObject*, const QString& Src, QIODevice*& Stream) {
        Calls << QStringLiteral("image ") + Src;
        Stream = NoImageStream();
    };
    ThtImageTransparency Tr = ThtImageTransparency::itrNone;
    bool FromCache = false, Delay = false;
    ThtImage* Img = D.GetTheImage(ImagePath("plain.gif"), Tr, FromCache, Delay);
    ASSERT_NE(Img, nullptr) << "after both handlers declined, the file is read";
    EXPECT_EQ(Calls.size(), 2);
    EXPECT_TRUE(Calls[0].startsWith(QStringLiteral("bitmap")));
    // The order is bitmap handler, stream handler, file. Each handler has been asked exactly once
    // when the file is read.
    EXPECT_TRUE(Calls[1].startsWith(QStringLiteral("image")));
    EXPECT_FALSE(FromCache);
    // GetTheImage was called directly, without an image object that would give its use back when
    // freed, so the test does it.
    Cache.DecUsage(ImagePath("plain.gif"));

    QImage Red(5, 4, QImage::Format_RGB32);
    Red.fill(Qt::red);
    bool Gotten = false;
    D.GetBitmap = [&](QObject*, const QString&, QImage& Bitmap, ThtColor& Color) {
        Bitmap = Red;
        Color = RGBColor(255, 255, 255);
    };
    // Copies of a QImage that share their pixels have the same cache key. The check shows that
    // this handler sees the bitmap just supplied and not a converted one.
    D.GottenBitmap = [&](QObject*, const QString&, QImage& Bitmap, ThtColor&) { Gotten = Bitmap.cacheKey() == Red.cacheKey(); };
    Calls.clear();
    Img = D.GetTheImage(QStringLiteral("red"), Tr, FromCache, Delay);
    ASSERT_NE(Img, nullptr);
    EXPECT_EQ(Img->Width(), 5);
    EXPECT_EQ(Tr, ThtImageTransparency::itrIntrinsic) << "a colour from the handler makes it transparent";
    EXPECT_TRUE(Gotten);
    // The stream handler is still installed and would add a row to Calls if it were asked.
    EXPECT_TRUE(Calls.isEmpty()) << "a bitmap ends the search";

    D.GetBitmap = [&](QObject*, const QString&, QImage& Bitmap, ThtColor&) { Bitmap = DeferredImageBitmap(); };
    Img = D.GetTheImage(QStringLiteral("later"), Tr, FromCache, Delay);
    EXPECT_EQ(Img, nullptr);
    // Null alone could also mean that there is no picture; Delay tells the caller that it will
    // come later. A deferred bitmap ends the search as well, so the stream handler is not asked.
    EXPECT_TRUE(Delay);
    EXPECT_TRUE(Calls.isEmpty());
}

TEST_F(ImageObjects, DataUrlsDecodeWithAndWithoutLineBreaks)
{
    const QString Base64 = QString::fromLatin1(ImageBytes("plain.gif").toBase64());
    QString Broken = Base64;
    // Goes from the end to the start, so an insertion does not shift the places still to come.
    // Each break is a line feed in percent form, which has to be undone before the base64 is
    // decoded.
    for (qsizetype I = Broken.size() - 20; I > 0; I -= 20)
        Broken.insert(I, QStringLiteral("%0A"));
    ThtImageTransparency Tr = ThtImageTransparency::itrNone;
    bool FromCache = false, Delay = false;
    for (const QString& Url : {QStringLiteral("data:image/gif;base64,") + Base64,
                               QStringLiteral("data:image/gif;base64,") + Broken}) {
        ThtImage* Img = D.GetTheImage(Url, Tr, FromCache, Delay);
        ASSERT_NE(Img, nullptr);
        EXPECT_EQ(Img->Width(), 16);
        EXPECT_EQ(Img->Height(), 12);
    }
    // Without the base64 mark the same data is refused, even though it would decode.
    EXPECT_EQ(D.GetTheImage(QStringLiteral("data:image/gif,") + Base64, Tr, FromCache, Delay), nullptr);
    // Another picture than before: cache names ignore letter case, so the earlier data under a
    // prefix in capitals could be answered from the cache instead of being tested.
    const QString Other = QString::fromLatin1(ImageBytes("transparent.gif").toBase64());
    EXPECT_EQ(D.GetTheImage(QStringLiteral("DATA:image/gif;base64,") + Other, Tr, FromCache, Delay), nullptr)
        << "the prefix is matched with its letter case";
    EXPECT_EQ(D.GetTheImage(QStringLiteral("res:///no-such-picture.gif"), Tr, FromCache, Delay), nullptr);
}

TEST_F(ImageObjects, ImagesOffShowThePlaceholderAndOnAgainFetches)
{
    InstallImageHandler();
    Served[QStringLiteral("p.gif")] = ImageBytes("plain.gif");
    // Switched off before the layout, since layout is what would ask the handler.
    D.ShowImages = false;
    auto O = Image({{TAttrSymb::SrcSy, QStringLiteral("p.gif")}});
    Layout(*O);
    EXPECT_TRUE(Asked.isEmpty()) << "nothing is fetched while images are off";
    EXPECT_GE(O->ClientWidth(), 24);
    EXPECT_GE(O->ClientHeight(), 24);
    D.ShowImages = true;
    // The same object asks now that images are on. The placeholder's size of 24 or more gives way
    // to the picture's own.
    Layout(*O);
    EXPECT_EQ(Asked, QStringList{QStringLiteral("p.gif")});
    EXPECT_EQ(O->ClientWidth(), 16);
    EXPECT_EQ(O->ClientHeight(), 12);
}

TEST_F(ImageObjects, ReplacementsBelongToTheObject)
{
    InstallImageHandler();
    Deferred << QStringLiteral("r.gif");
    auto O = Image({{TAttrSymb::SrcSy, QStringLiteral("r.gif")}});
    Layout(*O);
    QBuffer Junk;
    Junk.setData("no picture");
    Junk.open(QIODevice::ReadOnly);
    // A failed replacement must leave the object waiting, so that the real delivery can still
    // reach it.
    EXPECT_FALSE(O->ReplaceImage(&Junk));
    EXPECT_EQ(O->Image(), WaitingImage()) << "a stream that is no picture changes nothing";
    EXPECT_TRUE(O->Missing);

    QBuffer First, Second;
    First.setData(ImageBytes("plain.gif"));
    First.open(QIODevice::ReadOnly);
    Second.setData(ImageBytes("animated.gif"));
    Second.open(QIODevice::ReadOnly);
    ASSERT_TRUE(O->ReplaceImage(&First));
    EXPECT_TRUE(O->Swapped);
    EXPECT_FALSE(O->Missing);
    // A replacement ends the wait like a delivery, so the object's entry has to go from the list.
    EXPECT_TRUE(D.MissingImages.empty());
    // Kept for comparing addresses only. The object owns its replacements, so this pointer is not
    // to be followed after the next one.
    ThtImage* FirstImage = O->Image();
    ASSERT_TRUE(O->ReplaceImage(&Second));
    EXPECT_NE(O->Image(), FirstImage);
    EXPECT_EQ(O->Image()->Width(), 20);
    ASSERT_EQ(D.AniList.size(), 1u);
    // The animated replacement is entered for ticking, and freeing the object below must take it
    // out again.
    EXPECT_EQ(D.AniList[0], O->Image());
    O.reset();
    EXPECT_TRUE(D.AniList.empty());
}

TEST_F(ImageObjects, LaidOutInTheirSectionTheyFitTheRoomOfTheLine)
{
    TFixedTextMetricsScope Metrics;
    auto Block = MakeNode<TBlock>(&D, nullptr, nullptr);
    auto S = MakeNode<TSection>(Block->MyCell.get(), nullptr, nullptr);
    S->AddText(QStringLiteral("words "), 0);
    auto Half = Attrs({{TAttrSymb::SrcSy, ImagePath("plain.gif")}, {TAttrSymb::WidthSy, QStringLiteral("50%")}});
    // An image takes one character position. The six characters of "words " fill 0 to 5, the image
    // stands at 6, " more" fills 7 to 11 and the second image stands at 12. The section owns the
    // image; the pointer is only for the checks.
    TImageObj* Wide = S->AddImage(Half.get(), S->OwnerCell(), 6, nullptr);
    S->AddText(QStringLiteral(" more"), 7);
    auto Natural = Attrs({{TAttrSymb::SrcSy, ImagePath("plain.gif")}});
    TImageObj* Plain = S->AddImage(Natural.get(), S->OwnerCell(), 12, nullptr);
    // Called once texts and images are all in and before the section moves into its cell.
    S->ProcessText(0);
    // Section and block are handed over to their parents, but the objects stay where they are, so
    // Wide and Plain remain valid for the checks after the layout.
    Block->MyCell->Add(std::move(S), 0);
    D.Add(std::move(Block), 0);
    int32_t SW = 0, Curs = 0;
    D.DoLogic(nullptr, 0, 400, 0, 0, SW, Curs);
    // Half of the 400 given to DoLogic is 200. The height follows from the picture's shape: 200 *
    // 12 / 16 = 150.
    EXPECT_EQ(Wide->ClientWidth(), 200);
    EXPECT_EQ(Wide->ClientHeight(), 150) << "the aspect of 16 x 12 is kept";
    EXPECT_EQ(Plain->ClientWidth(), 16);
    EXPECT_EQ(Plain->ClientHeight(), 12);
    EXPECT_EQ(Cache.Count(), 1);
}

TEST_F(ImageObjects, PaintedImagesSitByTheirAlignmentAndPrintedLinksAreReported)
{
    struct Case
    {
        const char* Align;
        int32_t Top;  // for a 16 x 12 picture with vspace 2 at Y 100, baseline 130
    };
    // The document is scrolled down by 40. This does not show in DrawYY and DrawRect, which are in
    // document coordinates, but it does in the link area reported at the end.
    D.YOff = 40;
    QImage Canvas(300, 200, QImage::Format_RGB32);
    // Top adds the vspace: 100 + 2 = 102. Middle centres the picture on the baseline: 130 - 12 / 2
    // = 124. Bottom stands above the baseline with the vspace below it: 130 - 12 - 2 = 116. A left
    // image floats and keeps the given 100.
    for (const Case& C : {Case{"top", 102}, Case{"middle", 124}, Case{"bottom", 116}, Case{"left", 100}}) {
        auto O = Image({{TAttrSymb::SrcSy, ImagePath("plain.gif")}, {TAttrSymb::AlignSy, QString::fromLatin1(C.Align)},
                        {TAttrSymb::VSpaceSy, QStringLiteral("2")}});
        Layout(*O);
        QPainter P(&Canvas);
        O->DrawInline(&P, 10, 100, 130, nullptr);
        EXPECT_EQ(O->DrawYY, C.Top) << C.Align;
        EXPECT_EQ(O->DrawXX, 10) << C.Align;
        EXPECT_EQ(O->DrawRect, TSectionBase::EdgeRect(10, C.Top, 26, C.Top + 12)) << C.Align;
    }

    auto Live = Image({{TAttrSymb::SrcSy, ImagePath("plain.gif")}});
    // The copy below is drawn without a layout of its own, so the sizes it takes over must be
    // known by now.
    Layout(*Live);
    ThtDocument Copy(D);
    TImageObj Printed(&Copy, *Live);
    QStringList Links;
    QRect Area;
    Copy.LinkPage = 3;
    // Collects what is reported for a link when it is drawn; the page number is the one set in
    // LinkPage.
    Copy.LinkDrawnEvent = [&](QObject*, int32_t Page, const QString& Url, const QString& Target, const QRect& R) {
        Links << QStringLiteral("%1 %2 %3").arg(Page).arg(Url, Target);
        Area = R;
    };
    TFontObj Link(nullptr, nullptr, ThtFont(), 0);
    Link.UrlTarget->URL = QStringLiteral("page.htm");
    Link.UrlTarget->Target = QStringLiteral("main");
    QPainter P(&Canvas);
    Printed.DrawInline(&P, 20, 50, 70, &Link);
    EXPECT_EQ(Links, QStringList{QStringLiteral("3 page.htm main")});
    // Without an align attribute the picture stands on the baseline, so its top is 70 - 12 = 58.
    // Less the scroll offset of 40, which the copied document has too, that is 18, and the lower
    // edge is 30.
    EXPECT_EQ(Area, TSectionBase::EdgeRect(20, 18, 36, 30)) << "window coordinates of the picture";
    EXPECT_EQ(Printed.Image(), Live->Image()) << "a copy shares the picture";
}

TEST_F(ImageObjects, TheBackgroundWaitsLikeAnImageButNotInACopy)
{
    InstallImageHandler();
    Deferred << QStringLiteral("bg.gif");
    D.SetBackgroundImage(QStringLiteral("bg.gif"), PtPositionRec());
    EXPECT_EQ(D.GetBackgroundImage(), nullptr);
    ASSERT_EQ(D.MissingImages.size(), 1u);
    // A null object in a waiting entry stands for the document's background.
    EXPECT_EQ(D.MissingImages[0].Image, nullptr);

    ThtDocument Copy(D);
    // The list is given to the copy by hand, so that the copy has a waiting background for the
    // delivery to find.
    Copy.MissingImages = D.MissingImages;
    Deferred.clear();
    // The handler could supply the picture by now, so if the copy did ask again, it would get a
    // background and fail the check below.
    Served[QStringLiteral("bg.gif")] = ImageBytes("animated.gif");
    QBuffer Picture;
    Picture.setData(ImageBytes("animated.gif"));
    Picture.open(QIODevice::ReadOnly);
    bool Reformat = false;
    Copy.InsertImage(QStringLiteral("bg.gif"), &Picture, Reformat);
    EXPECT_EQ(Copy.BackgroundImage, nullptr) << "a copy never fetches its background again";
    EXPECT_TRUE(Copy.AniList.empty());

    // The stream may have been read by the first delivery, so it goes back to the start. The cache
    // is emptied so that the picture has to come from this delivery and not from what the copy's
    // call may have left.
    Picture.seek(0);
    Cache.Clear();
    D.InsertImage(QStringLiteral("bg.gif"), &Picture, Reformat);
    ASSERT_NE(D.BackgroundImage, nullptr);
    EXPECT_EQ(D.BackgroundImage->Width(), 20);
    EXPECT_EQ(D.AniList.size(), 1u) << "an animated background runs";
    EXPECT_TRUE(D.MissingImages.empty());
}

}  // namespace

namespace {

// Opens CheckGIFList to the test, so that a tick can be made by hand without an event loop or
// waiting.
struct TTickingDocument : ThtDocument
{
    using ThtDocument::ThtDocument;
    using ThtDocument::CheckGIFList;
};

TEST(DocumentAnimation, TheTickRunsFasterAfterTheFirstAndNotInACopy)
{
    // Declared first, so it outlives both documents, whose pictures come from it.
    ThtImageCache Cache;
    TTickingDocument D(nullptr, nullptr);
    D.ImageCache = &Cache;
    int32_t SW = 0, Curs = 0;
    // The layout creates the timer, so it has to run before the timer is looked at.
    D.DoLogic(nullptr, 0, 400, 0, 0, SW, Curs);
    ASSERT_NE(D.Timer(), nullptr);
    EXPECT_EQ(D.Timer()->interval(), 50);
    D.SetBackgroundImage(QStringLiteral(VESK_TEST_DATA_DIR "/html_images/animated.gif"), PtPositionRec());
    ASSERT_NE(D.GetBackgroundImage(), nullptr);
    ASSERT_EQ(D.AniList.size(), 1u);
    // The timer starts with 50 and goes to 40 with the first tick. Here that tick is this direct
    // call.
    D.CheckGIFList();
    EXPECT_EQ(D.Timer()->interval(), 40);

    TTickingDocument Copy(D);
    Copy.DoLogic(nullptr, 0, 400, 0, 0, SW, Curs);
    EXPECT_EQ(Copy.Timer(), nullptr) << "a copy never animates";
    // The copy has no timer, so the tick must do without one. The test passes here if the call
    // returns.
    Copy.CheckGIFList();
    D.Clear();
}

}  // namespace
