#pragma once
// Narrowing a JSON payload to the value at a path ("a.b[2].c").
#include <QString>

// The text of the value at aPath in the JSON text aData: objects and arrays as
// JSON text indented by 4, strings without quotes, numbers and literals as
// their plain text. False when aData is not JSON, the path is not found or
// malformed; aResult then holds the message to show and log.
bool VariableJSONToValue(const QString& aData, const QString& aPath, QString& aResult);
