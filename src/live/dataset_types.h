#pragma once
// What a data slot of a graphic shows: the vocabulary shared by variables
// (the mode a dropped variable asks for) and the datasets of the switch
// designs. Value names are the persisted form.
#include <QObject>
#include <QString>

namespace VeskDataset
{
Q_NAMESPACE

enum TResourceMode : quint8 {
    rmVariableValue, rmVariableDescription, rmStaticPagename, rmStaticText, rmStaticImageIndex, rmStaticImageType
};
Q_ENUM_NS(TResourceMode)

enum TResourceDataAssignment : quint8 {
    rdaTitle, rdaValue0, rdaValue1, rdaValue2, rdaValue3, rdaValue4, rdaValue5, rdaValue6, rdaValue7, rdaValue8, rdaValue9
};
Q_ENUM_NS(TResourceDataAssignment)

enum TAnimationImageType : quint8 {
    aitStaticImage, aitAnimationFirstAndOff, aitAnimationLastAndOn, aitAnimationHalt, aitDisabled, aitError, aitInvalid
};
Q_ENUM_NS(TAnimationImageType)
} // namespace VeskDataset

using VeskDataset::TResourceMode;
using VeskDataset::TResourceDataAssignment;
using VeskDataset::TAnimationImageType;
using enum VeskDataset::TResourceMode;
using enum VeskDataset::TResourceDataAssignment;
using enum VeskDataset::TAnimationImageType;

// Sets as bits: bit n stands for value n.
using TResourceModes = quint8;
using TResourceDataAssignments = quint16;
constexpr TResourceModes ResourceModeBit(TResourceMode aMode) { return TResourceModes(1u << aMode); }
constexpr TResourceDataAssignments DataAssignmentBit(TResourceDataAssignment aSlot)
{
    return TResourceDataAssignments(1u << aSlot);
}
constexpr TResourceDataAssignments cAllDataAssignments = 0x07FF;

// German display names ("Variablenwert", "Fixes Bild" ...); empty outside the range.
QString ResourceModeName(TResourceMode aMode);
QString AnimationImageTypeName(TAnimationImageType aType);
