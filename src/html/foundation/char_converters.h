// Converter classes of the input buffer: one per family of code pages.
#pragma once

#include "html/foundation/input_buffer.h"
#include "platform/code_pages.h"

#include <cstdint>

#define VESK_BUFF_CONVERTER_CLASS(Name, Base) \
public: \
    using Base::Base; \
    static TBuffConverterClass StaticClass() { return BuffConverterClassOf<Name>(#Name); } \
    TBuffConverterClass ClassType() const override { return StaticClass(); }

// UTF-8; a 4-byte sequence gives its surrogate pair.
class TBuffConvUTF8 : public TBuffConverter
{
    VESK_BUFF_CONVERTER_CLASS(TBuffConvUTF8, TBuffConverter)
    void AssignState(const TBuffConverter& aSource) override;
    char16_t NextChar() override;
    int DecodeBlock(TBuffBlock& aBlock) override;
    // Only the high half of a pair leaves a half waiting.
    uint32_t StateAfter(char16_t aUnit) const override { return aUnit >= 0xD800 && aUnit <= 0xDBFF ? 1u : 0u; }

protected:
    uint32_t SaveDecodeState() const override { return FLowPending ? 1u : 0u; }
    void RestoreDecodeState(uint32_t aState) override { FLowPending = aState != 0; }
    void PositionChanged() override { FLowPending = false; }

private:
    // The high surrogate of a 4-byte sequence was returned and the read
    // position stands one unit past its lead.
    bool FLowPending = false;
};

// The rest of the text as one U+FFFD (nothing when no byte is left): what
// browsers make of a page in an encoding whose shifts could hide markup.
class TBuffConvReplacement : public TBuffConverter
{
    VESK_BUFF_CONVERTER_CLASS(TBuffConvReplacement, TBuffConverter)
    char16_t NextChar() override;
    // Its one unit takes any number of bytes, more than a block can note.
    bool DecodesBlocks() const override { return false; }
};

class TBuffConvUTF7 : public TBuffConverter
{
    VESK_BUFF_CONVERTER_CLASS(TBuffConvUTF7, TBuffConverter)
    void AssignState(const TBuffConverter& aSource) override;
    char16_t NextChar() override;
    bool DecodesBlocks() const override { return false; }
    // Low two bits: 0 direct, 1..3 inside base64; upper six: pending bits.
    uint8_t State = 0;

protected:
    uint32_t SaveDecodeState() const override { return State; }
    void RestoreDecodeState(uint32_t aState) override { State = static_cast<uint8_t>(aState); }
};

// The map converters below share this: the bytes from a first one up to FF
// go through the code page's map, the others stand for themselves.
class TBuffConvByteMap : public TBuffConverter
{
public:
    using TMapOf = const char16_t* (*)(int32_t aCodePage);
    void AssignState(const TBuffConverter& aSource) override;
    char16_t NextChar() override { return DecodeUnit(ReadUnit()); }
    int DecodeBlock(TBuffBlock& aBlock) override;

protected:
    TBuffConvByteMap(TBuffPointer aCurr, TBuffPointer aEnd, int32_t aCodePage, int32_t aInitalCodePage, TMapOf aMapOf,
                     char16_t aFirstMapped);

private:
    void AfterConstruction();
    char16_t DecodeUnit(char16_t u) const;
    const TMapOf FMapOf;
    const char16_t FFirstMapped;
    const char16_t* FMap = nullptr;
    const char16_t* FTable = nullptr;  // DecodeUnit of every byte, shared by the converters of FMap
};

// Whole 256-unit map (code page 29001).
class TBuffConvSingleByteMap : public TBuffConvByteMap
{
    VESK_BUFF_CONVERTER_CLASS(TBuffConvSingleByteMap, TBuffConvByteMap)
    TBuffConvSingleByteMap(TBuffPointer aCurr, TBuffPointer aEnd, int32_t aCodePage, int32_t aInitalCodePage);
};

// Map of the bytes 80..FF.
class TBuffConvHighMap : public TBuffConvByteMap
{
    VESK_BUFF_CONVERTER_CLASS(TBuffConvHighMap, TBuffConvByteMap)
    TBuffConvHighMap(TBuffPointer aCurr, TBuffPointer aEnd, int32_t aCodePage, int32_t aInitalCodePage);
};

// Map of the bytes A0..FF.
class TBuffConvIsoMap : public TBuffConvByteMap
{
    VESK_BUFF_CONVERTER_CLASS(TBuffConvIsoMap, TBuffConvByteMap)
    TBuffConvIsoMap(TBuffPointer aCurr, TBuffPointer aEnd, int32_t aCodePage, int32_t aInitalCodePage);
};

// Base of the converters that decode through decoding functions.
class TBuffBaseConverter : public TBuffConverter
{
    VESK_BUFF_CONVERTER_CLASS(TBuffBaseConverter, TBuffConverter)
};

class TBuffConvSingleByte;
using TBuffSingleByteDecoder = char16_t (*)(const TBuffConvSingleByte& aConv, uint8_t aByte);

class TBuffConvSingleByte : public TBuffBaseConverter
{
public:
    TBuffConvSingleByte(TBuffPointer aCurr, TBuffPointer aEnd, int32_t aCodePage, int32_t aInitalCodePage);
    static TBuffConverterClass StaticClass() { return BuffConverterClassOf<TBuffConvSingleByte>("TBuffConvSingleByte"); }
    TBuffConverterClass ClassType() const override { return StaticClass(); }
    void AssignState(const TBuffConverter& aSource) override;
    char16_t NextChar() override;
    int DecodeBlock(TBuffBlock& aBlock) override;
    // Table of the platform conversion for the current code page, or null.
    const char16_t* PlatformMap() const { return FPlatformMap; }

private:
    void SelectDecoder();
    TBuffSingleByteDecoder FDecoder = nullptr;
    const char16_t* FPlatformMap = nullptr;
    char16_t FTable[256];  // FDecoder of every byte
};
