// One set per analysis inside its task's set: the run's description, one result per signal of
// the output header, and one result point per output point, assembled from the value events.
#include "voltaic/resdb/resdb_output.h"

#include "resdb_output_impl.h"

#include <voltaic/output/header.h>
#include <voltaic/output/result_records.h>
#include <voltaic/output/sweep_point.h>

#include <resdbapi/set.h>

#include <osprey/info.h>
#include <osprey/os/os.h>

#include <boost/any.hpp>

#include <algorithm>
#include <bit>
#include <cstring>

namespace voltaic::plugin::output {

using namespace resdb_detail;
using voltaic::output::output_id;
using voltaic::output::result_id;
namespace props = resdbapi::names::properties;
namespace members = resdbapi::names::members;

namespace {

// The position in this table is the engine's numeric kind, so the order of the entries is the
// mapping itself: 3 gives "Device_PinCurrent", 17 "Hier_PinCurrent", 19 "Assert". An entry
// inserted in the middle would relabel the kinds after it.
char const* signal_type_text(std::int32_t kind) {
    static char const* const texts[] = {"Node_Voltage",
                                        "Node_Charge",
                                        "Device_Variable",
                                        "Device_PinCurrent",
                                        "Device_Power",
                                        "Device_ModelParam",
                                        "Device_InstParam",
                                        "Device_NoiseVoltage",
                                        "Device_NoiseCurrent",
                                        "?????",
                                        "MeasureWaveform",
                                        "MeasurePoint",
                                        "Analysis_Param",
                                        "Global_Param",
                                        "evSigSearch",
                                        "evSigDeviceSearch",
                                        "evSigSubcircuitSearch",
                                        "Hier_PinCurrent",
                                        "Hier_Power",
                                        "Assert",
                                        "Analysis_Result",
                                        "evSigUnknown"};
    // The table has 22 entries, so 21 is the last valid index; this bound has to move together
    // with the table.
    if (kind < 0 || kind > 21)
        return "?????";
    return texts[kind];
}

// Same scheme as signal_type_text, with five entries: 1 gives "double" and 4 gives "complex",
// while a number outside 0 to 4 gets the placeholder text.
char const* value_type_text(std::int32_t kind) {
    static char const* const texts[] = {"evValNone", "double", "int", "string", "complex"};
    if (kind < 0 || kind > 4)
        return "?????";
    return texts[kind];
}

// The name with its last ":" replaced by "," (a subcircuit pin x1:p is the pin current of x1).
std::string pin_name(std::string name) {
    // Searching from the right keeps the hierarchy intact: "x1:x2:p" becomes "x1:x2,p". A name
    // without a colon comes back unchanged.
    auto const at = name.rfind(':');
    if (at != std::string::npos)
        name[at] = ',';
    return name;
}

// Transient and op are left out on purpose of this test: write_headers gives each its own sweep
// description, and adds their value members by naming them beside this test.
bool is_swept(std::string const& analysis) {
    return analysis == "dc" || analysis == "noise" || analysis == "ac" || analysis == "stb" ||
           analysis == "xf";
}

// Each analysis named here is also in is_swept, so a complex analysis gets the real, int and
// string members as well, placed after its two complex ones.
bool is_complex(std::string const& analysis) {
    return analysis == "ac" || analysis == "stb" || analysis == "xf";
}

// Turns a member name into its index in the structure, or -1 if the structure lacks it. Callers
// must test the sign before they cast the result to an unsigned index.
int position(resdbapi::structure const& st, std::string_view member) {
    auto const& index = st.get_member_index_map();
    auto const it = index.find(std::string(member));
    return it == index.end() ? -1 : static_cast<int>(it->second);
}

// Has to equal the index of "Assert" in signal_type_text, because both switches in write_headers
// compare the same engine kind with it.
constexpr int csAssert = 19;

} // namespace

// Shared entry check of the event methods that follow analysis_begin. It yields null, after a
// warning naming the event, if the task or analysis is unknown or has no set yet. The pointer
// leads into the analyses table, so it must not be used once analysis_end has erased the entry.
resdb_output::analysis_state* resdb_output::find_analysis(osprey::id task, output_id const& oid,
                                                          char const* event) {
    auto const t = analyses.find(task);
    if (t != analyses.end()) {
        auto const a = t->second.find(oid);
        if (a != t->second.end() && a->second.set != nullptr)
            return &a->second;
    }
    warn_once(nullptr, std::string(event) + " of " + task.get_name() + " " + oid.to_string(), "");
    return nullptr;
}

// Opens the analysis: creates its set inside the task's set and a fresh state that the later
// events find by task and id. The task's set must already exist, otherwise a warning is given and
// the later events will find no analysis.
void resdb_output::analysis_begin(osprey::id task, output_id const& oid) {
    auto const t = task_sets.find(task);
    if (t == task_sets.end()) {
        warn_once(nullptr, "analysis_begin without the task " + task.get_name(), "");
        return;
    }
    auto const& info = osprey::info::instance();
    resdbapi::set& set = t->second->create_set(oid.to_string());
    analysis_tasks[oid] = task;
    analysis_state& a = analyses[task][oid];
    // Clears whatever an earlier run under the same task and id left behind. The set pointer has
    // to be assigned after this, since the reset would wipe it.
    a = analysis_state{};
    a.set = &set;
    set.tool = info.get_program_name();
    set.type = oid.name;
    set.set_property(s(props::analysis_type), oid.name);
    set.set_property(s(props::analysis_name), oid.title);
    set.set_property(s(props::simulator_name), info.get_program_name());
    set.set_property(s(props::simulator_version), info.get_version());
    set.set_property(s(props::run_date), info.get_date());
    set.set_property(s(props::run_time), info.get_time());
    set.set_property(s(props::machine), osprey::os::get_platform());
    set.set_property(s(props::host), osprey::os::get_hostname());
    set.set_property(s(props::os_release), osprey::os::get_os_release());
    set.set_property(s(props::desert_mode), std::string(flag_option("cml::desert") ? "1" : "0"));
}

// Declares the layout that the value events rely on: sweep and value members first, then one
// result per signal, then the containers and cached indices built from both. It needs the set made
// by analysis_begin, and has to run before values arrive, because the member indices they test are
// assigned here.
void resdb_output::write_headers(osprey::id task, output_id const& oid,
                                 voltaic::output::header const& h) {
    analysis_state* a = find_analysis(task, oid, "headers");
    if (a == nullptr)
        return;
    resdbapi::set& set = *a->set;
    set.set_property(s(props::netlist_path), text_option("cml::input_base"));
    set.set_property(s(props::hier_delimiter), std::string("/"));
    set.set_property(s(props::device_delimiter), std::string(","));
    set.set_property(s(props::analysis_temp), h.temperature);
    set.set_property(s(props::reltol), h.reltol);
    set.set_property(s(props::abstol), h.abstol);
    set.set_property(s(props::vabstol), h.vabstol);
    // Optional attributes are written only if present, and the text form only together with the
    // number. The casts require exactly a double and a std::string; boost::any_cast throws on
    // another stored type.
    if (auto const tp = h.attributes.find("tpunch_point"); tp != h.attributes.end()) {
        auto const str = h.attributes.find("tpunch_point_str");
        set.set_property(s(props::tpunch_point), boost::any_cast<double>(tp->second));
        if (str != h.attributes.end())
            set.set_property(s(props::tpunch_point_str), boost::any_cast<std::string>(str->second));
    }
    if (auto const ts = h.attributes.find("tshift"); ts != h.attributes.end())
        set.set_property(s(props::tshift), boost::any_cast<double>(ts->second));

    resdbapi::structure& x = set.create_structure(s(resdbapi::names::structures::xvals));
    resdbapi::structure& y = set.create_structure(s(resdbapi::names::structures::yvals));
    std::size_t const n = h.sweep_names.size();
    // Picks the level that describes the sweep: the first one, not counting the last, with more
    // than one point, otherwise the last. Sizes 1, 5, 2 give level 1; sizes 1, 1, 7 find nothing
    // among the first two and keep level 2. With one variable or none the level is 0.
    std::uint64_t level = 0;
    if (n > 1) {
        level = n - 1;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            if (i < h.sweep_sizes.size() && h.sweep_sizes[i] > 1) {
                level = i;
                break;
            }
        }
    }
    set.set_property(s(props::sweep_levels), static_cast<std::uint64_t>(n));
    set.set_property(s(props::sweep_variable_level), level);
    set.sweep_structure = s(resdbapi::names::structures::xvals);
    // The type and unit lists may be shorter than the list of names; a missing entry becomes empty
    // text instead of an access past the end.
    auto sweep_text = [](std::vector<std::string> const& list, std::size_t i) {
        return i < list.size() ? list[i] : std::string();
    };
    std::string const& analysis = oid.name;
    if (analysis == "transient") {
        set.set_property(s(props::sweep_name), std::string("time"));
        set.set_property(s(props::sweep_units), std::string("seconds"));
        x.add_double_member(s(members::sweep_point));
    } else if (is_swept(analysis)) {
        // A sweep without sweep variables has no level to describe.
        if (n > 0) {
            // The properties without a suffix describe the level chosen above, which need not be
            // the first variable.
            set.set_property(s(props::sweep_type), sweep_text(h.sweep_types, level));
            set.set_property(s(props::sweep_name), sweep_text(h.sweep_names, level));
            set.set_property(s(props::sweep_units), sweep_text(h.sweep_units, level));
        }
        // Suffixes count from 2 while the lists count from 0, so suffix 2 reads entry 1. With one
        // variable the loop does not run.
        for (std::size_t k = 2; k <= n; ++k) {
            std::string const suffix = std::to_string(k);
            set.set_property(s(props::sweep_type) + suffix, sweep_text(h.sweep_types, k - 1));
            set.set_property(s(props::sweep_name) + suffix, sweep_text(h.sweep_names, k - 1));
            set.set_property(s(props::sweep_units) + suffix, sweep_text(h.sweep_units, k - 1));
        }
        // The first sweep member is added even when there are no sweep variables. Three variables
        // give three members, in the order in which sweep_point_begin writes its values by index.
        x.add_double_member(s(members::sweep_point));
        for (std::size_t k = 2; k <= n; ++k)
            x.add_double_member(s(members::sweep_point) + std::to_string(k));
    } else if (analysis == "op") {
        x.add_double_member(s(members::sweep_point));
    }
    // The complex members must be added before the others: node_results writes the real part to
    // member 0 and the imaginary part to member 1 without a look-up by name. For "ac" the double
    // member therefore comes third, while for "transient" it comes first.
    if (is_complex(analysis)) {
        y.add_double_member(s(members::val_complex_real));
        y.add_double_member(s(members::val_complex_imag));
    }
    // An analysis outside these names gets no value members at all, which node_results recognises
    // by the empty container.
    if (analysis == "transient" || analysis == "op" || is_swept(analysis)) {
        y.add_double_member(s(members::val_double));
        y.add_int_member(s(members::val_int));
        y.add_string_member(s(members::val_string));
    }

    for (auto const& r : h.results) {
        std::string const& name = r.name;
        std::string const& device = r.instance;
        std::int32_t const kind = r.kind;
        std::string result_name;
        // Builds the displayed name from the kind. For instance "m1" and name "d", kind 3 gives
        // "I(m1,d)" and kind 2 gives "m1,d"; kind 17 with name "x1:p" gives "I(x1,p)". Kinds not
        // listed use the bare name.
        switch (kind) {
        case 0:
            result_name = "V(" + name + ")";
            break;
        case 1:
            result_name = "Q(" + name + ")";
            break;
        case 2:
        case csAssert:
            result_name = device + "," + name;
            break;
        case 3:
        case 8:
            result_name = "I(" + device + "," + name + ")";
            break;
        case 4:
            result_name = "P(" + device + ")";
            break;
        case 7:
            result_name = "V(" + device + "," + name + ")";
            break;
        case 17:
            result_name = "I(" + pin_name(name) + ")";
            break;
        case 18:
            result_name = "P(" + pin_name(name) + ")";
            break;
        default:
            result_name = name;
            break;
        }
        resdbapi::result& result =
            set.create_result(result_name, s(resdbapi::names::structures::yvals));
        auto prop = [&](std::string_view key, std::string const& value) {
            result.set_property(s(key), value);
        };
        // The two noise kinds get their prefix here, which lets them share one case in the switch
        // below that sets only device and name.
        if (kind == 7)
            prop(props::signame_prefix, "V");
        if (kind == 8)
            prop(props::signame_prefix, "I");
        prop(props::signal_type, signal_type_text(kind));
        prop(props::value_type, value_type_text(r.value_type));
        // Stores the parts of the name separately, so a reader need not take the result name
        // apart. Hierarchical kinds keep the name with its colon here, although the result name
        // shows a comma.
        switch (kind) {
        case 0:
            prop(props::signame_prefix, "V");
            prop(props::name, name);
            break;
        case 1:
            prop(props::signame_prefix, "Q");
            prop(props::name, name);
            break;
        case 2:
            prop(props::device, device);
            prop(props::name, name);
            break;
        case 3:
            prop(props::signame_prefix, "I");
            prop(props::device, device);
            prop(props::name, name);
            break;
        case 4:
            prop(props::signame_prefix, "P");
            prop(props::device, device);
            break;
        case 7:
        case 8:
            prop(props::device, device);
            prop(props::name, name);
            break;
        case 17:
            prop(props::signame_prefix, "I");
            prop(props::name, name);
            break;
        case 18:
            prop(props::signame_prefix, "P");
            prop(props::name, name);
            break;
        // For an assert the instance text is stored as the assert's name, not as a device.
        case csAssert:
            prop(props::assert_name, device);
            prop(props::name, name);
            break;
        case 20:
            prop(props::signame_prefix, "");
            prop(props::name, name);
            break;
        default:
            prop(props::name, name);
            break;
        }
        prop(props::units, r.units);
        prop(props::result_name, result_name);
        // Links the engine's identity of the signal to the id in the set. The cast keeps just the
        // result_id part of the header record as the key, which is the type that the value events
        // carry.
        a->ids.emplace(static_cast<result_id const&>(r), result.get_id());
    }
    // The containers are created only now, once the members of both structures are complete, so
    // that the positions taken below cover them all.
    a->point = resdbapi::result_point{};
    a->point.sweep = set.create_structure_container(s(resdbapi::names::structures::xvals));
    a->values = set.create_structure_container(s(resdbapi::names::structures::yvals));
    // Each index is -1 where the analysis has no such member, for example both complex ones in a
    // transient. The value events test this sign to decide whether a value can be stored.
    a->val_double = position(a->values, members::val_double);
    a->val_int = position(a->values, members::val_int);
    a->val_string = position(a->values, members::val_string);
    a->val_complex_real = position(a->values, members::val_complex_real);
    a->val_complex_imag = position(a->values, members::val_complex_imag);
    // The cached slots refer to records of the point that was just replaced, so they must be
    // dropped; stamp 0 makes the next node record rebuild them.
    a->node_layout = 0;
    a->node_slots.clear();
    // Decides for the whole analysis whether points are gathered as flat rows or as result points.
    // It is asked after all results are created, since the row's size and positions depend on
    // them.
    a->rows = set.keeps_point_rows();
    if (a->rows) {
        a->offsets = set.get_row_offsets();
        a->row = resdbapi::point_row{};
        // The last offset serves as the total number of value slots, so the row starts with every
        // slot at zero, and with one held flag per result, also zero.
        a->row.values.assign(a->offsets.back(), 0);
        a->row.held.assign(set.get_results().size(), 0);
        a->positions.clear();
        // Resolves engine id to set id to position once, so that row writing need not go through
        // the set's ids for each value.
        for (auto const& [engine_id, rid] : a->ids)
            a->positions.emplace(engine_id, set.get_result_position(rid));
        a->types.clear();
        // Member types are kept by index for the type checks in node_results_into_row.
        for (std::uint64_t j = 0; j < a->values.size(); ++j)
            a->types.push_back(a->values.get_member_type(j));
        a->texts.clear();
        a->numbers.clear();
        a->node_row_slots.clear();
        // A negative run start means that the node values are not known to lie in consecutive
        // slots.
        a->node_row_run = -1;
    }
    // Set last, after the layout is complete; sweep_point_end adds nothing while this is false.
    a->has_header = true;
}

// Finishes the row before it is added: adjusts its size to the set and rebuilds the sweep values,
// texts and numbers from the state. Values that have a slot were already written directly into the
// row.
void resdb_output::complete_row(analysis_state& a) {
    resdbapi::point_row& row = a.row;
    // A result the set gained after the header has no engine result: never held.
    if (row.held.size() != a.set->get_results().size()) {
        // The offsets are refreshed first because the new length comes from them. Resizing keeps
        // the values already written and fills the added slots and flags with zero.
        a.offsets = a.set->get_row_offsets();
        row.values.resize(a.offsets.back(), 0);
        row.held.resize(a.set->get_results().size(), 0);
    }
    resdbapi::structure const& sweep = a.point.sweep;
    row.sweep.clear();
    row.texts.clear();
    // Sweep numbers are packed as 64-bit words in member order and strings go to the text list, so
    // a string member would take up no sweep word. The members created by write_headers are all
    // doubles.
    for (std::uint64_t j = 0; j < sweep.size(); ++j) {
        switch (sweep.get_member_type(j)) {
        case resdbapi::structure::type_double:
            // Keeps the exact bits of the double rather than converting it to an integer: 1.0 is
            // stored as 0x3FF0000000000000.
            row.sweep.push_back(std::bit_cast<std::uint64_t>(sweep.get_value_ref<double>(j)));
            break;
        case resdbapi::structure::type_int:
            // Going through a signed 64-bit type extends the sign, so -1 fills all 64 bits and
            // reads back as -1.
            row.sweep.push_back(
                static_cast<std::uint64_t>(static_cast<std::int64_t>(sweep.get_value_ref<int>(j))));
            break;
        case resdbapi::structure::type_string:
            if (!sweep.get_value_ref<std::string>(j).empty())
                row.texts.push_back({0, j, sweep.get_value_ref<std::string>(j)});
            break;
        }
    }
    // Texts of results follow those of the sweep. They are copied, not moved, so the state still
    // has them when the next point is completed.
    for (auto const& [key, text] : a.texts)
        row.texts.push_back({key.first, key.second, text});
    row.numbers.clear();
    for (auto const& [key, bits] : a.numbers)
        row.numbers.push_back({key.first, key.second, bits});
}

// Puts the sweep position into the state's point. Both modes use it: complete_row reads the same
// structure when points are kept as rows.
void resdb_output::sweep_point_begin(osprey::id task, output_id const& oid,
                                     voltaic::output::sweep_point const& p) {
    analysis_state* a = find_analysis(task, oid, "sweep_point_begin");
    if (a == nullptr)
        return;
    // Member k of "xvals" is the k-th sweep value ("sweep_point", "sweep_point2", ...).
    std::size_t const n = std::min<std::size_t>(p.values.size(), a->point.sweep.size());
    // Surplus values are ignored, and members without a new value keep what they held. Value 0
    // goes to "sweep_point", value 1 to "sweep_point2".
    for (std::size_t k = 0; k < n; ++k)
        a->point.sweep.set_value<double>(k, p.values[k].value);
}

// Stores scalar results of the analysis itself. Values marked invalid are skipped before any
// check, so they cause no warning.
void resdb_output::analysis_results(osprey::id task, output_id const& oid,
                                    voltaic::output::analysis_results const& r) {
    analysis_state* a = find_analysis(task, oid, "analysis_results");
    if (a == nullptr)
        return;
    for (auto const& [id, value, valid] : r.real_values) {
        if (!valid)
            continue;
        if (a->val_double < 0) {
            warn_once(nullptr, "real analysis result in " + oid.to_string(), "");
            continue;
        }
        store(*a, id, [&, v = value](auto const& st) {
            st.real(static_cast<std::uint64_t>(a->val_double), v);
        });
    }
    for (auto const& [id, value, valid] : r.complex_values) {
        if (!valid)
            continue;
        std::complex<double> const c = value;
        // Without complex members the real part still goes to the double member, with a warning
        // that the imaginary part has no place.
        if (a->val_complex_real >= 0) {
            store(*a, id, [&](auto const& st) {
                st.real(static_cast<std::uint64_t>(a->val_complex_real), c.real());
                st.real(static_cast<std::uint64_t>(a->val_complex_imag), c.imag());
            });
        } else if (a->val_double >= 0) {
            warn_once(nullptr, "complex analysis result in " + oid.to_string(), "");
            store(*a, id, [&](auto const& st) {
                st.real(static_cast<std::uint64_t>(a->val_double), c.real());
            });
        }
    }
}

// Stores node voltages and charges of one point, the most repetitive of the value events here, so
// it remembers where each value goes as long as the layout stamp stays the same. Row mode hands
// over to node_results_into_row, which follows the same scheme with slots instead of records.
void resdb_output::node_results(osprey::id task, output_id const& oid,
                                voltaic::output::node_results const& r) {
    analysis_state* a = find_analysis(task, oid, "node_results");
    if (a == nullptr)
        return;
    // The first member is the real value, or the real part in a complex analysis.
    if (a->values.size() == 0) {
        warn_once(nullptr, "node results in " + oid.to_string(), "");
        return;
    }
    bool const complex_parts = a->val_complex_imag >= 0;
    // Only a warning: the real parts are still written below, and the imaginary ones are left out.
    if (!r.complex_voltages.empty() && !complex_parts)
        warn_once(nullptr, "complex node results in " + oid.to_string(), "");
    std::size_t const count = r.voltages.size() + r.charges.size() + r.complex_voltages.size();
    if (a->rows) {
        node_results_into_row(*a, r, count, complex_parts);
        return;
    }
    // A record of the layout seen last holds the same results at the same positions: their
    // records in the point are known, without a look-up per value.
    bool const known = r.layout != 0 && r.layout == a->node_layout && a->node_slots.size() == count;
    // Rebuilds the targets in the fixed order voltages, charges, complex voltages. The write loops
    // below walk the same order, so the two must be changed together.
    if (!known) {
        a->node_slots.clear();
        a->node_slots.reserve(count);
        for (auto const& [id, v] : r.voltages)
            a->node_slots.push_back(record_of(*a, id));
        for (auto const& [id, v] : r.charges)
            a->node_slots.push_back(record_of(*a, id));
        for (auto const& [id, c] : r.complex_voltages)
            a->node_slots.push_back(record_of(*a, id));
        a->node_layout = r.layout;
    }
    // One counter runs through all three groups: with 3 voltages and 2 charges, the second charge
    // uses entry 4.
    std::size_t k = 0;
    auto real = [&](double v) {
        // The counter advances inside the condition, so an entry with no record is skipped without
        // shifting the values after it.
        if (resdbapi::structure* record = a->node_slots[k++])
            record->set_value<double>(0, v);
    };
    for (std::size_t i = 0; i < r.voltages.size(); ++i)
        real(r.voltage(i));
    for (std::size_t i = 0; i < r.charges.size(); ++i)
        real(r.charge(i));
    for (auto const& [id, c] : r.complex_voltages) {
        resdbapi::structure* record = a->node_slots[k++];
        if (record == nullptr)
            continue;
        record->set_value<double>(0, c.real());
        if (complex_parts)
            record->set_value<double>(1, c.imag());
    }
    // A record without a stamp promises nothing about the next one.
    if (r.layout == 0)
        a->node_layout = 0;
}

// Row counterpart of the record loops in node_results, which has already made sure that there is
// at least one member. The type checks come first, so a mismatch throws before a value is written.
void resdb_output::node_results_into_row(analysis_state& a, voltaic::output::node_results const& r,
                                         std::size_t count, bool complex_parts) {
    // As into records: a value's first member (and the second, an imaginary part), with the
    // checks set_value makes.
    if (a.types[0] != resdbapi::structure::type_double)
        throw resdbapi::invalid_member_type(std::uint64_t{0});
    if (complex_parts && a.types[1] != resdbapi::structure::type_double)
        throw resdbapi::invalid_member_type(std::uint64_t{1});
    bool const known =
        r.layout != 0 && r.layout == a.node_layout && a.node_row_slots.size() == count;
    if (!known) {
        a.node_row_slots.clear();
        a.node_row_slots.reserve(count);
        // Adds an entry even for a result without a position, which keeps the entries aligned with
        // the values. A result at offset 6 with member slots 0 and 1 gets 6 for the real part and
        // 7 for the imaginary one.
        auto slot = [&](voltaic::output::result_id const& id) {
            analysis_state::node_row_slot n;
            n.position = row_position_of(a, id);
            if (n.position >= 0) {
                auto const at = static_cast<std::uint64_t>(n.position);
                auto const offset = static_cast<std::int64_t>(a.offsets[at]);
                auto const& slots = a.set->get_row_slots(at);
                if (!slots.empty() && slots[0] >= 0)
                    n.real = offset + slots[0];
                if (complex_parts && slots.size() > 1 && slots[1] >= 0)
                    n.imag = offset + slots[1];
            }
            a.node_row_slots.push_back(n);
        };
        for (auto const& [id, v] : r.voltages)
            slot(id);
        for (auto const& [id, v] : r.charges)
            slot(id);
        for (auto const& [id, c] : r.complex_voltages)
            slot(id);
        a.node_layout = r.layout;
        a.node_row_run = -1;
        // Looks for one unbroken run so that values can be copied as a block. Slots 4, 5, 6 give a
        // run starting at 4; slots 4, 6, 7 give none. Complex records are excluded since each
        // value there has two parts.
        if (r.complex_voltages.empty() && !a.node_row_slots.empty()) {
            std::int64_t const first = a.node_row_slots.front().real;
            bool run = first >= 0;
            for (std::size_t k = 0; run && k < a.node_row_slots.size(); ++k)
                run = a.node_row_slots[k].real == first + static_cast<std::int64_t>(k);
            if (run)
                a.node_row_run = first;
        }
    }
    std::uint64_t* const values = a.row.values.data();
    if (a.node_row_run >= 0 && r.complex_voltages.empty()) {
        // The lambda advances this pointer by reference, so the charges continue where the
        // voltages ended: after 3 voltages from slot 4, they start at slot 7.
        std::uint64_t* to = values + a.node_row_run;
        // Straight from the solution where the values lie there in one run.
        auto copy = [&to](std::vector<std::pair<voltaic::output::result_id, double>> const& from,
                          double const* run) {
            if (run != nullptr) {
                // A raw copy leaves the same bits as the bit_cast in the loop below, because the
                // slots are 64-bit words holding doubles.
                std::memcpy(to, run, from.size() * sizeof(double));
                to += from.size();
                return;
            }
            for (auto const& [id, v] : from)
                *to++ = std::bit_cast<std::uint64_t>(v);
        };
        copy(r.voltages, r.voltage_run);
        copy(r.charges, r.charge_run);
        if (r.layout == 0)
            a.node_layout = 0;
        return;
    }
    analysis_state::node_row_slot const* at = a.node_row_slots.data();
    // A member without a slot (the result's value type leaves it at 0) goes beside the row.
    auto real = [&](analysis_state::node_row_slot const& n, std::int64_t slot, std::uint64_t member,
                    double v) {
        // There are three outcomes: a slot takes the bits directly, a known result without one
        // goes through value_target, and a result without a position is dropped.
        if (slot >= 0)
            values[slot] = std::bit_cast<std::uint64_t>(v);
        else if (n.position >= 0)
            value_target(a, static_cast<std::uint64_t>(n.position)).real(member, v);
    };
    for (std::size_t i = 0; i < r.voltages.size(); ++i) {
        analysis_state::node_row_slot const& n = *at++;
        real(n, n.real, 0, r.voltage(i));
    }
    for (std::size_t i = 0; i < r.charges.size(); ++i) {
        analysis_state::node_row_slot const& n = *at++;
        real(n, n.real, 0, r.charge(i));
    }
    for (auto const& [id, c] : r.complex_voltages) {
        analysis_state::node_row_slot const& n = *at++;
        real(n, n.real, 0, c.real());
        if (complex_parts)
            real(n, n.imag, 1, c.imag());
    }
    if (r.layout == 0)
        a.node_layout = 0;
}

void resdb_output::device_results(osprey::id task, output_id const& oid,
                                  voltaic::output::device_results const& r) {
    // Taken before the look-up, so that overlapping calls of this method write to the shared state
    // one at a time. The other methods here do not take this lock.
    std::lock_guard guard(results_lock);
    analysis_state* a = find_analysis(task, oid, "device_results");
    if (a == nullptr)
        return;
    auto const& v = r.values;
    auto real = [&](std::map<result_id, double> const& values) {
        if (values.empty())
            return;
        // Tested once per map, after the empty check, so a map without entries never warns.
        if (a->val_double < 0) {
            warn_once(nullptr, "real device results in " + oid.to_string(), "");
            return;
        }
        auto const at = static_cast<std::uint64_t>(a->val_double);
        for (auto const& [id, x] : values)
            store(*a, id, [at, x = x](auto const& st) { st.real(at, x); });
    };
    auto complex = [&](std::map<result_id, std::complex<double>> const& values) {
        if (values.empty())
            return;
        // Testing one index covers both parts, as write_headers adds the two complex members
        // together.
        if (a->val_complex_imag < 0) {
            warn_once(nullptr, "complex device results in " + oid.to_string(), "");
            return;
        }
        auto const re = static_cast<std::uint64_t>(a->val_complex_real);
        auto const im = static_cast<std::uint64_t>(a->val_complex_imag);
        for (auto const& [id, c] : values)
            store(*a, id, [re, im, c = c](auto const& st) {
                st.real(re, c.real());
                st.real(im, c.imag());
            });
    };
    real(v.real_currents);
    real(v.real_powers);
    real(v.real_values);
    // Integers and strings are passed over without a warning if the analysis lacks the member.
    if (!v.int_values.empty() && a->val_int >= 0) {
        auto const at = static_cast<std::uint64_t>(a->val_int);
        for (auto const& [id, x] : v.int_values)
            store(*a, id, [at, x = x](auto const& st) { st.integer(at, x); });
    }
    if (!v.string_values.empty() && a->val_string >= 0) {
        auto const at = static_cast<std::uint64_t>(a->val_string);
        // The string is captured by reference to spare a copy for each value, whereas the numbers
        // above are captured by value.
        for (auto const& [id, x] : v.string_values)
            store(*a, id, [at, &x = x](auto const& st) { st.text(at, x); });
    }
    complex(v.complex_currents);
    complex(v.complex_powers);
    complex(v.complex_values);
}

// Hands the gathered values to the set as one point, in the form chosen by write_headers. Events
// without a header are ignored, since no layout exists yet.
void resdb_output::sweep_point_end(osprey::id task, output_id const& oid) {
    analysis_state* a = find_analysis(task, oid, "sweep_point_end");
    if (a == nullptr || !a->has_header)
        return;
    if (a->rows) {
        // Must come before the row is added, since the sweep values and the texts only enter the
        // row here.
        complete_row(*a);
        a->set->add_point_row(a->row);
        return;
    }
    a->set->add_result_point(a->point);
}

// Finishes the set, then forgets the analysis; later events for it end in the warning of
// find_analysis.
void resdb_output::analysis_end(osprey::id task, output_id const& oid) {
    analysis_state* a = find_analysis(task, oid, "analysis_end");
    if (a == nullptr)
        return;
    a->set->finish();
    // This destroys the state that the local pointer refers to, so finishing the set has to come
    // first and the pointer must not be used afterwards.
    analyses[task].erase(oid);
    analysis_tasks.erase(oid);
}

} // namespace voltaic::plugin::output
