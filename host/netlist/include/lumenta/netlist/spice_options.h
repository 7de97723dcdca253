// The simulator options of a netlist output: eleven named options with a kind, a default and
// a value, the integration method, the digital supplies, the net taken as ground and free
// additional options. They give the global ".OPTIONS" statement and the tolerance
// continuation lines that the operating point, AC and DC statements carry.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace host::platform {
class ini_file;
}

namespace lumenta {

class TOutputParameters;

enum class TSpiceOptionDataType {
    eOption_Eng,
    eOption_PositiveEng,
    eOption_PositiveEng_ZeroIsNone,
    eOption_PositiveEng_ZeroIsAuto,
    eOption_PositiveEng_ZeroIsOff,
    eOption_PositiveInt,
    eOption_TempDegreesC,
    eOption_YesNo,
    eOption_ZeroIsNo_OneIsYes,
    eOption_Eng_ZeroToOne,
    eOption_ZeroIsNone_0123_NoneMinTypMax,
    eOption_minus101_NoneNoYes,
    eOption_YesNo_YesByDefault,
    eOption_012_OffFuncOn,
    eOption_NoneBriefGivenFull,
    eOption_OffSummaryFull,
    eOption_MsgListMsglistNone,
    eOption_String,
    eOption_FileName
};

enum class TIntegrationMethod { eTrapezoidal, eGear2, eGear3, eGear4, eGear5, eGear6 };

class TSpiceOption {
public:
    TSpiceOption(std::string_view AOption, std::string_view ADescription, std::string_view ADefault,
                 TSpiceOptionDataType ADataType);

    [[nodiscard]] std::string const& Option() const { return FOption; }
    [[nodiscard]] std::string const& Description() const { return FDescription; }
    [[nodiscard]] std::string const& DefaultValue() const { return FDefaultValue; }
    [[nodiscard]] TSpiceOptionDataType DataType() const { return FDataType; }
    void SetToDefault() { Value = FDefaultValue; }
    // The text in this option's normalised form: engineering kinds through the engineering
    // reader and writer, integer kinds as their leading integer, text kinds unchanged. For
    // "NUMCPUS" a text without a leading integer ("AUTO") is the automatic count, -1.
    [[nodiscard]] std::string Normalize(std::string_view text) const;
    // CR LF, "+ ", the name, "=" and the value in its netlist form.
    [[nodiscard]] std::string NetlistText() const;

    std::string Value;

private:
    std::string FOption;
    std::string FDescription;
    std::string FDefaultValue;
    TSpiceOptionDataType FDataType;
};

class TSpiceOptions {
public:
    // The full build's table; the earlier build has five options and no parameter string.
    static constexpr std::size_t csOptionCount = 11;
    // Options below this index form the global statement, the rest the parameter string.
    static constexpr std::size_t csFirstParamOption = 7;
    static constexpr std::size_t csEarlierOptionCount = 5;

    TSpiceOptions();
    virtual ~TSpiceOptions() = default;
    TSpiceOptions(TSpiceOptions const&) = delete;
    TSpiceOptions& operator=(TSpiceOptions const&) = delete;

    void SetState_Default();
    // Appends "*Global Options" and the ".OPTIONS" statement; sets the requested processor
    // count from NUMCPUS (-1, automatic, when it is not an integer). The earlier build writes
    // its five options and the fixed rounding and MOS dimension lines.
    void GetState_NetlistStrings(std::vector<std::string>& Strings) const;
    // The tolerance options and the additional options, each on a line of its own beginning
    // with CR LF; empty in the earlier build, whose statements carry no tolerance lines.
    void GetState_cNetlistParamString(std::string& outString) const;
    void Export_ToParameters(TOutputParameters& P) const;
    void Import_FromParameters(TOutputParameters const& P);
    // The "Analog Options" values of a legacy settings file, the default for a missing key.
    void Import_FromFile(host::platform::ini_file const& file);
    void SetOptionValue(int Index, std::string_view Value);
    // Sets the option of that name in any case to the normalised value; an unknown name
    // changes nothing.
    void SetOptionValueByName(std::string_view AName, std::string_view AValue);

    [[nodiscard]] TSpiceOption& Option(std::size_t index) { return *Options[index]; }
    [[nodiscard]] TSpiceOption const& Option(std::size_t index) const { return *Options[index]; }
    [[nodiscard]] TSpiceOption* FindOption(std::string_view name);

    TIntegrationMethod IntegrationMethod = TIntegrationMethod::eTrapezoidal;
    double DVCC = 0; // volts
    double DVDD = 0; // volts
    std::string ReferenceNode;
    // The build's option table, in order (the earlier build's when its flag is set at
    // creation).
    std::vector<std::unique_ptr<TSpiceOption>> Options;
    // Not written, stored or read by the earlier build.
    std::string additionalOptions;
};

// The stored text of an integration method ("Trapezoidal", "Gear 2", ...) and its reading
// ("Gear 2" to "Gear 6" in any case, anything else trapezoidal).
[[nodiscard]] std::string_view IntegrationMethodText(TIntegrationMethod method);
[[nodiscard]] TIntegrationMethod IntegrationMethodFromText(std::string_view text);

// The processor count the last written options statement asked for (-1: automatic); the
// simulator run passes it on.
[[nodiscard]] int GetRequestedCpuCount();
void SetRequestedCpuCount(int count);

} // namespace lumenta
