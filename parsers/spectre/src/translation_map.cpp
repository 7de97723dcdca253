// The Spectre translation table: what each Spectre waveform or element parameter becomes in the
// native tree.
#include "spectre_driver.h"

#include <initializer_list>

namespace granite_parser_implementation {

namespace {

struct entry {
    char const* name;
    char const* target;
};

// A key's entries: its own, then those it shares with its family (common), then its own again.
struct key_entries {
    // Must differ between rows: a repeated key would add its entries to the same inner map instead
    // of replacing it.
    char const* key;
    std::initializer_list<entry> entries;
    // A pointer, so that several keys can share one list; null means the key has no family
    // entries.
    std::initializer_list<entry> const* common = nullptr;
    std::initializer_list<entry> tail = {};
};

// The action words sit in the same slot as native names, and the "voltaic::" prefix keeps the two
// apart. prepare_port and prepare_resistor compare against the same words as literals of their
// own, so a changed spelling here must be changed there too, or the word would be taken for a new
// parameter name.
constexpr char const* csNotSupport = "voltaic::not_support";
constexpr char const* csIgnore = "voltaic::ignore";
// Unlike csIgnore, which the driver's port and resistor rewriting answers with a warning, this
// marks the pwl parameters "pwlperiod" and "wave".
constexpr char const* csIgnoreSilent = "voltaic::ignore_silent";
// Used for "type" of the controlled sources.
constexpr char const* csCheckValue = "voltaic::check_value";
// Used for "coeffs" of the polynomial sources.
constexpr char const* csSkip = "voltaic::skip";

// The parameters every linear controlled source refuses, after its gain.
std::initializer_list<entry> const csLinearCommon = {
    {"td", csNotSupport},  {"scale", csNotSupport}, {"stretch", csNotSupport},
    {"tc1", csNotSupport}, {"tc2", csNotSupport},   {"trise", csNotSupport}};
// The parameters every polynomial controlled source refuses.
std::initializer_list<entry> const csPolynomialCommon = {
    {"gain", csNotSupport}, {"td", csNotSupport},  {"min", csNotSupport},
    {"max", csNotSupport},  {"abs", csNotSupport}, {"delta", csNotSupport},
    {"tc1", csNotSupport},  {"tc2", csNotSupport}, {"trise", csNotSupport}};
// Gives the loop in init_translation_map something to walk when a key has no common list.
std::initializer_list<entry> const csNone = {};

// The same Spectre name can mean different things under different keys: val1 is "v2" for pulse but
// "v1" for bit. The keys pwl, sine and bit also hold an entry of their own name (sine gives "sin",
// bit gives "pbit"); pulse and exp have none, so looking those up returns the name unchanged. This
// table must stay above csTransMap, whose initializer reads it.
std::initializer_list<key_entries> const csEntries = {
    {"pulse",
     {{"delay", "td"},
      {"fall", "tf"},
      {"period", "per"},
      {"rise", "tr"},
      {"val0", "v1"},
      {"val1", "v2"},
      {"width", "pw"}}},
    {"pwl",
     {{"allbrkpts", csIgnore},
      {"delay", "delay"},
      {"highz", csNotSupport},
      {"min_z_transition_width", csNotSupport},
      {"offset", csNotSupport},
      {"pwl", "pwl_waveform"},
      {"pwlbandwidth", csNotSupport},
      {"pwlfilter", csNotSupport},
      {"pwlperiod", csIgnoreSilent},
      {"pwlperiodstart", csNotSupport},
      {"rms", csNotSupport},
      {"rolloff", csNotSupport},
      {"scale", csNotSupport},
      {"stretch", csNotSupport},
      {"twidth", csNotSupport},
      {"wave", csIgnoreSilent}}},
    {"sine",
     {{"ammodfreq", csNotSupport},
      {"ammodindex", csNotSupport},
      {"ammodoffset", csNotSupport},
      {"ammodphase", csNotSupport},
      {"ampl", "va"},
      {"ampl2", "va2"},
      {"amplvec", csNotSupport},
      {"damp", "theta"},
      {"delay", "td"},
      {"fmmodfiles", csNotSupport},
      {"fmmodfreq", csNotSupport},
      {"fmmodindex", csNotSupport},
      {"freq", "freq"},
      {"freq2", "freq2"},
      {"freqvec", csNotSupport},
      {"fundname2", csNotSupport},
      {"maxharms", csNotSupport},
      {"phasevec", csNotSupport},
      {"sine", "sin"},
      {"sinedc", "vo"},
      {"sinephase", "phase"},
      {"sinephase2", "phase2"}}},
    {"exp",
     {{"delay", "td"},
      {"tau1", "tau1"},
      {"tau2", "tau2"},
      {"td1", "td1"},
      {"td2", "td2"},
      {"val0", "v1"},
      {"val1", "v2"}}},
    {"bit",
     {{"bit", "pbit"},
      {"delay", "td"},
      {"val0", "v0"},
      {"val1", "v1"},
      {"rise", "tr01"},
      {"fall", "tf10"},
      {"period", "bittime"},
      {"data", "pattern"},
      {"rptstart", csNotSupport},
      {"rpttimes", "rpttimes"}}},
    {"port",
     {{"num", "num"},
      {"dc", "dc"},
      {"r", "r"},
      {"x", "x"},
      {"mag", "acmag"},
      {"phase", "acphase"},
      {"tc1", "tc1"},
      {"tc2", "tc2"},
      {"tnom", "tnom"}}},
    {"vcvs", {{"gain", "coeff"}}, &csLinearCommon, {{"type", csCheckValue}}},
    {"vccs",
     {{"gm", "coeff"}},
     &csLinearCommon,
     {{"logslope", csNotSupport}, {"inputtype", csNotSupport}, {"type", csCheckValue}}},
    {"ccvs",
     {{"rm", "coeff"}},
     &csLinearCommon,
     {{"port", csNotSupport}, {"ports", csNotSupport}, {"type", csCheckValue}}},
    {"cccs",
     {{"gain", "coeff"}},
     &csLinearCommon,
     {{"port", csNotSupport}, {"ports", csNotSupport}, {"type", csCheckValue}}},
    {"pvcvs", {}, &csPolynomialCommon, {{"type", csCheckValue}, {"coeffs", csSkip}}},
    {"pvccs", {}, &csPolynomialCommon, {{"type", csCheckValue}, {"coeffs", csSkip}}},
    {"pccvs",
     {},
     &csPolynomialCommon,
     {{"mprobes", csNotSupport}, {"type", csCheckValue}, {"coeffs", csSkip}}},
    {"pcccs",
     {},
     &csPolynomialCommon,
     {{"mprobes", csNotSupport}, {"type", csCheckValue}, {"coeffs", csSkip}}},
};

} // namespace

spectre_driver::translation_map const* spectre_driver::init_translation_map() {
    // A local static exists from the first call on, so the returned pointer stays valid until the
    // program's static objects are destroyed.
    static translation_map fsTransMap;
    for (key_entries const& key : csEntries) {
        auto& inner = fsTransMap[key.key];
        // Assignment lets a later list override an earlier one, in the order entries, common,
        // tail. For vccs that is "gm", six shared entries and three of its own, ten in all.
        for (entry const& e : key.entries)
            inner[e.name] = e.target;
        for (entry const& e : key.common != nullptr ? *key.common : csNone)
            inner[e.name] = e.target;
        for (entry const& e : key.tail)
            inner[e.name] = e.target;
    }
    return &fsTransMap;
}

// Set during dynamic initialization, after the lists above because they are defined earlier in
// this file. Static initializers of other files cannot rely on it being set yet.
spectre_driver::translation_map const& spectre_driver::csTransMap =
    *spectre_driver::init_translation_map();

// ("port", "mag") gives (true, "acmag") and ("port", "foo") gives (false, "foo"). An unknown key
// gives the same answer as an unknown name; has_translate_entry tells them apart.
std::pair<bool, std::string> spectre_driver::translate_param(std::string const& key,
                                                             std::string const& name) {
    // find, unlike operator[], works on the const map and adds no empty key.
    auto const outer = csTransMap.find(key);
    if (outer != csTransMap.end()) {
        auto const inner = outer->second.find(name);
        if (inner != outer->second.end())
            return {true, inner->second};
    }
    return {false, name};
}

bool spectre_driver::has_translate_entry(std::string const& key) {
    return csTransMap.count(key) != 0;
}

} // namespace granite_parser_implementation
