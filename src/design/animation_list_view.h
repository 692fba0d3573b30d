#pragma once
// The image list view of an animation's editor panel: its columns (text
// columns about each image, check-box columns for the special images and the
// per-image flags) and the widths remembered in the settings of the form that
// holds the list view.
#include "live/dataset_types.h"
#include <QObject>
#include <QString>
#include <array>
#include <functional>

namespace VeskAnimation
{
Q_NAMESPACE

enum TAnimationExtraField : quint8 {
    aefReserved, aefIndex, aefFilename, aefProperties, aefFilestate, aefExtraBreak, aefHorizontalMirrored, aefVerticalMirrored, aefRotated
};
Q_ENUM_NS(TAnimationExtraField)
} // namespace VeskAnimation

using VeskAnimation::TAnimationExtraField;
using enum VeskAnimation::TAnimationExtraField;

constexpr int cAnimationImageTypeCount = aitInvalid + 1;
constexpr int cAnimationExtraFieldCount = aefRotated + 1;

// The column widths of one list view, kept by the editor.
struct TAnimationColumnSettings
{
    bool Loaded = false;
    std::array<qint32, cAnimationImageTypeCount> ImageTypes{};
    std::array<qint32, cAnimationExtraFieldCount> ExtraFields{};
};

// Column titles: "Fixes Bild" ... "Ungültigbild"; "Reserviert", "Nr." ... "Drehen".
QString AnimationImageTypeTitle(TAnimationImageType aType);
QString AnimationExtraFieldTitle(TAnimationExtraField aField);

// The settings of the form that holds a control (the window base's LoadValue
// and StoreValue). The window layer installs them; without them nothing is
// stored and the defaults apply.
struct TFormValueServices
{
    std::function<int(QObject* aControl, const QString& aSection, const QString& aName, int aDefault)> LoadValue;
    std::function<void(QObject* aControl, const QString& aSection, const QString& aName, int aValue)> StoreValue;
};
TFormValueServices& FormValueServices();
