// East Asian double-byte and ISO-2022 converters of the input buffer.
#pragma once

#include "html/foundation/char_converters.h"

namespace charset_tables {
struct TBrowserPairs;
}

// The double-byte pages browser labels name: their pairs decode as browsers
// decode them (generated tables). A pair that is no character is one
// U+FFFD; its trail stays unread when it is ASCII, so that markup or text
// after a stray lead survives.
class TBuffConvBrowserPairs : public TBuffBaseConverter
{
public:
    using TBuffBaseConverter::TBuffBaseConverter;
    void AssignState(const TBuffConverter& aSource) override;
    // A pair of two units leaves the second waiting.
    uint32_t StateAfter(char16_t aUnit) const override;

protected:
    virtual const charset_tables::TBrowserPairs& Pairs() const = 0;
    // The pair of aLead, which was just read, with the unit after it.
    char16_t ReadPair(int aLead);
    // The waiting second unit of a pair, if any, into aUnit.
    bool TakeSecond(char16_t& aUnit);
    uint32_t SaveDecodeState() const override { return FSecondPending ? 1u : 0u; }
    void RestoreDecodeState(uint32_t aState) override { FSecondPending = aState != 0; }
    void PositionChanged() override { FSecondPending = false; }
    bool AsciiReady() const { return !FSecondPending; }

    // The first unit of a pair of two was returned and the read position
    // stands one unit past its lead.
    bool FSecondPending = false;
};

class TBuffConvShiftJis932 : public TBuffConvBrowserPairs
{
    VESK_BUFF_CONVERTER_CLASS(TBuffConvShiftJis932, TBuffConvBrowserPairs)
    char16_t NextChar() override;
    int DecodeBlock(TBuffBlock& aBlock) override;

protected:
    const charset_tables::TBrowserPairs& Pairs() const override;
};

class TBuffConvBig5CP950 : public TBuffConvBrowserPairs
{
    VESK_BUFF_CONVERTER_CLASS(TBuffConvBig5CP950, TBuffConvBrowserPairs)
    char16_t NextChar() override;
    int DecodeBlock(TBuffBlock& aBlock) override;

protected:
    const charset_tables::TBrowserPairs& Pairs() const override;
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

class TBuffConvHangeul949 : public TBuffConvBrowserPairs
{
    VESK_BUFF_CONVERTER_CLASS(TBuffConvHangeul949, TBuffConvBrowserPairs)
    char16_t NextChar() override;
    int DecodeBlock(TBuffBlock& aBlock) override;

protected:
    const charset_tables::TBrowserPairs& Pairs() const override;
};

// Four-byte codes beyond the BMP give their surrogate pair.
class TBuffConvGB18030 : public TBuffConvBrowserPairs
{
    VESK_BUFF_CONVERTER_CLASS(TBuffConvGB18030, TBuffConvBrowserPairs)
    char16_t NextChar() override;
    int DecodeBlock(TBuffBlock& aBlock) override;

protected:
    const charset_tables::TBrowserPairs& Pairs() const override;

private:
    // After the lead: the code point of a four-byte code (U+FFFD when it is
    // unassigned); when the units after the lead form none, only the lead is
    // read and the result is U+FFFD.
    int32_t ReadFourByte(int aLead);
};

// GBK: browsers read it as GB 18030.
class TBuffConvIBM936 : public TBuffConvGB18030
{
    VESK_BUFF_CONVERTER_CLASS(TBuffConvIBM936, TBuffConvGB18030)
    int DecodeBlock(TBuffBlock& aBlock) override;
};

class TBuffConvEUC_JP : public TBuffConvBrowserPairs
{
    VESK_BUFF_CONVERTER_CLASS(TBuffConvEUC_JP, TBuffConvBrowserPairs)
    char16_t NextChar() override;
    int DecodeBlock(TBuffBlock& aBlock) override;

protected:
    const charset_tables::TBrowserPairs& Pairs() const override;
};

enum class JPState : uint8_t
{
    JPS_ASCII,
    JPS_JISX0201ROMAN,
    JPS_KATAKANA,
    JPS_JISX0208,
};

class TBuffConvISO2022JP : public TBuffBaseConverter
{
    VESK_BUFF_CONVERTER_CLASS(TBuffConvISO2022JP, TBuffBaseConverter)
    void AssignState(const TBuffConverter& aSource) override;
    char16_t NextChar() override;
    bool DecodesBlocks() const override { return false; }
    JPState FJPState = JPState::JPS_ASCII;
    // An escape sequence was the last thing read: one more right after it
    // is an error of its own.
    bool FAfterEscape = false;

protected:
    uint32_t SaveDecodeState() const override
    {
        return static_cast<uint32_t>(FJPState) | (FAfterEscape ? 0x100u : 0u);
    }
    void RestoreDecodeState(uint32_t aState) override
    {
        FJPState = static_cast<JPState>(aState & 0xFF);
        FAfterEscape = (aState & 0x100u) != 0;
    }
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
