// The help pane's viewer: loading a file and resolving what it refers to.
#include "html/viewer/rich_text_help_pane.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

namespace {
void WriteFile(const QString& aPath, const QByteArray& aData)
{
    QFile f(aPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(aData);
}
} // namespace

TEST(RichTextHelpPane, LoadFromFileResolvesAgainstTheFilesFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(dir.path() + QStringLiteral("/pages/img"));
    // A 1x1 PNG the page shows through a relative path.
    QImage picture(1, 1, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(dir.path() + QStringLiteral("/pages/img/dot.png")));
    WriteFile(dir.path() + QStringLiteral("/pages/first.htm"),
              "<html><body><p>Erste Seite</p><img src=\"img/dot.png\"><a href=\"second.htm\">weiter</a></body></html>");
    WriteFile(dir.path() + QStringLiteral("/pages/second.htm"), "<html><body><p>Zweite Seite</p></body></html>");

    TRichTextHelpPane pane;
    ASSERT_TRUE(pane.LoadFromFile(dir.path() + QStringLiteral("/pages/first.htm")));
    EXPECT_TRUE(pane.Browser()->toPlainText().contains(QStringLiteral("Erste Seite")));
    // The picture was found beside the page, not in the working folder.
    const QVariant image = pane.Browser()->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("img/dot.png")));
    EXPECT_FALSE(image.toByteArray().isEmpty());
    // The link resolves against the page's folder.
    pane.Browser()->setSource(QUrl(QStringLiteral("second.htm")));
    EXPECT_TRUE(pane.Browser()->toPlainText().contains(QStringLiteral("Zweite Seite")));
}

TEST(RichTextHelpPane, MissingFileLeavesThePageAsItWas)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteFile(dir.path() + QStringLiteral("/a.htm"), "<p>Bleibt</p>");
    TRichTextHelpPane pane;
    ASSERT_TRUE(pane.LoadFromFile(dir.path() + QStringLiteral("/a.htm")));
    EXPECT_FALSE(pane.LoadFromFile(dir.path() + QStringLiteral("/missing.htm")));
    EXPECT_FALSE(pane.LoadFromFile(dir.path())); // a folder is no page
    EXPECT_TRUE(pane.Browser()->toPlainText().contains(QStringLiteral("Bleibt")));
    EXPECT_EQ(pane.CurrentFile(), dir.path() + QStringLiteral("/a.htm"));
}
