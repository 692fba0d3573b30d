#include "app/program_style.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolButton>

#include <vector>

namespace {

struct TFontSubstitute
{
    const char* Family;
    const char* Substitutes[2];
};

// Windows fonts the designs name, with the free fonts of the same metrics first.
const TFontSubstitute kFontSubstitutes[] = {
    { "Segoe UI", { "Liberation Sans", "DejaVu Sans" } },
    { "Tahoma", { "DejaVu Sans", "Liberation Sans" } },
    { "Verdana", { "DejaVu Sans", "Liberation Sans" } },
};

QColor ProgramColor(quint32 aColor)
{
    return QColor(int(aColor & 0xFF), int((aColor >> 8) & 0xFF), int((aColor >> 16) & 0xFF));
}

// The icons Fusion reads from image files, every size of each, whenever it
// is asked: the search boxes' icon, and the tool bars' extension icon for each
// tool bar and the menu bar. They depend only on the direction, the icon theme
// and the pixel ratio the files are chosen for.
struct TFileIcon
{
    QStyle::StandardPixmap Icon;
    Qt::LayoutDirection Direction;
    qreal PixelRatio;
    QString Theme;
    QIcon Made;

    bool Same(const TFileIcon& aOther) const
    {
        return Icon == aOther.Icon && Direction == aOther.Direction && PixelRatio == aOther.PixelRatio &&
               Theme == aOther.Theme;
    }
};

bool IsFileIcon(QStyle::StandardPixmap aIcon)
{
    return aIcon == QStyle::SP_FileDialogContentsView || aIcon == QStyle::SP_ToolBarHorizontalExtensionButton ||
           aIcon == QStyle::SP_ToolBarVerticalExtensionButton;
}

// Fusion, with its file icons made once. Main thread only, as every style.
class TProgramStyle final : public QProxyStyle
{
public:
    explicit TProgramStyle(QStyle* aBase) : QProxyStyle(aBase) { setObjectName(aBase->objectName()); }

    QIcon standardIcon(StandardPixmap aIcon, const QStyleOption* aOption, const QWidget* aWidget) const override
    {
        if (!IsFileIcon(aIcon))
            return QProxyStyle::standardIcon(aIcon, aOption, aWidget);
        TFileIcon key { aIcon, aOption ? aOption->direction : QGuiApplication::layoutDirection(),
                        qApp->devicePixelRatio(), QIcon::themeName(), {} };
        for (const TFileIcon& known : FFileIcons)
            if (known.Same(key))
                return known.Made;
        key.Made = QProxyStyle::standardIcon(aIcon, aOption, aWidget);
        FFileIcons.push_back(key);
        return key.Made;
    }

    void drawPrimitive(PrimitiveElement aElement, const QStyleOption* aOption, QPainter* aPainter,
                       const QWidget* aWidget) const override
    {
        // Fusion's focus hint is too faint on the dark tool bars to find by keyboard.
        if (aElement == PE_FrameFocusRect && qobject_cast<const QToolButton*>(aWidget) &&
            (aOption->state & State_KeyboardFocusChange)) {
            aPainter->save();
            aPainter->setPen(QPen(aOption->palette.color(QPalette::Highlight), 2));
            aPainter->setBrush(Qt::NoBrush);
            aPainter->drawRect(QRectF(aWidget->rect()).adjusted(1, 1, -1, -1));
            aPainter->restore();
            return;
        }
        QProxyStyle::drawPrimitive(aElement, aOption, aPainter, aWidget);
    }

private:
    mutable std::vector<TFileIcon> FFileIcons;
};

} // namespace

QString SubstituteFontFamily(const QString& aFamily)
{
    for (const TFontSubstitute& entry : kFontSubstitutes)
        if (aFamily.compare(QLatin1String(entry.Family), Qt::CaseInsensitive) == 0)
            return QLatin1String(entry.Substitutes[0]);
    return aFamily;
}

void ApplyProgramStyle()
{
    for (const TFontSubstitute& entry : kFontSubstitutes)
        QFont::insertSubstitutions(QLatin1String(entry.Family),
                                   { QLatin1String(entry.Substitutes[0]), QLatin1String(entry.Substitutes[1]) });
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(new TProgramStyle(style));
    const QColor window = ProgramColor(2235673);
    const QColor base = window.darker(115);
    const QColor text(Qt::white);
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window.lighter(130));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Highlight, QColor(0, 120, 215));
    palette.setColor(QPalette::HighlightedText, text);
    palette.setColor(QPalette::Link, QColor(0xFF, 0xCC, 0x00));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(128, 128, 128));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(128, 128, 128));
    QApplication::setPalette(palette);
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(12);
    QApplication::setFont(font);
}
