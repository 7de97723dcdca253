/*
 * Converts the results of a resdbapi walk into a punch file, driven by events rather than by
 * direct calls. The constructor connects handlers; set begin events then update the current set
 * and the rerun and Monte Carlo numbers, and data events write an analysis header from that state.
 * The signals that follow carry the same two numbers, so events have to arrive in nesting order.
 * The file must be opened by init before the first header and closed by finish, and the punch
 * library's write calls are made one at a time under a shared lock.
 */
#include "resdb2xxx/resdb2pch.h"

#include "kept_signals.h"
#include "output_path.h"
#include "pch_records.h"

#include <resdbapi/names.h>
#include <resdbapi/set.h>

#include <osprey/event/transmitter.h>

#include <boost/lexical_cast.hpp>

#include <pch/punchAPI.h>

#include <algorithm>
#include <cctype>

namespace resdb2xxx {

namespace names = resdbapi::names;
namespace props = resdbapi::names::properties;

namespace {

std::string prop(resdbapi::property_container const& c, std::string_view name) {
    return c.get_property_as<std::string>(std::string(name));
}

// The size test comes first because std::equal gets no end for b and would otherwise read past it
// when a is longer. The casts to unsigned char are needed since std::tolower is undefined for
// negative char values.
bool iequals(std::string const& a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Removes one occurrence wherever it stands, not only at the front; without a match the string
// stays as it was.
void erase_first(std::string& s, std::string_view what) {
    auto const at = s.find(what);
    if (at != std::string::npos)
        s.erase(at, what.size());
}

// An unsigned decimal number, a leading "+" allowed; anything else is a bad cast.
std::uint64_t parse_number(std::string const& text) {
    // lexical_cast to an unsigned type accepts a minus sign and wraps the value, so "-1" would
    // become 18446744073709551615 instead of failing.
    if (!text.empty() && text[0] == '-')
        throw boost::bad_lexical_cast(typeid(std::string), typeid(std::uint64_t));
    // Empty text, blanks around the digits and values beyond 64 bits throw bad_lexical_cast here.
    return boost::lexical_cast<std::uint64_t>(text);
}

// Goes back to the enclosing level's number, or to 0 outside all levels: with 3 and 5 on the stack
// the first call makes current 3 and the second makes it 0. A further call on the empty stack is
// harmless and leaves 0.
void pop(std::deque<std::uint64_t>& stack, std::uint64_t& current) {
    if (!stack.empty())
        stack.pop_back();
    current = stack.empty() ? 0 : stack.back();
}

} // namespace

resdb2pch::resdb2pch() : resdb2pch("pch", true) {}

resdb2pch::resdb2pch(std::string const& p) : resdb2pch(p, true) {}

// The flag picks the encoding handed to pchOpenFile: doubles in binary, or text. Nothing is opened
// or removed here; that waits for init.
resdb2pch::resdb2pch(std::string const& p, bool b)
    : path(p), binary(b), encoding(b ? PCHAPI_BINARY_DBL : PCHAPI_TEXT),
      kept_rows(std::make_unique<detail::kept_signals>()) {
    register_events();
}

resdb2pch::~resdb2pch() {
    // Handlers hold a bare pointer to this object, so they are disconnected before anything they
    // use is torn down.
    disconnect_all();
    // A conversion that failed before finish leaves the file open: the library would keep its
    // writer lock on the path for the rest of the process. What was written stays readable.
    if (file_id >= 0)
        (void)pchCloseFile(file_id);
}

void resdb2pch::register_events() {
    // Binds a member function to an event name. The lambda captures this, which ties the
    // connection to the object's address for as long as it is connected.
    auto on = [this](std::string const& name, void (resdb2pch::*handler)(boost::any&)) {
        track(
            osprey::event::connect(name, [this, handler](boost::any& e) { (this->*handler)(e); }));
    };
    using names::events::with_suffix;
    using names::events::with_tool_type;
    std::string const tool(names::tools::voltaic);
    auto const set_begin = names::events::set_begin;
    auto const set_end = names::events::set_end;
    auto const data = names::events::data_begin;
    auto const result = names::events::result;
    namespace types = names::types;
    on(with_suffix(set_begin, tool), &resdb2pch::resdbapi_set_begin_voltaic);
    on(with_suffix(set_end, tool), &resdb2pch::resdbapi_set_end_voltaic);
    on(with_tool_type(set_begin, tool, types::change_task),
       &resdb2pch::resdbapi_set_begin_voltaic_change);
    on(with_tool_type(set_end, tool, types::change_task),
       &resdb2pch::resdbapi_set_end_voltaic_change);
    on(with_tool_type(set_begin, tool, types::mc_run_task),
       &resdb2pch::resdbapi_set_begin_voltaic_mc_run);
    on(with_tool_type(set_end, tool, types::mc_run_task),
       &resdb2pch::resdbapi_set_end_voltaic_mc_run);
    on(with_tool_type(data, tool, types::measure), &resdb2pch::resdbapi_data_voltaic_measure);
    on(with_tool_type(data, tool, types::ac), &resdb2pch::resdbapi_data_voltaic_ac);
    on(with_tool_type(data, tool, types::dc), &resdb2pch::resdbapi_data_voltaic_dc);
    on(with_tool_type(data, tool, types::noise), &resdb2pch::resdbapi_data_voltaic_noise);
    on(with_tool_type(data, tool, types::op), &resdb2pch::resdbapi_data_voltaic_op);
    // Poles and zeros are connected for the data event alone; there is no matching result event in
    // the list below.
    on(with_tool_type(data, tool, names::types::pz), &resdb2pch::resdbapi_data_voltaic_pz);
    on(with_tool_type(data, tool, types::stb), &resdb2pch::resdbapi_data_voltaic_stb);
    on(with_tool_type(data, tool, types::transient), &resdb2pch::resdbapi_data_voltaic_tran);
    on(with_tool_type(data, tool, types::xf), &resdb2pch::resdbapi_data_voltaic_xf);
    on(with_tool_type(data, tool, types::fourier), &resdb2pch::resdbapi_data_voltaic_fourier);
    on(with_tool_type(result, tool, types::measure), &resdb2pch::resdbapi_result_voltaic_measure);
    on(with_tool_type(result, tool, types::ac), &resdb2pch::resdbapi_result_voltaic_ac);
    on(with_tool_type(result, tool, types::dc), &resdb2pch::resdbapi_result_voltaic_dc);
    on(with_tool_type(result, tool, types::noise), &resdb2pch::resdbapi_result_voltaic_noise);
    on(with_tool_type(result, tool, types::op), &resdb2pch::resdbapi_result_voltaic_op);
    on(with_tool_type(result, tool, types::stb), &resdb2pch::resdbapi_result_voltaic_stb);
    on(with_tool_type(result, tool, types::transient), &resdb2pch::resdbapi_result_voltaic_tran);
    on(with_tool_type(result, tool, types::xf), &resdb2pch::resdbapi_result_voltaic_xf);
    on(with_tool_type(result, tool, types::fourier), &resdb2pch::resdbapi_result_voltaic_fourier);
}

// May be called repeatedly: a non-negative file_id means the file is open, and the call then does
// nothing, so an output in progress is not removed.
void resdb2pch::init() {
    if (file_id >= 0)
        return;
    // Must come before the open, as it removes whatever stands at the path. The future is kept in
    // a member because its destructor waits; a temporary would block here until the old file is
    // let go.
    old_file = detail::remove_old_output_held(path, "Unable to remove old punch file: ");
    int const id = pchOpenFile(path.c_str(), PCHAPI_WRITE, encoding);
    if (id < 0)
        throw write_error("Unable to open punch file for write: " + path);
    // Stored only once the open succeeded, so after a failure finish and the destructor see a
    // negative id and close nothing.
    file_id = id;
    // Two data files ahead keep one reader busy while the writes take the rest of the time.
    kept_rows->read_ahead(owner != nullptr && owner->walks_in_order ? 2 : 0);
}

void resdb2pch::settle() {
    kept_rows->settle();
}

// Waits for the old file even when no new one is open, then closes the output and reports a failed
// close, which the destructor cannot do.
void resdb2pch::finish() {
    if (old_file.valid())
        old_file.wait();
    if (file_id < 0)
        return;
    if (pchCloseFile(file_id) != 0)
        throw write_error("Unable to close punch file: " + path);
    // A negative id makes a second finish return early and keeps the destructor from closing the
    // file twice.
    file_id = -1;
}

// Names the structure members whose values the conversion needs: the sweep, plain and complex
// values, x and y pairs, and the frequency, magnitude, phase and root members.
std::set<std::string> resdb2pch::members_read() const {
    namespace m = resdbapi::names::members;
    std::set<std::string> out;
    for (std::string_view name : {m::sweep_point, m::val_double, m::val_int, m::val_complex_real,
                                  m::val_complex_imag, m::xval, m::yval, m::yval_real, m::yval_imag,
                                  m::freq, m::mag, m::phase, m::real, m::imag, m::qual})
        out.emplace(name);
    return out;
}

// Describes current_set, so a set begin event must have come first. If a property lookup throws
// midway, punch_info still releases the strings assigned so far; the record starts zeroed, so the
// remaining pointers are null.
void resdb2pch::write_analysis_header(int code) {
    resdbapi::set const& s = *current_set;
    detail::punch_info info;
    sPunchInfo& h = *info.get();
    // Strings placed in the record have to come from c_string, since the library frees them with
    // free.
    h.analysisComment = detail::c_string("Analysis Results from " + s.tool + " " +
                                         prop(s, props::simulator_version));
    h.analysis = code;
    // Both numbers are 0 when no change or Monte Carlo set is open; they are narrowed from 64 to
    // 32 bits.
    h.rerun = static_cast<std::int32_t>(current_change);
    h.modify = static_cast<std::int32_t>(current_mc_run);
    h.numSigs = 0;
    h.temp = s.get_property_as<double>(std::string(props::analysis_temp));
    // Only these analyses take their x axis from the sweep properties. Fourier gets a fixed unit
    // below, and the other codes leave both x fields null.
    if (code == code_ac || code == code_noise || code == code_dc || code == code_xf) {
        std::string units;
        // Ready-made units win; otherwise they are composed, so a sweep named "freq" in "Hz" gives
        // "freq(Hz)".
        if (s.has_property(std::string(props::xunits)))
            units = prop(s, props::xunits);
        else
            units = prop(s, props::sweep_name) + "(" + prop(s, props::sweep_units) + ")";
        std::string function = prop(s, props::sweep_type);
        // Decade and octave are matched in any letter case and become the library's function
        // names; other sweep types are passed on as they are.
        if (iequals(function, "decade"))
            function = "LOG10";
        else if (iequals(function, "octave"))
            function = "LOG2";
        h.xUnits = detail::c_string(units);
        h.xFunction = detail::c_string(function);
    } else if (code == code_fourier) {
        h.xUnits = detail::c_string("HERTZ");
    }
    h.runDate = detail::c_string(prop(s, props::run_date));
    h.runTime = detail::c_string(prop(s, props::run_time));
    h.title = detail::c_string(prop(s, props::netlist_path));
    int rc = 0;
    {
        // The record is complete by now, so the lock covers just the library call and is released
        // before an error is thrown.
        std::lock_guard guard(lock);
        rc = pchWriteHeader(file_id, &h);
    }
    if (rc != 0)
        throw write_error("Unable to write header to punch file: " + path);
}

// Writes one signal under the current rerun and Monte Carlo numbers. The strings are copied into
// the record, while x and y stay the caller's and must remain valid until the call returns.
void resdb2pch::write_waveform(int code, std::string const& name, std::string const& alias,
                               std::string const& units, int points, double* x, double* y,
                               double delay) {
    detail::waveform wave;
    sWaveform& w = *wave.get();
    w.name = detail::c_string(name);
    // A missing alias is a null pointer, not an empty string.
    w.alias = alias.empty() ? nullptr : detail::c_string(alias);
    w.numPts = points;
    w.rerun = static_cast<std::int32_t>(current_change);
    w.modify = static_cast<std::int32_t>(current_mc_run);
    w.analysis = code;
    w.tshift = delay;
    // A signal of no points still needs arrays for the library to accept it.
    static double none = 0.0;
    w.x = x != nullptr ? x : &none;
    w.y = y != nullptr ? y : &none;
    // Signals without units are labelled "unit".
    w.Yunits = detail::c_string(units.empty() ? std::string("unit") : units);
    int rc = 0;
    {
        // Shares its lock with the header write, so a header and a signal cannot enter the library
        // at the same moment.
        std::lock_guard guard(lock);
        rc = pchWriteSignal(file_id, &w, 16);
    }
    // The arrays are the caller's on every path: the record lets go of them before it is freed.
    if (rc != 0)
        throw write_error("Unable to write signal to punch file: " + path);
}

void resdb2pch::resdbapi_set_begin_voltaic(boost::any& event) {
    auto* s = boost::any_cast<resdbapi::set*>(event);
    std::string const temp(props::analysis_temp);
    // A set without a temperature takes it from the set that began before it, and the value is
    // stored in the set itself. It therefore carries on: if the first set has 27 and the next two
    // have none, the second gets 27 from the first and the third gets it from the second. The
    // header needs this property.
    if (current_set != nullptr && !s->has_property(temp) && current_set->has_property(temp))
        s->set_property(temp, current_set->get_property_as<double>(temp));
    current_set = s;
}

// current_set stays on the ended set, which lets the next one inherit its temperature. The cast
// merely checks the event's type and throws bad_any_cast on another.
void resdb2pch::resdbapi_set_end_voltaic(boost::any& event) {
    (void)boost::any_cast<resdbapi::set*>(event);
}

void resdb2pch::resdbapi_set_begin_voltaic_change(boost::any& event) {
    auto* s = boost::any_cast<resdbapi::set*>(event);
    std::string rest = s->name;
    erase_first(rest, names::types::change_task);
    // With the task word gone the rest must be a bare number. Parsing precedes the push, so a name
    // that does not parse leaves the stack and current_change untouched.
    std::uint64_t const number = parse_number(rest);
    change_stack.push_back(number);
    current_change = number;
}

void resdb2pch::resdbapi_set_end_voltaic_change(boost::any& event) {
    (void)boost::any_cast<resdbapi::set*>(event);
    pop(change_stack, current_change);
}

// Finds the run number in a name that may also hold the base or change task word. These go first,
// then leading blanks, then dots, then the run's own word: a change word, a dot, the run word and
// "4" shrink step by step to "4".
void resdb2pch::resdbapi_set_begin_voltaic_mc_run(boost::any& event) {
    auto* s = boost::any_cast<resdbapi::set*>(event);
    std::string rest = s->name;
    erase_first(rest, names::types::base_task);
    erase_first(rest, names::types::change_task);
    std::size_t at = 0;
    // Blanks are skipped before dots, so a blank that follows a dot is kept.
    while (at < rest.size() && std::isspace(static_cast<unsigned char>(rest[at])))
        ++at;
    while (at < rest.size() && rest[at] == '.')
        ++at;
    rest.erase(0, at);
    erase_first(rest, names::types::mc_run_task);
    std::uint64_t const number = parse_number(rest);
    mc_run_stack.push_back(number);
    current_mc_run = number;
}

void resdb2pch::resdbapi_set_end_voltaic_mc_run(boost::any& event) {
    (void)boost::any_cast<resdbapi::set*>(event);
    pop(mc_run_stack, current_mc_run);
}

// Maps an analysis name to its header code by exact, case-sensitive comparison; an unknown or
// empty name counts as dc.
int resdb2pch::code_of(std::string const& analysis) {
    namespace types = names::types;
    if (analysis == types::transient)
        return code_tran;
    if (analysis == types::ac)
        return code_ac;
    if (analysis == types::dc)
        return code_dc;
    if (analysis == types::op)
        return code_op;
    if (analysis == types::noise)
        return code_noise;
    if (analysis == types::pz)
        return code_pz;
    if (analysis == types::stb)
        return code_stb;
    if (analysis == types::xf)
        return code_xf;
    if (analysis == types::fourier)
        return code_fourier;
    return code_dc;
}

// The event's set is only type-checked; the header's content comes from current_set.
void resdb2pch::resdbapi_data_voltaic(boost::any& event, std::string const&, int code) {
    (void)boost::any_cast<resdbapi::set*>(event);
    write_analysis_header(code);
}

// Measures share the header of the analysis they belong to. After ac data a measure on ac writes
// none, while one on a transient writes a transient header and becomes the new last analysis, so
// further transient measures add nothing.
void resdb2pch::resdbapi_data_voltaic_measure(boost::any& event) {
    auto* s = boost::any_cast<resdbapi::set*>(event);
    std::string const analysis = prop(*s, props::analysis);
    if (analysis == last_analysis)
        return;
    last_analysis = analysis;
    write_analysis_header(code_of(analysis));
}

// Unlike the measure handler, these write a header for each data event, even when the analysis
// repeats. The name is remembered after the write so that a following measure can tell whether its
// header is already there.
#define RESDB2PCH_DATA_HANDLER(handler, type_name, code)                                           \
    void resdb2pch::handler(boost::any& event) {                                                   \
        resdbapi_data_voltaic(event, std::string(type_name), code);                                \
        last_analysis = std::string(type_name);                                                    \
    }

RESDB2PCH_DATA_HANDLER(resdbapi_data_voltaic_ac, names::types::ac, code_ac)
RESDB2PCH_DATA_HANDLER(resdbapi_data_voltaic_dc, names::types::dc, code_dc)
RESDB2PCH_DATA_HANDLER(resdbapi_data_voltaic_noise, names::types::noise, code_noise)
RESDB2PCH_DATA_HANDLER(resdbapi_data_voltaic_op, names::types::op, code_op)
RESDB2PCH_DATA_HANDLER(resdbapi_data_voltaic_stb, names::types::stb, code_stb)
RESDB2PCH_DATA_HANDLER(resdbapi_data_voltaic_tran, names::types::transient, code_tran)
RESDB2PCH_DATA_HANDLER(resdbapi_data_voltaic_xf, names::types::xf, code_xf)
RESDB2PCH_DATA_HANDLER(resdbapi_data_voltaic_fourier, names::types::fourier, code_fourier)

#undef RESDB2PCH_DATA_HANDLER

} // namespace resdb2xxx
