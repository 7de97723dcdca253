// Named parameters that stand in for a component's parameters, and the conversions between
// numbers and the texts users type and netlists hold (engineering suffixes, per cent, integers).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumenta {

// The schematic host's parameter kinds and read-only states (member order as the host's).
enum class TParameterType {
    eParameterType_String,
    eParameterType_Boolean,
    eParameterType_Integer,
    eParameterType_Float
};
enum class TParameter_ReadOnlyState {
    eReadOnly_None,
    eReadOnly_Name,
    eReadOnly_Value,
    eReadOnly_NameAndValue
};

class TParameterData {
public:
    TParameterData() = default;
    // A copy of all five fields; the defaults without a source.
    explicit TParameterData(TParameterData const* ParameterToCopy);

    std::string Name;
    std::string Value;
    TParameterType ParameterType = TParameterType::eParameterType_String;
    TParameter_ReadOnlyState ReadOnlyState = TParameter_ReadOnlyState::eReadOnly_None;
    bool IsComponentParameter = false;
};

// Parameters in insertion order, each name at most once whatever its case; owns its entries.
class TParameterDataList {
public:
    TParameterDataList() = default;
    TParameterDataList(TParameterDataList const&) = delete;
    TParameterDataList& operator=(TParameterDataList const&) = delete;

    // Appends and takes the entry when no entry of that name exists: its index; otherwise -1
    // and the entry stays with the caller.
    int AddParameter(std::unique_ptr<TParameterData>& Parameter);
    int AddParameter(std::string_view Name, std::string_view Value);
    int AddParameter(std::string_view Name, std::string_view Value, TParameterType ParameterType,
                     TParameter_ReadOnlyState ReadOnlyState);
    // Copies of the other list's entries whose names are not here yet; nothing without a list.
    void AddParameterCopies(TParameterDataList const* ParametersToAdd);

    // None for an index out of range.
    [[nodiscard]] TParameterData* Get(int Index) const;
    // The first entry of that name in any case, or none.
    [[nodiscard]] TParameterData* GetByName(std::string_view Name) const;
    [[nodiscard]] int Count() const { return static_cast<int>(entries_.size()); }

    // The value of the named entry, or empty text.
    [[nodiscard]] std::string GetUsingName(std::string_view Name) const;
    // Sets the value of the named entry, creating it when missing.
    void SetUsingName(std::string_view Name, std::string_view NewValue);

private:
    [[nodiscard]] int IndexOf(std::string_view Name) const;

    std::vector<std::unique_ptr<TParameterData>> entries_;
};

namespace XSpice_Util {

// A number with an optional engineering suffix (F P N U M MEG K G T, any case); a decimal comma
// is accepted once; text after the number that is no suffix is ignored ("10uF" 1e-5); an empty
// or unreadable text gives 0.
[[nodiscard]] double EngToFloat(std::string_view text);
// Four significant digits and an engineering suffix, always with a point ("1.500k", "4.700m",
// "300.0e-18"); scientific form from 1e21 on.
[[nodiscard]] std::string FloatToEng(double number);
[[nodiscard]] std::string IntToText(std::int32_t number);
// The leading integer of the trimmed text ("12.5" 12, " 42" 42); 0 when there is none or it
// does not fit 32 bits.
[[nodiscard]] std::int32_t TextToInt(std::string_view text);
// The leading number of the trimmed text, made positive, divided by 100 ("5%" 0.05); 0 when
// empty or unreadable.
[[nodiscard]] double PercentTextToFraction(std::string_view text);
// x·100 in the shortest general form (up to 15 digits) and "%"; empty text for a negative x.
[[nodiscard]] std::string FractionToPercentText(double number);
// Digits, ASCII letters and "_" only (true for the empty text).
[[nodiscard]] bool IsAlphanumeric(std::string_view text);
// Character codes 0 to 32.
[[nodiscard]] bool IsBlankChar(char character);
[[nodiscard]] char GetDecimalSeparator();
void SetDecimalSeparator(char separator);

// The stored 4-digit general form of a number: fixed notation from 0.0001 up to 9999 without
// trailing zeros ("0.01", "20"), else scientific ("1E-8", "1.5E-12", "1E6"); "0" for zero;
// with the process's decimal separator.
[[nodiscard]] std::string FormatG4(double number);
// A decimal number in the process's format, or else with "," as separator; raises
// conversion_error when neither reads.
[[nodiscard]] double ReadDecimal(std::string_view text);
// The text without leading and trailing blanks and control characters.
[[nodiscard]] std::string Trim(std::string_view text);
[[nodiscard]] std::string UpperCase(std::string_view text);

} // namespace XSpice_Util
} // namespace lumenta
