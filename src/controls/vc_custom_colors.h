#pragma once
// The sixteen custom colours of the colour dialog, as entries "ColorA" to
// "ColorP" whose values are colours in six hexadecimal digits ($BBGGRR), loaded
// from and saved to a settings store.
#include "controls/vc_reg_ini_file.h"
#include "controls/vc_types.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

namespace Vc
{

class TVcCustomColors : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList Colors READ Colors WRITE SetColors)
    Q_PROPERTY(Vc::TVcRegIniFile* RegIniFile READ RegIniFile WRITE SetRegIniFile)

public:
    explicit TVcCustomColors(QObject* aOwner = nullptr);

    const QStringList& Colors() const { return fColors; }
    // Takes the entries with their values normalised to six lower-case hex
    // digits of the lower 24 bits; an entry whose value is not hexadecimal
    // raises EVeskError and leaves the colours as they were.
    void SetColors(const QStringList& aValue);
    // Not owned; cleared when the store is destroyed.
    TVcRegIniFile* RegIniFile() const { return fRegIniFile; }
    void SetRegIniFile(TVcRegIniFile* aValue) { fRegIniFile = aValue; }

    // The section's values replace the colours; raises ENoRegIniFile without a store.
    void Load(const QString& aSection);
    // Each entry as a string value; raises ENoRegIniFile without a store.
    void Save(const QString& aSection);

    // The colour of entry aIndex (0 = "ColorA") when the entry exists.
    bool ColorOf(int aIndex, TColor& aColor) const;
    // Sets entry aIndex, adding it when missing.
    void SetColorOf(int aIndex, TColor aColor);

    static QStringList Normalized(const QStringList& aColors);

private:
    QStringList fColors;
    QPointer<TVcRegIniFile> fRegIniFile;
};

} // namespace Vc
