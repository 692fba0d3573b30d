#pragma once
#include <QMargins>
#include <QtGlobal>

class QObject;
class QWidget;

// Attributes every control of the desktop class library carries and Qt's
// widgets lack: a free number (Tag), the edge a control is aligned to, and
// the outer margins used when it is aligned with margins. Kept as dynamic
// properties so that any widget, stock or own, has them.

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };

// Owner-drawing state of one entry (list box, combo box, list view row).
enum TOwnerDrawStateFlag : quint32 {
    odSelected = 0x0001,
    odGrayed = 0x0002,
    odDisabled = 0x0004,
    odChecked = 0x0008,
    odFocused = 0x0010,
    odDefault = 0x0020,
    odHotLight = 0x0040,
    odInactive = 0x0080,
    odComboBoxEdit = 0x1000
};
using TOwnerDrawState = quint32;

qint64 ComponentTag(const QObject* aComponent);
void SetComponentTag(QObject* aComponent, qint64 aTag);

TAlign ControlAlign(const QWidget* aControl);
void SetControlAlign(QWidget* aControl, TAlign aAlign);

bool ControlAlignWithMargins(const QWidget* aControl);
void SetControlAlignWithMargins(QWidget* aControl, bool aValue);
QMargins ControlMargins(const QWidget* aControl); // 3 on every side unless set
void SetControlMargins(QWidget* aControl, const QMargins& aMargins);
