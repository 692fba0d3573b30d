/*
 * Tests file-backed resources: their saved form, the reading of WAV data, and sounds with their
 * types, info text and creation through prompts. Small builders assemble WAV files byte by byte,
 * so a table can vary chunk order, format and size and state the exact samples that must remain.
 * The sound tests send such files through reading, storing and rebuilding. Clock, prompts and
 * global repository are replaced for a test and put back or cleared at its end.
 */
#include "design/resource_file_item.h"
#include "design/resource_sound.h"
#include "live_fixtures.h"
#include "model/document_reader.h"
#include "model/document_writer.h"
#include "model/global_repository.h"
#include "model/project.h"
#include "model/project_nodes.h"
#include "platform/prompt_service.h"
#include "platform/vesk_error.h"
#include "scripted_prompts.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace vesk::platform;

namespace
{
QString Saved(const TItem& aItem)
{
    QString text;
    TDocumentWriter::SaveToJSONString(aItem, text, 0);
    return text;
}

// The caller names the class to create; the JSON only fills it. The result is owned by the pointer
// until a test releases it into a list.
template<class T> std::unique_ptr<T> Loaded(const QString& aJSON)
{
    auto item = std::make_unique<T>();
    TDocumentReader().LoadFromJSONString(*item, aJSON);
    return item;
}

// Writes the low byte first, as WAV requires. Negative samples work through their two's complement
// bits: -3 becomes FD FF.
QByteArray LE16(int aValue) { return QByteArray(1, char(aValue & 0xFF)) + char((aValue >> 8) & 0xFF); }
// Built from two 16-bit halves, low half first: 8000 is 0x1F40 and becomes 40 1F 00 00.
QByteArray LE32(quint32 aValue) { return LE16(int(aValue & 0xFFFF)) + LE16(int(aValue >> 16)); }

// The default 0xFFFFFFFF stands for the real body size; any other value is written as given, even
// if it is wrong. An odd body gets a zero byte that the size does not count: "abc" claims 3 bytes
// but takes 12 in the file, with id, size and padding.
QByteArray Chunk(const char* aId, const QByteArray& aBody, quint32 aClaimedSize = 0xFFFFFFFFu, bool aPad = true)
{
    QByteArray c = QByteArray(aId, 4) + LE32(aClaimedSize == 0xFFFFFFFFu ? quint32(aBody.size()) : aClaimedSize) + aBody;
    if (aPad && (aBody.size() & 1))
        c += '\0';
    return c;
}

// A "fmt " body of 16 (or 18) bytes.
QByteArray Format(quint32 aRate, int aChannels = 1, int aBits = 16, int aSize = 16)
{
    // The byte rate and the block size are derived from the other values: 8000 Hz, mono, 16 bits
    // gives 16000 bytes per second and 2 bytes per frame.
    QByteArray f = LE16(1) + LE16(aChannels) + LE32(aRate) + LE32(aRate * aChannels * aBits / 8) +
                   LE16(aChannels * aBits / 8) + LE16(aBits);
    // Only 18 adds something, an empty extension length. The 40-byte format in the table is made
    // by its own row, which appends 24 bytes.
    if (aSize == 18)
        f += LE16(0);
    return f;
}

// The size field covers the four letters of "WAVE" and the chunks, but not the eight bytes before
// them.
QByteArray Riff(const QByteArray& aChunks) { return "RIFF" + LE32(quint32(4 + aChunks.size())) + "WAVE" + aChunks; }

QByteArray Samples(const std::vector<int>& aValues)
{
    QByteArray s;
    for (int v : aValues)
        s += LE16(v);
    return s;
}

// 1000 samples: 10 silent, 980 loud (alternating sign, magnitude 3 and more), 10 silent.
QByteArray ThousandSamples()
{
    std::vector<int> v(1000, 0);
    // The loud part starts at index 10 with 13 and ends at index 989 with -42, so both edges are
    // clearly louder than the silence around them.
    for (int i = 10; i < 990; ++i)
        v[i] = (i % 2 ? -1 : 1) * (3 + i % 50);
    return Samples(v);
}

// The defaults equal what the table expects of a refused file: not found, no samples, rate 0.
struct TReadResult
{
    bool found = false;
    QByteArray samples;
    quint32 rate = 0;
};

TReadResult Read(const QByteArray& aFile)
{
    QBuffer buffer;
    buffer.setData(aFile);
    buffer.open(QIODevice::ReadOnly);
    TReadResult r;
    r.found = ReadWaveSamples(buffer, r.samples, r.rate);
    return r;
}

TDateTime FixedNow() { return 46000.5; } // 2025-12-09 12:00

// The clock is shared by the whole class, so the destructor resets it. Otherwise later tests would
// go on seeing the fixed time.
struct TFixedClock
{
    TFixedClock() { TResourceFileItem::SetClock(FixedNow); }
    ~TFixedClock() { TResourceFileItem::SetClock(nullptr); }
};

// The file is closed when f goes out of scope, so its bytes are written out before the caller uses
// the path.
QString WriteFile(const QTemporaryDir& aDir, const QString& aName, const QByteArray& aBytes)
{
    const QString path = aDir.filePath(aName);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(aBytes);
    return path;
}
} // namespace

// File resources and documentation --------------------------------------------------------

TEST(FileResource, FailedStateEqualDataAndEmptyDataRoundTrip)
{
    TRecordingUndo undo;
    TResourceFileItem item;
    item.SetFilename(QStringLiteral("/tmp/a.wav"));
    // A time of 0 marks a failed update. It is saved as an empty string, which must load as 0
    // again and not as a date.
    item.SetLastUpdateStateAndDateTime(0);
    QString saved = Saved(item);
    EXPECT_TRUE(saved.contains(QStringLiteral("\"FileData\":\"\""))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("\"LastUpdateStateAndDateTime\":\"\"")));
    auto back = Loaded<TResourceFileItem>(saved);
    EXPECT_EQ(back->LastUpdateStateAndDateTime(), 0.0);
    EXPECT_TRUE(back->FileData().isEmpty());
    EXPECT_EQ(back->Filename(), QStringLiteral("/tmp/a.wav"));
    EXPECT_EQ(back->GetLastUpdateText(), QStringLiteral("Fehler beim Aktualisieren!"));

    // A successful state shows its date and time; data and time survive a save.
    item.SetFileData(QByteArray("\x01\x02\x03", 3));
    item.SetLastUpdateStateAndDateTime(FixedNow());
    back = Loaded<TResourceFileItem>(Saved(item));
    EXPECT_EQ(back->FileData(), QByteArray("\x01\x02\x03", 3));
    EXPECT_NE(back->GetLastUpdateText(), QStringLiteral("Fehler beim Aktualisieren!"));
    EXPECT_TRUE(back->GetLastUpdateText().contains(QStringLiteral("2025"))) << back->GetLastUpdateText().toStdString();

    // Equal bytes: no record, no FileDataChanged.
    struct TCounting : TResourceFileItem
    {
        int fChanges = 0;
        void FileDataChanged() override { ++fChanges; }
    } counting;
    counting.SetFileData(QByteArray("abc"));
    // Taken after the first set, so only records from the second, equal set would show up as a
    // difference.
    const qsizetype records = undo.fRecords.size();
    counting.SetFileData(QByteArray("abc"));
    EXPECT_EQ(counting.fChanges, 1);
    EXPECT_EQ(undo.fRecords.size(), records);
}

TEST(FileResource, DocuKeepsItsDescriptionAndDefaultName)
{
    TResourceDocu docu;
    EXPECT_EQ(docu.GetCaption(ctCaption), QStringLiteral("Neue Dokumentation"));
    EXPECT_EQ(docu.GetImageIndex(), 113);
    // The line break is a carriage return plus line feed, and both characters have to survive the
    // JSON form.
    docu.SetDescription(QStringLiteral("Zeile 1\r\nZeile 2"));
    auto back = Loaded<TResourceDocu>(Saved(docu));
    EXPECT_EQ(back->Description(), QStringLiteral("Zeile 1\r\nZeile 2"));
    TResourceDocu copy;
    copy.Assign(&docu, 0, nullptr);
    EXPECT_EQ(copy.Description(), docu.Description());
    // A missing key reads as empty.
    auto bare = Loaded<TResourceDocu>(QStringLiteral(R"({"Object":{"Classname":"TResourceDocu",)"
                                                     R"("GUID":"{0E3B8C2A-1111-4222-8333-444455556601}"}})"));
    EXPECT_TRUE(bare->Description().isEmpty());
}

// WAV reading --------------------------------------------------------------------------

TEST(WaveData, ReadsTrimsAndRefusesByTheTable)
{
    // Trimming keeps the samples from the first loud one up to, but not including, the last loud
    // one. Here these are indexes 10 and 989, so 979 samples remain, starting at byte 20.
    // Magnitudes up to 2 count as silence, as the row with quiet samples shows.
    const QByteArray thousand = ThousandSamples();
    // Read in pairs these are 20 equal loud samples. The last one is dropped, which leaves 19
    // samples or 38 bytes.
    const QByteArray loud8 = QByteArray(40, char(0x40));            // 8-bit data read as 16-bit
    // The channels are not separated when trimming: 5 is the last loud value and is dropped
    // together with the quiet 1, leaving four values or 8 bytes.
    const QByteArray stereo = Samples({100, -100, 200, -200, 5, 1}); // interleaved pairs
    struct Case
    {
        const char* name;
        QByteArray file;
        bool found;
        QByteArray samples;
        quint32 rate;
    };
    // The format must come before the data and be 16 or 18 bytes long. A file of silence still
    // counts as found and keeps its rate, unlike a refused one. With a single loud sample the
    // first and last loud positions coincide, so nothing is left.
    const Case cases[] = {
        {"1000 samples keep 10 to 988", Riff(Chunk("fmt ", Format(8000)) + Chunk("data", thousand)), true,
         thousand.mid(20, 979 * 2), 8000},
        {"18-byte format", Riff(Chunk("fmt ", Format(22050, 1, 16, 18)) + Chunk("data", thousand)), true,
         thousand.mid(20, 979 * 2), 22050},
        {"40-byte format yields nothing", Riff(Chunk("fmt ", Format(8000) + QByteArray(24, '\0')) + Chunk("data", thousand)),
         false, {}, 0},
        {"data before format yields nothing", Riff(Chunk("data", thousand) + Chunk("fmt ", Format(8000))), false, {}, 0},
        {"quiet samples only", Riff(Chunk("fmt ", Format(11025)) + Chunk("data", Samples({0, 2, -2, 1, 0}))), true, {}, 11025},
        {"8-bit kept byte for byte", Riff(Chunk("fmt ", Format(8000, 1, 8)) + Chunk("data", loud8)), true, loud8.left(38), 8000},
        {"stereo kept byte for byte", Riff(Chunk("fmt ", Format(44100, 2, 16)) + Chunk("data", stereo)), true,
         stereo.left(8), 44100},
        {"odd LIST chunk with its pad byte", Riff(Chunk("fmt ", Format(8000)) + Chunk("LIST", "abc") + Chunk("data", thousand)),
         true, thousand.mid(20, 979 * 2), 8000},
        {"no RIFF header", Chunk("fmt ", Format(16000)) + Chunk("data", thousand), true, thousand.mid(20, 979 * 2), 16000},
        {"RIFF of another kind", "RIFF" + LE32(100) + "AVI " + Chunk("fmt ", Format(8000)) + Chunk("data", thousand), false, {}, 0},
        {"data size beyond the end is clamped", Riff(Chunk("fmt ", Format(8000)) + Chunk("data", thousand, 0xFFFFFFF0u)), true,
         thousand.mid(20, 979 * 2), 8000},
        {"a later data chunk replaces", Riff(Chunk("fmt ", Format(8000)) + Chunk("data", Samples({9, 9, 9})) +
                                             Chunk("data", Samples({0, 7, 8, 0}))),
         true, Samples({7}), 8000},
        {"single loud sample leaves nothing", Riff(Chunk("fmt ", Format(8000)) + Chunk("data", Samples({0, 300, 0}))), true, {},
         8000},
        {"an MP3 file", QByteArray("ID3\x03\x00\x00\x00\x00\x00\x10", 10) + QByteArray(64, 'x'), false, {}, 0},
        {"empty", QByteArray(), false, {}, 0},
    };
    for (const Case& c : cases) {
        const TReadResult r = Read(c.file);
        EXPECT_EQ(r.found, c.found) << c.name;
        EXPECT_EQ(r.samples, c.samples) << c.name << ": " << r.samples.size() << " bytes";
        EXPECT_EQ(r.rate, c.rate) << c.name;
    }
}

// Sounds -----------------------------------------------------------------------------------

TEST(Sound, BuiltWaveIsReadByPythonWithTheSameRateAndFrames)
{
    TResourceSound sound;
    QBuffer source;
    source.setData(Riff(Chunk("fmt ", Format(22050)) + Chunk("data", ThousandSamples())));
    source.open(QIODevice::ReadOnly);
    // ReadWaveData returns the trimmed samples and sets the sample rate on the sound itself, but
    // storing the bytes is left to the caller.
    sound.SetFileData(sound.ReadWaveData(&source));
    EXPECT_EQ(sound.SampleRate(), 22050u);
    ASSERT_EQ(sound.FileData().size(), 979 * 2);
    QByteArray wave;
    sound.BuildWaveStream(wave);
    // The header takes 46 bytes: 12 for RIFF and WAVE, 26 for a format chunk with an 18-byte body,
    // and 8 for the head of the data chunk.
    EXPECT_EQ(wave.size(), 46 + 979 * 2);
    EXPECT_NEAR(sound.GetDuration(), 979.0 / 22050.0, 1e-12);

    // An independent reader checks the header fields. Without it the test is reported as skipped,
    // though the checks above have already run.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    QTemporaryDir dir;
    const QString path = WriteFile(dir, QStringLiteral("built.wav"), wave);
    QProcess p;
    p.start(python, {QStringLiteral("-c"),
                     QStringLiteral("import sys, wave\nw = wave.open(sys.argv[1])\n"
                                    "print(w.getframerate(), w.getnframes(), w.getnchannels(), w.getsampwidth())"),
                     path});
    ASSERT_TRUE(p.waitForFinished(60000));
    // The four numbers are rate, frames, channels and bytes per sample. Trimming removes the line
    // end that print adds.
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QStringLiteral("22050 979 1 2"))
        << p.readAllStandardError().toStdString();
}

TEST(Sound, TypeOutsideTheSharedLibraryIsCustomAndInsideKept)
{
    const QString json = QStringLiteral(R"({"Object":{"Classname":"TResourceSound","GUID":"{0E3B8C2A-1111-4222-8333-444455556602}",)"
                                        R"("EditName":"Gong","Filename":"","FileData":"","LastUpdateStateAndDateTime":"",)"
                                        R"("SampleRate":8000,"Type":"rstAlarm"}})");
    TVeskIoTProject* project = TVeskIoTProject::New();
    auto sound = Loaded<TResourceSound>(json);
    auto* list = new TResourceItemList(project->GetRepository());
    // The list takes over the released sound, so deleting the list later is enough.
    list->AddToEnd(sound.release());
    auto* inProject = static_cast<TResourceSound*>(list->Get(0));
    // The JSON says rstAlarm, but below a project's repository the type is not available. It
    // therefore reads as rstCustom, and saving writes that value too.
    EXPECT_FALSE(inProject->IsTypeAvailable());
    EXPECT_EQ(inProject->Type(), TResourceSound::rstCustom);
    EXPECT_TRUE(Saved(*inProject).contains(QStringLiteral("\"Type\":\"rstCustom\"")));
    inProject->SetType(TResourceSound::rstDoorbell); // refused in a project
    EXPECT_EQ(inProject->GetDetailText(), QStringLiteral("Benutzerdefiniert"));
    // The list is taken out of the repository before it is deleted, so the project does not keep a
    // pointer to it.
    list->SetOwner(nullptr);
    delete list;

    auto* library = new TGlobalRepository();
    // The same JSON is loaded again, now below the global repository, where the stored type is
    // kept and may be changed.
    SetGlobalRepository(library);
    auto* libraryList = new TResourceItemList(library);
    libraryList->AddToEnd(Loaded<TResourceSound>(json).release());
    auto* inLibrary = static_cast<TResourceSound*>(libraryList->Get(0));
    EXPECT_TRUE(inLibrary->IsTypeAvailable());
    EXPECT_EQ(inLibrary->Type(), TResourceSound::rstAlarm);
    inLibrary->SetType(TResourceSound::rstDoorbell);
    EXPECT_EQ(inLibrary->GetDetailText(), QStringLiteral("Türklingel"));
    EXPECT_TRUE(Saved(*inLibrary).contains(QStringLiteral("\"Type\":\"rstDoorbell\"")));
    libraryList->SetOwner(nullptr);
    delete libraryList;
    // The global pointer is cleared before the library is deleted, so it never refers to a
    // destroyed object.
    SetGlobalRepository(nullptr);
    delete library;
    delete project;
}

TEST(Sound, InfoTextAndReloadFailures)
{
    TFixedClock clock;
    TResourceSound sound;
    EXPECT_TRUE(sound.GetSoundInfo().isEmpty());
    QTemporaryDir dir;
    const QString path = WriteFile(dir, QStringLiteral("klingel.wav"),
                                   Riff(Chunk("fmt ", Format(8000)) + Chunk("data", ThousandSamples())));
    ASSERT_TRUE(sound.ReloadSound(path));
    // The parts are separated by a carriage return alone. The duration comes from the trimmed
    // data: 979 samples at 8000 Hz are 0.122375 s, shown as 0.122.
    EXPECT_EQ(sound.GetSoundInfo(),
              QStringLiteral("Dateiname: klingel.wav\rSamplingrate: 8000Hz\rDauer: 0.122s\rZuletzt aktualisiert: %1")
                  .arg(sound.GetLastUpdateText()));
    // A vanished file keeps data and rate and reports the failure.
    const QByteArray data = sound.FileData();
    QFile::remove(path);
    // An empty path reloads from the file name remembered by the previous call, which no longer
    // exists. Only the update state changes: it becomes 0 although the clock is fixed at a valid
    // time.
    EXPECT_FALSE(sound.ReloadSound(QString()));
    EXPECT_EQ(sound.FileData(), data);
    EXPECT_EQ(sound.SampleRate(), 8000u);
    EXPECT_EQ(sound.LastUpdateStateAndDateTime(), 0.0);
    EXPECT_TRUE(sound.GetSoundInfo().endsWith(QStringLiteral("Fehler beim Aktualisieren!")));
}

TEST(Sound, CreateManualAddsNothingWhenCancelledOrUnreadable)
{
    TVeskIoTProject* project = TVeskIoTProject::New();
    QTemporaryDir dir;
    const QString good = WriteFile(dir, QStringLiteral("Tür Gong.wav"), Riff(Chunk("fmt ", Format(8000)) + Chunk("data", ThousandSamples())));
    {
        // Each block installs its own scripted answers, which last until the block ends.
        TScriptedPrompts prompts({QStringLiteral("Cancel")});
        EXPECT_THROW(TResourceSound::CreateManual(), EAbort);
    }
    {
        // This file was never written. An unreadable choice ends in the same exception as a
        // cancelled prompt, so callers need to handle only one case.
        TScriptedPrompts prompts({QStringLiteral("file:") + dir.filePath(QStringLiteral("fehlt.wav"))});
        EXPECT_THROW(TResourceSound::CreateManual(), EAbort);
    }
    {
        // The number after # comes back as the chosen filter index. It is remembered in the
        // project along with the folder, while the sound is named after the file without its
        // extension.
        TScriptedPrompts prompts({QStringLiteral("file:") + good + QStringLiteral("#2")});
        std::unique_ptr<TResourceSound> sound(TResourceSound::CreateManual());
        EXPECT_EQ(sound->EditName(), QStringLiteral("Tür Gong"));
        EXPECT_EQ(sound->FileData().size(), 979 * 2);
        EXPECT_EQ(project->fSoundFilterIndex, 2);
        EXPECT_EQ(project->fSoundInitialDir, dir.path());
        ASSERT_EQ(prompts.fService->Records().size(), 1);
    }
    // A list adds through the class's own creation: nothing on cancel.
    TResourceItemList sounds;
    // The list needs the class to know what to create. Through the list, a cancelled prompt shows
    // up as a false result and not as an exception.
    sounds.SetChildItemClass(&TResourceSound::staticMetaObject);
    {
        TScriptedPrompts prompts({QStringLiteral("Cancel")});
        EXPECT_FALSE(sounds.DoUserAdd(nullptr, uoDirectClass));
        EXPECT_EQ(sounds.Count(), 0);
    }
    {
        TScriptedPrompts prompts({QStringLiteral("file:") + good});
        EXPECT_TRUE(sounds.DoUserAdd(nullptr, uoDirectClass));
        // The count is asserted, because the next line reads the first entry.
        ASSERT_EQ(sounds.Count(), 1);
        EXPECT_EQ(sounds.Get(0)->EditName(), QStringLiteral("Tür Gong"));
    }
    delete project;
}
