/*
 * Reads wave files into a sound item that holds trimmed 16-bit samples and their sample rate.
 * ReloadSound loads the file into memory, walks its chunks, cuts the quiet ends and stores rate
 * and samples together with the time of the update. Duration, info text and playback sample are
 * derived from those two values, so they have to change together. CreateManual puts a file prompt
 * in front of this path. The sound type counts only in the global repository; elsewhere a sound
 * reports itself as custom.
 */
#include "design/resource_sound.h"
#include "platform/ui_text.h"

#include "model/document_reader.h"
#include "model/project.h"
#include "model/property_table.h"
#include "model/resource_item_collection.h"
#include "model/undo_recorder.h"
#include "platform/prompt_service.h"
#include "platform/vesk_error.h"

#include <QCoreApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <cstring>
#include <memory>

namespace
{

// Nil until SetEditFormClass is called; shared by all sounds and not owned.
const QMetaObject* gSoundEditFormClass = nullptr;

// Builds the value byte by byte, so the result does not depend on the host's byte order: 44 AC 00
// 00 (hex) gives 68 + 172 * 256 = 44100.
quint32 LE32(const char* aBytes)
{
    const auto* b = reinterpret_cast<const quint8*>(aBytes);
    return quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
}

// The bytes FE FF give 65534, which is -2 as a signed value, so the result is 2. Returning int
// leaves room for the magnitude of -32768.
int Magnitude(const char* aSample)
{
    const auto* b = reinterpret_cast<const quint8*>(aSample);
    const int v = qint16(quint16(b[0] | (b[1] << 8)));
    return v < 0 ? -v : v;
}
} // namespace

// Cuts samples with a magnitude below 3 from both ends; quiet ones in the middle stay. For 0, 1,
// 5, 9, 4, 2 first stops at index 2 and last at index 4, so 5 and 9 remain. Silent input gives an
// empty array.
QByteArray TrimWaveSamples(const QByteArray& aData)
{
    const qsizetype count = aData.size() / 2;
    const char* s = aData.constData();
    qsizetype first = 0;
    while (first < count && Magnitude(s + first * 2) < 3)
        ++first;
    if (first >= count)
        return QByteArray();
    qsizetype last = count - 1;
    while (last > first && Magnitude(s + last * 2) < 3)
        --last;
    // The sample at last is not kept.
    return aData.mid(first * 2, (last - first) * 2);
}

// Walks the chunks from the start of the stream. The result is true once a data chunk was read,
// even if the walk breaks off later. Without one, aSamples is empty and aSampleRate keeps its
// value.
bool ReadWaveSamples(QIODevice& aStream, QByteArray& aSamples, quint32& aSampleRate)
{
    aSamples.clear();
    bool found = false;
    if (!aStream.seek(0))
        return false;
    // Format tag, channels, rate, byte rate, block alignment, bits, extra size.
    char format[18];
    bool formatSeen = false;
    const qint64 size = aStream.size();
    while (aStream.pos() < size) {
        char header[8];
        if (aStream.read(header, 8) != 8)
            break;
        const QByteArray id(header, 4);
        const quint32 chunkSize = LE32(header + 4);
        const qint64 left = size - aStream.pos();
        // Only the form type is read here, not the whole chunk, because the chunks that matter lie
        // inside it and are met by the next rounds of the loop.
        if (id == "RIFF") {
            char wave[4];
            if (aStream.read(wave, 4) != 4 || std::memcmp(wave, "WAVE", 4) != 0)
                break;
            continue;
        }
        if (id == "fmt ") {
            // These are the two sizes accepted, and both fit the 18 byte buffer; any other size
            // ends the walk.
            if (chunkSize != 16 && chunkSize != 18)
                break;
            std::memset(format, 0, sizeof(format));
            aStream.read(format, chunkSize);
            formatSeen = true;
        } else if (id == "data") {
            // The format has to come before the data, since the rate is taken from it.
            if (chunkSize == 0 || !formatSeen)
                break;
            // A size beyond the end of the stream reads what is there.
            const qint64 take = std::min<qint64>(chunkSize, left);
            const QByteArray data = aStream.read(take);
            aSamples = TrimWaveSamples(data);
            // The rate follows the two byte format tag and the two byte channel count, hence
            // offset 4.
            aSampleRate = LE32(format + 4);
            // The walk goes on, so a later data chunk would replace these samples.
            found = true;
        } else if (!aStream.seek(std::min<qint64>(aStream.pos() + chunkSize, size))) {
            // Chunks of other kinds are skipped. The sum is formed in 64 bits and capped at the
            // end of the stream, so an oversized chunk ends the loop.
            break;
        }
        // The pad byte after an odd-sized chunk.
        if ((chunkSize & 1) && aStream.pos() < size && !aStream.seek(aStream.pos() + 1))
            break;
    }
    return found;
}

// TResourceSound ---------------------------------------------------------------------

TResourceSound::TResourceSound(TItem* aOwner) : TResourceFileItem(aOwner) {}

const TPropertyTable<TResourceSound>& TResourceSound::Properties()
{
    using C = TResourceSound;
    using P = TPropertyTable<C>;
    static const P table{
        P::Cardinal("SampleRate", &C::fSampleRate),
        // Outside the shared library every sound is written as rstCustom.
        P::Enum("Type", &C::fType).SavedFrom(&C::Type).Flags(spfRefreshByResource),
    };
    return table;
}

TResourceSound* TResourceSound::CreateManual()
{
    using namespace vesk::platform;
    TUndoLockGuard undoLock;
    // Owned here until release, so a cancelled prompt or a failed load frees the new sound when
    // EAbort is thrown.
    std::unique_ptr<TResourceSound> sound(TItem::CreateManual<TResourceSound>());
    TVeskIoTProject* project = GetProject();
    TFilePromptRequest request;
    request.filter = FilterFromPairs(TUiText::tr("Alle Sounddateien (*.wav;*.mp3)|*.wav;*.mp3|WAV Audiodateien (*.wav)|*.wav|"
                                        "MP3 Audiodateien (*.mp3)|*.mp3"));
    if (project) {
        request.filterIndex = project->fSoundFilterIndex;
        request.folder = project->fSoundInitialDir;
    }
    QStringList files;
    int filterIndex = request.filterIndex;
    if (!GetPromptService().SelectFiles(request, files, filterIndex) || files.isEmpty())
        throw EAbort();
    const QString file = files.first();
    if (project) {
        // Remembered before the file is loaded, so the next prompt starts in this folder even if
        // loading fails.
        project->fSoundFilterIndex = filterIndex;
        project->fSoundInitialDir = QFileInfo(file).absolutePath();
    }
    if (!sound->ReloadSound(file))
        throw EAbort();
    // Only the last extension is dropped: door.bell.wav becomes door.bell.
    sound->SetEditName(QFileInfo(file).completeBaseName());
    return sound.release();
}

QString TResourceSound::SoundTypeName(TResourceSoundType aType)
{
    switch (aType) {
    case rstAlarm: return TUiText::tr("Alarm");
    case rstDoorbell: return TUiText::tr("Türklingel");
    case rstKeyCLick: return TUiText::tr("Tastendruck");
    case rstNotification: return TUiText::tr("Benachrichtigung");
    case rstCustom: return TUiText::tr("Benutzerdefiniert");
    }
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can warn when a new type is not handled.
    return QString();
}

void TResourceSound::SetEditFormClass(const QMetaObject* aClass)
{
    gSoundEditFormClass = aClass;
}

void TResourceSound::SetSampleRate(quint32 aValue)
{
    Properties().Set(*this, &TResourceSound::fSampleRate, aValue);
}

bool TResourceSound::IsTypeAvailable() const
{
    return BelongsToGlobalRepository();
}

TResourceSound::TResourceSoundType TResourceSound::Type() const
{
    // fType keeps its stored value while rstCustom is reported, so code that shows or saves the
    // type has to use this method.
    return IsTypeAvailable() ? fType : rstCustom;
}

void TResourceSound::SetType(TResourceSoundType aValue)
{
    // A sound without a repository accepts the type, so it can be set before the sound is placed.
    // In a repository other than the global one the call does nothing.
    if (!IsTypeAvailable() && GetRepository())
        return;
    Properties().Set(*this, &TResourceSound::fType, aValue);
}

double TResourceSound::GetDuration() const
{
    if (fSampleRate == 0)
        return 0;
    // Counts two bytes per sample and one channel: 24000 bytes at 48000 Hz last 24000 / 96000 =
    // 0.25 seconds. The check above avoids a division by zero.
    return double(fFileData.size()) / (2.0 * fSampleRate);
}

QString TResourceSound::GetSoundInfo() const
{
    if (fFileData.isEmpty() || fSampleRate == 0)
        return QString();
    return TUiText::tr("Dateiname: %1\rSamplingrate: %2Hz\rDauer: %3s\rZuletzt aktualisiert: %4")
        .arg(QFileInfo(fFilename).fileName())
        .arg(fSampleRate)
        .arg(GetDuration(), 0, 'f', 3)
        .arg(GetLastUpdateText());
}

QByteArray TResourceSound::ReadWaveData(QIODevice* aStream)
{
    QByteArray samples;
    if (!aStream)
        return samples;
    quint32 rate = 0;
    // The rate is set only when samples were found; otherwise the old rate stays and the result is
    // empty.
    if (ReadWaveSamples(*aStream, samples, rate))
        SetSampleRate(rate);
    return samples;
}

void TResourceSound::BuildWaveStream(QByteArray& aStream) const
{
    BuildWaveImage(fFileData, fSampleRate, aStream);
}

TSoundSample TResourceSound::GetSoundSample() const
{
    return TSoundSample{fFileData, fSampleRate};
}

bool TResourceSound::ReloadSound(const QString& aLocalFilename)
{
    // One undo section spans the file name, the rate, the samples and the update state.
    TUndoSectionGuard section(this);
    // An empty argument reloads the current file. A new name is stored before the file is looked
    // for, so it stays even when the reload fails.
    if (!aLocalFilename.isEmpty() && aLocalFilename != fFilename)
        SetFilename(aLocalFilename);
    const QString name = ExistingUniversalFileName();
    // This and the other failing exits record 0 as the update time; only the end of the method
    // records the current time.
    if (name.isEmpty()) {
        SetLastUpdateStateAndDateTime(0);
        return false;
    }
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        SetLastUpdateStateAndDateTime(0);
        return false;
    }
    // Read into memory first: a failing read leaves the sound as it was.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        SetLastUpdateStateAndDateTime(0);
        return false;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // ReadWaveData sets the sample rate on the way, before the samples are stored.
    SetFileData(ReadWaveData(&buffer));
    SetLastUpdateStateAndDateTime(Now());
    return true;
}

void TResourceSound::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection)
{
    TResourceFileItem::Notification(aCode, aSender, aItem, aCollection);
    if (aCode == NotificationCode::CollectLibraryItems && aCollection)
        aCollection->AddToEnd(this);
}

QString TResourceSound::GetCategory() const
{
    return TUiText::tr("Sound");
}

QString TResourceSound::GetDetailText() const
{
    return SoundTypeName(Type());
}

const QMetaObject* TResourceSound::GetEditFormClass() const
{
    return gSoundEditFormClass;
}

QString TResourceSound::GetDefaultName() const
{
    return TUiText::tr("Neuer Sound");
}

bool TResourceSound::UserOperationAllowed(TUserOperation aOperation, TResourceItem* aIgnoreLinksOf) const
{
    // Answered before the base class is asked, so its restrictions do not apply to playing.
    if (aOperation == uoPlay)
        return true;
    return TResourceFileItem::UserOperationAllowed(aOperation, aIgnoreLinksOf);
}

void TResourceSound::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceFileItem::LoadFromJSON(aJSON, aLoader);
    Properties().Load(*this, aJSON, aLoader);
}

void TResourceSound::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceFileItem::SaveToJSON(aJSON, aParams);
    Properties().Save(*this, aJSON, aParams);
}

void TResourceSound::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    // A source of another class skips the sound's own properties and goes to the base class alone.
    if (auto* source = dynamic_cast<TResourceSound*>(aSource))
        Properties().Assign(*this, *source, aFlags, aCloneList);
    TResourceFileItem::Assign(aSource, aFlags, aCloneList);
}
