/*
 * Checks the general helper functions, mostly by running tables of inputs against expected
 * results: version texts, transliteration, word search and ordering, IP and MAC addresses, temp
 * folders, modifier keys, control names and text sizes. The tests do not build on each other. Two
 * of them replace state shared by the whole process, the OS release file and the key state
 * service, and must reset it at their end, or later tests would read the replaced values.
 */
#include "framework/general_helpers.h"
#include "platform/folders.h"
#include "platform/key_state.h"
#include "platform/registry.h"
#include "platform/version_info.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>

using namespace vesk::platform;

TEST(GeneralHelpersVersion, TextsWithEveryFlag)
{
    // Each version number packs two 16-bit halves. ms holds major 1 and minor 160; ls holds
    // release 0 and build 562.
    const quint32 ms = (1u << 16) | 160, ls = (0u << 16) | 562;
    // found says whether version data exists at all; without it, missingText chooses between
    // "Unknown" and an empty text.
    struct Case { quint32 flags; bool withFlags, missingText, hex; bool found; const char* expected; };
    // "64 Bit" comes from withFlags alone and appears even with no flag set, while the flag words
    // follow in a fixed order. Hex applies to the minor number only: 160 becomes A0, but build 562
    // stays decimal.
    const Case cases[] = {
        { 0, false, false, false, true, "V1.160, Build 562" },
        { 0, false, false, true, true, "V1.A0, Build 562" },
        { 0, true, false, false, true, "64 Bit, V1.160, Build 562" },
        { VS_FF_DEBUG, true, false, false, true, "64 Bit, DEBUG, V1.160, Build 562" },
        { VS_FF_PRERELEASE | VS_FF_PATCHED, true, false, false, true, "64 Bit, PATCHED, PRE-RELEASE, V1.160, Build 562" },
        { VS_FFI_FILEFLAGSMASK, true, false, true, true,
          "64 Bit, DEBUG, PATCHED, PRE-RELEASE, PRIVATE-BUILD, SPECIAL-BUILD, V1.A0, Build 562" },
        { VS_FFI_FILEFLAGSMASK, false, false, false, true, "V1.160, Build 562" },
        { 0, true, true, false, false, "Unknown" },
        { 0, true, false, false, false, "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatProgramVersionText(c.found, c.flags, ms, ls, c.withFlags, c.missingText, c.hex),
                  QString::fromLatin1(c.expected));

    QString text = QStringLiteral("Version: ");
    // A minor number of 5 is padded to two digits, so it reads 05 in decimal and in hex.
    FormatVersionText(text, (2u << 16) | 5, (7u << 16) | 3, false);
    EXPECT_EQ(text, QStringLiteral("Version: V2.05, Build 3")); // appends; the release is not shown
    // Because the function appends, the text must be emptied before the second call.
    text.clear();
    FormatVersionText(text, (2u << 16) | 5, 3, true);
    EXPECT_EQ(text, QStringLiteral("V2.05, Build 3"));
}

TEST(GeneralHelpersVersion, ProgramVersionIsTheBuildsOwn)
{
    // flags starts at a value other than zero, so that a call which leaves it unwritten does not
    // pass for a build without flags.
    quint32 flags = 99, ms = 0, ls = 0;
    ASSERT_TRUE(GetProgramFileVersion(flags, ms, ls));
    const TFileVersionInfo v = ProgramVersionInfo();
    EXPECT_EQ(ms, v.MostSignificant());
    EXPECT_EQ(ls, v.LeastSignificant());
    EXPECT_EQ(flags, v.fileFlags);
    // Only the start of the text is compared, so the test need not change with each new version
    // number.
    EXPECT_TRUE(GetProgramVersionText(true, true, false).startsWith(QStringLiteral("64 Bit, ")));
    EXPECT_TRUE(GetProgramVersionText(false, true, false).startsWith(QStringLiteral("V%1.").arg(v.major)));
}

TEST(GeneralHelpersVersion, WindowsVersionText)
{
    struct Case { const char* product; const char* version; const char* build; bool withBuild; const char* expected; };
    // A product name that says Windows 10 is turned into 11 by a high enough build such as 22631,
    // whatever the case of its letters. A build that is no number counts as 0, an empty version
    // leaves two blanks in a row, and an empty product gives "Unknown" whatever the other values
    // are.
    const Case cases[] = {
        { "Windows 10 Pro", "23H2", "22631", true, "Windows 11 Pro 23H2 (Build 22631)" },
        { "windows 10 Home", "23H2", "22631", false, "Windows 11 Home 23H2" },
        { "Windows 10 Pro", "21H2", "22000", true, "Windows 10 Pro 21H2 (Build 22000)" },
        { "Windows 10 Pro", "", "abc", true, "Windows 10 Pro  (Build 0)" },
        { "", "23H2", "22631", true, "Unknown" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatWindowsVersionText(QString::fromLatin1(c.product), QString::fromLatin1(c.version),
                                           QString::fromLatin1(c.build), c.withBuild),
                  QString::fromLatin1(c.expected));

    // Reading a release file from the test data makes the result independent of the machine the
    // test runs on.
    TRegistry::SetOsReleaseFile(QStringLiteral(VESK_TEST_DATA_DIR "/platform/os-release"));
    EXPECT_EQ(GetWindowsVersionText(true), QStringLiteral("Debian GNU/Linux 12 (bookworm) (Build 20240101)"));
    EXPECT_EQ(GetWindowsVersionText(false), QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
    TRegistry::SetOsReleaseFile(QStringLiteral(VESK_TEST_DATA_DIR "/platform/missing-os-release"));
    EXPECT_EQ(GetWindowsVersionText(true), QStringLiteral("Unknown"));
    // The path is static state, so it is reset for the tests that follow.
    TRegistry::SetOsReleaseFile({});
}

TEST(GeneralHelpersText, Transliterate)
{
    struct Case { const char16_t* in; const char16_t* out; };
    // Æ and Œ become two letters, so the result can be longer than the input. Œ and Ÿ lie above
    // U+00FF but are still replaced, which means that the replacement has to come before the
    // dropping. In "ŁódźΩ" only ó and d survive, as "od".
    const Case cases[] = {
        { u"ÀÁÂÃÅ", u"AAAAA" },
        { u"Æ æ Œ œ", u"AE ae OE oe" },
        { u"ÇçÑñ", u"CcNn" },
        { u"ÈÉÊËèéêë", u"EEEEeeee" },
        { u"ÌÍÎÏìíîï", u"IIIIiiii" },
        { u"ÒÓÔÕØòóôõø", u"OOOOOooooo" },
        { u"ÙÚÛùúû", u"UUUuuu" },
        { u"ÝŸýÿ", u"YYyy" },
        { u"ÄÖÜäöüß", u"ÄÖÜäöüß" },           // German umlauts stay
        { u"a×b÷cÐðÞþ", u"a×b÷cÐðÞþ" },        // other Latin-1 stays
        { u"Straße €5 ŁódźΩ", u"Straße 5 od" }, // above U+00FF is dropped
        { u"x\U0001F600y", u"xy" },            // both halves of a surrogate pair go
        { u"", u"" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Transliterate(QString::fromUtf16(c.in)), QString::fromUtf16(c.out));
}

TEST(GeneralHelpersText, WordsAndOrder)
{
    // An empty list sets no condition and matches any text, unlike a list that holds only an empty
    // word. One hit is enough, and case is ignored for umlauts too.
    EXPECT_TRUE(ContainsAnyWord(QStringLiteral("anything"), {}));
    EXPECT_TRUE(ContainsAnyWord(QStringLiteral("Lichtschalter Flur"), { QStringLiteral("xyz"), QStringLiteral("FLUR") }));
    EXPECT_FALSE(ContainsAnyWord(QStringLiteral("Lichtschalter"), { QStringLiteral("Flur") }));
    EXPECT_FALSE(ContainsAnyWord(QStringLiteral("Licht"), { QString() })); // an empty word never matches
    EXPECT_TRUE(ContainsAnyWord(QStringLiteral("Größe"), { QStringLiteral("GRÖ") }));

    QStringList list { QStringLiteral("b"), QString(), QStringLiteral("A"), QString(), QStringLiteral("a") };
    // "A" and "a" compare as equal, so only a stable sort guarantees that they keep their order
    // from the input. An ordinary comparison would put the empty strings first.
    std::stable_sort(list.begin(), list.end(),
                     [](const QString& x, const QString& y) { return CompareTextEmptyLast(x, y) < 0; });
    EXPECT_EQ(list, (QStringList { QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("b"), QString(), QString() }));
    EXPECT_GT(CompareTextEmptyLast(QString(), QStringLiteral("a")), 0);
    EXPECT_LT(CompareTextEmptyLast(QStringLiteral("a"), QString()), 0);
    // Two empty strings must be equal; if each sorted after the other, the order would be
    // contradictory and unusable for a sort.
    EXPECT_EQ(CompareTextEmptyLast(QString(), QString()), 0);
    EXPECT_EQ(CompareTextEmptyLast(QStringLiteral("abc"), QStringLiteral("ABC")), 0);
}

TEST(GeneralHelpersAddress, IPv4Texts)
{
    const quint32 addr = MakeIPAddress(192, 168, 0, 1);
    // The first octet sits in the lowest byte: 192 is C0, 168 is A8, then 00 and 01, which reads
    // 0x0100A8C0 as a number.
    EXPECT_EQ(addr, 0x0100A8C0u);
    EXPECT_EQ(IPAddressToText(addr, 0), QStringLiteral("192.168.0.1"));
    EXPECT_EQ(IPAddressToText(addr, 2), QStringLiteral("192.168.0.1"));
    // The second argument matters only for address 0: 0 prints it as digits, 1 gives an empty
    // text, and 2 or 255 give the word for none.
    EXPECT_EQ(IPAddressToText(0, 0), QStringLiteral("0.0.0.0"));
    EXPECT_EQ(IPAddressToText(0, 1), QString());
    EXPECT_EQ(IPAddressToText(0, 2), QStringLiteral("(Keine)"));
    EXPECT_EQ(IPAddressToText(0, 255), QStringLiteral("(Keine)"));

    struct Case { const char* text; bool valid; quint32 value; };
    // Blanks around the address and everything from the bar on are ignored, but a blank inside it
    // is an error. Leading zeros are read as decimal, and a number too large for 32 bits must fail
    // instead of wrapping round to a valid octet.
    const Case cases[] = {
        { " 10.0.0.1 | Gateway", true, MakeIPAddress(10, 0, 0, 1) },
        { "255.255.255.255", true, 0xFFFFFFFFu },
        { "001.2.3.4", true, MakeIPAddress(1, 2, 3, 4) },
        { "256.1.1.1", false, 0 },
        { "1.2.3", false, 0 },
        { "1.2.3.4.5", false, 0 },
        { "1.2.3.", false, 0 },
        { "1..3.4", false, 0 },
        { "1.2.3.-4", false, 0 },
        { "1.2.3.4x", false, 0 },
        { "1. 2.3.4", false, 0 },
        { "99999999999.1.1.1", false, 0 },
        { "", false, 0 },
    };
    for (const Case& c : cases) {
        // Starting from the opposite value proves that the function writes the flag in both cases.
        // Callers need it, since the 0 returned on failure is also the value of 0.0.0.0.
        bool valid = !c.valid;
        EXPECT_EQ(ParseIPAddress(QString::fromLatin1(c.text), valid), c.value) << c.text;
        EXPECT_EQ(valid, c.valid) << c.text;
    }
    // The word for none is recognised in any case and gives 0, not the fallback of 77. The
    // fallback is used only for text that cannot be parsed.
    EXPECT_EQ(TextToIPAddress(QStringLiteral("(keine)"), 77), 0u);
    EXPECT_EQ(TextToIPAddress(QStringLiteral("8.8.4.4"), 77), MakeIPAddress(8, 8, 4, 4));
    EXPECT_EQ(TextToIPAddress(QStringLiteral("nonsense"), 77), 77u);
}

TEST(GeneralHelpersAddress, MACTexts)
{
    const TMACAddress mac { 0x00, 0x1a, 0x2B, 0xc3, 0xD4, 0xff };
    EXPECT_EQ(MACAddressToText(mac, false), QStringLiteral("00:1A:2B:C3:D4:FF"));
    // The flag makes no difference for a real address; it only decides how an address of all zeros
    // is shown.
    EXPECT_EQ(MACAddressToText(mac, true), QStringLiteral("00:1A:2B:C3:D4:FF"));
    const TMACAddress none {};
    EXPECT_EQ(MACAddressToText(none, true), QString());
    EXPECT_EQ(MACAddressToText(none, false), QStringLiteral("(Keine)"));
    // Only the first four bytes enter the number, the first one lowest: 00, 1A, 2B, C3 give
    // 0xC32B1A00. Addresses that differ only in their last two bytes therefore give the same
    // value.
    EXPECT_EQ(MACAddressToCardinal(mac), 0xC32B1A00u);
}

TEST(GeneralHelpersPlatform, TempFolderBelowThePrivateRoot)
{
    const QString log = GetTempFolder(QStringLiteral("Log"), true);
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log, PrivateTempRoot() + QLatin1Char('/') + ProgramBaseName() + QStringLiteral("/Log"));
    EXPECT_TRUE(QFileInfo(log).isDir());
    EXPECT_TRUE(log.startsWith(VeskHome()));
    const QString help = GetTempFolder(QStringLiteral("Help"), false);
    // This holds only while nothing else run against the same home folder has created the Help
    // folder.
    EXPECT_FALSE(QFileInfo::exists(help)); // not created without the flag
    EXPECT_EQ(GetTempFolder(QString(), false), PrivateTempRoot() + QLatin1Char('/') + ProgramBaseName());
}

TEST(GeneralHelpersPlatform, DrivesUserAndKeys)
{
    // A missing file or folder does not make its drive unavailable, and neither does a relative
    // path.
    EXPECT_FALSE(IsDriveUnavailable(QStringLiteral("/no/such/folder/file.veskiot")));
    EXPECT_FALSE(IsDriveUnavailable(QStringLiteral("relative/file.veskiot")));
    EXPECT_FALSE(IsDriveUnavailable(QDir::tempPath()));
    EXPECT_EQ(GetUniversalFileName(QStringLiteral("/a/b.veskiot")), QStringLiteral("/a/b.veskiot"));
    EXPECT_FALSE(GetCurrentUserName().isEmpty());

    // The fixed service stands in for the keyboard, so the result does not depend on keys held
    // during the run. Shift and Ctrl together give 5.
    SetKeyStateService(std::make_unique<TFixedKeyStateService>(mkShift | mkCtrl));
    EXPECT_EQ(GetModifierKeys(), 5u);
    SetKeyStateService(nullptr);
    EXPECT_EQ(GetModifierKeys(), 0u); // offscreen, no key held
}

TEST(GeneralHelpersWidgets, UniqueControlName)
{
    QWidget window;
    window.setObjectName(QStringLiteral("FormMain"));
    auto* panel = new QWidget(&window);
    panel->setObjectName(QStringLiteral("PanelButtons"));
    auto* button = new QPushButton(panel);
    button->setObjectName(QStringLiteral("ButtonClose"));
    auto* direct = new QPushButton(&window);
    direct->setObjectName(QStringLiteral("ButtonOK"));
    auto* unnamed = new QWidget(&window);
    auto* inner = new QPushButton(unnamed);
    inner->setObjectName(QStringLiteral("ButtonX"));

    // A name consists of the parent's and the control's own, except that a parent which is the
    // window itself is left out. An unnamed parent is represented by its class name. The window
    // has no parent to name it by and gives an empty text, as null does.
    EXPECT_EQ(GetUniqueControlName(button), QStringLiteral("PanelButtons/ButtonClose"));
    EXPECT_EQ(GetUniqueControlName(direct), QStringLiteral("ButtonOK"));
    EXPECT_EQ(GetUniqueControlName(inner), QStringLiteral("QWidget/ButtonX"));
    EXPECT_EQ(GetUniqueControlName(&window), QString());
    EXPECT_EQ(GetUniqueControlName(nullptr), QString());
}

TEST(GeneralHelpersWidgets, MeasureTextExtent)
{
    EXPECT_EQ(MeasureTextExtent(nullptr, QStringLiteral("abc")), QSize(0, 0));
    QFont font(QStringLiteral("DejaVu Sans"), 12);
    const QFontMetrics fm(font);
    // Empty text has no width but keeps the height of a line, whereas a null font gives zero for
    // both.
    EXPECT_EQ(MeasureTextExtent(&font, QString()), QSize(0, fm.height()));
    const QSize abc = MeasureTextExtent(&font, QStringLiteral("abc"));
    EXPECT_EQ(abc.width(), fm.horizontalAdvance(QStringLiteral("abc")));
    EXPECT_GT(MeasureTextExtent(&font, QStringLiteral("abcabc")).width(), abc.width());
    QFont italic = font;
    italic.setItalic(true);
    // Qt reports a negative right bearing where a glyph reaches past its advance, so subtracting
    // it widens the result: an advance of 30 and a bearing of -2 would give 32.
    const QFontMetrics fi(italic);
    // The overhang of the last glyph is added to the advance.
    EXPECT_EQ(MeasureTextExtent(&italic, QStringLiteral("Wf")).width(),
              fi.horizontalAdvance(QStringLiteral("Wf")) - fi.rightBearing(QLatin1Char('f')));
}
