#pragma once
// Narrowing a JSON payload to the value at a path ("a.b[2].c").
#include <QString>

class QByteArray;

// The text of the value at aPath in the JSON text aData: objects and arrays as
// JSON text indented by 4, strings without quotes, numbers and literals as
// their plain text. False when aData is not JSON, the path is not found or
// malformed; aResult then holds the message to show and log. aUtf8, when the
// caller has it, is aData as the UTF-8 bytes it was decoded from: those are
// read as they are instead of encoding aData again.
bool VariableJSONToValue(const QString& aData, const QString& aPath, QString& aResult, const QByteArray* aUtf8 = nullptr);
