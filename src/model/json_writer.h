#pragma once
// Writing JSON: the exact document text, formatted or compact.
#include "model/byte_buffer.h"
#include <QList>
#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

// Streaming writer that produces the document text. Formatted: 4 blanks per
// level, CR LF line ends, "key": value. Marks allow dropping what one failed
// child wrote.
class TJSONWriter
{
public:
    explicit TJSONWriter(bool aFormatted);

    bool Formatted() const { return fFormatted; }

    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    // Starts a member of the current object.
    void Key(std::string_view aKey);
    void String(const QString& aValue);
    void StringUtf8(std::string_view aValue);
    void Raw(std::string_view aText); // a number or literal as is
    void Bool(bool aValue);
    void Null();

    struct TMark { size_t fLength; size_t fDepth; size_t fCount; bool fKeyPending; };
    TMark Mark() const;
    void Rollback(const TMark& aMark);

    std::string_view Text() const { return fText.View(); }
    std::string TakeText();
    // The text built so far, for writing it out without a copy.
    TByteBuffer& Buffer() { return fText; }

private:
    void BeforeValue();
    void NewLine(size_t aDepth);
    void Escaped(std::string_view aUtf8);
    void Escaped(const QString& aValue);

    bool fFormatted;
    bool fKeyPending = false;
    TByteBuffer fText;
    QList<size_t> fCounts; // members/elements written per open container
};
