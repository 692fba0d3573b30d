#pragma once
// A short mono sound: raw signed 16-bit little-endian samples of one channel
// and their rate, imported from a WAV file with the near-silent samples at
// both ends cut off, rebuilt into a WAV image whenever it is played.
#include "design/play_sound_thread.h"
#include "design/resource_file_item.h"

class QIODevice;

// The trimmed samples of the last "data" chunk of a WAV stream, read as
// 16-bit mono whatever the format says. Empty when the stream holds no usable
// data; aSampleRate is set whenever a data chunk was taken (True then).
// Bounded by the stream: a chunk size beyond the end reads what is there.
bool ReadWaveSamples(QIODevice& aStream, QByteArray& aSamples, quint32& aSampleRate);
// Keeps samples first to last - 1, where first and last are the first and the
// last sample with a magnitude of 3 or more; empty when no sample reaches 3.
QByteArray TrimWaveSamples(const QByteArray& aData);

class TResourceSound : public TResourceFileItem
{
    Q_GADGET
    VESK_ITEM_CLASS

public:
    enum TResourceSoundType : quint8 { rstAlarm, rstDoorbell, rstKeyCLick, rstNotification, rstCustom };
    Q_ENUM(TResourceSoundType)

private:
    Q_PROPERTY(quint32 SampleRate READ SampleRate WRITE SetSampleRate)
    Q_PROPERTY(TResourceSoundType Type READ Type WRITE SetType)

public:
    explicit TResourceSound(TItem* aOwner = nullptr);
    static const TPropertyTable<TResourceSound>& Properties();
    // The constructor for the user: asks for a file and imports it; raises
    // EAbort (nothing shown) when the dialog is cancelled or the first read fails.
    static TResourceSound* CreateManual();

    // "Alarm", "Türklingel", "Tastendruck", "Benachrichtigung", "Benutzerdefiniert".
    static QString SoundTypeName(TResourceSoundType aType);
    // The editor dialog's class, installed by the window layer.
    static void SetEditFormClass(const QMetaObject* aClass);

    quint32 SampleRate() const { return fSampleRate; }
    void SetSampleRate(quint32 aValue);
    // The stored type in the shared library, else rstCustom.
    TResourceSoundType Type() const;
    // Only in the shared library or before the sound belongs to a store.
    void SetType(TResourceSoundType aValue);
    bool IsTypeAvailable() const;

    double GetDuration() const;
    QString GetSoundInfo() const;
    // The trimmed samples of a WAV stream; sets SampleRate when a data chunk was found.
    QByteArray ReadWaveData(QIODevice* aStream);
    // Replaces aStream by the complete WAV image of the sound.
    void BuildWaveStream(QByteArray& aStream) const;
    // Reads the file again inside one undo step; True on success.
    bool ReloadSound(const QString& aLocalFilename);
    // What the sound player plays: a copy of the samples (shared, never
    // changed under the player) and the rate.
    TSoundSample GetSoundSample() const;

    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
    bool IsLibraryItem() const override { return true; }
    int GetImageIndex() const override { return 107; }
    QString GetCategory() const override;
    QString GetDetailText() const override;
    const QMetaObject* GetEditFormClass() const override;
    QString GetDefaultName() const override;
    bool UserOperationAllowed(TUserOperation aOperation, TResourceItem* aIgnoreLinksOf) const override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;

private:
    quint32 fSampleRate = 0;
    TResourceSoundType fType = rstAlarm;
};
