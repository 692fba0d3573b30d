#pragma once
// Document input: builds an item from a document text or stream (plain or
// compressed, with or without byte order mark), creates children by class
// name, and tells which children it had to leave out.
#include "model/reference_loader.h"
#include "model/value_encoding.h"
#include "platform/vesk_error.h"
#include <QList>
#include <QString>
#include <string_view>

class QIODevice;
class QMetaObject;
class TItem;

// Why a file holds no document that can be read, as the user is told it.
enum class TDocumentFault
{
    dfDamaged, // a document of the class, but cut off or broken
    dfEmpty,
    dfForeign // no document of the class asked for
};

// A file or text without a readable document; the message is the internal text.
class EDocumentError : public EVeskError
{
public:
    EDocumentError(const QString& aMessage, TDocumentFault aFault) : EVeskError(aMessage), fFault(aFault) {}
    TDocumentFault Fault() const { return fFault; }

private:
    TDocumentFault fFault;
};

// Raised by the LoadFromJSON of a child that holds nothing but what the load
// left out (and reported): LoadClass leaves it out too, without a report of
// its own, so that no empty shell of it stays.
class ELeftOutWithContent : public EVeskError
{
public:
    ELeftOutWithContent() : EVeskError(QStringLiteral("left out with its content")) {}
};

class TDocumentReader
{
public:
    // Build aItem (freshly created) from a document; raise EVeskError with the
    // message naming aItem's class when the text is no document.
    void LoadFromJSONString(TItem& aItem, const QString& aText);
    void LoadFromJSONUtf8(TItem& aItem, std::string_view aText);
    // Reads a plain or compressed document from position 0 of the stream;
    // a wait window, when given, shows positions 2 (read) and 3 (built).
    void LoadFromStream(TItem& aItem, QIODevice* aStream, class TWaitForm* aWaitForm = nullptr);

    // The children the last load left out (also written to the log).
    const QList<TLoadProblem>& LoadProblems() const { return fLoadProblems; }

private:
    void LoadDocument(TItem& aItem, const TJSONValue& aRoot);

    QList<TLoadProblem> fLoadProblems;
};

// Creates the child that the JSON object under aKey (or aJSON itself when
// aKey is empty) names by "Classname" and builds it with aLoader. With
// aClass, only that class or one derived from it is accepted. With a key the
// child's owner becomes aOwner. A child that cannot be made (no object, no or
// an unknown or unaccepted class name, a failing constructor) gives False and
// is reported to the log and to aLoader's load problems; a missing key is no
// problem.
bool LoadClass(TItem* aOwner, const TJSONValue& aJSON, TReferenceLoader* aLoader, std::string_view aKey, TItem*& aChild,
               const QMetaObject* aClass = nullptr);

// Reports a child that aOwner leaves out after loading it (log line and load problem).
void ReportLeftOutChild(const TItem* aOwner, TReferenceLoader* aLoader, const TJSONValue& aObject,
                        std::string_view aClassName, const QString& aReason);
