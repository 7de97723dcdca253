/*
 * Keeps the simulator options as texts and moves them between stored parameters, an ini file and
 * the netlist. Each option's kind decides how its text is normalized and how it is written out.
 * The flag glNetlistBuild.Earlier selects one of two option tables and the matching output form.
 * In the later form the table position splits the options: those before csFirstParamOption go into
 * the .OPTIONS statement, the others into a separate parameter string. The processor count goes to
 * neither and is kept in a process-wide value.
 */
#include "lumenta/netlist/spice_options.h"

#include "lumenta/netlist/netlist_build.h"
#include "lumenta/netlist/output_parameters.h"
#include "lumenta/netlist/sorted_names.h"
#include "lumenta/netlist/xspice_util.h"

#include <host/platform/ini_file.h>

#include <atomic>
#include <charconv>

namespace lumenta {

namespace {

using T = TSpiceOptionDataType;

// Shared by the whole process and atomic, so one thread may read it while another stores it. It
// starts at -1, the automatic count, and GetState_NetlistStrings replaces it.
std::atomic<int> glRequestedCpuCount{-1};

enum class et_group { engineering, integer, text };

// Decides what Normalize does with a value. Kinds not listed, such as yes/no and file names, are
// text and pass through unchanged; a new numeric kind has to be added here or it will not be
// normalized.
et_group group_of(T kind) {
    switch (kind) {
    case T::eOption_Eng:
    case T::eOption_PositiveEng:
    case T::eOption_PositiveEng_ZeroIsNone:
    case T::eOption_PositiveEng_ZeroIsAuto:
    case T::eOption_PositiveEng_ZeroIsOff:
    case T::eOption_TempDegreesC:
    case T::eOption_Eng_ZeroToOne:
        return et_group::engineering;
    case T::eOption_PositiveInt:
    case T::eOption_ZeroIsNo_OneIsYes:
    case T::eOption_ZeroIsNone_0123_NoneMinTypMax:
    case T::eOption_minus101_NoneNoYes:
    case T::eOption_012_OffFuncOn:
        return et_group::integer;
    default:
        return et_group::text;
    }
}

bool is_numcpus(std::string_view name) {
    return CompareNoCase(name, "NUMCPUS") == 0;
}

// The whole trimmed text as an integer, or none.
bool strict_integer(std::string_view text, int& value) {
    // A false result does not mean that value is untouched: "4x" stores 4 before the check for
    // leftover characters fails.
    std::string t = XSpice_Util::Trim(text);
    if (!t.empty() && t.front() == '+') {
        t.erase(t.begin());
    }
    auto const result = std::from_chars(t.data(), t.data() + t.size(), value);
    return !t.empty() && result.ec == std::errc() && result.ptr == t.data() + t.size();
}

struct option_row {
    std::string_view name;
    std::string_view description;
    std::string_view default_text;
    T kind;
};

// The order of the rows matters, since SetOptionValue addresses options by index and the netlist
// methods split them at csFirstParamOption. A row that is moved or inserted can therefore change
// where an option is written.
constexpr option_row csOptionTable[TSpiceOptions::csOptionCount] = {
    {"ROUND_ABSTOL", "Absolute tolerance for matrix rounding errors", "1", T::eOption_PositiveInt},
    {"ROUND_RELTOL", "Relative tolerance for matrix rounding errors", "1", T::eOption_PositiveInt},
    {"MAXMOS_DIM", "Maximum allowable linear dimension of MOS device", "1e9",
     T::eOption_PositiveEng},
    {"CHECK_DCMAX", "Check values at DC OP to be below default max current and voltage", "false",
     T::eOption_YesNo},
    {"FILTER", "Filter output waveform data points", "false", T::eOption_YesNo},
    {"TRAN_LIMITING", "Enable Transient Limiting", "true", T::eOption_YesNo},
    {"NUMCPUS", "Number of CPUs to use for the simulation", "-1", T::eOption_PositiveInt},
    {"IABSTOL", "Absolute current error tolerance", "1e-8", T::eOption_PositiveEng},
    {"VABSTOL", "Absolute voltage error tolerance", "1e-5", T::eOption_PositiveEng},
    {"RELTOL", "Relative error tolerance", "1e-2", T::eOption_PositiveEng},
    {"GMIN", "Minimum allowed branch conductance", "1e-9", T::eOption_PositiveEng},
};

// The earlier build's table; it treats no option specially by name.
constexpr option_row csEarlierOptionTable[TSpiceOptions::csEarlierOptionCount] = {
    {"IABSTOL", "Absolute current error tolerance", "1e-8", T::eOption_PositiveEng},
    {"VABSTOL", "Absolute voltage error tolerance", "1e-5", T::eOption_PositiveEng},
    {"RELTOL", "Relative error tolerance", "1e-3", T::eOption_PositiveEng},
    {"GMIN", "Min. allowed branch conductance", "1e-12", T::eOption_PositiveEng},
    {"CHECK_DCMAX", "Check values of voltage and currents  at DC OP to be below CURMAX and VOLTMAX",
     "0", T::eOption_YesNo},
};

} // namespace

int GetRequestedCpuCount() {
    return glRequestedCpuCount.load();
}

void SetRequestedCpuCount(int count) {
    glRequestedCpuCount.store(count);
}

// The value is used directly as an index, so it must lie between 0 and 5 and the texts must stay
// in the order of the enumerators.
std::string_view IntegrationMethodText(TIntegrationMethod method) {
    static constexpr std::string_view texts[] = {"Trapezoidal", "Gear 2", "Gear 3",
                                                 "Gear 4",      "Gear 5", "Gear 6"};
    return texts[static_cast<int>(method)];
}

TIntegrationMethod IntegrationMethodFromText(std::string_view text) {
    // The search starts at 1 because "Trapezoidal" needs no lookup: it reaches the final return
    // together with any unknown text.
    for (int i = 1; i <= 5; ++i) {
        if (CompareNoCase(text, IntegrationMethodText(static_cast<TIntegrationMethod>(i))) == 0) {
            return static_cast<TIntegrationMethod>(i);
        }
    }
    return TIntegrationMethod::eTrapezoidal;
}

TSpiceOption::TSpiceOption(std::string_view AOption, std::string_view ADescription,
                           std::string_view ADefault, TSpiceOptionDataType ADataType)
    : FOption(AOption), FDescription(ADescription), FDataType(ADataType) {
    // Done in the body because Normalize reads FOption and FDataType, which must be set first. A
    // normalized default lets Export_ToParameters compare it with values that went through the
    // same conversion.
    FDefaultValue = Normalize(ADefault);
}

// Brings a text into the one form its kind is stored in: engineering kinds go to a number and
// back, integer kinds through an integer, and text is kept as it is.
std::string TSpiceOption::Normalize(std::string_view text) const {
    switch (group_of(FDataType)) {
    case et_group::engineering:
        return XSpice_Util::FloatToEng(XSpice_Util::EngToFloat(text));
    case et_group::integer: {
        // The automatic processor count has no leading integer of its own ("AUTO").
        std::string const t = XSpice_Util::Trim(text);
        // A sign counts only with a digit behind it, so "-1" and "+4" have an integer while "-"
        // and "AUTO" do not. For NUMCPUS in the later build the latter become "-1".
        bool const has_integer =
            !t.empty() &&
            ((t[0] >= '0' && t[0] <= '9') ||
             ((t[0] == '-' || t[0] == '+') && t.size() > 1 && t[1] >= '0' && t[1] <= '9'));
        if (!glNetlistBuild.Earlier && is_numcpus(FOption) && !has_integer) {
            return "-1";
        }
        return XSpice_Util::IntToText(XSpice_Util::TextToInt(text));
    }
    case et_group::text:
        break;
    }
    return std::string(text);
}

// The text begins with a line break and "+ ", the SPICE continuation mark, so it can only be
// appended to a statement already begun. A FILTER value of "false" gives the continuation line "+
// FILTER=false"; file names are put in quotes.
std::string TSpiceOption::NetlistText() const {
    std::string s = "\r\n+ " + FOption + "=";
    switch (FDataType) {
    case T::eOption_PositiveEng:
    case T::eOption_PositiveEng_ZeroIsNone:
    case T::eOption_PositiveEng_ZeroIsAuto:
    case T::eOption_PositiveEng_ZeroIsOff:
    case T::eOption_TempDegreesC:
    case T::eOption_Eng_ZeroToOne:
        s += XSpice_Util::FormatG4(XSpice_Util::EngToFloat(Value));
        break;
    case T::eOption_FileName:
        s += "\"" + XSpice_Util::Trim(Value) + "\"";
        break;
    default:
        s += XSpice_Util::Trim(Value);
        break;
    }
    return s;
}

// The flag picks the table once, here, but later methods read it again and index Options
// accordingly. It must therefore not change while the object lives: the earlier table has 5 rows,
// and the later code counts up to csOptionCount.
TSpiceOptions::TSpiceOptions() {
    auto add = [this](option_row const& row) {
        Options.push_back(
            std::make_unique<TSpiceOption>(row.name, row.description, row.default_text, row.kind));
    };
    if (glNetlistBuild.Earlier) {
        for (option_row const& row : csEarlierOptionTable) {
            add(row);
        }
        return;
    }
    for (option_row const& row : csOptionTable) {
        add(row);
    }
}

void TSpiceOptions::SetState_Default() {
    IntegrationMethod = TIntegrationMethod::eTrapezoidal;
    DVCC = 5;
    DVDD = 15;
    ReferenceNode = "GND";
    for (auto& option : Options) {
        option->SetToDefault();
    }
    additionalOptions.clear();
}

// Appends a heading and one multi-line .OPTIONS string to Strings, which is not cleared. Although
// const, it has an effect outside the object in the later build: it publishes the processor count
// through SetRequestedCpuCount, so that count is current only after this call.
void TSpiceOptions::GetState_NetlistStrings(std::vector<std::string>& Strings) const {
    std::string s = ".OPTIONS";
    if (glNetlistBuild.Earlier) {
        for (auto const& option : Options) {
            s += option->NetlistText();
        }
        // The rounding tolerances and the MOS dimension are fixed in this build.
        s += "\r\n+ ROUND_ABSTOL=1\r\n+ ROUND_RELTOL=1\r\n+ MAXMOS_DIM=1000000000";
        Strings.emplace_back("*Global Options");
        Strings.push_back(std::move(s));
        return;
    }
    for (std::size_t i = 0; i < csFirstParamOption; ++i) {
        TSpiceOption const& option = *Options[i];
        if (is_numcpus(option.Option())) {
            // An unreadable count (a stored "AUTO") is the automatic one.
            int count = -1;
            if (!strict_integer(option.Value, count)) {
                // Needed because a failed read such as "4x" may already have put 4 into count.
                count = -1;
            }
            SetRequestedCpuCount(count);
            continue;
        }
        s += option.NetlistText();
    }
    // The user's own options go out as one more continuation line; GetState_cNetlistParamString
    // adds the same text to its string.
    if (std::string const extra = XSpice_Util::Trim(additionalOptions); !extra.empty()) {
        s += "\r\n+ " + extra;
    }
    if (s != ".OPTIONS") {
        Strings.emplace_back("*Global Options");
        Strings.push_back(std::move(s));
    }
}

// Clears outString first, so in the earlier build the result is empty. The later build writes the
// options from csFirstParamOption on, which the .OPTIONS statement leaves out.
void TSpiceOptions::GetState_cNetlistParamString(std::string& outString) const {
    outString.clear();
    if (glNetlistBuild.Earlier) {
        return;
    }
    for (std::size_t i = csFirstParamOption; i < csOptionCount; ++i) {
        outString += Options[i]->NetlistText();
    }
    if (std::string const extra = XSpice_Util::Trim(additionalOptions); !extra.empty()) {
        outString += "\r\n+ " + extra;
    }
}

// The method, the two voltages and the reference node are always written, the table options only
// when they differ from their default. Letter case is ignored in that comparison, so "FALSE"
// against a default of "false" is left out.
void TSpiceOptions::Export_ToParameters(TOutputParameters& P) const {
    P.SetState_AddParameterAsString("OPTION_Method", IntegrationMethodText(IntegrationMethod));
    P.SetState_AddParameterAsString("OPTION_DVCC", XSpice_Util::FloatToEng(DVCC));
    P.SetState_AddParameterAsString("OPTION_DVDD", XSpice_Util::FloatToEng(DVDD));
    P.SetState_AddParameterAsString("OPTION_SpiceRefNode", ReferenceNode);
    if (!glNetlistBuild.Earlier) {
        P.SetState_AddParameterAsString("OPTION_additionalOptions", additionalOptions);
    }
    for (auto const& option : Options) {
        if (CompareNoCase(option->Value, option->DefaultValue()) != 0) {
            P.SetState_AddParameterAsString("OPTION_" + option->Option(), option->Value);
        }
    }
}

// A parameter that is absent leaves the present value alone. As Export_ToParameters omits options
// at their default, the caller has to set the defaults first, or earlier values would remain.
void TSpiceOptions::Import_FromParameters(TOutputParameters const& P) {
    if (auto text = P.GetState_ParameterAsString("OPTION_Method")) {
        IntegrationMethod = IntegrationMethodFromText(*text);
    }
    if (auto text = P.GetState_ParameterAsString("OPTION_DVCC")) {
        DVCC = XSpice_Util::EngToFloat(*text);
    }
    if (auto text = P.GetState_ParameterAsString("OPTION_DVDD")) {
        DVDD = XSpice_Util::EngToFloat(*text);
    }
    if (auto text = P.GetState_ParameterAsString("OPTION_SpiceRefNode")) {
        ReferenceNode = *text;
    }
    if (auto text = P.GetState_ParameterAsString("OPTION_additionalOptions");
        text && !glNetlistBuild.Earlier) {
        additionalOptions = *text;
    }
    for (auto& option : Options) {
        if (auto text = P.GetState_ParameterAsString("OPTION_" + option->Option())) {
            option->Value = option->Normalize(*text);
        }
    }
}

// Every option is assigned here, unlike in Import_FromParameters, with its default handed over as
// the fallback for the read.
void TSpiceOptions::Import_FromFile(host::platform::ini_file const& file) {
    for (auto& option : Options) {
        std::string const text =
            file.read_string("Analog Options", option->Option(), option->DefaultValue(),
                             host::platform::ini_file::csLongValue);
        option->Value = option->Normalize(text);
    }
}

// Stores the text as given, without the normalizing that SetOptionValueByName does; an index out
// of range is ignored.
void TSpiceOptions::SetOptionValue(int Index, std::string_view Value) {
    if (Index >= 0 && Index < static_cast<int>(Options.size())) {
        Options[static_cast<std::size_t>(Index)]->Value = Value;
    }
}

// The pointer refers to an option still owned by Options, so it must not be deleted or kept longer
// than this object. Names match in any letter case.
TSpiceOption* TSpiceOptions::FindOption(std::string_view name) {
    for (auto& option : Options) {
        if (CompareNoCase(option->Option(), name) == 0) {
            return option.get();
        }
    }
    return nullptr;
}

// A name that is not in the table is ignored without notice.
void TSpiceOptions::SetOptionValueByName(std::string_view AName, std::string_view AValue) {
    if (TSpiceOption* option = FindOption(AName)) {
        option->Value = option->Normalize(AValue);
    }
}

} // namespace lumenta
