// East Asian double-byte and ISO-2022 converters of the input buffer.
#pragma once

#include "html/foundation/char_converters.h"

class TBuffConvShiftJis932 : public TBuffConverter
{
    VESK_BUFF_CONVERTER_CLASS(TBuffConvShiftJis932, TBuffConverter)
    char16_t NextChar() override;
    int DecodeBlock(TBuffBlock& aBlock) override;
};

class TBuffConvBig5CP950 : public TBuffConverter
{
    VESK_BUFF_CONVERTER_CLASS(TBuffConvBig5CP950, TBuffConverter)
    char16_t NextChar() override;
    int DecodeBlock(TBuffBlock& aBlock) override;
};

using TBuffDoubleByteDecoder = char16_t (*)(uint8_t aRow, uint8_t aColumn);

// EUC-CN (51936) and EUC-KR (51949).
class TBuffConvDoubleByte : public TBuffBaseConverter
{
public:
    TBuffConvDoubleByte(TBuffPointer aCurr, TBuffPointer aEnd, int32_t aCodePage, int32_t aInitalCodePage);
    static TBuffConverterClass StaticClass() { return BuffConverterClassOf<TBuffConvDoubleByte>("TBuffConvDoubleByte"); }
    TBuffConverterClass ClassType() const override { return StaticClass(); }
    void AssignState(const TBuffConverter& aSource) override;
    char16_t NextChar() override;
    int DecodeBlock(TBuffBlock& aBlock) override;

private:
    void AfterConstruction();
    TBuffDoubleByteDecoder FDecoder = nullptr;
};

class TBuffConvIBM936 : public TBuffBaseConverter
{
    VESK_BUFF_CONVERTER_CLASS(TBuffConvIBM936, TBuffBaseConverter)
    char16_t NextChar() override;
    int DecodeBlock(TBuffBlock& aBlock) override;
};

class TBuffConvHangeul949 : public TBuffBaseConverter
{
    VESK_BUFF_CONVERTER_CLASS(TBuffConvHangeul949, TBuffBaseConverter)
    char16_t NextChar() override;
    int DecodeBlock(TBuffBlock& aBlock) override;
};

// Four-byte codes beyond the BMP give their surrogate pair.
class TBuffConvGB18030 : public TBuffBaseConverter
{
    VESK_BUFF_CONVERTER_CLASS(TBuffConvGB18030, TBuffBaseConverter)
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
    // After the lead: the code point of a four-byte code (U+FFFD when it is
    // unassigned); when the units after the lead form none, only the lead is
    // read and the result is U+FFFD.
    int32_t ReadFourByte(int aLead);
    // The high surrogate was returned and the read position stands one unit
    // past its lead.
    bool FLowPending = false;
};

class TBuffConvEUC_JP : public TBuffBaseConverter
{
    VESK_BUFF_CONVERTER_CLASS(TBuffConvEUC_JP, TBuffBaseConverter)
    char16_t NextChar() override;
    int DecodeBlock(TBuffBlock& aBlock) override;
};

enum class JPState : uint8_t
{
    JPS_ASCII,
    JPS_JISX0201ROMAN,
    JPS_JISX0208,
    JPS_JISX0212,
    JPS_GB2312,
    JPS_KSC5601,
    JPS_8859_1,
    JPS_8859_7,
};

class TBuffConvISO2022JP : public TBuffBaseConverter
{
    VESK_BUFF_CONVERTER_CLASS(TBuffConvISO2022JP, TBuffBaseConverter)
    void AssignState(const TBuffConverter& aSource) override;
    char16_t NextChar() override;
    bool DecodesBlocks() const override { return false; }
    JPState FJPState = JPState::JPS_ASCII;

protected:
    uint32_t SaveDecodeState() const override { return static_cast<uint32_t>(FJPState); }
    void RestoreDecodeState(uint32_t aState) override { FJPState = static_cast<JPState>(aState); }
};

enum class KRState1 : uint8_t { KRSTATE_ASCII, KRSTATE_TWOBYTE };
enum class KRState2 : uint8_t { KRSTATE2_NONE, STATE2_DESIGNATED_KSC5601 };

class TBuffConvISO2022KR : public TBuffBaseConverter
{
    VESK_BUFF_CONVERTER_CLASS(TBuffConvISO2022KR, TBuffBaseConverter)
    void AssignState(const TBuffConverter& aSource) override;
    char16_t NextChar() override;
    bool DecodesBlocks() const override { return false; }
    KRState1 FKRState1 = KRState1::KRSTATE_ASCII;
    KRState2 FKRState2 = KRState2::KRSTATE2_NONE;

protected:
    uint32_t SaveDecodeState() const override;
    void RestoreDecodeState(uint32_t aState) override;
};

enum class CNState1 : uint8_t { CNSTATE_ASCII, CNSTATE_TWOBYTE };
enum class CNState2 : uint8_t { CNSTATE2_NONE, STATE2_DESIGNATED_GB2312, STATE2_DESIGNATED_CNS11643_1 };
enum class CNState3 : uint8_t { CNSTATE3_NONE, STATE3_DESIGNATED_CNS11643_2 };

class TBuffConvISO2022CN : public TBuffBaseConverter
{
    VESK_BUFF_CONVERTER_CLASS(TBuffConvISO2022CN, TBuffBaseConverter)
    void AssignState(const TBuffConverter& aSource) override;
    char16_t NextChar() override;
    bool DecodesBlocks() const override { return false; }
    CNState1 FCNState1 = CNState1::CNSTATE_ASCII;
    CNState2 FCNState2 = CNState2::CNSTATE2_NONE;
    CNState3 FCNState3 = CNState3::CNSTATE3_NONE;

protected:
    uint32_t SaveDecodeState() const override;
    void RestoreDecodeState(uint32_t aState) override;
};
