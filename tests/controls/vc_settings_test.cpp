/*
 * Covers how settings are kept and passed on: the INI file class, the store that writes to an INI
 * file or the registry, and the custom colours and frame controller that save themselves through
 * that store. The fixture points the program path and the XDG folders into a temporary directory,
 * so INI tests can compare whole files byte by byte. FramedEdit stands in for a control and logs
 * the properties the frame controller writes, which makes the order and number of pushes testable.
 * Colours and controller both need a store set before Load or Save and throw ENoRegIniFile without
 * one.
 */
#include "controls/vc_custom_colors.h"
#include "controls/vc_frame_controller.h"
#include "controls/vc_ini_file.h"
#include "controls/vc_reg_ini_file.h"
#include "platform/folders.h"
#include "platform/registry.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

using namespace Vc;

namespace {

// A file that cannot be opened gives an empty array, so the comparison that uses it fails instead
// of the helper.
QByteArray ReadAll(const QString& aFile)
{
    QFile f(aFile);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Turns the out parameter of ReadSectionValues into a return value, so it can stand inside an
// expectation.
QStringList Values(const TVcCustomIniFile& aIni, const QString& aSection)
{
    QStringList list;
    aIni.ReadSectionValues(aSection, list);
    return list;
}

// A temporary program folder and XDG folders for the settings store.
class SettingsFolders : public ::testing::Test
{
protected:
    // Runs before each test of both suites built on this fixture. The program name in the path
    // matters too: the store derives its default file name, tessaro.ini, from it.
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        QDir(fDir.path()).mkpath(QStringLiteral("bin"));
        vesk::platform::SetProgramFilePath(Path(QStringLiteral("bin/tessaro")));
        // The old values are kept because the environment belongs to the whole process and other
        // tests share it. An unset variable is restored as an empty one, which the XDG rules treat
        // as unset.
        fOldConfig = qgetenv("XDG_CONFIG_HOME");
        fOldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_CONFIG_HOME", Path(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", Path(QStringLiteral("data")).toLocal8Bit());
    }
    void TearDown() override
    {
        vesk::platform::SetProgramFilePath(QString());
        qputenv("XDG_CONFIG_HOME", fOldConfig);
        qputenv("XDG_DATA_HOME", fOldData);
    }
    QString Path(const QString& aName) const { return fDir.path() + QLatin1Char('/') + aName; }

    // gtest builds a new fixture for each test, and the directory is deleted with it, so no file
    // survives from one test to the next.
    QTemporaryDir fDir;
    QByteArray fOldConfig;
    QByteArray fOldData;
};

} // namespace

// ---- the INI file ----

using VcIniFile = SettingsFolders;

// Names are compared without regard to case, while the file keeps the first spelling and the order
// of first writing. The fourth write, to zeta and B, must therefore replace the value of b in
// place and add nothing.
TEST_F(VcIniFile, WrittenAndReadBackKeepsOrderAndEncoding)
{
    struct Case
    {
        TVcFileEncoding encoding;
        QByteArray start;   // the file's first bytes
        QString text;       // a value the encoding can hold
        QByteArray encoded; // how the value appears in the file
    };
    // The default encoding has one byte per character: F6 for ö, DF for ß, 80 for the euro sign.
    // The literal is split after DF because the following e would otherwise be read as another hex
    // digit. The UTF-16 start needs an explicit length of 6, since it contains zero bytes; its
    // value is left empty and not searched for.
    const Case cases[] = {
        {feDefault, "[Zeta]", QStringLiteral("Größe 5 €"), QByteArray("Gr\xF6\xDF" "e 5 \x80")},
        {feUTF8, "\xEF\xBB\xBF[Zeta]", QStringLiteral("Größe 5 € 中"), QStringLiteral("Größe 5 € 中").toUtf8()},
        {feUnicode, QByteArray("\xFF\xFE[\0Z\0", 6), QStringLiteral("Größe 5 € 中"), QByteArray()},
    };
    for (const Case& c : cases) {
        const QString file = Path(QStringLiteral("order.ini"));
        // The same name serves each encoding. A file left from the previous row would be loaded by
        // the constructor and mix its content in.
        QFile::remove(file);
        {
            TVcMemIniFile ini(file, c.encoding);
            ini.WriteString(QStringLiteral("Zeta"), QStringLiteral("b"), c.text);
            ini.WriteString(QStringLiteral("Zeta"), QStringLiteral("a"), QStringLiteral("1"));
            ini.WriteString(QStringLiteral("Alpha"), QStringLiteral("z"), QStringLiteral("2"));
            ini.WriteString(QStringLiteral("zeta"), QStringLiteral("B"), c.text); // same section and key
            ini.UpdateFile();
        }
        const QByteArray bytes = ReadAll(file);
        EXPECT_TRUE(bytes.startsWith(c.start)) << int(c.encoding);
        if (!c.encoded.isEmpty()) {
            EXPECT_TRUE(bytes.contains(c.encoded)) << int(c.encoding);
        }
        if (c.encoding == feDefault) {
            // Sections end with an empty line, the last one included, and lines end with CR LF.
            EXPECT_EQ(bytes, QByteArray("[Zeta]\r\nb=") + c.encoded + "\r\na=1\r\n\r\n[Alpha]\r\nz=2\r\n\r\n");
        }

        // Read with the default encoding set: a byte-order mark wins.
        TVcMemIniFile back(file);
        QStringList sections;
        back.ReadSections(sections);
        EXPECT_EQ(sections, (QStringList {QStringLiteral("Zeta"), QStringLiteral("Alpha")}));
        EXPECT_EQ(Values(back, QStringLiteral("ZETA")), (QStringList {QStringLiteral("b=") + c.text, QStringLiteral("a=1")}));
        // Reading found the encoding from the file itself, but writing uses the encoding set on
        // the object. Only after setting it can Bytes reproduce the file exactly.
        back.SetEncoding(c.encoding);
        EXPECT_EQ(back.Bytes(), bytes) << int(c.encoding);
    }
}

TEST_F(VcIniFile, ReadsAsTheDesktopIniFilesDo)
{
    // Without a file name the object works in memory only and is fed through SetBytes.
    TVcMemIniFile ini(QString(), feUTF8);
    // The input mixes CR LF, LF and a lone CR, and each of them ends a line. Names and values are
    // trimmed, and "[ main ]" continues the section Main instead of opening a new one.
    ini.SetBytes(QByteArray("dropped=before any section\r\n"
                            "[Main]\n"
                            "; a comment\n"
                            "  Name =  Wert mit Leerzeichen  \r"
                            "Bare line\n"
                            "Int=$1F\n"
                            "[Other]\n"
                            "x=1\n"
                            "[ main ]\n"
                            "Later=2\n"
                            "Name=second\n"));
    QStringList list;
    ini.ReadSections(list);
    EXPECT_EQ(list, (QStringList {QStringLiteral("Main"), QStringLiteral("Other")}));
    EXPECT_EQ(ini.ReadString(QStringLiteral("MAIN"), QStringLiteral("name"), QString()), QStringLiteral("Wert mit Leerzeichen"));
    // The list is replaced, not extended. The double Name stays visible here, whereas ReadString
    // above returned the first of the two.
    ini.ReadSection(QStringLiteral("Main"), list);
    EXPECT_EQ(list, (QStringList {QStringLiteral("Name"), QStringLiteral("Bare line"), QStringLiteral("Int"),
                                  QStringLiteral("Later"), QStringLiteral("Name")}));
    // A line without an equals sign exists as a key but has no value, so reading it gives the
    // default.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Main"), QStringLiteral("Bare line"), QStringLiteral("def")), QStringLiteral("def"));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("main"), QStringLiteral("bare LINE")));
    EXPECT_FALSE(ini.ValueExists(QString(), QStringLiteral("dropped")));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Missing")));

    // Both $ and 0x introduce hexadecimal, which may fill all 32 bits, so $FFFFFFFF becomes -1.
    // Decimal 2147483648 is one too large and gives the default 99, as do trailing letters, a
    // fraction, a lone $ and an empty text.
    const std::pair<const char*, qint32> integers[] = {
        {"$1F", 31}, {"0x10", 16}, {"-5", -5}, {" 7", 7}, {"$FFFFFFFF", -1}, {"2147483647", 2147483647},
        {"-2147483648", qint32(0x80000000)}, {"2147483648", 99}, {"12abc", 99}, {"", 99}, {"$", 99}, {"1.5", 99}};
    for (const auto& [text, value] : integers) {
        ini.WriteString(QStringLiteral("N"), QStringLiteral("v"), QString::fromLatin1(text));
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("N"), QStringLiteral("v"), 99), value) << text;
    }
    ini.WriteBool(QStringLiteral("N"), QStringLiteral("b"), true);
    EXPECT_EQ(ini.ReadString(QStringLiteral("N"), QStringLiteral("b"), QString()), QStringLiteral("1"));
    // Words are not understood as truth values; booleans are stored as numbers, as the "1" above
    // shows.
    ini.WriteString(QStringLiteral("N"), QStringLiteral("b"), QStringLiteral("yes"));
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("N"), QStringLiteral("b"), false));
    // A decimal comma is accepted when reading.
    ini.WriteString(QStringLiteral("N"), QStringLiteral("f"), QStringLiteral("1,5"));
    EXPECT_DOUBLE_EQ(ini.ReadFloat(QStringLiteral("N"), QStringLiteral("f"), 0), 1.5);
    ini.WriteFloat(QStringLiteral("N"), QStringLiteral("f"), 0.1);
    EXPECT_DOUBLE_EQ(ini.ReadFloat(QStringLiteral("N"), QStringLiteral("f"), 0), 0.1);
    // The whole part counts days from 30 December 1899 and the fraction is the time of day: 0.75
    // of 24 hours is 18:00.
    ini.WriteDateTime(QStringLiteral("N"), QStringLiteral("d"), 45000.75);
    EXPECT_EQ(ini.ReadString(QStringLiteral("N"), QStringLiteral("d"), QString()), QStringLiteral("2023-03-15 18:00:00"));
    EXPECT_DOUBLE_EQ(ini.ReadDateTime(QStringLiteral("N"), QStringLiteral("d"), 0), 45000.75);
    EXPECT_DOUBLE_EQ(ini.ReadDate(QStringLiteral("N"), QStringLiteral("d"), -1), -1); // not a date alone
    // Bytes are stored as pairs of upper-case hex digits without separators. The length 3 is given
    // because the last byte is zero and would end a plain C string.
    ini.WriteBinaryStream(QStringLiteral("N"), QStringLiteral("bin"), QByteArray("\x01\xAB\x00", 3));
    EXPECT_EQ(ini.ReadString(QStringLiteral("N"), QStringLiteral("bin"), QString()), QStringLiteral("01AB00"));
    QByteArray bytes;
    EXPECT_EQ(ini.ReadBinaryStream(QStringLiteral("N"), QStringLiteral("bin"), bytes), 3);
    EXPECT_EQ(bytes, QByteArray("\x01\xAB\x00", 3));

    // Deleting removes one entry only, so the later duplicate, hidden until now, becomes the value
    // that is found.
    ini.DeleteKey(QStringLiteral("Main"), QStringLiteral("NAME")); // the first of two
    EXPECT_EQ(ini.ReadString(QStringLiteral("Main"), QStringLiteral("Name"), QString()), QStringLiteral("second"));
    ini.EraseSection(QStringLiteral("other"));
    ini.ReadSections(list);
    EXPECT_EQ(list, (QStringList {QStringLiteral("Main"), QStringLiteral("N")}));

    // Half a surrogate pair in a UTF-16 file reads as a replacement character.
    ini.SetBytes(QByteArray("\xFF\xFE[\0S\0]\0\n\0v\0=\0\x00\xD8x\0", 18));
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("v"), QString()), QStringLiteral("\uFFFDx"));
}

TEST_F(VcIniFile, LineBreaksInValuesCannotAddSectionsAndFailuresAreReported)
{
    const QString file = Path(QStringLiteral("breaks.ini"));
    {
        TVcMemIniFile ini(file);
        // Written as it stands, this value would spread over three lines and the middle one would
        // read back as a section. Each CR and each LF becomes a blank, hence the two blanks at
        // each break in the result.
        ini.WriteString(QStringLiteral("S"), QStringLiteral("v"), QStringLiteral("a\r\n[Evil]\r\nx=y"));
        ini.UpdateFile();
    }
    TVcMemIniFile back(file);
    QStringList sections;
    back.ReadSections(sections);
    EXPECT_EQ(sections, QStringList {QStringLiteral("S")});
    EXPECT_EQ(back.ReadString(QStringLiteral("S"), QStringLiteral("v"), QString()), QStringLiteral("a  [Evil]  x=y"));

    // A file that cannot be written raises; one that cannot be read too.
    TVcMemIniFile nowhere(Path(QStringLiteral("missing/folder/x.ini")));
    nowhere.WriteString(QStringLiteral("S"), QStringLiteral("v"), QStringLiteral("1"));
    EXPECT_THROW(nowhere.UpdateFile(), EVeskError);
    // A folder bearing the INI file's name exists but cannot be read as a file, so here the
    // constructor itself throws.
    QDir(fDir.path()).mkpath(QStringLiteral("folder.ini"));
    EXPECT_THROW(TVcMemIniFile(Path(QStringLiteral("folder.ini"))), EVeskError);
}

// ---- the settings store ----

using VcRegIniFile = SettingsFolders;

// An empty path takes the program's name, and a relative one is placed in the chosen folder, with
// its extension replaced by .ini. An absolute path is used unchanged, .dat included. Backslashes
// count as folder separators.
TEST_F(VcRegIniFile, IniLocationFromPathFolderAndProgram)
{
    struct Case
    {
        QString path;
        TVcSpecialFolder folder;
        QString resolved;
    };
    const Case cases[] = {
        {QString(), sfNone, Path(QStringLiteral("bin/tessaro.ini"))},
        {QStringLiteral("x"), sfNone, Path(QStringLiteral("bin/x.ini"))},
        {QStringLiteral("x.cfg"), sfNone, Path(QStringLiteral("bin/x.ini"))},
        {Path(QStringLiteral("own/place.dat")), sfNone, Path(QStringLiteral("own/place.dat"))},
        {QStringLiteral("Vesk\\Tessaro\\Settings.dat"), sfUserAppDataRoaming,
         Path(QStringLiteral("config/Vesk/Tessaro/Settings.ini"))},
        {QString(), sfUserAppDataLocal, Path(QStringLiteral("data/tessaro.ini"))},
        {QStringLiteral("x"), sfProgramData, vesk::platform::MachineDataFolder() + QStringLiteral("/x.ini")},
    };
    for (const Case& c : cases) {
        TVcRegIniFile store;
        store.SetPath(c.path);
        store.SetSpecialFolder(c.folder);
        // This first access makes the store settle its location. After it, Path returns the full
        // resolved name instead of the one that was set.
        EXPECT_FALSE(store.SectionExists(QStringLiteral("S")));
        EXPECT_EQ(store.Path(), c.resolved) << c.path.toStdString();
    }
    // No row wrote a value, so opening the store is already enough to create the folders.
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("config/Vesk/Tessaro"))).isDir()); // folders made

    // Every write is saved at once, unless automatic saving is off.
    const QString file = Path(QStringLiteral("bin/auto.ini"));
    {
        TVcRegIniFile store;
        store.SetPath(QStringLiteral("auto"));
        store.WriteInteger(QStringLiteral("S"), QStringLiteral("n"), 5);
        EXPECT_TRUE(ReadAll(file).contains("n=5"));
        store.SetAutoUpdateIniFile(false);
        // With automatic saving off, the 6 exists only in memory and the file still shows 5.
        store.WriteInteger(QStringLiteral("S"), QStringLiteral("n"), 6);
        EXPECT_TRUE(ReadAll(file).contains("n=5"));
        // A new location: what is not saved yet is saved first, then the file is read again.
        store.SetFileEncoding(feUTF8);
        EXPECT_EQ(store.ReadInteger(QStringLiteral("S"), QStringLiteral("n"), 0), 6);
        // There is no byte-order mark yet: the pending 6 was saved in the old encoding, and the
        // new one applies from the next save.
        EXPECT_EQ(ReadAll(file), QByteArray("[S]\r\nn=6\r\n\r\n"));
        // This write stays unsaved until the destructor runs, and only then does the file start
        // with the UTF-8 mark.
        store.WriteInteger(QStringLiteral("S"), QStringLiteral("n"), 7);
    }
    EXPECT_TRUE(ReadAll(file).startsWith("\xEF\xBB\xBF[S]\r\nn=7")); // saved on the way out
}

// With no path set, the registry back end uses a key named after the application's display name,
// which is why the title is changed for the first access.
TEST_F(VcRegIniFile, RegistryBackEnd)
{
    const QString oldTitle = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Vesk Probe"));
    // Removes what an interrupted earlier run may have left, since the section listings below
    // expect exactly the values written here.
    vesk::platform::TRegistry().DeleteKey(QStringLiteral("\\Software\\Temp\\Vesk Probe"));
    TVcRegIniFile store;
    store.SetPathType(ptRegistry);
    store.SetRegKey(hkeyLocalMachine); // a label only
    store.WriteString(QStringLiteral("Farben"), QStringLiteral("Text"), QStringLiteral("rot"));
    EXPECT_EQ(store.Path(), QStringLiteral("\\Software\\Temp\\Vesk Probe"));
    // The key was fixed by the first write. Restoring the title now does not move the store, so
    // the following writes land beside the first one.
    QGuiApplication::setApplicationDisplayName(oldTitle);

    store.WriteInteger(QStringLiteral("Farben"), QStringLiteral("Zahl"), -12);
    store.WriteBinaryStream(QStringLiteral("Farben"), QStringLiteral("Bytes"), QByteArray("\x01\xAB", 2));
    store.WriteBool(QStringLiteral("Farben"), QStringLiteral("An"), true);
    store.WriteFloat(QStringLiteral("Farben"), QStringLiteral("Anteil"), 0.25);
    // An empty name addresses the key's unnamed value, which is listed as Default and comes first.
    store.WriteString(QStringLiteral("Farben"), QString(), QStringLiteral("unbenannt"));
    QStringList lines;
    store.ReadSectionValues(QStringLiteral("Farben"), lines);
    // The other values appear in name order, not in the order of writing. A float is stored as the
    // eight bytes of a double, lowest byte first, so 0.25 ends in D0 3F. In binary values a blank
    // follows each byte, the last one too.
    EXPECT_EQ(lines, (QStringList {QStringLiteral("Default=unbenannt"), QStringLiteral("An=1"),
                                   QStringLiteral("Anteil=00 00 00 00 00 00 D0 3F "), QStringLiteral("Bytes=01 AB "),
                                   QStringLiteral("Text=rot"), QStringLiteral("Zahl=-12")}))
        << lines.join(QLatin1Char('|')).toStdString();

    EXPECT_EQ(store.ReadInteger(QStringLiteral("Farben"), QStringLiteral("Zahl"), 0), -12);
    EXPECT_TRUE(store.ReadBool(QStringLiteral("Farben"), QStringLiteral("An"), false));
    EXPECT_DOUBLE_EQ(store.ReadFloat(QStringLiteral("Farben"), QStringLiteral("Anteil"), 0), 0.25);
    QByteArray bytes;
    EXPECT_EQ(store.ReadBinaryStream(QStringLiteral("Farben"), QStringLiteral("Bytes"), bytes), 2);
    // A value stored as text stays text.
    store.WriteString(QStringLiteral("Farben"), QStringLiteral("Alt"), QStringLiteral("42"));
    // Text that looks like a number can be read as an integer. Writing an integer over it keeps
    // the text type, so ReadString can still return "43".
    EXPECT_EQ(store.ReadInteger(QStringLiteral("Farben"), QStringLiteral("Alt"), 0), 42);
    store.WriteInteger(QStringLiteral("Farben"), QStringLiteral("Alt"), 43);
    EXPECT_EQ(store.ReadString(QStringLiteral("Farben"), QStringLiteral("Alt"), QString()), QStringLiteral("43"));

    store.WriteString(QStringLiteral("Andere"), QStringLiteral("x"), QStringLiteral("1"));
    store.ReadSections(lines);
    // Sections are listed in order of creation, unlike the values inside a section.
    EXPECT_EQ(lines, (QStringList {QStringLiteral("Farben"), QStringLiteral("Andere")}));
    store.DeleteKey(QStringLiteral("Farben"), QStringLiteral("Text"));
    EXPECT_FALSE(store.ValueExists(QStringLiteral("Farben"), QStringLiteral("Text")));
    store.EraseSection(QStringLiteral("Andere"));
    EXPECT_FALSE(store.SectionExists(QStringLiteral("Andere")));
    // Takes the test's key out again. Path is used because the display name it was built from has
    // already been restored.
    vesk::platform::TRegistry().DeleteKey(store.Path());
}

// ---- custom colours ----

TEST(VcCustomColors, NormalisedEntriesAndMissingStore)
{
    // A new object holds sixteen white entries, named ColorA to ColorP.
    TVcCustomColors colors;
    ASSERT_EQ(colors.Colors().size(), 16);
    EXPECT_EQ(colors.Colors().first(), QStringLiteral("ColorA=FFFFFF"));
    EXPECT_EQ(colors.Colors().last(), QStringLiteral("ColorP=FFFFFF"));

    // SetColors replaces the whole list, so three entries remain. Each value is brought to six
    // lower-case digits: "ff" is filled with zeros on the left, and "12345678" loses its first two
    // digits.
    colors.SetColors({QStringLiteral("ColorA=ff"), QStringLiteral("ColorB=12345678"), QStringLiteral("ColorC=AbCdEf")});
    EXPECT_EQ(colors.Colors(),
              (QStringList {QStringLiteral("ColorA=0000ff"), QStringLiteral("ColorB=345678"), QStringLiteral("ColorC=abcdef")}));
    // Between one and eight hex digits are accepted, without blanks. The valid ColorB comes first
    // on purpose: if the list were stored entry by entry, it would be left behind when the second
    // one throws.
    for (const char* bad : {"ColorA=xyz", "ColorA=", "ColorA", "ColorA= ff", "ColorA=123456789"})
        EXPECT_THROW(colors.SetColors({QStringLiteral("ColorB=1"), QString::fromLatin1(bad)}), EVeskError) << bad;
    EXPECT_EQ(colors.Colors().first(), QStringLiteral("ColorA=0000ff")); // unchanged

    const std::pair<std::function<void()>, const char*> missing[] = {
        {[&] { colors.Load(QStringLiteral("S")); }, "Cannot load Custom Colors--No TVcRegIniFile component specified"},
        {[&] { colors.Save(QStringLiteral("S")); }, "Cannot save Custom Colors--No TVcRegIniFile component specified"},
    };
    for (const auto& [run, text] : missing) {
        try {
            run();
            // Reached only when the call did not throw, which would otherwise pass unnoticed.
            ADD_FAILURE() << text;
        } catch (const ENoRegIniFile& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(text));
        }
    }
    // The failed Load neither cleared the list nor refilled it with defaults.
    EXPECT_EQ(colors.Colors().size(), 3);
}

TEST_F(VcRegIniFile, CustomColorsThroughTheStore)
{
    TVcRegIniFile store;
    store.SetPath(QStringLiteral("colors"));
    TVcCustomColors colors;
    colors.SetRegIniFile(&store);
    // The index counts from 0, so 1 addresses ColorB.
    colors.SetColorOf(1, 0x0000FF);
    colors.Save(QStringLiteral("CustomColors"));
    // Eight digits are legal in the store; Load shortens them to the last six as SetColors does,
    // giving 00ff00.
    store.WriteString(QStringLiteral("CustomColors"), QStringLiteral("ColorC"), QStringLiteral("FF00FF00")); // by hand
    TVcCustomColors loaded;
    loaded.SetRegIniFile(&store);
    loaded.Load(QStringLiteral("CustomColors"));
    // Checked with ASSERT because the lines below index into the list.
    ASSERT_EQ(loaded.Colors().size(), 16);
    EXPECT_EQ(loaded.Colors()[1], QStringLiteral("ColorB=0000ff"));
    EXPECT_EQ(loaded.Colors()[2], QStringLiteral("ColorC=00ff00"));
    TColor c = 0;
    EXPECT_TRUE(loaded.ColorOf(2, c));
    EXPECT_EQ(c, 0x00FF00u);
    {
        TVcRegIniFile gone;
        // Setting a second store replaces the first. When the scope ends that store is destroyed
        // while the colours still refer to it.
        loaded.SetRegIniFile(&gone);
    }
    EXPECT_EQ(loaded.RegIniFile(), nullptr); // its removal clears the reference
}

// ---- the frame controller ----

namespace {

// A control with published properties of the controller's setting names; it
// records what is written, in order.
class FramedEdit : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(quint32 Color READ Get WRITE SetColor)
    Q_PROPERTY(quint32 FocusColor READ Get WRITE SetFocusColor)
    Q_PROPERTY(bool ParentColor READ GetBool WRITE SetParentColor)
    Q_PROPERTY(bool FrameVisible READ GetBool WRITE SetFrameVisible)
    Q_PROPERTY(Vc::TFrameStyleEx FrameStyle READ GetStyle WRITE SetFrameStyle)
    Q_PROPERTY(Vc::TSides FrameSides READ GetSides WRITE SetFrameSides)
    Q_PROPERTY(Vc::TFrameControllerNotifications FrameControllerNotifications READ Notifications WRITE
                   SetNotifications)

public:
    // The getters return constants because only writes are observed. The controller cannot know
    // this class, so it has to reach the setters through Qt's property system; that needs
    // Q_OBJECT, and with it the moc file included at the end.
    quint32 Get() const { return 0; }
    bool GetBool() const { return false; }
    TFrameStyleEx GetStyle() const { return fsNone; }
    TSides GetSides() const { return {}; }
    // Colours are logged in hex without leading zeros, so 0x10 would appear as 10.
    void SetColor(quint32 v) { log << QStringLiteral("Color=%1").arg(v, 0, 16); }
    void SetFocusColor(quint32 v) { log << QStringLiteral("FocusColor=%1").arg(v, 0, 16); }
    void SetParentColor(bool v) { log << QStringLiteral("ParentColor=%1").arg(v); }
    void SetFrameVisible(bool v) { log << QStringLiteral("FrameVisible=%1").arg(v); }
    void SetFrameStyle(TFrameStyleEx v) { log << QStringLiteral("FrameStyle=%1").arg(int(v)); }
    // Sides are logged as a number with one bit for each side; 15 means all four.
    void SetFrameSides(TSides v) { log << QStringLiteral("FrameSides=%1").arg(int(v)); }
    TFrameControllerNotifications Notifications() const { return mask; }
    void SetNotifications(TFrameControllerNotifications v) { mask = v; }

    QStringList log;
    // The controller reads this mask through the FrameControllerNotifications property. It starts
    // with everything allowed, and tests change it directly.
    TFrameControllerNotifications mask = fcpAllNotifications;
};

} // namespace

// Adding a control pushes the current settings to it at once. A setting without a matching
// property, such as the frame colour, is skipped and leaves no trace in the log.
TEST(VcFrameController, PushesSettingsByPropertyName)
{
    TVcFrameController controller;
    FramedEdit edit;
    controller.AddControl(&edit);
    // All settings, in the fixed order; FrameSides through its text form.
    EXPECT_EQ(edit.log, (QStringList {QStringLiteral("ParentColor=0"), QStringLiteral("Color=ff000005"),
                                      QStringLiteral("FocusColor=ff000005"), QStringLiteral("FrameSides=15"),
                                      QStringLiteral("FrameStyle=1"), QStringLiteral("FrameVisible=0")}));
    controller.AddControl(&edit); // once only
    EXPECT_EQ(edit.log.size(), 6);

    edit.log.clear();
    // Setting the value already held is filtered out, so the log below starts with fsGroove.
    controller.SetFrameStyle(fsFlat); // no change
    controller.SetFrameStyle(fsGroove);
    controller.SetFocusColor(0x123456);
    // The focus colour follows the colour only if both were equal before the change. Here it is
    // 123456, so a single entry is logged.
    controller.SetColor(0xABCDEF); // focus colour differs: stays
    EXPECT_EQ(edit.log, (QStringList {QStringLiteral("FrameStyle=2"), QStringLiteral("FocusColor=123456"),
                                      QStringLiteral("Color=abcdef")}));
    edit.log.clear();
    // Now both colours are equal, and the next SetColor has to carry the focus colour to 111111 as
    // well.
    controller.SetFocusColor(0xABCDEF);
    controller.SetColor(0x111111); // equal focus colour moves along
    EXPECT_EQ(controller.FocusColor(), 0x111111u);
    EXPECT_TRUE(edit.log.contains(QStringLiteral("FocusColor=111111")));

    // The control's mask limits what it takes.
    edit.mask = fcpFrameStyle;
    edit.log.clear();
    // The colour change is dropped for this control because its mask allows the frame style only.
    controller.SetColor(0x222222);
    controller.SetFrameStyle(fsBump);
    EXPECT_EQ(edit.log, QStringList {QStringLiteral("FrameStyle=3")});

    // A parent colour keeps the colour from being pushed with all settings.
    edit.mask = fcpAllNotifications;
    controller.SetParentColor(true);
    edit.log.clear();
    controller.UpdateControls();
    // An empty log would satisfy the loop below without proving anything. The prefix "Color=" does
    // not match FocusColor or ParentColor, which may still be pushed.
    EXPECT_FALSE(edit.log.isEmpty());
    for (const QString& line : edit.log)
        EXPECT_FALSE(line.startsWith(QStringLiteral("Color="))) << line.toStdString();

    // Hot tracking needs a frame to show, so switching it on makes the frame visible too.
    controller.SetFrameHotTrack(true);
    EXPECT_TRUE(controller.FrameVisible());

    controller.RemoveControl(&edit);
    EXPECT_EQ(controller.ControlCount(), 0);
}

// Between BeginUpdate and EndUpdate changes are only stored. The closing call pushes all six
// settings once, even though just two of them changed.
TEST(VcFrameController, UpdateBracketsAndAssign)
{
    TVcFrameController controller;
    FramedEdit edit;
    controller.AddControl(&edit);
    edit.log.clear();
    controller.BeginUpdate();
    controller.SetFrameStyle(fsRaised);
    controller.SetFrameVisible(true);
    EXPECT_TRUE(edit.log.isEmpty());
    controller.EndUpdate();
    EXPECT_EQ(edit.log.size(), 6);
    EXPECT_EQ(controller.UpdateCount(), 0);

    // Without a BeginUpdate: everything is pushed and the count stays 0.
    edit.log.clear();
    // The count must not fall below 0, or the next BeginUpdate would merely bring it back to 0 and
    // fail to hold back the pushes.
    controller.EndUpdate();
    EXPECT_EQ(edit.log.size(), 6);
    EXPECT_EQ(controller.UpdateCount(), 0);

    // Hot style and read-only colour have no property in FramedEdit, so they are checked on the
    // controller itself.
    TVcFrameController other;
    other.SetFrameSides(sdTop);
    other.SetFrameHotStyle(fsPopup);
    other.SetReadOnlyColor(0x10);
    edit.log.clear();
    controller.Assign(other);
    EXPECT_EQ(controller.FrameSides(), TSides(sdTop));
    EXPECT_EQ(controller.FrameHotStyle(), fsPopup);
    EXPECT_EQ(controller.ReadOnlyColor(), 0x10u);
    EXPECT_EQ(edit.log.size(), 6); // one push at the end of the bracket
}

TEST_F(VcRegIniFile, FrameControllerLoadAndSave)
{
    TVcFrameController controller;
    // Both calls must throw before touching any setting or store, each with its own message.
    for (const auto& [run, text] : {std::pair<std::function<void()>, const char*> {
                                        [&] { controller.Load(QStringLiteral("F")); },
                                        "Cannot load Custom Framing settings--No TVcRegIniFile component specified"},
                                    {[&] { controller.Save(QStringLiteral("F")); },
                                     "Cannot save Custom Framing settings--No TVcRegIniFile component specified"}}) {
        try {
            run();
            ADD_FAILURE() << text;
        } catch (const ENoRegIniFile& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(text));
        }
    }

    TVcRegIniFile store;
    store.SetPath(QStringLiteral("framing"));
    controller.SetRegIniFile(&store);
    controller.SetColor(0x00336699);
    controller.SetFrameSides(sdLeft | sdBottom);
    controller.SetFrameHotStyle(fsGroove);
    controller.SetFramingPreference(fpCustomFraming);
    controller.Save(QStringLiteral("Framing"));
    QStringList names;
    // The INI file keeps the order of writing, so this list is also the order in which Save
    // writes. The sides are split into four keys, one for each.
    store.ReadSection(QStringLiteral("Framing"), names);
    EXPECT_EQ(names.join(QLatin1Char(',')),
              QStringLiteral("Color,FlatButtonColor,FlatButtons,DisabledColor,ReadOnlyColor,ReadOnlyColorOnFocus,"
                             "FocusColor,FrameColor,FrameHotColor,FrameHotStyle,FrameHotTrack,FrameSides_Left,"
                             "FrameSides_Top,FrameSides_Right,FrameSides_Bottom,FrameStyle,FrameVisible,"
                             "FramingPreference"));
    // Colours are saved as signed 32-bit integers, so a system colour with its top bit set is
    // stored as a negative number.
    EXPECT_EQ(store.ReadInteger(QStringLiteral("Framing"), QStringLiteral("FlatButtonColor"), 0), qint32(clBtnFace));

    // A second controller with its own defaults shows that the values come from the file and not
    // from the object that saved them.
    TVcFrameController loaded;
    loaded.SetRegIniFile(&store);
    loaded.Load(QStringLiteral("Framing"));
    EXPECT_EQ(loaded.Color(), 0x00336699u);
    EXPECT_EQ(loaded.FrameSides(), sdLeft | sdBottom);
    EXPECT_EQ(loaded.FrameHotStyle(), fsGroove);
    EXPECT_EQ(loaded.FramingPreference(), fpCustomFraming);
    // Load must leave no update bracket open, since the controller would otherwise stop pushing
    // changes.
    EXPECT_EQ(loaded.UpdateCount(), 0);

    // Ordinals the types do not have keep the defaults.
    store.WriteInteger(QStringLiteral("Bad"), QStringLiteral("FrameStyle"), 99);
    store.WriteInteger(QStringLiteral("Bad"), QStringLiteral("FramingPreference"), -1);
    loaded.Load(QStringLiteral("Bad"));
    EXPECT_EQ(loaded.FrameStyle(), fsFlat);
    EXPECT_EQ(loaded.FramingPreference(), fpXPThemes);
    EXPECT_EQ(loaded.DisabledColor(), clWindow); // the loading default, not the constructor's
}

#include "vc_settings_test.moc"
