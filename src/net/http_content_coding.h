#pragma once
// HTTP content codings: a process-wide registry of coding classes with
// default qualities, and a per-transfer handler that builds an
// Accept-Encoding value from it and decodes a response body through a chain
// of coding objects chosen from its Content-Encoding value.
#include "platform/vesk_error.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class THttpContentCoding;

class EHttpContentCodingException : public EVeskError
{
public:
    using EVeskError::EVeskError;
};

// Receives one piece of data.
using TWriteBufferProcedure = std::function<void(const void* aBuffer, int aCount)>;
// The address of a variable that holds a stream, or none.
using PStream = QIODevice**;

// What a class reference offers: its name and ancestor, the class functions
// and the virtual constructor. Coding may be null: the coding then comes from
// the class name.
struct THttpContentCodingClassInfo
{
    const char* ClassName;
    const THttpContentCodingClassInfo* Parent;
    bool (*Active)();
    QString (*Coding)();
    std::unique_ptr<THttpContentCoding> (*Create)(const TWriteBufferProcedure& aWriteBufferProc);

    bool InheritsFrom(const THttpContentCodingClassInfo* aClass) const;
    bool GetActive() const { return Active ? Active() : true; }
    // Without a Coding function: the class name after "THttpContentCoding";
    // raises when the name does not start with it.
    QString GetCoding() const;
};
using THttpContentCodingClass = const THttpContentCodingClassInfo*;

// Decoded output that grows past this many bytes per body stops with an error.
constexpr int64_t DefaultMaxDecodedSize = int64_t(256) * 1024 * 1024;

class THttpContentCoding
{
public:
    explicit THttpContentCoding(const TWriteBufferProcedure& aWriteBufferProc);
    virtual ~THttpContentCoding();
    static THttpContentCodingClass StaticClass();

    // Called after the last data: codings that buffer flush their output.
    virtual void Complete();
    virtual void WriteBuffer(const void* aBuffer, int aCount) = 0;

    int64_t MaxDecodedSize() const { return FMaxDecodedSize; }
    void SetMaxDecodedSize(int64_t aValue) { FMaxDecodedSize = aValue; }

protected:
    TWriteBufferProcedure FOutputWriteBuffer;
    int64_t FMaxDecodedSize = DefaultMaxDecodedSize;
};

// "identity" and "*": data passes unchanged.
class THttpCCodIdentity : public THttpContentCoding
{
public:
    using THttpContentCoding::THttpContentCoding;
    static THttpContentCodingClass StaticClass();
    void WriteBuffer(const void* aBuffer, int aCount) override;
};

class THttpCCodStar : public THttpContentCoding
{
public:
    using THttpContentCoding::THttpContentCoding;
    static THttpContentCodingClass StaticClass();
    void WriteBuffer(const void* aBuffer, int aCount) override;
};

class TContCodingsList
{
public:
    struct TEntry
    {
        THttpContentCodingClass CodingClass;
        float Quality;
    };

    // Starts with identity and "*", both at quality 0.
    TContCodingsList();
    void Add(float aQuality, THttpContentCodingClass aClass);
    // Removes every entry of that class or of a class descending from it.
    void Remove(THttpContentCodingClass aClass);
    // The class whose coding list (comma separated) names aCoding, searched
    // from the last entry; null when none does.
    THttpContentCodingClass FindCoding(const QString& aCoding) const;
    int Count() const { return int(FEntries.size()); }
    const TEntry& Entry(int aIndex) const { return FEntries.at(size_t(aIndex)); }

private:
    std::vector<TEntry> FEntries;
};

// The process's registry: identity 0, "*" 0 and the zlib coding 1 from its
// first use on.
TContCodingsList& ContCodingsList();

class THttpContCodItem
{
public:
    THttpContCodItem(THttpContentCodingClass aClass, float aQuality);
    QString Coding() const;
    bool Enabled() const;
    void SetEnabled(bool aValue) { FEnabled = aValue; }
    float Quality() const { return FQuality; }
    void SetQuality(float aValue) { FQuality = aValue; }
    THttpContentCodingClass CodingClass() const { return FCodingClass; }

private:
    THttpContentCodingClass FCodingClass;
    bool FEnabled = true;
    float FQuality;
};

class THttpContCodHandler
{
public:
    // aOutStream must be valid; the variable it points to may hold none.
    THttpContCodHandler(PStream aOutStream, const TWriteBufferProcedure& aWriteBufferProc);
    ~THttpContCodHandler();
    THttpContCodHandler(const THttpContCodHandler&) = delete;
    THttpContCodHandler& operator=(const THttpContCodHandler&) = delete;

    static void RegisterContentCoding(float aDefaultQuality, THttpContentCodingClass aClass);
    static void UnregisterAuthenticateClass(THttpContentCodingClass aClass);

    bool GetCodingEnabled(const QString& aCoding) const;
    void SetCodingEnabled(const QString& aCoding, bool aValue);
    float GetCodingQuality(const QString& aCoding) const;
    void SetCodingQuality(const QString& aCoding, float aValue);
    bool UseQuality() const { return FUseQuality; }
    void SetUseQuality(bool aValue);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool aValue) { FEnabled = aValue; }
    // Bound on the decoded bytes of one body (per coding in the chain); a
    // negative value sets none.
    int64_t MaxDecodedSize() const { return FMaxDecodedSize; }
    void SetMaxDecodedSize(int64_t aValue) { FMaxDecodedSize = aValue; }
    int Count() const { return int(FCodingParams.size()); }
    THttpContCodItem* GetItem(int aIndex) const;
    QIODevice* OutputStream() const { return *FOutputStream; }

    // The Accept-Encoding value.
    QString HeaderText();
    // Builds the decoding chain for a Content-Encoding value; false (and no
    // chain: the body passes undecoded) when a coding is unknown.
    bool Prepare(const QString& aEncodings);
    // Where the owner writes body data.
    void WriteBuffer(const void* aBuffer, int aCount) { FInputWriteBuffer(aBuffer, aCount); }
    // After the last body data.
    void Complete();

private:
    THttpContCodItem* FindItem(const QString& aCoding) const;
    void PassThrough(const void* aBuffer, int aCount);
    void ClearCodings();

    std::vector<std::unique_ptr<THttpContentCoding>> FCodingList; // Owned.
    std::vector<std::unique_ptr<THttpContCodItem>> FCodingParams; // Owned.
    PStream FOutputStream;
    TWriteBufferProcedure FInputWriteBuffer;
    TWriteBufferProcedure FOutputWriteBuffer;
    QString FHeaderText;
    bool FRecalcHeader = true;
    bool FEnabled = false;
    bool FUseQuality = false;
    int64_t FMaxDecodedSize = DefaultMaxDecodedSize;
};
