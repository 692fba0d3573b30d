#include "app/program_style.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>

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

// Fusion, with the icon of the tool bars' extension buttons read once: the
// style reads every size of it from image files for each tool bar (and the
// menu bar) that it is asked for. Main thread only, as every style.
class TProgramStyle final : public QProxyStyle
{
public:
    explicit TProgramStyle(QStyle* aBase) : QProxyStyle(aBase) { setObjectName(aBase->objectName()); }

    QIcon standardIcon(StandardPixmap aIcon, const QStyleOption* aOption, const QWidget* aWidget) const override
    {
        if (aIcon != SP_ToolBarHorizontalExtensionButton && aIcon != SP_ToolBarVerticalExtensionButton)
            return QProxyStyle::standardIcon(aIcon, aOption, aWidget);
        // What the icon depends on: the direction, the icon theme and the
        // pixel ratio the image files are chosen for.
        TExtensionIcon key { aIcon,
                             aOption ? aOption->direction : QGuiApplication::layoutDirection(),
                             qApp->devicePixelRatio(), QIcon::themeName(), {} };
        for (const TExtensionIcon& known : FExtensionIcons)
            if (known.Icon == key.Icon && known.Direction == key.Direction && known.PixelRatio == key.PixelRatio &&
                known.Theme == key.Theme)
                return known.Made;
        key.Made = QProxyStyle::standardIcon(aIcon, aOption, aWidget);
        FExtensionIcons.push_back(key);
        return key.Made;
    }

private:
    struct TExtensionIcon
    {
        StandardPixmap Icon;
        Qt::LayoutDirection Direction;
        qreal PixelRatio;
        QString Theme;
        QIcon Made;
    };
    mutable std::vector<TExtensionIcon> FExtensionIcons;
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
    QApplication::setFont(ProgramFont());
}

QFont ProgramFont()
{
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(12);
    return font;
}
