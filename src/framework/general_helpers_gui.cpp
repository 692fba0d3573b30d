// The helpers that need the desktop: key state, controls, text measuring.
#include "framework/general_helpers.h"

#include "platform/key_state.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QWidget>

quint32 GetModifierKeys()
{
    // An installed service answers alone; the desktop is asked only when there is none.
    if (const vesk::platform::TKeyStateService* s = vesk::platform::GetKeyStateService())
        return s->ModifierKeys();
    // Asking Qt for the keyboard needs a GUI application object; a console program or a call
    // before start-up gets 0.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 0;
    const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    quint32 keys = 0;
    if (m & Qt::ShiftModifier) keys |= vesk::platform::mkShift;
    if (m & Qt::AltModifier) keys |= vesk::platform::mkAlt;
    if (m & Qt::ControlModifier) keys |= vesk::platform::mkCtrl;
    return keys;
}

QString GetUniqueControlName(const QWidget* aControl)
{
    // A window without a parent has no path below itself and yields an empty text, like nullptr.
    if (!aControl || !aControl->parentWidget())
        return {};
    QString name = aControl->objectName();
    // The top-level window itself is left out.
    for (const QWidget* p = aControl->parentWidget(); p && p->parentWidget(); p = p->parentWidget()) {
        // Unnamed ancestors appear with their class name, so the path keeps one part for each
        // level; the control's own name gets no such substitute.
        const QString part = p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className())
                                                       : p->objectName();
        name = part + QLatin1Char('/') + name;
    }
    return name;
}

QSize MeasureTextExtent(const QFont* aFont, const QString& aText)
{
    if (!aFont)
        return {0, 0};
    const QFontMetrics fm(*aFont);
    int width = fm.horizontalAdvance(aText);
    if (aFont->italic() && !aText.isEmpty()) {
        // A negative right bearing is the glyph's overhang past its advance.
        width -= fm.rightBearing(aText.back());
    }
    // The height is the font's line height and does not depend on the text, so an empty text has
    // width 0 but a height.
    return {width, fm.height()};
}
