#include "live/json_path.h"

#include <simdjson.h>

#include <charconv>
#include <string>
#include <vector>

namespace
{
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
    while (i < n)
    {
        const char c = aPath[i];
        if (c == '[')
        {
            ++i;
            if (i < n && (aPath[i] == '\'' || aPath[i] == '"'))
            {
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
                if (r.ec != std::errc() || r.ptr != aPath.data() + end)
                    return false;
                aSteps.push_back({true, {}, index});
                i = end + 1;
            }
            expectName = false;
        }
        else if (c == '.')
        {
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

void appendEscaped(std::string& aOut, std::string_view aText)
{
    aOut.push_back('"');
    for (const char c : aText)
    {
        switch (c)
        {
        case '"': aOut += "\\\""; break;
        case '\\': aOut += "\\\\"; break;
        case '/': aOut += "\\/"; break;
        case '\b': aOut += "\\b"; break;
        case '\t': aOut += "\\t"; break;
        case '\n': aOut += "\\n"; break;
        case '\f': aOut += "\\f"; break;
        case '\r': aOut += "\\r"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
            {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
                aOut += buf;
            }
            else
                aOut.push_back(c);
        }
    }
    aOut.push_back('"');
}

void appendNumber(std::string& aOut, simdjson::dom::element aValue)
{
    char buf[64];
    std::to_chars_result r{};
    switch (aValue.type())
    {
    case simdjson::dom::element_type::INT64:
        r = std::to_chars(buf, buf + sizeof buf, int64_t(aValue.get_int64()));
        break;
    case simdjson::dom::element_type::UINT64:
        r = std::to_chars(buf, buf + sizeof buf, uint64_t(aValue.get_uint64()));
        break;
    default:
        r = std::to_chars(buf, buf + sizeof buf, double(aValue.get_double()));
        break;
    }
    aOut.append(buf, r.ptr);
}

void newLine(std::string& aOut, int aLevel)
{
    aOut += "\r\n";
    aOut.append(size_t(aLevel) * 4, ' ');
}

void appendFormatted(std::string& aOut, simdjson::dom::element aValue, int aLevel)
{
    using simdjson::dom::element_type;
    switch (aValue.type())
    {
    case element_type::OBJECT:
    {
        simdjson::dom::object object = aValue.get_object();
        if (object.size() == 0)
        {
            aOut += "{}";
            return;
        }
        aOut.push_back('{');
        bool first = true;
        for (auto field : object)
        {
            if (!first)
                aOut.push_back(',');
            first = false;
            newLine(aOut, aLevel + 1);
            appendEscaped(aOut, field.key);
            aOut += ": ";
            appendFormatted(aOut, field.value, aLevel + 1);
        }
        newLine(aOut, aLevel);
        aOut.push_back('}');
        return;
    }
    case element_type::ARRAY:
    {
        simdjson::dom::array array = aValue.get_array();
        if (array.size() == 0)
        {
            aOut += "[]";
            return;
        }
        aOut.push_back('[');
        bool first = true;
        for (auto element : array)
        {
            if (!first)
                aOut.push_back(',');
            first = false;
            newLine(aOut, aLevel + 1);
            appendFormatted(aOut, element, aLevel + 1);
        }
        newLine(aOut, aLevel);
        aOut.push_back(']');
        return;
    }
    case element_type::STRING:
        appendEscaped(aOut, std::string_view(aValue.get_string()));
        return;
    case element_type::BOOL:
        aOut += bool(aValue.get_bool()) ? "true" : "false";
        return;
    case element_type::NULL_VALUE:
        aOut += "null";
        return;
    default:
        appendNumber(aOut, aValue);
        return;
    }
}

QString plainText(simdjson::dom::element aValue)
{
    using simdjson::dom::element_type;
    std::string out;
    switch (aValue.type())
    {
    case element_type::OBJECT:
    case element_type::ARRAY:
        appendFormatted(out, aValue, 0);
        break;
    case element_type::STRING:
    {
        const std::string_view s = aValue.get_string();
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    case element_type::BOOL:
        out = bool(aValue.get_bool()) ? "true" : "false";
        break;
    case element_type::NULL_VALUE:
        out = "null";
        break;
    default:
        appendNumber(out, aValue);
        break;
    }
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}
} // namespace

bool VariableJSONToValue(const QString& aData, const QString& aPath, QString& aResult)
{
    // One parser per thread keeps its buffers between payloads.
    thread_local simdjson::dom::parser parser;
    const QByteArray utf8 = aData.toUtf8();
    simdjson::dom::element root;
    if (parser.parse(utf8.constData(), size_t(utf8.size())).get(root) != simdjson::SUCCESS)
    {
        aResult = QStringLiteral("The String \"%1\" is not a valid JSON data!").arg(aData);
        return false;
    }
    std::vector<PathStep> steps;
    if (!parsePath(aPath.toStdString(), steps))
    {
        aResult = QStringLiteral("Invalid JSON path \"%1\"").arg(aPath);
        return false;
    }
    simdjson::dom::element current = root;
    for (const PathStep& step : steps)
    {
        simdjson::error_code error;
        if (step.IsIndex)
        {
            simdjson::dom::array array;
            error = current.get_array().get(array);
            if (!error)
                error = array.at(step.Index).get(current);
        }
        else
        {
            simdjson::dom::object object;
            error = current.get_object().get(object);
            if (!error)
                error = object.at_key(step.Name).get(current);
        }
        if (error)
        {
            aResult = QStringLiteral("Path \"%1\" not found in JSON Object \"%2\"").arg(aPath, aData);
            return false;
        }
    }
    aResult = plainText(current);
    return true;
}
