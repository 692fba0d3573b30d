/*
 * Parses a JSON text, walks to the value a path names and renders that value as text.
 * VariableJSONToValue drives it: the payload goes to the thread's TPayloadReader first, the path
 * second, then the steps are followed from the root and plainText turns the value reached into the
 * result. The reader outlives the call, so a payload or path equal to the last one is not parsed
 * again. Each stage that fails returns false with its own message in aResult.
 */
#include "live/json_path.h"

#include "model/json_value.h"
#include "model/json_writer.h"

#include <QByteArray>

#include <charconv>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Either a member name or an array index, told apart by IsIndex; the other field keeps its
// default. "a[2]" gives {false, "a", 0} and {true, "", 2}.
struct PathStep
{
    bool IsIndex = false;
    std::string Name;
    size_t Index = 0;
};

// Member names joined by points, array elements by [index]; a name may also be
// quoted inside brackets (['a.b'] or ["a.b"]) to hold points or brackets.
bool parsePath(const std::string& aPath, std::vector<PathStep>& aSteps)
{
    size_t i = 0;
    const size_t n = aPath.size();
    bool expectName = true; // at the start or after a point
    // Each pass consumes one bracket, one point or one name: "a.b[2].c" yields the steps a, b, 2
    // and c. An empty path yields none and so selects the root.
    while (i < n)
    {
        const char c = aPath[i];
        if (c == '[')
        {
            ++i;
            if (i < n && (aPath[i] == '\'' || aPath[i] == '"'))
            {
                // The closing quote must be of the same kind, so ["it's"] works. There are no
                // escapes, hence a name cannot hold the quote that encloses it.
                const char quote = aPath[i++];
                const size_t end = aPath.find(quote, i);
                if (end == std::string::npos || end + 1 >= n || aPath[end + 1] != ']')
                    return false;
                aSteps.push_back({false, aPath.substr(i, end - i), 0});
                i = end + 2;
            }
            else
            {
                const size_t end = aPath.find(']', i);
                if (end == std::string::npos || end == i)
                    return false;
                size_t index = 0;
                const auto r = std::from_chars(aPath.data() + i, aPath.data() + end, index);
                // The number has to reach up to the bracket, or "[2x]" would pass as 2. Signs,
                // blanks and numbers too large for size_t fail here as well.
                if (r.ec != std::errc() || r.ptr != aPath.data() + end)
                    return false;
                aSteps.push_back({true, {}, index});
                i = end + 1;
            }
            expectName = false;
        }
        else if (c == '.')
        {
            // Points ahead of the first step are let through, as there is nothing before them to
            // separate.
            if (expectName && !aSteps.empty())
                return false; // two points in a row
            ++i;
            expectName = true;
        }
        else
        {
            size_t end = i;
            while (end < n && aPath[end] != '.' && aPath[end] != '[')
                ++end;
            aSteps.push_back({false, aPath.substr(i, end - i), 0});
            i = end;
            expectName = false;
        }
    }
    return true;
}

// A number as simdjson read it: integers exactly, others in the shortest form
// that reads back the same.
std::string_view numberText(const TJSONValue& aValue, char (&aBuffer)[64])
{
    // The error code needs no check: 64 characters hold any 64-bit integer and any double in its
    // shortest form.
    std::to_chars_result r{};
    qint64 i = 0;
    quint64 u = 0;
    double d = 0;
    // Integers stay out of double, which is exact just up to 2^53: 9007199254740993 would come
    // back ending in 2.
    switch (aValue.Type())
    {
    case TJSONType::Int64:
        aValue.GetInt64(i);
        r = std::to_chars(aBuffer, aBuffer + sizeof aBuffer, i);
        break;
    case TJSONType::UInt64:
        aValue.GetUInt64(u);
        r = std::to_chars(aBuffer, aBuffer + sizeof aBuffer, u);
        break;
    default:
        aValue.GetDouble(d);
        r = std::to_chars(aBuffer, aBuffer + sizeof aBuffer, d);
        break;
    }
    // The view points into the caller's buffer and has no closing zero, so the buffer must outlive
    // it.
    return std::string_view(aBuffer, size_t(r.ptr - aBuffer));
}

// Objects and arrays indented by 4 with CR LF, as the document writer does;
// empty ones stay on one line.
void writeFormatted(TJSONWriter& aOut, const TJSONValue& aValue)
{
    // Calls itself for nested values; the depth is bounded by the nesting the parser accepts.
    switch (aValue.Type())
    {
    case TJSONType::Object:
        if (aValue.MemberCount() == 0)
        {
            aOut.Raw("{}");
            return;
        }
        aOut.BeginObject();
        aValue.ForEachMember([&](std::string_view aKey, const TJSONValue& aMember) {
            aOut.Key(aKey);
            writeFormatted(aOut, aMember);
        });
        aOut.EndObject();
        return;
    case TJSONType::Array:
        if (aValue.ElementCount() == 0)
        {
            aOut.Raw("[]");
            return;
        }
        aOut.BeginArray();
        aValue.ForEachElement([&](const TJSONValue& aElement) { writeFormatted(aOut, aElement); });
        aOut.EndArray();
        return;
    case TJSONType::String:
    {
        std::string_view s;
        aValue.GetString(s);
        aOut.StringUtf8(s);
        return;
    }
    case TJSONType::Bool:
    {
        bool b = false;
        aValue.GetBool(b);
        aOut.Bool(b);
        return;
    }
    case TJSONType::Null:
        aOut.Null();
        return;
    default:
    {
        char buffer[64];
        // Written raw, since a number's text is already valid JSON and must not get quotes.
        aOut.Raw(numberText(aValue, buffer));
        return;
    }
    }
}

QString plainText(const TJSONValue& aValue)
{
    // A string reached by the path comes back bare, while strings inside an object or array pass
    // through writeFormatted as JSON strings. A null gives the word null and not an empty text.
    switch (aValue.Type())
    {
    case TJSONType::Object:
    case TJSONType::Array:
    {
        TJSONWriter out(true);
        writeFormatted(out, aValue);
        const std::string_view text = out.Text();
        // fromUtf8 makes a copy, which is needed because the writer ends with this block.
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }
    case TJSONType::String:
    {
        std::string_view s;
        aValue.GetString(s);
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    case TJSONType::Bool:
    {
        bool b = false;
        aValue.GetBool(b);
        return b ? QStringLiteral("true") : QStringLiteral("false");
    }
    case TJSONType::Null:
        return QStringLiteral("null");
    default:
    {
        char buffer[64];
        const std::string_view text = numberText(aValue, buffer);
        return QString::fromLatin1(text.data(), qsizetype(text.size()));
    }
    }
}

// One per thread: keeps the parser's buffers, the last payload (a payload that
// several variables read is parsed once) and the last path in parsed form.
struct TPayloadReader
{
    // Payloads nest as deep as simdjson's own default allows.
    TJSONDocument Doc{1024};
    std::string Text;
    // Without this flag an empty first payload would look like a repeat and not reach the parser.
    bool HasText = false;
    // Remembers failures too, so a broken payload that is read again is not parsed a second time.
    bool Parsed = false;
    QString Path;
    // An empty path equals the initial Path; without this flag it would be taken as known and
    // reported invalid.
    bool HasPath = false;
    bool PathValid = false;
    std::vector<PathStep> Steps;

    bool Parse(const char* aData, size_t aLength)
    {
        if (HasText && Text.size() == aLength && std::memcmp(Text.data(), aData, aLength) == 0)
            return Parsed;
        Text.assign(aData, aLength);
        HasText = true;
        Parsed = Doc.ParseText(aData, aLength);
        return Parsed;
    }

    bool SetPath(const QString& aPath)
    {
        if (!HasPath || Path != aPath)
        {
            Path = aPath;
            HasPath = true;
            // parsePath appends, and on failure leaves the steps read so far. Steps may therefore
            // be used just after SetPath has returned true.
            Steps.clear();
            PathValid = parsePath(aPath.toStdString(), Steps);
        }
        return PathValid;
    }
};
} // namespace

bool VariableJSONToValue(const QString& aData, const QString& aPath, QString& aResult, const QByteArray* aUtf8)
{
    // One reader for each thread needs no lock. The result leaves as a QString, so nothing the
    // caller keeps depends on the reader's next payload.
    thread_local TPayloadReader reader;
    bool parsed;
    if (aUtf8)
    {
        parsed = reader.Parse(aUtf8->constData(), size_t(aUtf8->size()));
    }
    else
    {
        const QByteArray utf8 = aData.toUtf8();
        parsed = reader.Parse(utf8.constData(), size_t(utf8.size()));
    }
    if (!parsed)
    {
        aResult = QStringLiteral("The String \"%1\" is not a valid JSON data!").arg(aData);
        return false;
    }
    if (!reader.SetPath(aPath))
    {
        aResult = QStringLiteral("Invalid JSON path \"%1\"").arg(aPath);
        return false;
    }
    TJSONValue current = reader.Doc.Root();
    for (const PathStep& step : reader.Steps)
    {
        current = step.IsIndex ? current.At(step.Index) : current.Get(step.Name);
        // Tested after each step, so the walk ends at the first member or element that is missing.
        if (!current.IsValid())
        {
            // Both texts go into a single arg call, so a %2 inside the path is not taken for a
            // placeholder.
            aResult = QStringLiteral("Path \"%1\" not found in JSON Object \"%2\"").arg(aPath, aData);
            return false;
        }
    }
    aResult = plainText(current);
    return true;
}
