#pragma once
// The text form of every value type in documents, and the keyed readers and
// writers that every persistent class uses.
#include "model/json_value.h"
#include "model/json_writer.h"
#include "model/vesk_types.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>
#include <string>
#include <string_view>

class TItem;

// Text forms used by the writers (also for tests and other modules).
std::string FloatToJSONText(double aValue);          // 17 significant digits, ".0" when plain
QString DateTimeToJSONText(TDateTime aValue);        // "yyyy-mm-ddThh:nn:ss.zzzZ", "" for <= 0
bool JSONTextToDateTime(const QString& aText, TDateTime& aValue);
QString ColorToJSONText(TColor aValue);              // table name or "$" + 8 hex digits
bool JSONTextToColor(const QString& aText, TColor& aValue); // name, "$hex" or decimal
QString GUIDToString(const QUuid& aGUID);            // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
bool StringToGUID(std::string_view aText, QUuid& aGUID);
QUuid CreateGUID();                                  // random (version 4)
QByteArray BytesToBase64Lines(const QByteArray& aBytes); // CR LF after every 76 characters

void WriteObjectToJSON(TJSONWriter& aJSON, std::string_view aKey, const TItem* aItem, TJSONSaveParmas aParams);
void WriteStringToJSON(TJSONWriter& aJSON, std::string_view aKey, const QString& aValue);
void WriteBooleanToJSON(TJSONWriter& aJSON, std::string_view aKey, bool aValue);
void WriteByteToJSON(TJSONWriter& aJSON, std::string_view aKey, quint8 aValue);
void WriteWordToJSON(TJSONWriter& aJSON, std::string_view aKey, quint16 aValue);
void WriteIntegerToJSON(TJSONWriter& aJSON, std::string_view aKey, qint32 aValue);
void WriteCardinalToJSON(TJSONWriter& aJSON, std::string_view aKey, quint32 aValue);
void WriteFloatToJSON(TJSONWriter& aJSON, std::string_view aKey, double aValue);
void WriteDateTimeToJSON(TJSONWriter& aJSON, std::string_view aKey, TDateTime aValue);
void WriteColorToJSON(TJSONWriter& aJSON, std::string_view aKey, TColor aValue);
void WriteBytesToJSON(TJSONWriter& aJSON, std::string_view aKey, const QByteArray& aValue);
void WriteGUIDToJSON(TJSONWriter& aJSON, std::string_view aKey, const QUuid& aValue);
void WriteGUIDArrayToJSON(TJSONWriter& aJSON, std::string_view aKey, const QList<QUuid>& aValue);

bool ReadStringFromJSON(const TJSONValue& aJSON, std::string_view aKey, QString& aValue);
bool ReadBooleanFromJSON(const TJSONValue& aJSON, std::string_view aKey, bool& aValue);
bool ReadByteFromJSON(const TJSONValue& aJSON, std::string_view aKey, quint8& aValue);
bool ReadWordFromJSON(const TJSONValue& aJSON, std::string_view aKey, quint16& aValue);
bool ReadIntegerFromJSON(const TJSONValue& aJSON, std::string_view aKey, qint32& aValue);
bool ReadCardinalFromJSON(const TJSONValue& aJSON, std::string_view aKey, quint32& aValue);
bool ReadFloatFromJSON(const TJSONValue& aJSON, std::string_view aKey, double& aValue);
bool ReadDateTimeFromJSON(const TJSONValue& aJSON, std::string_view aKey, TDateTime& aValue);
bool ReadColorFromJSON(const TJSONValue& aJSON, std::string_view aKey, TColor& aValue);   // raises on a bad text
bool ReadBytesFromJSON(const TJSONValue& aJSON, std::string_view aKey, QByteArray& aValue);
bool ReadGUIDFromJSON(const TJSONValue& aJSON, std::string_view aKey, QUuid& aValue);     // raises on a bad text
bool ReadGUIDArrayFromJSON(const TJSONValue& aJSON, std::string_view aKey, QList<QUuid>& aValue);
