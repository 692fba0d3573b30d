// Project and shared library files: saving, the version rule, files held by
// another program, damaged files.
#include "common/document_edits.h"
#include "common/file_permissions.h"
#include "common/file_size_limit.h"
#include "common/file_snapshot.h"
#include "common/held_read.h"
#include "common/immutable_file.h"
#include "common/packed_bomb.h"
#include "common/small_disk.h"
#include "common/traced_process.h"
#include "model/byte_buffer.h"
#include "model/colors.h"
#include "model/document_reader.h"
#include "model/document_writer.h"
#include "model/global_repository.h"
#include "model/project.h"
#include "model/project_nodes.h"
#include "model/repository.h"
#include "model/window_services.h"
#include "platform/command_line.h"
#include "platform/file_replacement.h"
#include "platform/program_paths.h"
#include "platform/prompt_service.h"
#include "platform/registry.h"
#include "platform/version_info.h"
#include "platform/vesk_error.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <iostream>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <map>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace vesk::platform;

namespace
{
// Scripted answers, and a look at what stands on the disk the moment a box shows.
class TWatchedPrompts : public TScriptedPromptService
{
public:
    std::function<void(const TPromptRequest&)> WhenShown;
    TPromptResult MessageBox(const TPromptRequest& aRequest) override
    {
        if (WhenShown)
            WhenShown(aRequest);
        return TScriptedPromptService::MessageBox(aRequest);
    }
};

struct ProjectFile : ::testing::Test
{
    void SetUp() override
    {
        auto service = std::make_unique<TWatchedPrompts>();
        prompts = service.get();
        SetPromptService(std::move(service));
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        library.reset();
        delete GetProject();
        delete GetGlobalRepository();
        WindowServices() = TWindowServices();
        SetPromptService(nullptr);
        SetCommandLineArguments({});
    }
    QString Path(const QString& aName) const { return dir.filePath(aName); }
    static QByteArray Read(const QString& aPath)
    {
        QFile f(aPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void Write(const QString& aPath, const QByteArray& aBytes)
    {
        QFile f(aPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(aBytes);
    }
    // A document file written as the program writes one.
    static void WriteDocument(const TItem& aItem, const QString& aPath, bool aCompressed)
    {
        TFileReplacement file(aPath);
        QString error;
        ASSERT_TRUE(TDocumentWriter::SaveToFile(aItem, file, QString(), aCompressed, error)) << error.toStdString();
    }
    // A saved project of the running version with a folder "Ordner".
    QString SavedProject(const QString& aName)
    {
        TVeskIoTProject* p = TVeskIoTProject::New();
        p->SetEditName(QStringLiteral("Haus"));
        p->Repository()->Nodes()->SubNodes()->AddToEnd(TFolderNode::CreateManual(QStringLiteral("Ordner")));
        const QString path = QFileInfo(aName).isAbsolute() ? aName : Path(aName);
        EXPECT_TRUE(p->SaveAsToFile(path));
        delete p;
        return path;
    }
    // A process that holds the file locked until it is killed.
    std::unique_ptr<QProcess> HoldLocked(const QString& aPath, bool aShared)
    {
        auto process = std::make_unique<QProcess>();
        QStringList args = {QStringLiteral("-o")}; // the command does not inherit the lock
        if (aShared)
            args << QStringLiteral("-s");
        args << aPath << QStringLiteral("-c") << QStringLiteral("echo locked; sleep 60");
        process->start(QStringLiteral("flock"), args);
        EXPECT_TRUE(process->waitForReadyRead(10000));
        return process;
    }
    // Whether another program can take the file's lock now (exclusive or shared).
    static bool Lockable(const QString& aPath, bool aShared)
    {
        QProcess probe;
        probe.start(QStringLiteral("flock"), {QStringLiteral("-n"), aShared ? QStringLiteral("-s") : QStringLiteral("-x"), aPath,
                                              QStringLiteral("true")});
        return probe.waitForFinished(10000) && probe.exitCode() == 0;
    }
    QStringList Texts() const
    {
        QStringList texts;
        for (const auto& record : prompts->Records())
            texts << record.text;
        return texts;
    }
    // A project file at aPath holding a color of a class this program does not
    // know, so that its load leaves it out; its bytes.
    QByteArray ProjectWithLeftOutItem(const QString& aPath)
    {
        TVeskIoTProject* made = TVeskIoTProject::New();
        made->SetEditName(QStringLiteral("Haus"));
        TResourceColor* color = TResourceColor::CreateManual(0x0000FF);
        color->SetEditName(QStringLiteral("Fremd"));
        made->Repository()->Nodes()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(color));
        const QUuid unknown = color->GUID();
        EXPECT_TRUE(made->SaveAsToFile(aPath));
        delete made;
        const QByteArray original = ChangeClassOf(Read(aPath), unknown, "TResourceColorOfTomorrow");
        EXPECT_FALSE(original.isEmpty());
        Write(aPath, original);
        return original;
    }
    // The project and the shared library, each loaded from its file and
    // saved through the same steps, for tests that hold for both.
    struct TDocument
    {
        const char* kind;
        QString path;
        std::function<void(const QString&)> edit; // a change, marked
        std::function<bool()> save;
        std::function<bool()> modified;
    };
    TDocument OpenProject(const QString& aPath)
    {
        TVeskIoTProject* p = TVeskIoTProject::LoadFromFile(aPath);
        return {"project", aPath,
                [p](const QString& aName) {
                    p->SetEditName(aName);
                    p->Modified();
                },
                [p] { return p->SaveToFile(); }, [p] { return p->IsModified(); }};
    }
    // Editable and written as text; kept in library.
    TDocument OpenLibrary(const QString& aPath)
    {
        SetCommandLineArguments({QStringLiteral("-GlobalRepositoryEditable"), QStringLiteral("-GlobalRepositoryUncompressed")});
        library.reset(TGlobalRepository::LoadFromFile(aPath));
        EXPECT_TRUE(library->GetEditable());
        TGlobalRepository* l = library.get();
        return {"library", aPath,
                [l](const QString& aName) {
                    l->SetEditName(aName);
                    l->Modified();
                },
                [l] { return l->SaveToFile(); }, [l] { return l->GetModified(); }};
    }
    // A shared library file with a folder.
    QString SavedLibrary(const QString& aName)
    {
        std::unique_ptr<TGlobalRepository> made(TGlobalRepository::CreateManual());
        made->SetEditName(QStringLiteral("Bibliothek"));
        made->Nodes()->SubNodes()->AddToEnd(TFolderNode::CreateManual(QStringLiteral("Ordner")));
        const QString path = QFileInfo(aName).isAbsolute() ? aName : Path(aName);
        WriteDocument(*made, path, false);
        return path;
    }

    QTemporaryDir dir;
    TWatchedPrompts* prompts = nullptr;
    std::unique_ptr<TGlobalRepository> library;
};

QByteArray Inflate(const QByteArray& aPacked)
{
    QByteArray out(64 << 20, Qt::Uninitialized);
    uLongf length = uLongf(out.size());
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(aPacked.constData()), uLong(aPacked.size())) != Z_OK)
        return QByteArray();
    out.resize(qsizetype(length));
    return out;
}
} // namespace

TEST_F(ProjectFile, SavesPlainAndCompressedWithVersionRecordThatPythonReads)
{
    for (const QString& name : {QStringLiteral("a.veskiot"), QStringLiteral("b.veskiotc")}) {
        const QString path = SavedProject(name);
        QByteArray bytes = Read(path);
        const bool compressed = name.endsWith(QLatin1Char('c'));
        if (compressed)
            bytes = Inflate(bytes);
        ASSERT_FALSE(bytes.isEmpty()) << name.toStdString();
        const QString text = QString::fromUtf8(bytes);
        EXPECT_EQ(text.endsWith(QLatin1String("\r\n")), !compressed);
        // Keys in order, and the version record in its forms.
        QStringList keys = {"\"Classname\": \"TVeskIoTProject\"", "\"EditName\": \"Haus\"", "\"Version\"", "\"FileFlags\": \"0x",
                            "\"HighVersion\": \"0x", "\"LowVersion\": \"0x", "\"Program\": \"V", "\"Windows\"", "\"Date\"", "\"Time\"",
                            "\"AnimationFilterIndex\"", "\"AnimationInitialDir\"", "\"SoundFilterIndex\"", "\"SoundInitialDir\"",
                            "\"LiveTest\": false", "\"LibraryViewStyle\": \"lvsLargeIcons\"", "\"Repository\"", "\"Classname\": \"TRepository\"",
                            "\"Nodes\""};
        qsizetype at = 0;
        for (const QString& key : keys) {
            const qsizetype next = text.indexOf(key, at);
            EXPECT_GE(next, 0) << key.toStdString() << " in " << name.toStdString();
            at = qMax(at, next);
        }
        const TFileVersionInfo v = ProgramVersionInfo();
        EXPECT_TRUE(text.contains(QString::asprintf("\"HighVersion\": \"0x%.8X\"", v.MostSignificant())));
        EXPECT_TRUE(text.contains(QStringLiteral("\"Program\": \"V%1.%2, Build %3\"").arg(v.major).arg(v.minor, 2, 10, QLatin1Char('0')).arg(v.build)));
        const QString script = QStringLiteral(
            "import json,re,sys,zlib\n"
            "d=open(sys.argv[1],'rb').read()\n"
            "d=zlib.decompress(d) if sys.argv[1].endswith('c') else d\n"
            "o=json.loads(d)['Object']\n"
            "v=o['Version']\n"
            "assert re.fullmatch(r'0x[0-9A-F]{8}',v['HighVersion']) and re.fullmatch(r'0x[0-9A-F]{8}',v['FileFlags'])\n"
            "assert re.fullmatch(r'\\d\\d\\.\\d\\d\\.\\d{4}',v['Date']) and re.fullmatch(r'\\d\\d:\\d\\d:\\d\\d',v['Time'])\n"
            "print(o['Repository']['Nodes']['SubNodes']['Items'][0]['EditName'])\n");
        QProcess python;
        python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, path});
        ASSERT_TRUE(python.waitForFinished(30000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        EXPECT_EQ(python.readAllStandardOutput().trimmed(), QByteArray("Ordner"));
        // And it reads back.
        TVeskIoTProject* loaded = TVeskIoTProject::LoadFromFile(path);
        EXPECT_EQ(loaded->EditName(), QStringLiteral("Haus"));
        EXPECT_EQ(loaded->Repository()->Nodes()->SubNodes()->Get(0)->GetText(), QStringLiteral("Ordner"));
        delete loaded;
    }
}

TEST_F(ProjectFile, BackupsAndKnownProjects)
{
    EXPECT_TRUE(TVeskIoTProject::IsCompressedFileName(QStringLiteral("x.VESKIOTC")));
    EXPECT_TRUE(TVeskIoTProject::IsCompressedFileName(QStringLiteral("x.veskiotc.bak")));
    EXPECT_FALSE(TVeskIoTProject::IsCompressedFileName(QStringLiteral("x.veskiot.bak")));
    EXPECT_FALSE(TVeskIoTProject::IsCompressedFileName(QStringLiteral("x.veskiot")));

    // The first save under a path: a new GUID, remembered; the file was empty, so no ".bak".
    TVeskIoTProject* p = TVeskIoTProject::New();
    const QUuid original = p->GUID();
    ASSERT_TRUE(p->SaveAsToFile(Path("p.veskiot")));
    EXPECT_NE(p->GUID(), original);
    EXPECT_FALSE(p->IsModified());
    EXPECT_FALSE(QFile::exists(Path("p.veskiot.bak")));
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(GetRegistrySettingsKey() + QStringLiteral("\\KnownProjects"), false));
    EXPECT_EQ(registry.ReadString(Path("p.veskiot")), GUIDToString(p->GUID()));
    const QByteArray first = Read(Path("p.veskiot"));
    // The next save keeps the GUID and backs up what was there.
    const QUuid kept = p->GUID();
    p->SetEditName(QStringLiteral("Zwei"));
    ASSERT_TRUE(p->SaveToFile());
    EXPECT_EQ(p->GUID(), kept);
    EXPECT_EQ(Read(Path("p.veskiot.bak")), first);

    // A ".veskiotc.bak" project is saved compressed and gets no backup of its own.
    ASSERT_TRUE(p->SaveAsToFile(Path("q.veskiotc.bak")));
    ASSERT_TRUE(p->SaveToFile());
    EXPECT_FALSE(QFile::exists(Path("q.veskiotc.bak.bak")));
    EXPECT_FALSE(Inflate(Read(Path("q.veskiotc.bak"))).isEmpty());
    delete p;
}

TEST_F(ProjectFile, NewerVersionsAskThreeQuestions)
{
    const QString path = SavedProject(QStringLiteral("v.veskiot"));
    QByteArray text = Read(path);
    const TFileVersionInfo v = ProgramVersionInfo();
    auto withVersion = [&](quint32 aHigh, quint32 aLow) {
        QByteArray t = text;
        t.replace(QString::asprintf("\"HighVersion\": \"0x%.8X\"", v.MostSignificant()).toUtf8(), QString::asprintf("\"HighVersion\": \"0x%.8X\"", aHigh).toUtf8());
        t.replace(QString::asprintf("\"LowVersion\": \"0x%.8X\"", v.LeastSignificant()).toUtf8(), QString::asprintf("\"LowVersion\": \"0x%.8X\"", aLow).toUtf8());
        Write(path, t);
    };
    // An older major with a higher build opens without questions.
    withVersion(quint32(v.major - 1) << 16 | 5, 60000);
    delete TVeskIoTProject::LoadFromFile(path);
    EXPECT_TRUE(prompts->Records().isEmpty());

    withVersion(quint32(v.major + 1) << 16, 1);
    struct TCase
    {
        QStringList answers;
        int questions;
        bool opens;
    };
    for (const TCase& c : {TCase{{"No"}, 1, false}, TCase{{"Yes", "Abort"}, 2, false}, TCase{{"Yes", "Ignore", "Cancel"}, 3, false},
                           TCase{{"Yes", "Ignore", "Yes"}, 3, true}}) {
        prompts->Clear();
        for (const QString& a : c.answers)
            prompts->AddAnswer(a);
        if (c.opens) {
            TVeskIoTProject* p = TVeskIoTProject::LoadFromFile(path);
            EXPECT_TRUE(p->FileName().isEmpty()); // the next save asks for a name
            EXPECT_FALSE(p->SaveToFile());
            delete p;
        } else {
            EXPECT_THROW(TVeskIoTProject::LoadFromFile(path), EAbort);
            EXPECT_EQ(GetProject(), nullptr);
        }
        ASSERT_EQ(prompts->Records().size(), c.questions);
    }
    const auto& r = prompts->Records();
    EXPECT_TRUE(r[0].text.startsWith(QStringLiteral("Das Projekt wurde mit einer neueren Version (V%1.00, Build 1) des Vesk Tessaros erstellt.\rDie aktuelle Version des Vesk Tessaros ist jedoch V%2.")
                                          .arg(v.major + 1).arg(v.major)));
    EXPECT_EQ(r[1].text, QStringLiteral("Wollen Sie unsere Warnung wirklich ignorieren und trotzdem fortfahren?"));
    EXPECT_TRUE(r[2].text.startsWith(QStringLiteral("Wir empfehlen Ihnen das Projekt unter einem neuen Namen zu speichern")));

    // While the splash is active: refused without a question, also on a worker thread.
    prompts->Clear();
    WindowServices().IsSplashActive = [] { return true; };
    bool refused = false;
    // A std::thread: its join orders the worker's writes before the checks
    // (QThread::wait returns through locks the thread checker cannot see).
    std::thread worker([&] {
        try {
            TVeskIoTProject::LoadFromFile(path);
        } catch (const EAbort&) {
            refused = true;
        }
    });
    worker.join();
    EXPECT_TRUE(refused);
    EXPECT_TRUE(prompts->Records().isEmpty());
}

TEST_F(ProjectFile, FileHeldByAnotherProgram)
{
    const QString path = SavedProject(QStringLiteral("held.veskiot"));
    {
        auto holder = HoldLocked(path, false);
        EXPECT_FALSE(TVeskIoTProject::CanLoad(path, true));
        EXPECT_THROW(TVeskIoTProject::LoadFromFile(path), EAbort);
        EXPECT_EQ(GetProject(), nullptr);
        ASSERT_EQ(prompts->Records().size(), 2);
        EXPECT_EQ(prompts->Records()[0].text,
                  QStringLiteral("Der Zugriff auf das Projekt\r%1\rist nicht möglich da dieses bereits in einem anderen Programm geöffnet ist!").arg(path));
        EXPECT_EQ(prompts->Records()[1].text, QStringLiteral("Die Datei wird bereits verwendet und kann daher nicht geöffnet werden!"));
        holder->kill();
        holder->waitForFinished();
    }
    prompts->Clear();
    EXPECT_FALSE(TVeskIoTProject::CanLoad(Path("missing.veskiot"), true));
    EXPECT_EQ(prompts->Records().value(0).text, QStringLiteral("Das Projekt\r%1\rwurde nicht gefunden!").arg(Path("missing.veskiot")));
    // Opened here: the file is ours alone, and asking for it again is answered silently.
    TVeskIoTProject* p = TVeskIoTProject::LoadFromFile(path);
    EXPECT_FALSE(TVeskIoTProject::CanLoad(path, false));
    QProcess probe;
    probe.start(QStringLiteral("flock"), {QStringLiteral("-n"), path, QStringLiteral("true")});
    ASSERT_TRUE(probe.waitForFinished(10000));
    EXPECT_NE(probe.exitCode(), 0);
    delete p;
}

TEST_F(ProjectFile, DamagedFilesLeaveNoProjectAndNoLock)
{
    const QString good = SavedProject(QStringLiteral("good.veskiot"));
    const QByteArray text = Read(good);
    const QString damaged = QStringLiteral("Das Projekt\r%1\rkann nicht geöffnet werden, da die Datei beschädigt ist!");
    const QString empty = QStringLiteral("Das Projekt\r%1\rkann nicht geöffnet werden, da die Datei leer ist!");
    const QString notAProject = QStringLiteral("Die Datei\r%1\rist keine Projektdatei des Vesk Tessaros und kann daher nicht geöffnet werden!");
    struct TCase
    {
        const char* name;
        QByteArray bytes;
        const char* message;
        QString told;
    };
    QByteArray foreign = text;
    foreign.replace("TVeskIoTProject", "TGlobalRepositor");
    QByteArray small = "{\"Object\": {\"Classname\": \"TVeskIoTProject\"}}";
    small = small.leftJustified(129, ' ');
    const QByteArray packed = qCompress(text).mid(4); // a zlib stream without Qt's length prefix
    QByteArray noise;
    for (int i = 0; i < 300; ++i)
        noise += char((i * 7919) % 251);
    // A small packed file whose text runs on past what any document may unpack to.
    const QByteArray bomb = PackedBomb(text.left(text.indexOf("\"Version\"")) + "\"SoundInitialDir\": \"",
                                       qint64(cMaxUnpackedText >> 20) + 1, "\"}}");
    ASSERT_FALSE(bomb.isEmpty());
    ASSERT_LT(bomb.size(), 2 << 20);
    const char* invalid = "The file has an invalid JSON Format!";
    for (const TCase& c : {TCase{"truncated.veskiot", text.left(text.size() / 2), "Get JSON object failed!", damaged},
                           TCase{"foreign.veskiot", foreign, invalid, notAProject},
                           // Too short for any project, but a project's beginning.
                           TCase{"small.veskiot", small, invalid, damaged},
                           TCase{"head.veskiot", text.left(100), invalid, damaged},
                           TCase{"head.veskiotc", packed.left(60), invalid, damaged},
                           TCase{"short.veskiot", "{\"Object\": {\"Classname\": \"TGlobalRepository\"}}", invalid, notAProject},
                           TCase{"empty.veskiot", QByteArray(), invalid, empty},
                           TCase{"noise.veskiot", noise, invalid, notAProject},
                           TCase{"truncated.veskiotc", packed.left(packed.size() / 2), invalid, damaged},
                           TCase{"bomb.veskiotc", bomb, invalid, damaged}}) {
        const QString path = Path(QString::fromLatin1(c.name));
        Write(path, c.bytes);
        try {
            TVeskIoTProject::LoadFromFile(path);
            ADD_FAILURE() << c.name;
        } catch (const EVeskError& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("TVeskIoTProject."))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.message))) << e.Message().toStdString();
            // The user reads which file it is and what is wrong with it.
            EXPECT_EQ(TVeskIoTProject::LoadFailureText(path, e), c.told.arg(path)) << c.name;
        }
        EXPECT_EQ(GetProject(), nullptr);
        QProcess probe;
        probe.start(QStringLiteral("flock"), {QStringLiteral("-n"), path, QStringLiteral("true")});
        ASSERT_TRUE(probe.waitForFinished(10000));
        EXPECT_EQ(probe.exitCode(), 0) << c.name;
    }
}

TEST_F(ProjectFile, StoresWithoutListsAndSharedLibraryFiles)
{
    // A project store without "ResourceColors" has none; the shared library keeps its defaults.
    const QByteArray bare = "{\"Object\": {\"Classname\": \"TVeskIoTProject\", \"GUID\": \"{00000000-0000-0000-0000-000000000001}\", "
                            "\"LibraryViewStyle\": \"lvsHuge\", \"Repository\": {\"Classname\": \"TRepository\"}}}";
    Write(Path("bare.veskiot"), bare);
    TVeskIoTProject* p = TVeskIoTProject::LoadFromFile(Path("bare.veskiot"));
    EXPECT_EQ(p->Repository()->ResourceColors()->Count(), 0);
    EXPECT_EQ(p->Repository()->ResourceFonts()->Count(), 0);
    EXPECT_EQ(p->LibraryViewStyle(), lvsLargeIcons);
    delete p;
    const QByteArray library = "{\"Object\": {\"Classname\": \"TGlobalRepository\", \"GUID\": \"{00000000-0000-0000-0000-000000000002}\", "
                               "\"EditName\": \"Die Bibliothek des Herstellers mit allen Designs\"}}";
    Write(Path("lib.vesklib"), library);
    std::unique_ptr<TGlobalRepository> shared(TGlobalRepository::LoadFromFile(Path("lib.vesklib")));
    EXPECT_EQ(shared->ResourceColors()->Count(), 6);
    EXPECT_EQ(shared->ResourceFonts()->Count(), 1);
    EXPECT_FALSE(shared->GetEditable());
    EXPECT_FALSE(shared->SaveToFile());
    EXPECT_THROW(TGlobalRepository::LoadFromFile(Path("none.vesklib")), EVeskError);

    // A damaged library file and a project file in its place say so.
    Write(Path("cut.vesklib"), library.left(library.size() - 20).leftJustified(200, ' '));
    Write(Path("project.vesklib"), bare.leftJustified(200, ' '));
    for (const auto& [name, told] : {std::pair{"cut.vesklib", "Die Datei der Vesk Bibliothek ist beschädigt."},
                                     std::pair{"project.vesklib", "Die Datei ist keine Vesk Bibliothek."}}) {
        try {
            delete TGlobalRepository::LoadFromFile(Path(QString::fromLatin1(name)));
            ADD_FAILURE() << name;
        } catch (const EVeskError& e) {
            EXPECT_EQ(TGlobalRepository::LoadFailureText(e), QString::fromUtf8(told)) << name;
        }
    }
}

TEST_F(ProjectFile, WriteProtectedFileOpensForReadingOnly)
{
    const QString path = SavedProject(QStringLiteral("protected.veskiot"));
    const QByteArray bytes = Read(path);
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    struct TRestore
    {
        QString fPath;
        ~TRestore() { QFile::setPermissions(fPath, QFile::ReadOwner | QFile::WriteOwner); }
    } restore{path};
    TFilePermissionsApply permissions;
    if (!permissions.Applies())
        GTEST_SKIP() << "file permissions cannot be made to hold";

    EXPECT_TRUE(TVeskIoTProject::CanLoad(path, true));
    EXPECT_TRUE(prompts->Records().isEmpty());
    TVeskIoTProject* p = TVeskIoTProject::LoadFromFile(path);
    EXPECT_TRUE(p->ReadOnly());
    EXPECT_FALSE(p->HasWritableFile());
    EXPECT_EQ(p->EditName(), QStringLiteral("Haus"));
    // Told once, naming the file.
    p->ShowOpenNotes();
    ASSERT_EQ(prompts->Records().size(), 1);
    EXPECT_EQ(prompts->Records()[0].kind, TPromptKind::pkInformation);
    EXPECT_TRUE(prompts->Records()[0].text.startsWith(QStringLiteral("Das Projekt\r%1\rist schreibgeschützt").arg(path)));
    // Held shared: other readers may, nobody of ours writes it meanwhile.
    EXPECT_TRUE(Lockable(path, true));
    EXPECT_FALSE(Lockable(path, false));

    // A plain save writes nothing; closing asks for a new name instead.
    p->SetEditName(QStringLiteral("Neu"));
    p->Modified();
    EXPECT_FALSE(p->SaveToFile());
    EXPECT_EQ(Read(path), bytes);
    bool askedForName = false;
    WindowServices().ExecuteProjectSaveAs = [&] {
        askedForName = true;
        return true;
    };
    prompts->AddAnswer(QStringLiteral("Yes"));
    EXPECT_FALSE(p->CloseQuery());
    EXPECT_TRUE(askedForName);
    // Saved as another file, it is a file to write into.
    ASSERT_TRUE(p->SaveAsToFile(Path("copy.veskiot")));
    EXPECT_FALSE(p->ReadOnly());
    EXPECT_TRUE(p->HasWritableFile());
    EXPECT_TRUE(Lockable(path, false));
    EXPECT_EQ(Read(path), bytes);
    delete p;

    // Not even readable: refused with that reason, by both.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
    prompts->Clear();
    EXPECT_FALSE(TVeskIoTProject::CanLoad(path, true));
    EXPECT_THROW(TVeskIoTProject::LoadFromFile(path), EAbort);
    EXPECT_EQ(GetProject(), nullptr);
    const QString refused =
        QStringLiteral("Der Zugriff auf das Projekt\r%1\rist nicht möglich, da Ihnen die Berechtigung zum Lesen der Datei fehlt!").arg(path);
    EXPECT_EQ(Texts(), QStringList({refused, refused}));
}

TEST_F(ProjectFile, FailedSaveAsKeepsTheFileItsLockAndItsName)
{
    const QString path = SavedProject(QStringLiteral("kept.veskiot"));
    TVeskIoTProject* p = TVeskIoTProject::LoadFromFile(path);
    const QFile* held = p->FileStream();
    const QUuid guid = p->GUID();
    const auto kept = [&](const QString& aTarget, const char* aWhat, const char* aReason) {
        EXPECT_EQ(p->FileName(), path);
        EXPECT_EQ(p->FileStream(), held);
        EXPECT_EQ(p->GUID(), guid);
        EXPECT_TRUE(p->HasWritableFile());
        EXPECT_FALSE(Lockable(path, true));
        // Nothing was changed, and nothing says so.
        EXPECT_FALSE(p->IsModified());
        ASSERT_EQ(prompts->Records().size(), 1);
        EXPECT_EQ(prompts->Records()[0].kind, TPromptKind::pkError);
        EXPECT_EQ(prompts->Records()[0].text, QStringLiteral("Fehler beim Speichern des Projektes!\rDie Datei\r%1\r%2\r%3")
                                                   .arg(aTarget, QString::fromUtf8(aWhat), QString::fromUtf8(aReason)));
        prompts->Clear();
    };
    const char* notMade = "konnte nicht erstellt werden!";
    const char* notRegular = "Unter diesem Namen liegt keine gewöhnliche Datei, sondern ein Ordner oder ein Gerät.";
    // A folder nobody may write into (the permissions hold also when the tests run as root).
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("closed")));
    ASSERT_TRUE(QFile::setPermissions(Path("closed"), QFile::ReadOwner | QFile::ExeOwner));
    {
        TFilePermissionsApply permissions;
        if (permissions.Applies()) {
            SCOPED_TRACE("read-only folder");
            EXPECT_FALSE(p->SaveAsToFile(Path("closed/new.veskiot")));
            // The folder is named as the obstacle.
            kept(Path("closed/new.veskiot"), notMade,
                 QStringLiteral("Im Ordner\r%1\rdürfen Sie keine Dateien anlegen. Die neue Fassung einer Datei wird neben der bisherigen "
                                "geschrieben und ersetzt sie erst, wenn sie vollständig ist.\rAn einer anderen Stelle speichern Sie das "
                                "Projekt danach im Menü „Projekt“ mit „Speichern unter...“.")
                     .arg(Path("closed"))
                     .toUtf8()
                     .constData());
            EXPECT_FALSE(QFile::exists(Path("closed/new.veskiot")));
        }
    }
    QFile::setPermissions(Path("closed"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        SCOPED_TRACE("a folder in the file's place");
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.veskiot")));
        EXPECT_FALSE(p->SaveAsToFile(Path("folder.veskiot")));
        kept(Path("folder.veskiot"), notMade, notRegular);
        EXPECT_TRUE(QFileInfo(Path("folder.veskiot")).isDir());
    }
    {
        SCOPED_TRACE("a folder that is not there");
        EXPECT_FALSE(p->SaveAsToFile(Path("nowhere/new.veskiot")));
        kept(Path("nowhere/new.veskiot"), notMade, "Der Ordner existiert nicht.");
    }
    // A name that leads to the device that is always full: no file of its own.
    if (QFile::exists(QStringLiteral("/dev/full"))) {
        SCOPED_TRACE("a link to /dev/full");
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), Path("full.veskiot")));
        EXPECT_FALSE(p->SaveAsToFile(Path("full.veskiot")));
        kept(Path("full.veskiot"), notMade, notRegular);
        EXPECT_TRUE(QFileInfo(QStringLiteral("/dev/full")).exists());
    }
    // A disk that is really full: a file system of one page, where the new
    // file is made but its bytes find no room. Mounting it needs root.
    const QString small = Path("small");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("small")));
    if (::mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", 0, "size=4k") == 0) {
        SCOPED_TRACE("a full disk");
        EXPECT_FALSE(p->SaveAsToFile(small + QStringLiteral("/new.veskiot")));
        kept(small + QStringLiteral("/new.veskiot"), "konnte nicht geschrieben werden!", "Auf dem Datenträger ist nicht genügend Platz frei.");
        // The new name's file goes again: it holds nothing.
        EXPECT_FALSE(QFile::exists(small + QStringLiteral("/new.veskiot")));
        EXPECT_EQ(::umount2(QFile::encodeName(small).constData(), MNT_DETACH), 0);
    } else {
        std::cout << "[   NOTE   ] no file system could be mounted (" << std::strerror(errno) << "): the full-disk case is not tried\n";
    }
    // The next plain save goes into the project's own file.
    p->SetEditName(QStringLiteral("Weiter"));
    ASSERT_TRUE(p->SaveToFile());
    EXPECT_TRUE(Read(path).contains("\"EditName\": \"Weiter\""));
    // Its own file under another spelling is a plain save, asking nothing,
    // and the file stays held.
    p->SetEditName(QStringLiteral("Selbst"));
    ASSERT_TRUE(p->SaveAsToFile(dir.path() + QStringLiteral("/./kept.veskiot")));
    EXPECT_TRUE(prompts->Records().isEmpty());
    EXPECT_TRUE(Read(path).contains("\"EditName\": \"Selbst\""));
    EXPECT_FALSE(Lockable(path, true));
    delete p;
}

TEST_F(ProjectFile, LeftOutItemsAreToldAndWritingOverTheirFileAsksFirst)
{
    // A project whose folder holds an item of a class this program does not know.
    TVeskIoTProject* made = TVeskIoTProject::New();
    made->SetEditName(QStringLiteral("Haus"));
    TFolderNode* folder = TFolderNode::CreateManual(QStringLiteral("Ordner"));
    made->Repository()->Nodes()->SubNodes()->AddToEnd(folder);
    TResourceColor* color = TResourceColor::CreateManual(0x0000FF);
    color->SetEditName(QStringLiteral("Fremd"));
    folder->SubNodes()->AddToEnd(TReferenceNode::CreateManual(color));
    const QUuid unknown = color->GUID();
    const QString path = Path(QStringLiteral("fremd.veskiot"));
    ASSERT_TRUE(made->SaveAsToFile(path));
    delete made;
    const QByteArray original = ChangeClassOf(Read(path), unknown, "TResourceColorOfTomorrow");
    ASSERT_FALSE(original.isEmpty());
    Write(path, original);

    TVeskIoTProject* p = TVeskIoTProject::LoadFromFile(path);
    // No empty row where it was; what was left out is named.
    auto* loaded = dynamic_cast<TFolderNode*>(p->Repository()->Nodes()->SubNodes()->Get(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->SubNodes()->Count(), 0);
    ASSERT_EQ(p->LeftOutItems().Items().size(), 1);
    const TLoadProblem& item = p->LeftOutItems().Items().first();
    EXPECT_EQ(item.ClassName, QStringLiteral("TResourceColorOfTomorrow"));
    EXPECT_EQ(item.Name, QStringLiteral("Fremd"));
    EXPECT_EQ(item.GUID, unknown);
    EXPECT_EQ(item.Where, QStringLiteral("Haus\\Ordner"));
    // Told once, with its name, class and place.
    p->ShowOpenNotes();
    ASSERT_EQ(prompts->Records().size(), 1);
    EXPECT_EQ(prompts->Records()[0].kind, TPromptKind::pkWarning);
    EXPECT_EQ(prompts->Records()[0].text,
              QStringLiteral("Beim Öffnen des Projektes\r%1\rwurden Elemente ausgelassen, die nicht gelesen werden konnten:\r"
                             "• „Fremd“, Klasse TResourceColorOfTomorrow, in Haus\\Ordner\rWird das Projekt in diese Datei gespeichert, "
                             "fehlen sie darin; Sie werden vorher gefragt.")
                  .arg(path));

    // Writing over the file asks first; No leaves it as it is.
    prompts->AddAnswer(QStringLiteral("No"));
    EXPECT_FALSE(p->SaveToFile());
    EXPECT_EQ(Read(path), original);
    ASSERT_EQ(prompts->Records().size(), 2);
    EXPECT_EQ(prompts->Records()[1].kind, TPromptKind::pkWarning);
    EXPECT_TRUE(prompts->Records()[1].text.contains(QStringLiteral("nicht gelesen werden konnten (1)")));
    EXPECT_TRUE(prompts->Records()[1].text.contains(path + QStringLiteral(".bak")));
    // Yes writes it; the backup keeps the original, through later saves too.
    prompts->AddAnswer(QStringLiteral("Yes"));
    ASSERT_TRUE(p->SaveToFile());
    EXPECT_NE(Read(path), original);
    EXPECT_EQ(Read(path + QStringLiteral(".bak")), original);
    ASSERT_TRUE(p->SaveToFile());
    EXPECT_EQ(prompts->Records().size(), 3);
    EXPECT_EQ(Read(path + QStringLiteral(".bak")), original);
    delete p;

    // A node whose item was left out goes with it, with one report; one without any item is reported itself.
    TRepository store;
    TDocumentReader reader;
    reader.LoadFromJSONUtf8(store, R"({"Object": {"Classname": "TRepository", "Nodes": {"Classname": "TBaseNode", "SubNodes": {
        "Classname": "TNodeList", "Items": [{"Classname": "TReferenceNode", "GUID": "{00000000-0000-0000-0000-000000000001}"},
        {"Classname": "TReferenceNode", "Reference": {"Classname": "TNoSuchClass", "EditName": "Weg"}}]}}}})");
    EXPECT_EQ(store.Nodes()->SubNodes()->Count(), 0);
    ASSERT_EQ(reader.LoadProblems().size(), 2);
    EXPECT_EQ(reader.LoadProblems()[0].ClassName, QStringLiteral("TReferenceNode"));
    EXPECT_EQ(reader.LoadProblems()[0].Reason, QStringLiteral("TReferenceNode.LoadFromJSON: No reference!"));
    EXPECT_EQ(reader.LoadProblems()[1].ClassName, QStringLiteral("TNoSuchClass"));
    EXPECT_EQ(reader.LoadProblems()[1].Name, QStringLiteral("Weg"));
}

TEST_F(ProjectFile, SharedLibraryTellsWhatItLeftOutAndAsksBeforeWritingOverIt)
{
    std::unique_ptr<TGlobalRepository> made(TGlobalRepository::CreateManual());
    made->SetEditName(QStringLiteral("Bibliothek"));
    TResourceColor* color = TResourceColor::CreateManual(0x00FF00);
    color->SetEditName(QStringLiteral("Grün von morgen"));
    made->Nodes()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(color));
    made->Nodes()->SubNodes()->AddToEnd(TFolderNode::CreateManual(QStringLiteral("Ordner")));
    WriteDocument(*made, Path("lib.vesklib"), false);
    const QByteArray original = ChangeClassOf(Read(Path("lib.vesklib")), color->GUID(), "TResourceColorOfTomorrow");
    made.reset();
    Write(Path("lib.vesklib"), original);

    SetCommandLineArguments({QStringLiteral("-GlobalRepositoryEditable"), QStringLiteral("-GlobalRepositoryUncompressed")});
    std::unique_ptr<TGlobalRepository> shared(TGlobalRepository::LoadFromFile(Path("lib.vesklib")));
    EXPECT_EQ(shared->Nodes()->SubNodes()->Count(), 1);
    ASSERT_EQ(shared->LeftOutItems().Items().size(), 1);
    EXPECT_EQ(shared->LeftOutItems().Items().first().Where, QStringLiteral("Bibliothek"));
    shared->ReportLeftOutItems();
    shared->ReportLeftOutItems();
    ASSERT_EQ(prompts->Records().size(), 1);
    EXPECT_TRUE(prompts->Records()[0].text.contains(QStringLiteral("• „Grün von morgen“, Klasse TResourceColorOfTomorrow, in Bibliothek")));
    shared->Modified();
    prompts->AddAnswer(QStringLiteral("No"));
    EXPECT_FALSE(shared->SaveToFile());
    EXPECT_EQ(Read(Path("lib.vesklib")), original);
    EXPECT_TRUE(shared->GetModified());
    prompts->AddAnswer(QStringLiteral("Yes"));
    ASSERT_TRUE(shared->SaveToFile());
    EXPECT_EQ(Read(Path("lib.vesklib.bak")), original);
}

TEST_F(ProjectFile, EditableSharedLibrarySavesAsAsked)
{
    std::unique_ptr<TGlobalRepository> made(TGlobalRepository::CreateManual());
    WriteDocument(*made, Path("TessaroRepository.vesklib"), true);
    made.reset();

    SetCommandLineArguments({QStringLiteral("-GlobalRepositoryEditable"), QStringLiteral("-GlobalRepositoryUncompressed")});
    {
        std::unique_ptr<TGlobalRepository> shared(TGlobalRepository::LoadFromFile(Path("TessaroRepository.vesklib")));
        ASSERT_TRUE(shared->GetEditable());
        shared->SetEditName(QStringLiteral("Neu"));
        shared->Modified();
        EXPECT_TRUE(shared->GetModified());
        ASSERT_TRUE(shared->SaveToFile());
        EXPECT_FALSE(shared->GetModified());
        EXPECT_TRUE(Read(Path("TessaroRepository.vesklib")).startsWith("{"));
        EXPECT_TRUE(QFile::exists(Path("TessaroRepository.vesklib.bak")));
    }
    // The network copy goes to the folder of the setting; a ".bak" library
    // gets neither a backup nor a network copy.
    QTemporaryDir network;
    TGlobalRepository::SetNetworkCopyFolder(network.path());
    SetCommandLineArguments({QStringLiteral("-GlobalRepositoryEditable"), QStringLiteral("-GlobalRepositoryNetworkCopy")});
    {
        std::unique_ptr<TGlobalRepository> shared(TGlobalRepository::LoadFromFile(Path("TessaroRepository.vesklib")));
        shared->Modified();
        ASSERT_TRUE(shared->SaveToFile());
        EXPECT_EQ(Read(network.filePath(QStringLiteral("TessaroRepository.vesklib"))), Read(Path("TessaroRepository.vesklib")));
        EXPECT_FALSE(shared->GetModified());
    }
    ASSERT_TRUE(QFile::copy(Path("TessaroRepository.vesklib"), Path("Alt.vesklib.bak")));
    {
        std::unique_ptr<TGlobalRepository> shared(TGlobalRepository::LoadFromFile(Path("Alt.vesklib.bak")));
        shared->Modified();
        ASSERT_TRUE(shared->SaveToFile());
        EXPECT_FALSE(QFile::exists(Path("Alt.vesklib.bak.bak")));
        EXPECT_FALSE(QFile::exists(network.filePath(QStringLiteral("Alt.vesklib.bak"))));
    }
    TGlobalRepository::SetNetworkCopyFolder(QString());

    // Held read-only by another program: opens read-only, without a message.
    auto holder = HoldLocked(Path("TessaroRepository.vesklib"), true);
    std::unique_ptr<TGlobalRepository> shared(TGlobalRepository::LoadFromFile(Path("TessaroRepository.vesklib")));
    EXPECT_FALSE(shared->GetEditable());
    EXPECT_TRUE(prompts->Records().isEmpty());
    holder->kill();
    holder->waitForFinished();
}

TEST_F(ProjectFile, SaveOnThePromiseOfABackupStopsWithoutIt)
{
    // A save the user agreed to because the old file stays as ".bak": without
    // that copy nothing is written, and the user is told why.
    const QString refused = QStringLiteral("Fehler beim Speichern des Projektes!\rDie bisherige Datei kann nicht als\r%1\rgesichert "
                                           "werden!\r%2\rDas Projekt wurde daher nicht gespeichert; die Datei ist unverändert.");
    TSmallDisk disk(512 * 1024);
    struct TCase
    {
        const char* name;
        QString path;
        std::function<bool()> block; // stands in the way of the copy; False: cannot here
        const char* why;
        // The refusal; empty: that of the copy. On a full disk the new
        // content, written first, fails before the copy is tried.
        QString text = QString();
    };
    std::unique_ptr<QProcess> holder;
    const QString onDisk = disk.Path(QStringLiteral("voll.veskiot"));
    const std::vector<TCase> cases = {
        {"a folder where the copy goes", Path("ordner.veskiot"),
         [&] { return QDir().mkdir(Path("ordner.veskiot.bak")); }, "Unter diesem Namen liegt keine gewöhnliche Datei, sondern ein Ordner oder ein Gerät."},
        {"a full disk", onDisk, [&] { return disk.Fill(); }, "Auf dem Datenträger ist nicht genügend Platz frei.",
         QStringLiteral("Fehler beim Speichern des Projektes!\rDie Datei\r%1\rkonnte nicht geschrieben werden!\rAuf dem Datenträger "
                        "ist nicht genügend Platz frei.")
             .arg(onDisk)},
        {"a copy another program holds", Path("gehalten.veskiot"),
         [&] {
             Write(Path("gehalten.veskiot.bak"), "older copy");
             holder = HoldLocked(Path("gehalten.veskiot.bak"), false);
             return true;
         },
         "Die Datei ist bereits in einem anderen Programm geöffnet."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.path == onDisk && !disk.Available()) {
            std::cout << "[  SKIPPED ] the full disk: " << disk.Why().toStdString() << std::endl;
            continue;
        }
        prompts->Clear();
        const QByteArray original = ProjectWithLeftOutItem(c.path);
        TVeskIoTProject* p = TVeskIoTProject::LoadFromFile(c.path);
        ASSERT_EQ(p->LeftOutItems().Items().size(), 1);
        prompts->Clear(); // what was left out is told on opening
        ASSERT_TRUE(c.block());
        const QByteArray bakBefore = Read(c.path + QStringLiteral(".bak"));
        p->SetEditName(QStringLiteral("Geändert"));
        p->Modified();
        prompts->AddAnswer(QStringLiteral("Yes"));
        EXPECT_FALSE(p->SaveToFile());
        EXPECT_EQ(Read(c.path), original);
        EXPECT_TRUE(p->IsModified());
        ASSERT_EQ(prompts->Records().size(), 2);
        EXPECT_TRUE(prompts->Records()[0].text.contains(c.path + QStringLiteral(".bak")));
        EXPECT_EQ(prompts->Records()[1].kind, TPromptKind::pkError);
        EXPECT_EQ(prompts->Records()[1].text,
                  c.text.isEmpty() ? refused.arg(c.path + QStringLiteral(".bak"), QString::fromUtf8(c.why)) : c.text);
        // No half copy looks like a backup, and one another program holds keeps its bytes.
        if (c.path == onDisk)
            EXPECT_FALSE(QFile::exists(c.path + QStringLiteral(".bak")));
        else if (holder)
            EXPECT_EQ(Read(c.path + QStringLiteral(".bak")), bakBefore);
        else
            EXPECT_TRUE(QFileInfo(c.path + QStringLiteral(".bak")).isDir());

        // Once the way is clear, the next save asks again and keeps the original.
        if (holder) {
            holder->kill();
            holder->waitForFinished();
            holder.reset();
        } else if (c.path == onDisk) {
            QFile::remove(disk.Path(QStringLiteral("filler")));
        } else {
            QDir().rmdir(c.path + QStringLiteral(".bak"));
        }
        prompts->AddAnswer(QStringLiteral("Yes"));
        ASSERT_TRUE(p->SaveToFile());
        EXPECT_EQ(prompts->Records().size(), 3);
        EXPECT_EQ(prompts->Records()[2].kind, TPromptKind::pkWarning);
        EXPECT_EQ(Read(c.path + QStringLiteral(".bak")), original);
        EXPECT_TRUE(Read(c.path).contains("\"EditName\": \"Geändert\""));
        delete p;
    }

    // A file named ".bak" gets the copy it was promised too.
    const QString bak = Path("alt.veskiot.bak");
    const QByteArray original = ProjectWithLeftOutItem(bak);
    TVeskIoTProject* p = TVeskIoTProject::LoadFromFile(bak);
    prompts->AddAnswer(QStringLiteral("Yes"));
    ASSERT_TRUE(p->SaveToFile());
    EXPECT_EQ(Read(bak + QStringLiteral(".bak")), original);
    delete p;
}

TEST_F(ProjectFile, SharedLibraryOnThePromiseOfABackupStopsWithoutIt)
{
    std::unique_ptr<TGlobalRepository> made(TGlobalRepository::CreateManual());
    TResourceColor* color = TResourceColor::CreateManual(0x00FF00);
    made->Nodes()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(color));
    WriteDocument(*made, Path("lib.vesklib"), false);
    const QByteArray original = ChangeClassOf(Read(Path("lib.vesklib")), color->GUID(), "TResourceColorOfTomorrow");
    made.reset();
    Write(Path("lib.vesklib"), original);
    ASSERT_TRUE(QDir().mkdir(Path("lib.vesklib.bak")));

    SetCommandLineArguments({QStringLiteral("-GlobalRepositoryEditable"), QStringLiteral("-GlobalRepositoryUncompressed")});
    std::unique_ptr<TGlobalRepository> shared(TGlobalRepository::LoadFromFile(Path("lib.vesklib")));
    ASSERT_EQ(shared->LeftOutItems().Items().size(), 1);
    shared->Modified();
    prompts->AddAnswer(QStringLiteral("Yes"));
    EXPECT_FALSE(shared->SaveToFile());
    EXPECT_EQ(Read(Path("lib.vesklib")), original);
    EXPECT_TRUE(shared->GetModified());
    ASSERT_EQ(prompts->Records().size(), 2);
    EXPECT_EQ(prompts->Records()[1].text,
              QStringLiteral("Fehler beim Speichern der Vesk Bibliothek!\rDie bisherige Datei kann nicht als\r%1\rgesichert werden!\r"
                             "Unter diesem Namen liegt keine gewöhnliche Datei, sondern ein Ordner oder ein Gerät.\rDie Vesk Bibliothek wurde daher nicht gespeichert; die Datei ist unverändert.")
                  .arg(Path("lib.vesklib.bak")));
    ASSERT_TRUE(QDir().rmdir(Path("lib.vesklib.bak")));
    prompts->AddAnswer(QStringLiteral("Yes"));
    ASSERT_TRUE(shared->SaveToFile());
    EXPECT_EQ(Read(Path("lib.vesklib.bak")), original);
}

namespace
{
mode_t ModeOf(const QString& aPath)
{
    struct stat info;
    return ::stat(QFile::encodeName(aPath).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The names in a folder, hidden ones too.
QStringList Entries(const QString& aFolder)
{
    QStringList names = QDir(aFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    names.removeAll(QStringLiteral("lost+found"));
    return names;
}

void AddFolders(TBaseNode* aRoot, int aCount, const QString& aPrefix)
{
    for (int i = 0; i < aCount; ++i)
        aRoot->SubNodes()->AddToEnd(TFolderNode::CreateManual(QStringLiteral("%1 %2 mit einem Namen, der etwas Platz braucht").arg(aPrefix).arg(i)));
}

const QString kNoRoom = QStringLiteral("Auf dem Datenträger ist nicht genügend Platz frei.");

QString ProjectNotWritten(const QString& aPath, const QString& aReason)
{
    return QStringLiteral("Fehler beim Speichern des Projektes!\rDie Datei\r%1\rkonnte nicht geschrieben werden!\r%2").arg(aPath, aReason);
}

// The question before a save that cannot keep the ".bak" (%1), for why (%2).
QString BackupAsked(const QString& aBackup, const QString& aReason)
{
    return QStringLiteral("Die bisherige Datei kann nicht als\r%1\rgesichert werden!\r%2\rWird das Projekt trotzdem gespeichert, ist die "
                          "bisherige Fassung danach weder in der Datei noch in einer Sicherung erhalten.\rWollen Sie das Projekt trotzdem "
                          "speichern?\rMit „Nein“ bleiben die Datei und ihre Sicherung unverändert.")
        .arg(aBackup, aReason);
}
QString LibraryBackupAsked(const QString& aBackup, const QString& aReason)
{
    return QStringLiteral("Die bisherige Datei kann nicht als\r%1\rgesichert werden!\r%2\rWird die Vesk Bibliothek trotzdem gespeichert, "
                          "ist die bisherige Fassung danach weder in der Datei noch in einer Sicherung erhalten.\rWollen Sie die Vesk "
                          "Bibliothek trotzdem speichern?\rMit „Nein“ bleiben die Datei und ihre Sicherung unverändert.")
        .arg(aBackup, aReason);
}

QString LibraryNotWritten(const QString& aPath, const QString& aReason)
{
    return QStringLiteral("Fehler beim Speichern der Vesk Bibliothek!\rDie Datei\r%1\rkonnte nicht geschrieben werden!\r%2").arg(aPath, aReason);
}

} // namespace

// A project and the shared library on a disk that is full when they are
// saved, on tmpfs and, where the machine can mount them, on ext2, ext4 and btrfs:
// each save fails with the reason, each old file stays byte for byte with its
// mode and its lock, and nothing is left beside it. With room again both save.
TEST_F(ProjectFile, SaveOntoAFullDiskLeavesTheOldFilesByteForByte)
{
    struct TDisk
    {
        const char* name;
        std::unique_ptr<TTestDisk> disk;
    };
    std::vector<TDisk> disks;
    disks.push_back({"tmpfs", std::make_unique<TSmallDisk>(2 << 20)});
    disks.push_back({"ext2", std::make_unique<TLoopDisk>(QStringLiteral("ext2"), 4 << 20)});
    disks.push_back({"ext4", std::make_unique<TLoopDisk>(QStringLiteral("ext4"), 8 << 20)});
    disks.push_back({"btrfs", std::make_unique<TLoopDisk>(QStringLiteral("btrfs"), 16 << 20)});
    SetCommandLineArguments({QStringLiteral("-GlobalRepositoryEditable"), QStringLiteral("-GlobalRepositoryUncompressed")});
    int tried = 0;
    for (TDisk& d : disks) {
        SCOPED_TRACE(d.name);
        if (!d.disk->Available()) {
            std::cout << "[  SKIPPED ] " << d.name << ": " << d.disk->Why().toStdString() << std::endl;
            continue;
        }
        ++tried;
        prompts->Clear();
        const QString project = d.disk->Path(QStringLiteral("Haus.veskiot"));
        const QString library = d.disk->Path(QStringLiteral("Bibliothek.vesklib"));
        {
            TVeskIoTProject* made = TVeskIoTProject::New();
            AddFolders(made->Repository()->Nodes(), 100, QStringLiteral("Raum"));
            ASSERT_TRUE(made->SaveAsToFile(project));
            delete made;
            std::unique_ptr<TGlobalRepository> shared(TGlobalRepository::CreateManual());
            AddFolders(shared->Nodes(), 100, QStringLiteral("Icons"));
            WriteDocument(*shared, library, false);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(project).constData(), 0640), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(library).constData(), 0604), 0);
        for (const QString& path : {project, library})
            ASSERT_TRUE(SetAcl(path, QStringLiteral("u:2003:r")) && SetAttribute(path, QStringLiteral("user.comment"), QStringLiteral("voll")));
        const TFileSnapshot projectBefore = TFileSnapshot::Of(project), libraryBefore = TFileSnapshot::Of(library);

        TVeskIoTProject* p = TVeskIoTProject::LoadFromFile(project);
        std::unique_ptr<TGlobalRepository> shared(TGlobalRepository::LoadFromFile(library));
        ASSERT_TRUE(shared->GetEditable());
        // The new content is longer than the old: written in place, it would need new room.
        AddFolders(p->Repository()->Nodes(), 300, QStringLiteral("Neu"));
        p->Modified();
        AddFolders(shared->Nodes(), 300, QStringLiteral("Neu"));
        shared->Modified();
        ASSERT_TRUE(d.disk->Fill());

        EXPECT_FALSE(p->SaveToFile());
        EXPECT_FALSE(shared->SaveToFile());
        EXPECT_EQ(Texts(), QStringList({ProjectNotWritten(project, kNoRoom), LibraryNotWritten(library, kNoRoom)}));
        EXPECT_EQ(TFileSnapshot::Of(project), projectBefore);
        EXPECT_EQ(TFileSnapshot::Of(library), libraryBefore);
        EXPECT_TRUE(p->IsModified());
        EXPECT_TRUE(shared->GetModified());
        EXPECT_FALSE(Lockable(project, true));
        EXPECT_FALSE(Lockable(library, true));
        EXPECT_EQ(Entries(d.disk->Path()),
                  QStringList({QStringLiteral("Bibliothek.vesklib"), QStringLiteral("Haus.veskiot"), QStringLiteral("filler")}));

        // Room again: both are written whole, keep their modes and their
        // locks, and the old files are the backups.
        ASSERT_TRUE(QFile::remove(d.disk->Path(QStringLiteral("filler"))));
        prompts->Clear();
        ASSERT_TRUE(p->SaveToFile());
        ASSERT_TRUE(shared->SaveToFile());
        EXPECT_TRUE(prompts->Records().isEmpty());
        EXPECT_EQ(TFileSnapshot::Of(project + QStringLiteral(".bak")), projectBefore);
        EXPECT_EQ(TFileSnapshot::Of(library + QStringLiteral(".bak")), libraryBefore);
        EXPECT_TRUE(TFileSnapshot::Of(project).SameRights(projectBefore));
        EXPECT_TRUE(TFileSnapshot::Of(library).SameRights(libraryBefore));
        EXPECT_FALSE(Lockable(project, true));
        EXPECT_FALSE(Lockable(library, true));
        delete p;
        shared.reset();
        p = TVeskIoTProject::LoadFromFile(project);
        EXPECT_EQ(p->Repository()->Nodes()->SubNodes()->Count(), 400);
        delete p;
        shared.reset(TGlobalRepository::LoadFromFile(library));
        EXPECT_EQ(shared->Nodes()->SubNodes()->Count(), 400);
    }
    if (tried == 0)
        GTEST_SKIP() << "no file system could be mounted here";
}

// A disk that fills in the middle of the write, wherever the test's folder
// lies: the project's old file stays whole, with its mode.
TEST_F(ProjectFile, SaveThatRunsOutOfRoomMidWayLeavesTheOldFile)
{
    const QString path = Path(QStringLiteral("Haus.veskiot"));
    {
        TVeskIoTProject* made = TVeskIoTProject::New();
        AddFolders(made->Repository()->Nodes(), 100, QStringLiteral("Raum"));
        ASSERT_TRUE(made->SaveAsToFile(path));
        delete made;
    }
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    const QByteArray old = Read(path);
    TVeskIoTProject* p = TVeskIoTProject::LoadFromFile(path);
    AddFolders(p->Repository()->Nodes(), 300, QStringLiteral("Neu"));
    p->Modified();
    bool saved = true, limited = false;
    {
        // Room for the old file's copy, not for the new content.
        TFileSizeLimit limit(rlim_t(old.size() + 4096));
        limited = limit.Set();
        if (limited)
            saved = p->SaveToFile();
    }
    if (!limited)
        GTEST_SKIP() << "the file size limit cannot be set";
    EXPECT_FALSE(saved);
    EXPECT_EQ(Texts(), QStringList{ProjectNotWritten(path, kNoRoom)});
    EXPECT_EQ(Read(path), old);
    EXPECT_EQ(ModeOf(path), mode_t(0600));
    EXPECT_TRUE(p->IsModified());
    // Nor is a ".bak" made for a save that failed.
    EXPECT_EQ(Entries(dir.path()), QStringList({QStringLiteral("Haus.veskiot")}));
    delete p;
}

// Links and pipes beside the project: a link in the ".bak"'s place is
// replaced, never the file it leads to written; a pipe there is refused at
// once, with the reason, and the project is saved where the user agrees to
// it without a ".bak"; a project opened through a link is saved into the
// file the link leads to.
TEST_F(ProjectFile, BackupReplacesALinkRefusesAPipeAndTheProjectFollowsItsLink)
{
    const QString notRegular = QStringLiteral("Unter diesem Namen liegt keine gewöhnliche Datei, sondern ein Ordner oder ein Gerät.");
    {
        SCOPED_TRACE("a link in the backup's place");
        const QString path = SavedProject(QStringLiteral("p.veskiot"));
        const QByteArray old = Read(path);
        Write(Path("fremd.txt"), "another program's file");
        ASSERT_TRUE(QFile::link(Path("fremd.txt"), path + QStringLiteral(".bak")));
        TVeskIoTProject* p = TVeskIoTProject::LoadFromFile(path);
        p->SetEditName(QStringLiteral("Neu"));
        ASSERT_TRUE(p->SaveToFile());
        EXPECT_TRUE(prompts->Records().isEmpty());
        EXPECT_EQ(Read(Path("fremd.txt")), QByteArray("another program's file"));
        EXPECT_FALSE(QFileInfo(path + QStringLiteral(".bak")).isSymLink());
        EXPECT_EQ(Read(path + QStringLiteral(".bak")), old);
        delete p;
    }
    {
        SCOPED_TRACE("a pipe in the backup's place");
        const QString path = SavedProject(QStringLiteral("r.veskiot"));
        const QString pipe = path + QStringLiteral(".bak");
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        // A reader on the pipe, so that a save writing into it would not hang
        // the test but show by what it wrote.
        std::atomic<qint64> received{0};
        std::atomic<bool> readerDone{false};
        std::thread reader([&] {
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_CLOEXEC);
            char block[65536];
            ssize_t n;
            while (fd >= 0 && (n = ::read(fd, block, sizeof block)) > 0)
                received += n;
            if (fd >= 0)
                ::close(fd);
            readerDone = true;
        });
        TVeskIoTProject* p = TVeskIoTProject::LoadFromFile(path);
        p->SetEditName(QStringLiteral("Neu"));
        p->Modified();
        prompts->AddAnswer(QStringLiteral("Yes"));
        const bool saved = p->SaveToFile();
        // The reader ends with a writer that writes nothing.
        while (!readerDone) {
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        reader.join();
        EXPECT_TRUE(saved);
        EXPECT_EQ(received.load(), 0);
        EXPECT_TRUE(Read(path).contains("\"EditName\": \"Neu\""));
        EXPECT_FALSE(p->IsModified());
        ASSERT_EQ(prompts->Records().size(), 1);
        EXPECT_EQ(prompts->Records()[0].kind, TPromptKind::pkWarning);
        EXPECT_EQ(prompts->Records()[0].text, BackupAsked(pipe, notRegular));
        EXPECT_EQ(QFileInfo(pipe).isFile(), false);
        delete p;
        prompts->Clear();
    }
    {
        SCOPED_TRACE("a project opened through a link");
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("echt")));
        const QString real = SavedProject(QStringLiteral("echt/Haus.veskiot"));
        const QString link = Path("Haus.veskiot");
        ASSERT_TRUE(QFile::link(real, link));
        TVeskIoTProject* p = TVeskIoTProject::LoadFromFile(link);
        p->SetEditName(QStringLiteral("Durch den Link"));
        ASSERT_TRUE(p->SaveToFile());
        EXPECT_TRUE(prompts->Records().isEmpty());
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), real);
        EXPECT_TRUE(Read(real).contains("\"EditName\": \"Durch den Link\""));
        EXPECT_FALSE(Lockable(real, true));
        EXPECT_EQ(Entries(Path("echt")), QStringList{QStringLiteral("Haus.veskiot")});
        delete p;
    }
}

// Another program removes the open project or library file, moves another
// file over it, or writes into it (also at the same size with the content's
// time put back): a save tells so before it writes over anything, goes to
// the name the user sees, and the file it replaces stays as ".bak".
TEST_F(ProjectFile, FileRemovedReplacedOrChangedByAnotherProgramIsToldBeforeTheSave)
{
    const QString projectPath = SavedProject(QStringLiteral("Haus.veskiot"));
    const QString libraryPath = SavedLibrary(QStringLiteral("Bibliothek.vesklib"));
    const struct
    {
        QString removed, changed;
    } texts[] = {
        {QStringLiteral("Die Projektdatei\r%1\rist nicht mehr vorhanden; ein anderes Programm hat sie gelöscht oder umbenannt.\r"
                        "Das Projekt wird jetzt wieder unter diesem Namen gespeichert."),
         QStringLiteral("Die Projektdatei\r%1\rwurde seit dem Öffnen oder letzten Speichern von einem anderen Programm geändert "
                        "oder ersetzt.\rWollen Sie die Datei mit dem Projekt überschreiben?")},
        {QStringLiteral("Die Datei der Vesk Bibliothek\r%1\rist nicht mehr vorhanden; ein anderes Programm hat sie gelöscht oder "
                        "umbenannt.\rDie Vesk Bibliothek wird jetzt wieder unter diesem Namen gespeichert."),
         QStringLiteral("Die Datei der Vesk Bibliothek\r%1\rwurde seit dem Laden oder letzten Speichern von einem anderen Programm "
                        "geändert oder ersetzt.\rWollen Sie die Datei mit der Vesk Bibliothek überschreiben?")},
    };
    for (int i = 0; i < 2; ++i) {
        const QString& path = i == 0 ? projectPath : libraryPath;
        const QByteArray loaded = Read(path);
        const TDocument d = i == 0 ? OpenProject(path) : OpenLibrary(path);
        SCOPED_TRACE(d.kind);
        const QString removed = texts[i].removed.arg(path), changed = texts[i].changed.arg(path);
        const auto edit = [&](const char* aName) {
            d.edit(QString::fromUtf8(aName));
            prompts->Clear();
        };

        // Removed: told, then saved under the name; what the document held is the backup.
        ASSERT_TRUE(QFile::remove(path));
        edit("Eins");
        ASSERT_TRUE(d.save());
        EXPECT_EQ(Texts(), QStringList{removed});
        EXPECT_EQ(prompts->Records().value(0).kind, TPromptKind::pkWarning);
        EXPECT_TRUE(Read(path).contains("\"EditName\": \"Eins\""));
        EXPECT_EQ(Read(path + QStringLiteral(".bak")), loaded);
        EXPECT_FALSE(d.modified());
        EXPECT_FALSE(Lockable(path, true));

        // Replaced (another file moved over it): asked; "Nein" keeps that file
        // and the changes; "Ja" writes over it, and it is the backup.
        Write(Path("fremd"), "another program's file");
        ASSERT_EQ(::rename(QFile::encodeName(Path("fremd")).constData(), QFile::encodeName(path).constData()), 0);
        edit("Zwei");
        prompts->AddAnswer(QStringLiteral("No"));
        EXPECT_FALSE(d.save());
        EXPECT_EQ(Texts(), QStringList{changed});
        EXPECT_EQ(prompts->Records().value(0).kind, TPromptKind::pkWarning);
        EXPECT_EQ(Read(path), QByteArray("another program's file"));
        EXPECT_TRUE(d.modified());
        prompts->Clear();
        prompts->AddAnswer(QStringLiteral("Yes"));
        ASSERT_TRUE(d.save());
        EXPECT_TRUE(Read(path).contains("\"EditName\": \"Zwei\""));
        EXPECT_EQ(Read(path + QStringLiteral(".bak")), QByteArray("another program's file"));

        // Written into by another program, past the lock: asked as well.
        {
            QFile other(path);
            ASSERT_TRUE(other.open(QIODevice::Append));
            other.write("\r\n");
        }
        edit("Drei");
        prompts->AddAnswer(QStringLiteral("No"));
        EXPECT_FALSE(d.save());
        EXPECT_EQ(Texts(), QStringList{changed});
        EXPECT_TRUE(Read(path).endsWith("\r\n\r\n"));

        // Unchanged since the document's own save: nothing is asked.
        prompts->Clear();
        prompts->AddAnswer(QStringLiteral("Yes"));
        ASSERT_TRUE(d.save());
        edit("Vier");
        ASSERT_TRUE(d.save());
        EXPECT_TRUE(prompts->Records().isEmpty());
        EXPECT_TRUE(Read(path).contains("\"EditName\": \"Vier\""));

        // Written over at the same size, the content's time put back: asked.
        struct stat saved;
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &saved), 0);
        WaitForClockPast(qint64(saved.st_ctim.tv_sec) * 1000000000 + saved.st_ctim.tv_nsec);
        const QByteArray other = Read(path).replace("\"Vier\"", "\"VIER\"");
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_EQ(file.write(other), other.size());
        }
        const struct timespec times[2] = {{0, UTIME_OMIT}, saved.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        edit("Fünf");
        prompts->AddAnswer(QStringLiteral("No"));
        EXPECT_FALSE(d.save());
        EXPECT_EQ(Texts(), QStringList{changed});
        EXPECT_EQ(Read(path), other);
        EXPECT_TRUE(d.modified());
    }
}

// The shared library made empty at the start has no file of its own: saving
// it asks where it goes; cancelling saves nothing and stops a close, a file
// that cannot be made is told in words, and a chosen file is kept.
TEST_F(ProjectFile, SharedLibraryWithoutAFileAsksWhereItGoes)
{
    SetCommandLineArguments({QStringLiteral("-GlobalRepositoryEmpty"), QStringLiteral("-GlobalRepositoryEditable")});
    std::unique_ptr<TGlobalRepository> shared(TGlobalRepository::CreateManual());
    ASSERT_TRUE(shared->GetEditable());
    AddFolders(shared->Nodes(), 1, QStringLiteral("Icons"));
    shared->Modified();

    EXPECT_FALSE(shared->SaveToFile());
    ASSERT_EQ(prompts->Records().size(), 1);
    EXPECT_EQ(prompts->Records()[0].type, QStringLiteral("file"));
    EXPECT_EQ(prompts->Records()[0].caption, QStringLiteral("Vesk Bibliothek speichern"));
    EXPECT_TRUE(shared->GetModified());
    // Closing: "Ja", then the dialog cancelled: the close stops.
    prompts->Clear();
    prompts->AddAnswer(QStringLiteral("Yes"));
    EXPECT_FALSE(shared->CloseQuery());
    EXPECT_EQ(prompts->Records().size(), 2);
    EXPECT_TRUE(shared->GetModified());

    prompts->Clear();
    prompts->AddAnswer(QStringLiteral("file:") + Path("nirgends/Bibliothek.vesklib"));
    EXPECT_FALSE(shared->SaveToFile());
    EXPECT_EQ(prompts->Records().value(1).text, LibraryNotWritten(Path("nirgends/Bibliothek.vesklib"), QStringLiteral("Der Ordner existiert nicht.")));
    EXPECT_TRUE(shared->GetModified());

    // A name without extension gets the library's.
    prompts->Clear();
    prompts->AddAnswer(QStringLiteral("Yes"));
    prompts->AddAnswer(QStringLiteral("file:") + Path("Bibliothek"));
    EXPECT_TRUE(shared->CloseQuery());
    const QString file = Path("Bibliothek.vesklib");
    EXPECT_EQ(shared->FileName(), file);
    EXPECT_FALSE(shared->GetModified());
    EXPECT_FALSE(Lockable(file, true));
    // From now on it saves into that file without asking.
    AddFolders(shared->Nodes(), 1, QStringLiteral("Sounds"));
    shared->Modified();
    prompts->Clear();
    ASSERT_TRUE(shared->SaveToFile());
    EXPECT_TRUE(prompts->Records().isEmpty());
    shared.reset();
    SetCommandLineArguments({});
    shared.reset(TGlobalRepository::LoadFromFile(file));
    EXPECT_EQ(shared->Nodes()->SubNodes()->Count(), 2);
}

// A save refused because the ".bak" its user agreed on cannot be made (a
// pipe in its place): nothing was written, so nothing changed. The project
// keeps its changed mark as it was (a copied project's new GUID goes again)
// and no new file stands beside the old one while the refusal shows.
TEST_F(ProjectFile, RefusedSaveKeepsTheChangedMarkAndLeavesNothingBeside)
{
    const QByteArray original = ProjectWithLeftOutItem(Path("gemacht.veskiot"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("kopie")));
    // A copy under another name: its first save there would give it a GUID of its own.
    const QString path = Path("kopie/Haus.veskiot");
    Write(path, original);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path + QStringLiteral(".bak")).constData(), 0600), 0);
    const TFileSnapshot before = TFileSnapshot::Of(path);
    const QStringList entries = Entries(Path("kopie"));
    TVeskIoTProject* p = TVeskIoTProject::LoadFromFile(path);
    const QUuid guid = p->GUID();
    QStringList atTheBox;
    prompts->WhenShown = [&](const TPromptRequest& aRequest) {
        if (aRequest.kind == TPromptKind::pkError)
            atTheBox = Entries(Path("kopie"));
    };
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed" : "unchanged");
        if (changed) {
            p->SetEditName(QStringLiteral("Geändert"));
            p->Modified();
        }
        ASSERT_EQ(p->IsModified(), changed);
        prompts->Clear();
        atTheBox.clear();
        prompts->AddAnswer(QStringLiteral("Yes")); // write over what the load left out
        EXPECT_FALSE(p->SaveToFile());
        ASSERT_EQ(prompts->Records().size(), 2);
        EXPECT_EQ(prompts->Records()[1].kind, TPromptKind::pkError);
        EXPECT_EQ(atTheBox, entries);
        EXPECT_EQ(p->IsModified(), changed);
        EXPECT_EQ(p->GUID(), guid);
        EXPECT_EQ(TFileSnapshot::Of(path), before);
        EXPECT_EQ(Entries(Path("kopie")), entries);
    }
    // Quitting asks only about the change the user made.
    p->ResetModified();
    prompts->Clear();
    EXPECT_TRUE(p->CloseQuery());
    EXPECT_TRUE(prompts->Records().isEmpty());
}

namespace
{
// Users and a group of a shared folder: the owner of the files, a member of
// the group who saves them, and a user the ACL names.
constexpr uid_t cOwner = 2002, cSaver = 2001, cNamed = 2003;
constexpr gid_t cShared = 3000, cOther = 3001;

// The names the question gives them, their numbers where the system has none.
QString UserName(uid_t aUser)
{
    const passwd* user = ::getpwuid(aUser);
    return user ? QString::fromLocal8Bit(user->pw_name) : QString::number(aUser);
}
QString GroupName(gid_t aGroup)
{
    const group* found = ::getgrgid(aGroup);
    return found ? QString::fromLocal8Bit(found->gr_name) : QString::number(aGroup);
}

bool TakeOwnership(const QString& aPath, uid_t aUser, gid_t aGroup, mode_t aMode)
{
    const QByteArray path = QFile::encodeName(aPath);
    return ::chown(path.constData(), aUser, aGroup) == 0 && ::chmod(path.constData(), aMode) == 0;
}

// The shared folder "gruppe" on aDisk: the owner's and the group's, in a
// place the other users may reach.
void MakeGroupFolder(const TTestDisk& aDisk, QString& aFolder)
{
    ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(aDisk.Path()).path()).constData(), 0711), 0);
    aFolder = aDisk.Path(QStringLiteral("gruppe"));
    ASSERT_TRUE(QDir().mkdir(aFolder));
    ASSERT_TRUE(TakeOwnership(aFolder, cOwner, cShared, 0770));
}
} // namespace

// A project and the shared library in a shared group folder, owned by one
// member of the group with an ACL entry for another user and an attribute,
// saved by another member: the saved files and their ".bak" copies keep the
// group, the mode, the ACL and the attribute (the owner is the saver's, the
// only one he may give, and an ACL entry keeps the old owner's rights):
// everyone may use them as before. A save onto the full disk leaves every
// file byte for byte with all its rights.
TEST_F(ProjectFile, SavesKeepWhoMayUseTheFilesAndTheirBackups)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as other users needs root";
    TSmallDisk disk(2 << 20);
    if (!disk.Available())
        GTEST_SKIP() << disk.Why().toStdString();
    QString folder;
    ASSERT_NO_FATAL_FAILURE(MakeGroupFolder(disk, folder));
    const QString projectPath = SavedProject(folder + QStringLiteral("/Haus.veskiot"));
    const QString libraryPath = SavedLibrary(folder + QStringLiteral("/Bibliothek.vesklib"));
    for (const QString& path : {projectPath, libraryPath}) {
        QString why;
        if (!SetAcl(path, QStringLiteral("u:%1:rw,g::rw").arg(cNamed), &why) ||
            !SetAttribute(path, QStringLiteral("user.comment"), QStringLiteral("Haus"), &why))
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(TakeOwnership(path, cOwner, cShared, 0660));
    }
    TFileSnapshot expected = TFileSnapshot::Of(projectPath);
    ASSERT_EQ(expected.Attributes.size(), 2u);
    expected.Owner = cSaver;
    // The owner the saver cannot keep gets an ACL entry of its own: the ACL
    // is looked at through who may use the file.
    expected.Attributes.erase("system.posix_acl_access");
    const auto withoutAcl = [](TFileSnapshot aFile) {
        EXPECT_EQ(aFile.Attributes.erase("system.posix_acl_access"), 1u);
        return aFile;
    };
    const std::vector<std::pair<uid_t, std::vector<gid_t>>> users = {{cOwner, {cOwner}}, {cNamed, {cNamed}}, {cSaver, {cSaver, cShared}}, {2004, {2004, cShared}}, {2005, {2005}}};
    std::vector<TFileAccessOf> mayUse;
    for (const auto& [user, groups] : users)
        mayUse.push_back(AccessAs(QFile::encodeName(projectPath).constData(), user, user, groups));
    const auto sameUsers = [&](const QString& aPath) {
        for (size_t i = 0; i < users.size(); ++i)
            EXPECT_EQ(AccessAs(QFile::encodeName(aPath).constData(), users[i].first, users[i].first, users[i].second), mayUse[i])
                << aPath.toStdString() << " " << users[i].first;
    };
    const QByteArray oldProject = Read(projectPath), oldLibrary = Read(libraryPath);
    std::vector<TDocument> documents;
    {
        TActAsUser saver(cSaver, cSaver, {cSaver, cShared});
        ASSERT_TRUE(saver.Acts());
        documents = {OpenProject(projectPath), OpenLibrary(libraryPath)};
        for (const TDocument& d : documents) {
            d.edit(QStringLiteral("Vom Mitglied"));
            EXPECT_TRUE(d.save()) << d.kind;
        }
    }
    EXPECT_TRUE(prompts->Records().isEmpty()) << Texts().join(QLatin1Char('\n')).toStdString();
    for (const QString& path : {projectPath, libraryPath}) {
        SCOPED_TRACE(path.toStdString());
        const TFileSnapshot saved = TFileSnapshot::Of(path), backup = TFileSnapshot::Of(path + QStringLiteral(".bak"));
        EXPECT_TRUE(saved.Content.contains("\"EditName\": \"Vom Mitglied\""));
        EXPECT_TRUE(withoutAcl(saved).SameRights(expected)) << ::testing::PrintToString(saved);
        EXPECT_EQ(backup.Content, path == projectPath ? oldProject : oldLibrary);
        EXPECT_TRUE(withoutAcl(backup).SameRights(expected)) << ::testing::PrintToString(backup);
        sameUsers(path);
        sameUsers(path + QStringLiteral(".bak"));
    }

    // A save onto the full disk changes nothing.
    ASSERT_TRUE(disk.Fill());
    std::map<QString, TFileSnapshot> before;
    for (const QString& name : Entries(folder))
        before[name] = TFileSnapshot::Of(folder + QLatin1Char('/') + name);
    prompts->Clear();
    {
        TActAsUser saver(cSaver, cSaver, {cSaver, cShared});
        ASSERT_TRUE(saver.Acts());
        for (const TDocument& d : documents) {
            AddFolders(d.kind == std::string("project") ? GetProject()->Repository()->Nodes() : library->Nodes(), 300, QStringLiteral("Neu"));
            d.edit(QStringLiteral("Nicht gespeichert"));
            EXPECT_FALSE(d.save()) << d.kind;
            EXPECT_TRUE(d.modified());
        }
    }
    EXPECT_EQ(Texts(), QStringList({ProjectNotWritten(projectPath, kNoRoom), LibraryNotWritten(libraryPath, kNoRoom)}));
    for (const auto& [name, file] : before)
        EXPECT_EQ(TFileSnapshot::Of(folder + QLatin1Char('/') + name), file) << name.toStdString();
    QStringList names;
    for (const auto& entry : before)
        names << entry.first;
    EXPECT_EQ(Entries(folder), names);
}

// The new files of saves that were cut off (the program killed) go with the
// next save of the same project or library, unless another program still
// writes one (it holds it locked); those of other files stay.
TEST_F(ProjectFile, LeftoversOfCutOffSavesGoWithTheNextSave)
{
    const QString projectPath = SavedProject(QStringLiteral("Haus.veskiot"));
    const QString libraryPath = SavedLibrary(QStringLiteral("Bibliothek.vesklib"));
    const std::vector<TDocument> documents = {OpenProject(projectPath), OpenLibrary(libraryPath)};
    for (const TDocument& d : documents) {
        SCOPED_TRACE(d.kind);
        const QString name = QFileInfo(d.path).fileName();
        const QString cutOff = Path(QLatin1Char('.') + name + QStringLiteral(".new-k1ll3d00"));
        const QString inWork = Path(QLatin1Char('.') + name + QStringLiteral(".new-w0rk1ng0"));
        const QString ofAnother = Path(QStringLiteral(".Garten.veskiot.new-k1ll3d00"));
        for (const QString& leftover : {cutOff, inWork, ofAnother})
            Write(leftover, Read(d.path));
        auto writer = HoldLocked(inWork, false);
        const QStringList before = Entries(dir.path());
        d.edit(QStringLiteral("Eins"));
        ASSERT_TRUE(d.save());
        QStringList expected = before;
        expected.removeAll(QFileInfo(cutOff).fileName());
        if (!expected.contains(name + QStringLiteral(".bak"))) {
            expected << name + QStringLiteral(".bak");
            expected.sort();
        }
        EXPECT_EQ(Entries(dir.path()), expected);
        // Once its writer is gone it is a leftover too.
        writer->kill();
        writer->waitForFinished();
        d.edit(QStringLiteral("Zwei"));
        ASSERT_TRUE(d.save());
        expected.removeAll(QFileInfo(inWork).fileName());
        EXPECT_EQ(Entries(dir.path()), expected);
        EXPECT_TRUE(QFileInfo::exists(ofAnother));
    }
}

// A save cut off once it had set the older ".bak" aside leaves it whole
// under a hidden name: opening the document puts it back, so the crash
// costs no backup generation even when nothing is saved again.
TEST_F(ProjectFile, OlderBackupSetAsideByACutOffSaveIsPutBackWhenTheFileIsOpened)
{
    const QString projectPath = SavedProject(QStringLiteral("Haus.veskiot"));
    const QString libraryPath = SavedLibrary(QStringLiteral("Bibliothek.vesklib"));
    for (const QString& path : {projectPath, libraryPath}) {
        QFile::remove(path + QStringLiteral(".bak"));
        Write(Path(QLatin1Char('.') + QFileInfo(path).fileName() + QStringLiteral(".bak.old-k1ll3d00")), "older");
    }
    const std::vector<TDocument> documents = {OpenProject(projectPath), OpenLibrary(libraryPath)};
    for (const TDocument& d : documents) {
        SCOPED_TRACE(d.kind);
        EXPECT_EQ(Read(d.path + QStringLiteral(".bak")), QByteArray("older"));
    }
    EXPECT_EQ(Entries(dir.path()), QStringList({QStringLiteral("Bibliothek.vesklib"), QStringLiteral("Bibliothek.vesklib.bak"),
                                                QStringLiteral("Haus.veskiot"), QStringLiteral("Haus.veskiot.bak")}));
}

// A project or library file mounted on its name (a single-file bind mount)
// cannot be replaced there: the save says so in words (and, for the project,
// that "Speichern unter..." saves it elsewhere) and writes nothing, neither
// into the file nor beside it.
TEST_F(ProjectFile, FileMountedOnItsNameIsToldAndNothingIsWritten)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    const QString busy = QStringLiteral("Die Datei ist an ihrer Stelle vom System eingehängt und kann dort nicht durch eine neue ersetzt werden.");
    const QString projectPath = Path("Haus.veskiot"), libraryPath = Path("Bibliothek.vesklib");
    Write(projectPath, "below the mount");
    Write(libraryPath, "below the mount");
    const QString projectSource = SavedProject(QStringLiteral("quelle.veskiot"));
    const QString librarySource = SavedLibrary(QStringLiteral("quelle.vesklib"));
    std::vector<std::unique_ptr<TBindMount>> mounts;
    for (const auto& [source, target] : {std::pair{projectSource, projectPath}, std::pair{librarySource, libraryPath}}) {
        mounts.push_back(std::make_unique<TBindMount>(source, target));
        if (!mounts.back()->Mounted())
            GTEST_SKIP() << mounts.back()->Why().toStdString();
    }
    const std::vector<TDocument> documents = {OpenProject(projectPath), OpenLibrary(libraryPath)};
    std::map<QString, TFileSnapshot> before;
    for (const QString& name : Entries(dir.path()))
        before[name] = TFileSnapshot::Of(Path(name));
    for (const TDocument& d : documents) {
        d.edit(QStringLiteral("Neu"));
        EXPECT_FALSE(d.save()) << d.kind;
        EXPECT_TRUE(d.modified());
    }
    EXPECT_EQ(Texts(), QStringList({ProjectNotWritten(projectPath, busy + QStringLiteral("\rAn einer anderen Stelle speichern Sie das Projekt "
                                                                                          "danach im Menü „Projekt“ mit „Speichern unter...“.")),
                                    LibraryNotWritten(libraryPath, busy)}));
    QStringList names;
    for (const auto& [name, file] : before) {
        names << name;
        EXPECT_EQ(TFileSnapshot::Of(Path(name)), file) << name.toStdString();
    }
    EXPECT_EQ(Entries(dir.path()), names);
    // Saved elsewhere, it is written.
    ASSERT_TRUE(GetProject()->SaveAsToFile(Path("Anderswo.veskiot")));
    EXPECT_TRUE(Read(Path("Anderswo.veskiot")).contains("\"EditName\": \"Neu\""));
}

// A project and the library of A's group, saved by B of the group on a file
// system without ACLs (ramfs): B cannot keep A as the owner, and nothing
// else could keep A's rights. The save asks first ("Nein" the default, and
// for the project "Speichern unter..." named as the way out) and, declined,
// writes nothing; agreed to, it saves.
TEST_F(ProjectFile, SaveThatCannotKeepWhoMayUseTheFileAsksFirst)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as other users needs root";
    TRamDisk disk;
    if (!disk.Available())
        GTEST_SKIP() << disk.Why().toStdString();
    QString folder;
    ASSERT_NO_FATAL_FAILURE(MakeGroupFolder(disk, folder));
    const QString projectPath = SavedProject(folder + QStringLiteral("/Haus.veskiot"));
    const QString libraryPath = SavedLibrary(folder + QStringLiteral("/Bibliothek.vesklib"));
    for (const QString& path : {projectPath, libraryPath})
        ASSERT_TRUE(TakeOwnership(path, cOwner, cShared, 0660));
    std::map<QString, TFileSnapshot> before;
    for (const QString& name : Entries(folder))
        before[name] = TFileSnapshot::Of(folder + QLatin1Char('/') + name);
    const QString why = QStringLiteral("Die Datei gehört einem anderen Benutzer oder einer Gruppe, der Sie sie nicht geben können, und "
                                       "dieses Dateisystem kennt keine Zugriffslisten (ACL), mit denen sie ihre Rechte behielten: nach "
                                       "dem Speichern gehörte die Datei Ihnen, und wer sie bisher lesen oder ändern durfte, könnte es "
                                       "nicht mehr.\rDer Besitzer „%1“ verlöre seine Rechte an der Datei.")
                              .arg(UserName(cOwner));
    const QStringList questions = {
        QStringLiteral("Die Projektdatei\r%1\rkann nicht so gespeichert werden, dass alle, die sie bisher lesen oder ändern durften, es "
                       "weiter können:\r%2\rWollen Sie die Datei trotzdem überschreiben?\rMit „Nein“ bleibt sie unverändert; an einer "
                       "anderen Stelle speichern Sie das Projekt danach im Menü „Projekt“ mit „Speichern unter...“.")
            .arg(projectPath, why),
        QStringLiteral("Die Datei der Vesk Bibliothek\r%1\rkann nicht so gespeichert werden, dass alle, die sie bisher lesen oder ändern "
                       "durften, es weiter können:\r%2\rWollen Sie die Datei trotzdem überschreiben?")
            .arg(libraryPath, why)};
    TActAsUser saver(cSaver, cSaver, {cSaver, cShared});
    ASSERT_TRUE(saver.Acts());
    const std::vector<TDocument> documents = {OpenProject(projectPath), OpenLibrary(libraryPath)};
    for (const TDocument& d : documents) {
        d.edit(QStringLiteral("Vom Mitglied"));
        EXPECT_FALSE(d.save()) << d.kind;
        EXPECT_TRUE(d.modified());
    }
    EXPECT_EQ(Texts(), questions);
    for (const auto& record : prompts->Records())
        EXPECT_EQ(record.answer, QStringLiteral("No"));
    for (const auto& [name, file] : before)
        EXPECT_EQ(TFileSnapshot::Of(folder + QLatin1Char('/') + name), file) << name.toStdString();
    QStringList names;
    for (const auto& entry : before)
        names << entry.first;
    EXPECT_EQ(Entries(folder), names);

    prompts->Clear();
    for (const TDocument& d : documents) {
        prompts->AddAnswer(QStringLiteral("Yes"));
        EXPECT_TRUE(d.save()) << d.kind;
        EXPECT_FALSE(d.modified());
        const TFileSnapshot saved = TFileSnapshot::Of(d.path);
        EXPECT_TRUE(saved.Content.contains("\"EditName\": \"Vom Mitglied\""));
        EXPECT_EQ(saved.Owner, cSaver);
        EXPECT_EQ(saved.Group, cShared);
        EXPECT_EQ(saved.Mode, mode_t(0660));
    }
    EXPECT_EQ(Texts(), questions);
}

// The question before such a save names who would lose the rights: the
// group alone where the saver owns the file but is no member of its group
// (here the project), the owner and the group where he is neither and the
// others may do less than they (here the library, which everyone may write,
// so that he may save it at all, and only its owner and group may run).
// Where nobody would lose a right, nothing is asked: a file everyone may
// write (0666: after the save the old owner and group may do what they did
// as the others), and one whose owner is a member of the group it keeps
// (0660: the owner may do what he did as a member).
TEST_F(ProjectFile, SaveThatCannotKeepWhoMayUseTheFileNamesWhoLosesTheRights)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as other users needs root";
    TRamDisk disk;
    if (!disk.Available())
        GTEST_SKIP() << disk.Why().toStdString();
    ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(disk.Path()).path()).constData(), 0711), 0);
    const QString folder = disk.Path(QStringLiteral("gruppe"));
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_TRUE(TakeOwnership(folder, cOwner, cShared, 0770));
    const QString projectPath = SavedProject(folder + QStringLiteral("/Haus.veskiot"));
    const QString libraryPath = SavedLibrary(folder + QStringLiteral("/Bibliothek.vesklib"));
    ASSERT_TRUE(TakeOwnership(projectPath, cSaver, cOther, 0660));
    ASSERT_TRUE(TakeOwnership(libraryPath, cOwner, cOther, 0776));
    const QStringList losing = {
        QStringLiteral("\rDie Gruppe „%1“ verlöre ihre Rechte an der Datei.").arg(GroupName(cOther)),
        QStringLiteral("\rDer Besitzer „%1“ und die Gruppe „%2“ verlören ihre Rechte an der Datei.").arg(UserName(cOwner), GroupName(cOther)),
        QString()};
    std::vector<TDocument> documents;
    {
        TActAsUser saver(cSaver, cSaver, {cSaver, cShared});
        ASSERT_TRUE(saver.Acts());
        documents = {OpenProject(projectPath), OpenLibrary(libraryPath)};
        for (const TDocument& d : documents) {
            d.edit(QStringLiteral("Vom Mitglied"));
            EXPECT_FALSE(d.save()) << d.kind;
        }
    }
    const QStringList texts = Texts();
    ASSERT_EQ(texts.size(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(texts[i].contains(QStringLiteral("nicht mehr.") + losing[i] + QStringLiteral("\rWollen Sie"))) << texts[i].toStdString();

    // Nobody loses: saved at once, everyone keeping what he may do.
    prompts->Clear();
    ASSERT_EQ(::chmod(QFile::encodeName(libraryPath).constData(), 0666), 0);
    // A user the system knows, who is a member of the group the file has.
    const passwd* known = ::getpwnam("daemon");
    ASSERT_NE(known, nullptr);
    ASSERT_TRUE(TakeOwnership(projectPath, known->pw_uid, known->pw_gid, 0660));
    {
        TActAsUser saver(cSaver, cSaver, {cSaver, cShared, known->pw_gid});
        ASSERT_TRUE(saver.Acts());
        for (const TDocument& d : documents) {
            EXPECT_TRUE(d.save()) << d.kind;
            EXPECT_FALSE(d.modified()) << d.kind;
        }
    }
    EXPECT_EQ(Texts(), QStringList());
    const TFileSnapshot library = TFileSnapshot::Of(libraryPath), project = TFileSnapshot::Of(projectPath);
    EXPECT_TRUE(library.Content.contains("\"EditName\": \"Vom Mitglied\""));
    EXPECT_EQ(library.Owner, cSaver);
    EXPECT_EQ(library.Mode, mode_t(0666));
    EXPECT_TRUE(project.Content.contains("\"EditName\": \"Vom Mitglied\""));
    EXPECT_EQ(project.Owner, cSaver);
    EXPECT_EQ(project.Group, known->pw_gid);
    EXPECT_EQ(project.Mode, mode_t(0660));
}

// A project the saver owns but whose group he is not in, that others may
// read (0604) or read and write (0606) and its group may not: the new file
// would belong to the saver's group, whose members had the others' rights
// and would lose them (an outsider keeps his). The save asks first, naming
// the group and the rights, and, declined, writes nothing; agreed to, it
// saves and nobody gains (a member of the file's group, which may do
// nothing, still may not). On tmpfs and, where they can be mounted, ext4
// and btrfs.
TEST_F(ProjectFile, SaveThatWouldTakeTheOthersRightsFromTheSaversGroupAsksFirst)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as other users needs root";
    std::vector<TNamedDisk> disks = SaveTestDisks();
    const struct
    {
        mode_t mode;
        const char* rights;
    } cases[] = {{0604, "lesen"}, {0606, "lesen und ändern"}};
    // A member of the saver's group, an outsider, a member of the file's group.
    constexpr uid_t cInSaversGroup = 2006, cOutsider = 2005, cInFilesGroup = 2007;
    const std::vector<std::pair<uid_t, std::vector<gid_t>>> probes = {
        {cInSaversGroup, {cInSaversGroup, gid_t(cSaver)}}, {cOutsider, {cOutsider}}, {cInFilesGroup, {cInFilesGroup, cOther}}};
    int tried = 0;
    for (TNamedDisk& d : disks) {
        SCOPED_TRACE(d.name);
        if (!UsableOrSkipped(d))
            continue;
        ++tried;
        QString folder;
        ASSERT_NO_FATAL_FAILURE(MakeGroupFolder(*d.disk, folder));
        // Where the others may reach the file.
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0771), 0);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.rights);
            const QString path = SavedProject(folder + QStringLiteral("/Haus-%1.veskiot").arg(c.mode, 0, 8));
            ASSERT_TRUE(TakeOwnership(path, cSaver, cOther, c.mode));
            std::map<QString, TFileSnapshot> before;
            for (const QString& name : Entries(folder))
                before[name] = TFileSnapshot::Of(folder + QLatin1Char('/') + name);
            std::vector<TFileAccessOf> had;
            for (const auto& [user, groups] : probes)
                had.push_back(AccessAs(QFile::encodeName(path).constData(), user, user, groups));
            ASSERT_EQ(had[0], (TFileAccessOf{true, c.mode == 0606})) << "the case does not show the fault";
            const QString question =
                QStringLiteral("Die Projektdatei\r%1\rkann nicht so gespeichert werden, dass alle, die sie bisher lesen oder ändern "
                               "durften, es weiter können:\rDie Datei gehört der Gruppe „%2“, der Sie nicht angehören: nach dem Speichern "
                               "gehörte sie Ihrer Gruppe „%3“. Deren Mitglieder, die die Datei bisher wie alle übrigen Benutzer %4 "
                               "durften, könnten das nicht mehr; alle anderen behielten ihre Rechte.\rWollen Sie die Datei trotzdem "
                               "überschreiben?\rMit „Nein“ bleibt sie unverändert; an einer anderen Stelle speichern Sie das Projekt "
                               "danach im Menü „Projekt“ mit „Speichern unter...“.")
                    .arg(path, GroupName(cOther), GroupName(cSaver), QString::fromUtf8(c.rights));
            prompts->Clear();
            TVeskIoTProject* p = nullptr;
            {
                TActAsUser saver(cSaver, cSaver, {cSaver, cShared});
                ASSERT_TRUE(saver.Acts());
                p = TVeskIoTProject::LoadFromFile(path);
                p->SetEditName(QStringLiteral("Vom Besitzer"));
                p->Modified();
                EXPECT_FALSE(p->SaveToFile());
                EXPECT_TRUE(p->IsModified());
            }
            EXPECT_EQ(Texts(), QStringList{question});
            for (const auto& [name, file] : before)
                EXPECT_EQ(TFileSnapshot::Of(folder + QLatin1Char('/') + name), file) << name.toStdString();
            QStringList names;
            for (const auto& entry : before)
                names << entry.first;
            EXPECT_EQ(Entries(folder), names);

            prompts->Clear();
            prompts->AddAnswer(QStringLiteral("Yes"));
            {
                TActAsUser saver(cSaver, cSaver, {cSaver, cShared});
                ASSERT_TRUE(saver.Acts());
                EXPECT_TRUE(p->SaveToFile());
            }
            EXPECT_EQ(Texts(), QStringList{question});
            EXPECT_TRUE(Read(path).contains("\"EditName\": \"Vom Besitzer\""));
            EXPECT_EQ(TFileSnapshot::Of(path).Group, gid_t(cSaver));
            for (const QString& file : {path, path + QStringLiteral(".bak")})
                for (size_t i = 0; i < probes.size(); ++i) {
                    const TFileAccessOf now = AccessAs(QFile::encodeName(file).constData(), probes[i].first, probes[i].first, probes[i].second);
                    EXPECT_FALSE((now.Read && !had[i].Read) || (now.Write && !had[i].Write)) << file.toStdString() << " " << probes[i].first;
                    // Only the member of the saver's group loses, as agreed.
                    if (i > 0) {
                        EXPECT_EQ(now, had[i]) << file.toStdString() << " " << probes[i].first;
                    }
                }
            delete p;
        }
    }
    if (tried == 0)
        GTEST_SKIP() << "no file system with ACLs could be mounted here";
}

// A save onto a disk with room for the ".bak" copy of the old file but not
// for the new content, where an older ".bak" stands: the save fails, and
// the file and the older ".bak" stay byte for byte, with nothing beside
// them; on tmpfs and, where they can be mounted, ext4 and btrfs. For the
// project and the shared library.
TEST_F(ProjectFile, SaveThatFailsForAFullDiskKeepsTheOlderBackup)
{
    std::vector<TNamedDisk> disks = SaveTestDisks();
    SetCommandLineArguments({QStringLiteral("-GlobalRepositoryEditable"), QStringLiteral("-GlobalRepositoryUncompressed")});
    int tried = 0;
    for (TNamedDisk& d : disks) {
        SCOPED_TRACE(d.name);
        if (!UsableOrSkipped(d))
            continue;
        ++tried;
        prompts->Clear();
        const QString project = d.disk->Path(QStringLiteral("Haus.veskiot"));
        const QString library = d.disk->Path(QStringLiteral("Bibliothek.vesklib"));
        {
            TVeskIoTProject* made = TVeskIoTProject::New();
            AddFolders(made->Repository()->Nodes(), 100, QStringLiteral("Raum"));
            ASSERT_TRUE(made->SaveAsToFile(project));
            delete made;
            std::unique_ptr<TGlobalRepository> shared(TGlobalRepository::CreateManual());
            AddFolders(shared->Nodes(), 100, QStringLiteral("Icons"));
            WriteDocument(*shared, library, false);
        }
        for (const QString& path : {project, library})
            Write(path + QStringLiteral(".bak"), "die ältere Sicherung");
        std::map<QString, TFileSnapshot> before;
        for (const QString& name : Entries(d.disk->Path()))
            before[name] = TFileSnapshot::Of(d.disk->Path(name));
        TVeskIoTProject* p = TVeskIoTProject::LoadFromFile(project);
        std::unique_ptr<TGlobalRepository> shared(TGlobalRepository::LoadFromFile(library));
        ASSERT_TRUE(shared->GetEditable());
        AddFolders(p->Repository()->Nodes(), 3000, QStringLiteral("Neu"));
        p->Modified();
        AddFolders(shared->Nodes(), 3000, QStringLiteral("Neu"));
        shared->Modified();
        // Room for both copies, not for a new content: kept by a file while
        // the disk fills (a full btrfs cannot cut the filler short).
        const qint64 copies = QFileInfo(project).size() + QFileInfo(library).size();
        Write(d.disk->Path(QStringLiteral("room")), QByteArray(copies + (64 << 10), 'r'));
        ASSERT_TRUE(d.disk->Fill());
        ASSERT_TRUE(QFile::remove(d.disk->Path(QStringLiteral("room"))));
        const int disk = ::open(QFile::encodeName(d.disk->Path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(disk, 0);
        ::syncfs(disk);
        ::close(disk);

        EXPECT_FALSE(p->SaveToFile());
        EXPECT_FALSE(shared->SaveToFile());
        EXPECT_EQ(Texts(), QStringList({ProjectNotWritten(project, kNoRoom), LibraryNotWritten(library, kNoRoom)}));
        for (const auto& [name, file] : before)
            EXPECT_EQ(TFileSnapshot::Of(d.disk->Path(name)), file) << name.toStdString();
        QStringList names;
        for (const auto& entry : before)
            names << entry.first;
        names << QStringLiteral("filler");
        names.sort();
        EXPECT_EQ(Entries(d.disk->Path()), names);
        delete p;
    }
    if (tried == 0)
        GTEST_SKIP() << "no file system could be mounted here";
}

// A change of the file's own (a new mode, an ACL, a link a backup tool made)
// that leaves its content as it was is no reason to ask before the save; a
// change of the content that keeps the size and puts the content's time back
// still is (FileRemovedReplacedOrChangedByAnotherProgramIsToldBeforeTheSave).
TEST_F(ProjectFile, ChangeOfTheFilesRightsOrLinksAsksNothing)
{
    const QString projectPath = SavedProject(QStringLiteral("Haus.veskiot"));
    const QString libraryPath = SavedLibrary(QStringLiteral("Bibliothek.vesklib"));
    const std::vector<TDocument> documents = {OpenProject(projectPath), OpenLibrary(libraryPath)};
    for (const TDocument& d : documents) {
        SCOPED_TRACE(d.kind);
        const QByteArray path = QFile::encodeName(d.path);
        const std::vector<std::pair<const char*, std::function<bool()>>> changes = {
            {"chmod", [&] { return ::chmod(path.constData(), 0640) == 0; }},
            {"setfacl", [&] { return SetAcl(d.path, QStringLiteral("u:%1:r").arg(cNamed)); }},
            {"link", [&] { return ::link(path.constData(), (path + ".sicherung").constData()) == 0; }},
        };
        int step = 0;
        for (const auto& [name, change] : changes) {
            SCOPED_TRACE(name);
            struct stat saved;
            ASSERT_EQ(::stat(path.constData(), &saved), 0);
            WaitForClockPast(qint64(saved.st_ctim.tv_sec) * 1000000000 + saved.st_ctim.tv_nsec);
            if (!change()) {
                std::cout << "left out: " << name << std::endl;
                continue;
            }
            struct stat changed;
            ASSERT_EQ(::stat(path.constData(), &changed), 0);
            ASSERT_NE(changed.st_ctim.tv_nsec + changed.st_ctim.tv_sec * 1000000000, saved.st_ctim.tv_nsec + saved.st_ctim.tv_sec * 1000000000);
            prompts->Clear();
            const QString editName = QStringLiteral("Schritt %1").arg(++step);
            d.edit(editName);
            EXPECT_TRUE(d.save());
            EXPECT_TRUE(prompts->Records().isEmpty()) << Texts().join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(Read(d.path).contains(editName.toUtf8()));
        }
    }
}

// A save reads its folder at most once for leftovers (for the file and its
// ".bak" together), and not again while the folder stays as the program's
// own save left it: a large folder is not read at every save. Another
// program's file in the folder makes the next save look again.
TEST_F(ProjectFile, FolderIsReadAtMostOnceForASave)
{
    const QString projectPath = SavedProject(QStringLiteral("Haus.veskiot"));
    const TDocument d = OpenProject(projectPath);
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(dir.path()).constData(), IN_ACCESS | IN_OPEN | IN_CREATE), 0);
    // The looks through the folder since the last call: each an opening of
    // the folder followed by a read of it (a sync opens it without reading).
    const auto reads = [&] {
        int count = 0;
        bool opened = false;
        char events[65536];
        for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;)
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(events + at);
                at += ssize_t(sizeof(struct inotify_event) + event->len);
                if (event->len != 0 || !(event->mask & IN_ISDIR))
                    continue;
                if (event->mask & IN_OPEN)
                    opened = true;
                else if ((event->mask & IN_ACCESS) && opened) {
                    ++count;
                    opened = false;
                }
            }
        return count;
    };
    reads();
    d.edit(QStringLiteral("Eins"));
    ASSERT_TRUE(d.save());
    EXPECT_TRUE(QFileInfo::exists(projectPath + QStringLiteral(".bak")));
    EXPECT_LE(reads(), 1);
    for (const char* name : {"Zwei", "Drei"}) {
        d.edit(QString::fromLatin1(name));
        ASSERT_TRUE(d.save());
        EXPECT_EQ(reads(), 0) << name;
    }
    const QString leftover = Path(QStringLiteral(".Haus.veskiot.new-abgebr0c"));
    Write(leftover, "cut off");
    reads();
    d.edit(QStringLiteral("Vier"));
    ASSERT_TRUE(d.save());
    EXPECT_EQ(reads(), 1);
    EXPECT_FALSE(QFileInfo::exists(leftover));
    ::close(watch);
}

// A user who may write the file but not make files in its folder: the save
// names the folder as the obstacle (and, for the project, "Speichern
// unter..." as the way out) and writes nothing.
TEST_F(ProjectFile, FolderWhereNoFileMayBeMadeIsNamed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0711), 0);
    const QString folder = Path(QStringLiteral("fremd"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString projectPath = SavedProject(folder + QStringLiteral("/Haus.veskiot"));
    const QString libraryPath = SavedLibrary(folder + QStringLiteral("/Bibliothek.vesklib"));
    for (const QString& path : {projectPath, libraryPath})
        ASSERT_TRUE(TakeOwnership(path, cSaver, cSaver, 0600));
    ASSERT_TRUE(TakeOwnership(folder, cOwner, cOwner, 0755));
    std::map<QString, TFileSnapshot> before;
    for (const QString& name : Entries(folder))
        before[name] = TFileSnapshot::Of(folder + QLatin1Char('/') + name);
    TActAsUser saver(cSaver, cSaver, {cSaver});
    ASSERT_TRUE(saver.Acts());
    const std::vector<TDocument> documents = {OpenProject(projectPath), OpenLibrary(libraryPath)};
    for (const TDocument& d : documents) {
        d.edit(QStringLiteral("Neu"));
        EXPECT_FALSE(d.save()) << d.kind;
        EXPECT_TRUE(d.modified());
    }
    const QString reason = QStringLiteral("Im Ordner\r%1\rdürfen Sie keine Dateien anlegen. Die neue Fassung einer Datei wird neben der "
                                          "bisherigen geschrieben und ersetzt sie erst, wenn sie vollständig ist.")
                               .arg(folder);
    EXPECT_EQ(Texts(), QStringList({ProjectNotWritten(projectPath, reason + QStringLiteral("\rAn einer anderen Stelle speichern Sie das "
                                                                                             "Projekt danach im Menü „Projekt“ mit „Speichern unter...“.")),
                                    LibraryNotWritten(libraryPath, reason)}));
    for (const auto& [name, file] : before)
        EXPECT_EQ(TFileSnapshot::Of(folder + QLatin1Char('/') + name), file) << name.toStdString();
}

// A private project or library (0600 with an ACL entry) that another program
// removed, or moved away, before Ctrl+S is made again under its name with the
// rights of the file the program holds, as its ".bak" is: not with what the
// umask gives every new file (another user would read it all).
TEST_F(ProjectFile, FileRemovedOrMovedAwayIsMadeAgainWithItsRights)
{
    struct TUmask
    {
        mode_t old = ::umask(022);
        ~TUmask() { ::umask(old); }
    } umask;
    const QString projectPath = SavedProject(QStringLiteral("Haus.veskiot"));
    const QString libraryPath = SavedLibrary(QStringLiteral("Bibliothek.vesklib"));
    for (const QString& path : {projectPath, libraryPath}) {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
        QString why;
        if (!SetAcl(path, QStringLiteral("u:%1:r").arg(cNamed), &why))
            std::cout << "left out: the ACL entry: " << why.toStdString() << std::endl;
    }
    const std::vector<TDocument> documents = {OpenProject(projectPath), OpenLibrary(libraryPath)};
    const QString elsewhere = Path(QStringLiteral("weg"));
    ASSERT_TRUE(QDir().mkdir(elsewhere));
    for (const TDocument& d : documents) {
        SCOPED_TRACE(d.kind);
        const TFileSnapshot held = TFileSnapshot::Of(d.path);
        ASSERT_EQ(held.Mode & 07, mode_t(0)) << ::testing::PrintToString(held);
        const std::vector<std::pair<const char*, std::function<bool()>>> ways = {
            {"removed", [&] { return QFile::remove(d.path); }},
            {"moved away", [&] { return QFile::rename(d.path, elsewhere + QLatin1Char('/') + QFileInfo(d.path).fileName()); }},
        };
        for (const auto& [how, takeAway] : ways) {
            SCOPED_TRACE(how);
            d.edit(QString::fromLatin1(how));
            ASSERT_TRUE(takeAway());
            ASSERT_TRUE(d.save());
            const TFileSnapshot saved = TFileSnapshot::Of(d.path), backup = TFileSnapshot::Of(d.path + QStringLiteral(".bak"));
            EXPECT_TRUE(saved.Content.contains(QByteArray("\"EditName\": \"") + how + '"'));
            EXPECT_TRUE(saved.SameRights(held)) << ::testing::PrintToString(saved) << " held " << ::testing::PrintToString(held);
            EXPECT_TRUE(backup.SameRights(held)) << ::testing::PrintToString(backup);
        }
    }
}

// A save the system would not let put a new file in the file's place is
// refused before anything is written: no ".bak" is made or changed and no
// new file stays beside it; the refusal names the obstacle and, for the
// project, "Speichern unter...". (a) In a sticky team folder a member saves
// another member's file; the owner's saves go on, and a ".bak" of another
// member, left by an earlier save, is named when it cannot be replaced.
// (b) On ext4 a file marked immutable or append-only, and a folder marked
// append-only: the older ".bak" stays as it was.
TEST_F(ProjectFile, SaveThatCannotReplaceTheFileIsRefusedBeforeAnythingIsWritten)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as other users and marking files needs root";
    const QString saveAs = QStringLiteral("\rAn einer anderen Stelle speichern Sie das Projekt danach im Menü „Projekt“ mit "
                                          "„Speichern unter...“.");
    const auto snapshotOf = [](const QString& aFolder) {
        std::map<QString, TFileSnapshot> files;
        for (const QString& name : Entries(aFolder))
            files[name] = TFileSnapshot::Of(aFolder + QLatin1Char('/') + name);
        return files;
    };
    const auto userName = [](uid_t aUser) {
        const passwd* entry = ::getpwuid(aUser);
        return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(aUser);
    };
    const auto sticky = [&](const QString& aFolder, uid_t aOwner) {
        return QStringLiteral("Im Ordner\r%1\rdürfen nur der Besitzer einer Datei und der des Ordners sie ersetzen oder löschen "
                              "(Sticky-Bit), und diese Datei gehört dem Benutzer „%2“.")
            .arg(aFolder, userName(aOwner));
    };

    // (a) The sticky team folder.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0711), 0);
    const QString team = Path(QStringLiteral("team"));
    ASSERT_TRUE(QDir().mkdir(team));
    const QString projectPath = SavedProject(team + QStringLiteral("/Haus.veskiot"));
    const QString libraryPath = SavedLibrary(team + QStringLiteral("/Bibliothek.vesklib"));
    for (const QString& path : {projectPath, libraryPath})
        ASSERT_TRUE(TakeOwnership(path, cOwner, cShared, 0660));
    ASSERT_TRUE(TakeOwnership(team, 0, cShared, 01770));
    const std::vector<gid_t> ownerGroups = {cOwner, cShared}, memberGroups = {cSaver, cShared};
    auto before = snapshotOf(team);
    {
        TActAsUser member(cSaver, cSaver, memberGroups);
        ASSERT_TRUE(member.Acts());
        for (const TDocument& d : {OpenProject(projectPath), OpenLibrary(libraryPath)}) {
            d.edit(QStringLiteral("Vom Mitglied"));
            EXPECT_FALSE(d.save()) << d.kind;
            EXPECT_TRUE(d.modified());
        }
    }
    EXPECT_EQ(Texts(), QStringList({ProjectNotWritten(projectPath, sticky(team, cOwner) + saveAs),
                                    LibraryNotWritten(libraryPath, sticky(team, cOwner))}));
    EXPECT_EQ(snapshotOf(team), before);
    // The owner saves as before, and his ".bak" copies are made.
    prompts->Clear();
    library.reset();
    {
        TActAsUser owner(cOwner, cOwner, ownerGroups);
        ASSERT_TRUE(owner.Acts());
        for (const TDocument& d : {OpenProject(projectPath), OpenLibrary(libraryPath)}) {
            d.edit(QStringLiteral("Vom Besitzer"));
            EXPECT_TRUE(d.save()) << d.kind;
            EXPECT_EQ(TFileSnapshot::Of(d.path + QStringLiteral(".bak")).Content, before[QFileInfo(d.path).fileName()].Content);
        }
    }
    EXPECT_TRUE(prompts->Records().isEmpty()) << Texts().join(QLatin1Char('\n')).toStdString();
    // A member's ".bak" (an earlier program made it so) cannot be replaced by
    // the owner: his saves go on and name it; the copy stays as it is.
    for (const QString& path : {projectPath, libraryPath})
        ASSERT_TRUE(TakeOwnership(path + QStringLiteral(".bak"), cSaver, cShared, 0660));
    before = snapshotOf(team);
    library.reset();
    {
        TActAsUser owner(cOwner, cOwner, ownerGroups);
        ASSERT_TRUE(owner.Acts());
        for (const TDocument& d : {OpenProject(projectPath), OpenLibrary(libraryPath)}) {
            d.edit(QStringLiteral("Wieder vom Besitzer"));
            prompts->AddAnswer(QStringLiteral("Yes"));
            EXPECT_TRUE(d.save()) << d.kind;
        }
    }
    EXPECT_EQ(Texts(), QStringList({BackupAsked(projectPath + QStringLiteral(".bak"), sticky(team, cSaver)),
                                    LibraryBackupAsked(libraryPath + QStringLiteral(".bak"), sticky(team, cSaver))}));
    for (const QString& path : {projectPath, libraryPath})
        EXPECT_EQ(TFileSnapshot::Of(path + QStringLiteral(".bak")), before[QFileInfo(path).fileName() + QStringLiteral(".bak")]);
    EXPECT_EQ(Entries(team).size(), before.size());

    // (b) Marked files and folders.
    TLoopDisk disk(QStringLiteral("ext4"), 8 << 20);
    if (!disk.Available())
        GTEST_SKIP() << "the marked files: " << disk.Why().toStdString();
    const QString markedProject = SavedProject(disk.Path(QStringLiteral("Haus.veskiot")));
    const QString markedLibrary = SavedLibrary(disk.Path(QStringLiteral("Bibliothek.vesklib")));
    const struct
    {
        const char* name;
        int flag;
        bool folder;
        QString reason;
    } marks[] = {
        {"immutable file", FS_IMMUTABLE_FL, false,
         QStringLiteral("Die Datei ist als unveränderlich gekennzeichnet (chattr +i): sie kann weder ersetzt noch gelöscht werden.")},
        {"append-only file", FS_APPEND_FL, false,
         QStringLiteral("Die Datei ist so gekennzeichnet, dass nur an ihr Ende geschrieben werden darf (chattr +a): sie kann nicht "
                        "ersetzt werden.")},
        {"append-only folder", FS_APPEND_FL, true,
         QStringLiteral("Der Ordner\r%1\rist als unveränderlich oder nur erweiterbar gekennzeichnet (chattr +i oder +a): keine Datei "
                        "darin kann ersetzt werden.")
             .arg(disk.Path())},
    };
    library.reset();
    const std::vector<TDocument> documents = {OpenProject(markedProject), OpenLibrary(markedLibrary)};
    // An older ".bak" of each, which a refused save must not touch.
    for (const TDocument& d : documents) {
        d.edit(QStringLiteral("Zweite Fassung"));
        ASSERT_TRUE(d.save()) << d.kind;
    }
    for (const auto& mark : marks) {
        SCOPED_TRACE(mark.name);
        prompts->Clear();
        before = snapshotOf(disk.Path());
        for (const TDocument& d : documents) {
            TImmutable marked(mark.folder ? disk.Path() : d.path, mark.flag);
            if (!marked.Available())
                GTEST_SKIP() << marked.Why().toStdString();
            d.edit(QStringLiteral("Nicht gespeichert"));
            EXPECT_FALSE(d.save()) << d.kind;
            EXPECT_TRUE(d.modified());
        }
        EXPECT_EQ(Texts(), QStringList({ProjectNotWritten(markedProject, mark.reason + saveAs), LibraryNotWritten(markedLibrary, mark.reason)}));
        EXPECT_EQ(snapshotOf(disk.Path()), before);
    }
}

// Ctrl+S reads the old file once, for its ".bak", and not the new one back
// for its digest: what the saving thread reads stays below the two files'
// sizes together. The digest taken while writing (several of its blocks
// here) still tells a change of the file's rights alone from one of its
// content: after a chmod the next save asks nothing.
TEST_F(ProjectFile, SaveDoesNotReadTheNewFileBack)
{
    const auto bytesRead = [] {
        QFile io(QStringLiteral("/proc/thread-self/io"));
        if (!io.open(QIODevice::ReadOnly))
            return qint64(-1);
        // Read whole in one call, so that this read is counted the same each time.
        const QByteArray text = io.read(4096);
        const qsizetype at = text.indexOf("rchar: ");
        return at < 0 ? qint64(-1) : text.mid(at + 7, text.indexOf('\n', at) - at - 7).toLongLong();
    };
    if (bytesRead() < 0)
        GTEST_SKIP() << "the system does not count a thread's reads here";
    const QString path = Path(QStringLiteral("Haus.veskiot"));
    {
        TVeskIoTProject* p = TVeskIoTProject::New();
        AddFolders(p->Repository()->Nodes(), 30000, QStringLiteral("Ordner"));
        ASSERT_TRUE(p->SaveAsToFile(path));
        delete p;
    }
    const TDocument d = OpenProject(path);
    const qint64 oldSize = QFileInfo(path).size();
    ASSERT_GT(oldSize, 3 << 20);
    d.edit(QStringLiteral("Neu"));
    const qint64 readBefore = bytesRead();
    ASSERT_TRUE(d.save());
    const qint64 read = bytesRead() - readBefore;
    const qint64 newSize = QFileInfo(path).size();
    EXPECT_GE(read, oldSize); // the ".bak" copy
    EXPECT_LT(read, oldSize + newSize / 2) << read << " bytes read for a file of " << newSize;
    EXPECT_TRUE(prompts->Records().isEmpty()) << Texts().join(QLatin1Char('\n')).toStdString();

    struct stat saved;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &saved), 0);
    WaitForClockPast(qint64(saved.st_ctim.tv_sec) * 1000000000 + saved.st_ctim.tv_nsec);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    d.edit(QStringLiteral("Nach chmod"));
    ASSERT_TRUE(d.save());
    EXPECT_TRUE(prompts->Records().isEmpty()) << Texts().join(QLatin1Char('\n')).toStdString();
}

namespace
{
// What the project and the library ask when another program changed their
// file while they were saved (%1 the file, %2 what it did).
const QString kProjectChangedMeanwhile =
    QStringLiteral("Die Projektdatei\r%1\rist noch nicht überschrieben: %2\rWollen Sie die Datei jetzt mit dem Projekt überschreiben?\r"
                   "Mit „Nein“ bleibt sie, wie das andere Programm sie hinterlassen hat, und das Projekt ungespeichert.");
const QString kLibraryChangedMeanwhile =
    QStringLiteral("Die Datei der Vesk Bibliothek\r%1\rist noch nicht überschrieben: %2\rWollen Sie die Datei jetzt mit der Vesk "
                   "Bibliothek überschreiben?\rMit „Nein“ bleibt sie, wie das andere Programm sie hinterlassen hat, und die Vesk "
                   "Bibliothek ungespeichert.");
const QString kReplacedMeanwhile =
    QStringLiteral("Ein anderes Programm hat die Datei während des Speicherns durch eine andere ersetzt.");
const QString kChangedMeanwhile =
    QStringLiteral("Ein anderes Programm hat den Inhalt der Datei während des Speicherns geändert.");

// The folders a save test runs in: the test's own and, where they can be
// mounted, tmpfs, ext4 and btrfs.
struct TSaveFolder
{
    const char* name;
    QString path;
};
std::vector<TSaveFolder> SaveFolders(const QString& aOwn, std::vector<TNamedDisk>& aDisks)
{
    std::vector<TSaveFolder> folders = {{"own folder", aOwn}};
    for (TNamedDisk& d : aDisks)
        if (UsableOrSkipped(d))
            folders.push_back({d.name, d.disk->Path()});
    return folders;
}
} // namespace

// Another program acts while the project or the library is saved (held once
// the new content is written and synced, at the read of the file for its
// ".bak"). A version moved over the name or copied over it in place is never
// overwritten unasked: the save asks, naming what happened; "Nein" keeps
// that version and the older ".bak" as they are, with nothing beside them,
// and the document stays changed; "Ja" saves, and the other version is the
// ".bak". Rights given meanwhile (chmod 600, an ACL entry taken away) are
// the new file's and its ".bak"'s, unasked; a file removed is made again
// with the note given when the removal comes first.
TEST_F(ProjectFile, AnotherProgramsStepWhileTheFileIsSavedIsKeptOrAskedAbout)
{
    struct TUmask
    {
        mode_t old = ::umask(022);
        ~TUmask() { ::umask(old); }
    } umask;
    const QByteArray other = "{\"die Fassung eines anderen Programms\": 1}\n", older = "die ältere Sicherung";
    const auto moveOver = [&](const QString& aPath) {
        const QString written = aPath + QStringLiteral(".anders");
        Write(written, other);
        return ::rename(QFile::encodeName(written).constData(), QFile::encodeName(aPath).constData()) == 0;
    };
    const auto copyOver = [&](const QString& aPath) {
        QFile file(aPath);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(other) == other.size();
    };
    const auto takeAcl = [](const QString& aPath) {
        return RunFileTool(QStringLiteral("setfacl"), {QStringLiteral("-x"), QStringLiteral("u:%1").arg(cNamed), aPath});
    };
    enum TOutcome { oKept, oSavedOverIt, oSaved, oMadeAgain };
    // The steps read nothing of the held file: its read is the one held.
    struct TCase
    {
        const char* name;
        std::function<bool(const QString&)> act;
        QString answer;
        TOutcome outcome;
        const QString* what; // what the question names
        bool acl = false;    // the file has an ACL entry to take away
    };
    const std::vector<TCase> cases = {
        {"moved over, kept", moveOver, QStringLiteral("No"), oKept, &kReplacedMeanwhile},
        {"moved over, saved over it", moveOver, QStringLiteral("Yes"), oSavedOverIt, &kReplacedMeanwhile},
        {"copied over in place, kept", copyOver, QStringLiteral("No"), oKept, &kChangedMeanwhile},
        {"chmod 600", [](const QString& aPath) { return ::chmod(QFile::encodeName(aPath).constData(), 0600) == 0; }, {}, oSaved, nullptr},
        {"ACL entry taken away", takeAcl, {}, oSaved, nullptr, true},
        {"removed", [](const QString& aPath) { return QFile::remove(aPath); }, {}, oMadeAgain, nullptr},
    };
    std::vector<TNamedDisk> disks = SaveTestDisks();
    int held = 0;
    for (const TSaveFolder& f : SaveFolders(dir.path(), disks)) {
        SCOPED_TRACE(f.name);
        if (f.path != dir.path()) {
            ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(f.path).path()).constData(), 0711), 0);
        }
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.name);
            for (int kind = 0; kind < 2; ++kind) {
                const QString path = kind == 0 ? SavedProject(f.path + QStringLiteral("/Haus.veskiot"))
                                               : SavedLibrary(f.path + QStringLiteral("/Bibliothek.vesklib"));
                Write(path + QStringLiteral(".bak"), older);
                const bool acl = c.acl;
                ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), acl ? 0640 : 0644), 0);
                QString why;
                if (acl && !SetAcl(path, QStringLiteral("u:%1:r").arg(cNamed), &why)) {
                    std::cout << "left out: " << c.name << ": " << why.toStdString() << std::endl;
                    continue;
                }
                const TFileSnapshot loaded = TFileSnapshot::Of(path), olderBackup = TFileSnapshot::Of(path + QStringLiteral(".bak"));
                const TDocument d = kind == 0 ? OpenProject(path) : OpenLibrary(path);
                SCOPED_TRACE(d.kind);
                d.edit(QStringLiteral("Neu"));
                prompts->Clear();
                if (!c.answer.isEmpty())
                    prompts->AddAnswer(c.answer);
                TFirstReadHeld reads(path);
                if (!reads.Available())
                    GTEST_SKIP() << reads.Why().toStdString();
                bool acted = false, readHeld = false;
                TFileSnapshot afterwards;
                std::thread anotherProgram([&] {
                    readHeld = reads.Meanwhile([&] {
                        acted = c.act(path);
                        afterwards = TFileSnapshot::Of(path, false);
                    });
                });
                const bool saved = d.save();
                anotherProgram.join();
                ASSERT_TRUE(readHeld);
                ASSERT_TRUE(acted);
                ++held;
                const QString question = (kind == 0 ? kProjectChangedMeanwhile : kLibraryChangedMeanwhile).arg(path, c.what ? *c.what : QString());
                const TFileSnapshot file = TFileSnapshot::Of(path), backup = TFileSnapshot::Of(path + QStringLiteral(".bak"));
                switch (c.outcome) {
                case oKept:
                    EXPECT_FALSE(saved);
                    EXPECT_EQ(Texts(), QStringList{question});
                    EXPECT_EQ(file.Content, other);
                    EXPECT_TRUE(file.SameRights(afterwards));
                    EXPECT_EQ(backup, olderBackup);
                    EXPECT_TRUE(d.modified());
                    break;
                case oSavedOverIt:
                    EXPECT_TRUE(saved);
                    EXPECT_EQ(Texts(), QStringList{question});
                    EXPECT_TRUE(file.Content.contains("\"EditName\": \"Neu\""));
                    EXPECT_EQ(backup.Content, other);
                    EXPECT_FALSE(d.modified());
                    break;
                case oSaved:
                case oMadeAgain:
                    EXPECT_TRUE(saved);
                    EXPECT_EQ(Texts(), c.outcome == oSaved ? QStringList()
                                                           : QStringList{kind == 0 ? QStringLiteral("Die Projektdatei\r%1\rist nicht mehr vorhanden; ein anderes Programm hat sie gelöscht oder umbenannt.\rDas Projekt wird jetzt wieder unter diesem Namen gespeichert.").arg(path)
                                                                                   : QStringLiteral("Die Datei der Vesk Bibliothek\r%1\rist nicht mehr vorhanden; ein anderes Programm hat sie gelöscht oder umbenannt.\rDie Vesk Bibliothek wird jetzt wieder unter diesem Namen gespeichert.").arg(path)});
                    EXPECT_TRUE(file.Content.contains("\"EditName\": \"Neu\""));
                    EXPECT_EQ(backup.Content, loaded.Content);
                    EXPECT_TRUE(file.SameRights(c.outcome == oSaved ? afterwards : loaded))
                        << ::testing::PrintToString(file) << " wanted " << ::testing::PrintToString(c.outcome == oSaved ? afterwards : loaded);
                    EXPECT_TRUE(backup.SameRights(c.outcome == oSaved ? afterwards : loaded)) << ::testing::PrintToString(backup);
                    if (::geteuid() == 0 && c.outcome == oSaved) {
                        for (const QString& written : {path, path + QStringLiteral(".bak")}) {
                            EXPECT_FALSE(AccessAs(QFile::encodeName(written).constData(), acl ? cNamed : 2005, 2005, {2005}).Read)
                                << written.toStdString();
                        }
                    }
                    EXPECT_FALSE(d.modified());
                    break;
                }
                EXPECT_EQ(Entries(f.path), QStringList({QFileInfo(path).fileName(), QFileInfo(path).fileName() + QStringLiteral(".bak")}));
                if (kind == 0)
                    delete GetProject();
                library.reset();
                QFile::remove(path);
                QFile::remove(path + QStringLiteral(".bak"));
            }
        }
    }
    ASSERT_GT(held, 0);
}

// A save on a disk with room for the new content but not for the ".bak"
// copy of the old file: without it the version before would be in neither
// file, so the save asks first, while file and older ".bak" are as they
// were. "Nein" leaves both byte for byte with nothing beside them and the
// document changed; "Ja" saves, the older ".bak" staying. For the project
// and the library on tmpfs and, where they can be mounted, ext4 and btrfs.
TEST_F(ProjectFile, SaveThatCannotKeepTheBackupAsksFirst)
{
    std::vector<TNamedDisk> disks = SaveTestDisks();
    int tried = 0;
    for (TNamedDisk& d : disks) {
        SCOPED_TRACE(d.name);
        if (!UsableOrSkipped(d))
            continue;
        ++tried;
        // What was freed is free for the next write (btrfs frees at its commit).
        const auto settle = [&] {
            const int disk = ::open(QFile::encodeName(d.disk->Path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(disk, 0);
            ::syncfs(disk);
            ::close(disk);
        };
        for (int kind = 0; kind < 2; ++kind) {
            const QString path = d.disk->Path(kind == 0 ? QStringLiteral("Haus.veskiot") : QStringLiteral("Bibliothek.vesklib"));
            if (kind == 0) {
                TVeskIoTProject* made = TVeskIoTProject::New();
                AddFolders(made->Repository()->Nodes(), 5000, QStringLiteral("Raum"));
                ASSERT_TRUE(made->SaveAsToFile(path));
                delete made;
            } else {
                std::unique_ptr<TGlobalRepository> shared(TGlobalRepository::CreateManual());
                AddFolders(shared->Nodes(), 5000, QStringLiteral("Icons"));
                WriteDocument(*shared, path, false);
            }
            Write(path + QStringLiteral(".bak"), "die ältere Sicherung");
            const TFileSnapshot file = TFileSnapshot::Of(path), backup = TFileSnapshot::Of(path + QStringLiteral(".bak"));
            const QStringList names = Entries(d.disk->Path());
            const TDocument doc = kind == 0 ? OpenProject(path) : OpenLibrary(path);
            SCOPED_TRACE(doc.kind);
            // Room for the new content (as large as the old) and half a copy
            // (enough for a rename on a full btrfs), kept by a file while the
            // disk fills.
            Write(d.disk->Path(QStringLiteral("room")), QByteArray(file.Content.size() * 3 / 2, 'r'));
            ASSERT_TRUE(d.disk->Fill());
            ASSERT_TRUE(QFile::remove(d.disk->Path(QStringLiteral("room"))));
            settle();
            const QString question = (kind == 0 ? BackupAsked : LibraryBackupAsked)(path + QStringLiteral(".bak"), kNoRoom);
            // Asked while the file and the older copy are as they were.
            int unchangedWhenAsked = 0;
            prompts->WhenShown = [&](const TPromptRequest&) {
                unchangedWhenAsked += TFileSnapshot::Of(path) == file && TFileSnapshot::Of(path + QStringLiteral(".bak")) == backup;
            };
            doc.edit(QStringLiteral("Neu"));
            prompts->Clear();
            prompts->AddAnswer(QStringLiteral("No"));
            EXPECT_FALSE(doc.save());
            EXPECT_EQ(Texts(), QStringList{question}) << Texts().join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(TFileSnapshot::Of(path), file);
            EXPECT_EQ(TFileSnapshot::Of(path + QStringLiteral(".bak")), backup);
            EXPECT_EQ(Entries(d.disk->Path()), QStringList(names) << QStringLiteral("filler"));
            EXPECT_TRUE(doc.modified());

            settle();
            prompts->Clear();
            prompts->AddAnswer(QStringLiteral("Yes"));
            if (doc.save()) {
                EXPECT_EQ(Texts(), QStringList{question}) << Texts().join(QLatin1Char('\n')).toStdString();
                EXPECT_TRUE(Read(path).contains("\"EditName\": \"Neu\""));
                EXPECT_FALSE(doc.modified());
            } else {
                // A full btrfs may lack the room for the rename itself (the
                // copy's room comes back only with its next commit): the save
                // fails then with the reason, and nothing is lost.
                EXPECT_EQ(std::string(d.name), "btrfs");
                EXPECT_EQ(Texts(), QStringList({question, (kind == 0 ? ProjectNotWritten : LibraryNotWritten)(path, kNoRoom)}))
                    << Texts().join(QLatin1Char('\n')).toStdString();
                EXPECT_EQ(TFileSnapshot::Of(path), file);
                EXPECT_TRUE(doc.modified());
            }
            EXPECT_EQ(TFileSnapshot::Of(path + QStringLiteral(".bak")), backup);
            EXPECT_GE(unchangedWhenAsked, 2);
            prompts->WhenShown = nullptr;
            if (kind == 0)
                delete GetProject();
            library.reset();
            for (const QString& name : Entries(d.disk->Path()))
                QFile::remove(d.disk->Path(name));
            settle();
        }
    }
    if (tried == 0)
        GTEST_SKIP() << "no file system could be mounted here";
}

// The folder cannot be synced once the new content stands (the disk fails
// there): the save says that the file was written but is not confirmed on
// the disk, not that it could not be written, and the document stays
// changed. The save runs in a copy of the test traced at its calls.
TEST_F(ProjectFile, FolderThatCannotBeSyncedAfterTheSaveIsToldAsNotConfirmed)
{
    const QString projectPath = SavedProject(QStringLiteral("Haus.veskiot"));
    const QString libraryPath = SavedLibrary(QStringLiteral("Bibliothek.vesklib"));
    const QString said = Path(QStringLiteral("gesagt"));
    for (const QString& path : {projectPath, libraryPath}) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray loaded = Read(path);
        TTracedProcess saving([&] {
            const TDocument d = path == projectPath ? OpenProject(path) : OpenLibrary(path);
            d.edit(QStringLiteral("Neu"));
            prompts->Clear();
            const bool saved = d.save();
            QFile out(said);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return 3;
            out.write((Texts().join(QLatin1Char('\n')) + QLatin1Char('\n') + (d.modified() ? "geändert" : "gespeichert")).toUtf8());
            out.close();
            return saved ? 0 : 1;
        });
        ASSERT_TRUE(saving.Started()) << saving.Why().toStdString();
        const QByteArray name = '/' + QFile::encodeName(QFileInfo(path).fileName());
        ASSERT_TRUE(saving.RunUntil([&](const TTracedProcess::TCall& aCall) {
            return aCall.number == SYS_renameat2 && saving.String(aCall.args[3]).endsWith(name);
        }));
        ASSERT_TRUE(saving.RunUntil([&](const TTracedProcess::TCall& aCall) { return aCall.number == SYS_fsync; }));
        ASSERT_TRUE(saving.Fail(EIO));
        EXPECT_EQ(saving.Finish(), 1);
        const QString told = path == projectPath
                                 ? QStringLiteral("Das Projekt wurde in die Datei\r%1\rgeschrieben, doch das System hat nicht bestätigt, dass sie "
                                                  "auf dem Datenträger steht.\rDas System meldet den Fehler EIO.\rDas Projekt bleibt als "
                                                  "geändert markiert.")
                                 : QStringLiteral("Die Vesk Bibliothek wurde in die Datei\r%1\rgeschrieben, doch das System hat nicht "
                                                  "bestätigt, dass sie auf dem Datenträger steht.\rDas System meldet den Fehler EIO.\rDie "
                                                  "Vesk Bibliothek bleibt als geändert markiert.");
        EXPECT_EQ(QString::fromUtf8(Read(said)), told.arg(path) + QStringLiteral("\ngeändert"));
        EXPECT_TRUE(Read(path).contains("\"EditName\": \"Neu\""));
        EXPECT_EQ(Read(path + QStringLiteral(".bak")), loaded);
    }
}
