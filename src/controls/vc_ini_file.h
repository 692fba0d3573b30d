#pragma once
// The two back ends of the settings store behind one interface: an INI file
// held in memory and a key of the registry stand-in. Section and value names
// are case-insensitive.
#include "controls/vc_types.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace Vc
{

class TVcCustomIniFile
{
public:
    virtual ~TVcCustomIniFile() = default;

    virtual bool SectionExists(const QString& aSection) const;
    virtual bool ValueExists(const QString& aSection, const QString& aName) const = 0;

    virtual QString ReadString(const QString& aSection, const QString& aName, const QString& aDefault) const = 0;
    virtual void WriteString(const QString& aSection, const QString& aName, const QString& aValue) = 0;
    // Decimal, "$" or "0x" hexadecimal; anything else gives the default.
    virtual qint32 ReadInteger(const QString& aSection, const QString& aName, qint32 aDefault) const;
    virtual void WriteInteger(const QString& aSection, const QString& aName, qint32 aValue);
    // Written as "1" and "0"; read as an integer that is not 0.
    bool ReadBool(const QString& aSection, const QString& aName, bool aDefault) const;
    void WriteBool(const QString& aSection, const QString& aName, bool aValue);
    virtual double ReadFloat(const QString& aSection, const QString& aName, double aDefault) const;
    virtual void WriteFloat(const QString& aSection, const QString& aName, double aValue);
    // Date-times count days since 1899-12-30 in local time.
    virtual double ReadDate(const QString& aSection, const QString& aName, double aDefault) const;
    virtual void WriteDate(const QString& aSection, const QString& aName, double aValue);
    virtual double ReadDateTime(const QString& aSection, const QString& aName, double aDefault) const;
    virtual void WriteDateTime(const QString& aSection, const QString& aName, double aValue);
    virtual double ReadTime(const QString& aSection, const QString& aName, double aDefault) const;
    virtual void WriteTime(const QString& aSection, const QString& aName, double aValue);
    // The bytes of a value (hexadecimal text in an INI file); returns their count.
    virtual int ReadBinaryStream(const QString& aSection, const QString& aName, QByteArray& aValue) const;
    virtual void WriteBinaryStream(const QString& aSection, const QString& aName, const QByteArray& aValue);

    // Each clears aStrings first.
    virtual void ReadSection(const QString& aSection, QStringList& aStrings) const = 0;
    virtual void ReadSections(QStringList& aStrings) const = 0;
    virtual void ReadSectionValues(const QString& aSection, QStringList& aStrings) const = 0;
    virtual void EraseSection(const QString& aSection) = 0;
    virtual void DeleteKey(const QString& aSection, const QString& aName) = 0;
    virtual void UpdateFile() = 0;

protected:
    // A date-time value as text: "yyyy-MM-dd", "HH:mm:ss" or both.
    enum class TDatePart { Date, Time, DateTime };
    double ReadDatePart(const QString& aSection, const QString& aName, double aDefault, TDatePart aPart) const;
    void WriteDatePart(const QString& aSection, const QString& aName, double aValue, TDatePart aPart);
};

// Parses an integer as the settings store reads one; false when aText holds none.
bool TryStrToInt(const QString& aText, qint32& aValue);

// An INI file held in memory: sections and values stay in file order, lines
// before the first section and comment lines (";") are dropped. Files are
// Windows-1252, UTF-8 (written with a byte-order mark) or UTF-16 (little
// endian, with mark); a mark in a file read wins over the encoding set.
class TVcMemIniFile : public TVcCustomIniFile
{
public:
    // Reads the file when it exists; raises EVeskError when it cannot be read.
    explicit TVcMemIniFile(const QString& aFileName, TVcFileEncoding aEncoding = feDefault);

    const QString& FileName() const { return fFileName; }
    TVcFileEncoding Encoding() const { return fEncoding; }
    void SetEncoding(TVcFileEncoding aValue) { fEncoding = aValue; }

    // The file's bytes: decoded and parsed, or the contents encoded.
    void SetBytes(const QByteArray& aBytes);
    QByteArray Bytes() const;

    bool SectionExists(const QString& aSection) const override;
    bool ValueExists(const QString& aSection, const QString& aName) const override;
    QString ReadString(const QString& aSection, const QString& aName, const QString& aDefault) const override;
    void WriteString(const QString& aSection, const QString& aName, const QString& aValue) override;
    void ReadSection(const QString& aSection, QStringList& aStrings) const override;
    void ReadSections(QStringList& aStrings) const override;
    void ReadSectionValues(const QString& aSection, QStringList& aStrings) const override;
    void EraseSection(const QString& aSection) override;
    void DeleteKey(const QString& aSection, const QString& aName) override;
    // Writes the file (replacing it in one step); raises EVeskError on failure.
    void UpdateFile() override;

private:
    struct TEntry
    {
        QString name;
        QString value;
        bool hasValue = true; // a line without "="
    };
    struct TSection
    {
        QString name;
        std::vector<TEntry> entries;
        const TEntry* Find(const QString& aName) const;
        TEntry* Find(const QString& aName);
    };
    const TSection* FindSection(const QString& aName) const;
    TSection* FindSection(const QString& aName);

    QString fFileName;
    TVcFileEncoding fEncoding;
    std::vector<TSection> fSections;
};

// A key of the registry stand-in: sections are its sub-keys.
class TVcRegistryIniFile : public TVcCustomIniFile
{
public:
    // aPath is an absolute key path; it is opened, created when missing.
    // aAccess is the OR of the access rights (recorded, not enforced).
    TVcRegistryIniFile(const QString& aPath, quint32 aAccess);

    const QString& Path() const { return fPath; }
    quint32 Access() const { return fAccess; }

    bool SectionExists(const QString& aSection) const override;
    bool ValueExists(const QString& aSection, const QString& aName) const override;
    QString ReadString(const QString& aSection, const QString& aName, const QString& aDefault) const override;
    void WriteString(const QString& aSection, const QString& aName, const QString& aValue) override;
    qint32 ReadInteger(const QString& aSection, const QString& aName, qint32 aDefault) const override;
    void WriteInteger(const QString& aSection, const QString& aName, qint32 aValue) override;
    double ReadFloat(const QString& aSection, const QString& aName, double aDefault) const override;
    void WriteFloat(const QString& aSection, const QString& aName, double aValue) override;
    double ReadDate(const QString& aSection, const QString& aName, double aDefault) const override;
    void WriteDate(const QString& aSection, const QString& aName, double aValue) override;
    double ReadDateTime(const QString& aSection, const QString& aName, double aDefault) const override;
    void WriteDateTime(const QString& aSection, const QString& aName, double aValue) override;
    double ReadTime(const QString& aSection, const QString& aName, double aDefault) const override;
    void WriteTime(const QString& aSection, const QString& aName, double aValue) override;
    int ReadBinaryStream(const QString& aSection, const QString& aName, QByteArray& aValue) const override;
    void WriteBinaryStream(const QString& aSection, const QString& aName, const QByteArray& aValue) override;
    void ReadSection(const QString& aSection, QStringList& aStrings) const override;
    void ReadSections(QStringList& aStrings) const override;
    // One line per value, names sorted: "Default=" for the unnamed value,
    // strings as they are, integers in decimal, bytes as two upper-case hex
    // digits and a blank each, "Unknown Data Type" for anything else.
    void ReadSectionValues(const QString& aSection, QStringList& aStrings) const override;
    void EraseSection(const QString& aSection) override;
    void DeleteKey(const QString& aSection, const QString& aName) override;
    void UpdateFile() override {}

private:
    QString SectionPath(const QString& aSection) const;
    bool IsText(const QString& aSection, const QString& aName) const;
    double ReadDouble(const QString& aSection, const QString& aName, double aDefault) const;
    void WriteDouble(const QString& aSection, const QString& aName, double aValue);

    QString fPath;
    quint32 fAccess;
};

} // namespace Vc
