/*
 * Flattens a JSON text into path and value rows with simdjson. ParseJSONRows validates the text,
 * then reads it again with the on-demand parser, starting at the root; walk sends objects and
 * arrays to walkObject and walkArray, which extend the path and call walk for their children, and
 * turns a scalar into a row. A failure is passed up as false, and ParseJSONRows then empties the
 * rows.
 */
#include "controls/json_rows.h"

#include <simdjson.h>

namespace {
using namespace simdjson;

QString fromView(std::string_view aText)
{
    return QString::fromUtf8(aText.data(), qsizetype(aText.size()));
}

QString trimmedToken(std::string_view aToken)
{
    // The raw token can carry the white space that follows it in the text.
    while (!aToken.empty() && (aToken.back() == ' ' || aToken.back() == '\t' || aToken.back() == '\n' ||
                               aToken.back() == '\r'))
        aToken.remove_suffix(1);
    return fromView(aToken);
}

// A value gives its token directly, a document as a result that may fail.
bool tokenOf(std::string_view aToken, std::string_view& aOut)
{
    aOut = aToken;
    return true;
}

bool tokenOf(simdjson_result<std::string_view> aToken, std::string_view& aOut)
{
    // get() gives an error code, 0 on success, hence the negation.
    return !std::move(aToken).get(aOut);
}

template<class TValue> bool scalarText(TValue& aValue, ondemand::json_type aType, QString& aText)
{
    switch (aType) {
    case ondemand::json_type::string: {
        std::string_view s;
        if (aValue.get_string().get(s))
            return false;
        // fromView copies the text, as the view points into the parser's buffer.
        aText = fromView(s);
        return true;
    }
    case ondemand::json_type::number:
    case ondemand::json_type::boolean:
    case ondemand::json_type::null: {
        std::string_view token;
        if (!tokenOf(aValue.raw_json_token(), token))
            return false;
        aText = trimmedToken(token);
        return true;
    }
    default:
        return false;
    }
}

// Declared ahead because walk and the two functions below call each other.
bool walk(ondemand::value aValue, const QString& aPath, std::vector<TJSONRow>& aRows);

bool walkObject(ondemand::object aObject, const QString& aPath, std::vector<TJSONRow>& aRows)
{
    for (auto member : aObject) {
        ondemand::field field;
        if (std::move(member).get(field))
            return false;
        std::string_view key;
        if (field.unescaped_key().get(key))
            return false;
        const QString name = fromView(key);
        // Member b inside a gives "a.b"; at the root the name stands alone.
        if (!walk(field.value(), aPath.isEmpty() ? name : aPath + QLatin1Char('.') + name, aRows))
            return false;
    }
    return true;
}

bool walkArray(ondemand::array aArray, const QString& aPath, std::vector<TJSONRow>& aRows)
{
    int index = 0;
    for (auto element : aArray) {
        ondemand::value value;
        if (std::move(element).get(value))
            return false;
        // The index also counts elements without rows: [{}, 5] gives the single row "[1]" with
        // "5".
        if (!walk(value, aPath + QStringLiteral("[%1]").arg(index++), aRows))
            return false;
    }
    return true;
}

bool walk(ondemand::value aValue, const QString& aPath, std::vector<TJSONRow>& aRows)
{
    ondemand::json_type type;
    if (aValue.type().get(type))
        return false;
    if (type == ondemand::json_type::object) {
        ondemand::object object;
        return !aValue.get_object().get(object) && walkObject(object, aPath, aRows);
    }
    if (type == ondemand::json_type::array) {
        ondemand::array array;
        return !aValue.get_array().get(array) && walkArray(array, aPath, aRows);
    }
    QString text;
    if (!scalarText(aValue, type, text))
        return false;
    aRows.push_back({aPath, text});
    return true;
}
} // namespace

bool ParseJSONRows(const QByteArray& aText, std::vector<TJSONRow>& aRows)
{
    aRows.clear();
    // The document parser checks the whole text first, so that malformed
    // text gives no rows at all rather than the rows before the fault.
    dom::parser validator;
    // simdjson reads in blocks past the end of the text, so it needs a padded copy, which must
    // outlive doc.
    const padded_string text(aText.constData(), size_t(aText.size()));
    if (validator.parse(text).error())
        return false;

    ondemand::parser parser;
    ondemand::document doc;
    if (parser.iterate(text).get(doc))
        return false;
    ondemand::json_type type;
    bool ok = false;
    if (!doc.type().get(type)) {
        if (type == ondemand::json_type::object) {
            ondemand::object object;
            ok = !doc.get_object().get(object) && walkObject(object, QString(), aRows);
        } else if (type == ondemand::json_type::array) {
            ondemand::array array;
            ok = !doc.get_array().get(array) && walkArray(array, QString(), aRows);
        } else {
            // A scalar at the root cannot be taken as an on-demand value, so the document itself
            // is read, with an empty path.
            QString value;
            ok = scalarText(doc, type, value);
            if (ok)
                aRows.push_back({QString(), value});
        }
    }
    // Rows gathered before a failure are dropped.
    if (!ok)
        aRows.clear();
    return ok;
}
