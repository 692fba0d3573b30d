#pragma once
// Style attributes, shorthand expansion and url(...) resolution.

#include "html/style/style_parser.h"
#include "html/style/style_properties.h"

class TBuffer;

class THtmlStyleAttrParser : public THtmlStyleParser
{
public:
    using THtmlStyleParser::THtmlStyleParser;
    void ParseProperties(TBuffer* ADoc, TProperties* APropty);
    void ProcessProperty(const QString& Prop, const QString& Value, bool IsImportant) override;

    TProperties* Propty = nullptr;
};

void ParseStyleAttribute(const QString& Text, TProperties* Propty);
void ParseStyleAttributeBuffer(TBuffer* Doc, TProperties* Propty);

void ProcessShortHand(THtmlStyleParser& Parser, ThtPropertyIndex Index, const QString& Prop, const QString& V2,
                      const QString& V1, bool IsImportant);
QString ResolveUrl(const THtmlStyleParser& Parser, const QString& Value);
// At most N + 1 words; Count may exceed that by one (see the .cpp).
QStringList SplitValueWords(const QString& Value, int N, int& Count);
QStringList ExtractFunctions(QString& Value, int N);
