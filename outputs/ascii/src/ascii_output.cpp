/*
 * Turns the simulator's result events into one text file per analysis. analysis_begin opens the
 * stream, headers lists the signals and stores the names that later value lines look up by
 * identifier, and the result handlers format their lines through value_lines. Node lines go
 * straight to the file or into the operating point's section, while device and measure lines wait
 * in held_ until a line of another kind, the end of the point or the end of the analysis brings
 * them out sorted. analysis_end commits the file and drops what was kept for the analysis, except
 * its used path.
 */
#include "voltaic/ascii_output/ascii_output.h"

#include "voltaic/csdf_writer/scientific_text.h"

#include <voltaic/output/result_file_failure.h>

#include <osprey/info.h>
#include <osprey/mem_info.h>
#include <osprey/options.h>
#include <osprey/os/os.h>

#include <algorithm>
#include <complex>
#include <filesystem>
#include <ios>
#include <type_traits>
#include <utility>

namespace voltaic::plugin::output {

namespace ev = voltaic::output::events;
using voltaic::output::output_id;
using voltaic::output::result_id;

namespace {

// "(12.3)": the identifier's two numbers.
std::string id_text(result_id const& id) {
    // The signal list and the value lines share this form, so a reader of the file can match a
    // value to its list entry.
    return "(" + std::to_string(id.serial) + "." + std::to_string(id.sub) + ")";
}

// An identifier missing from the table yields a shared empty string, so its value is still
// written, with a blank where the name would be. The result is a reference into the table and
// lasts no longer than the table does.
std::string const& name_in(ascii_output::name_table const& names, result_id const& id) {
    static std::string const csNone;
    auto const found = names.find(id);
    return found != names.end() ? found->second : csNone;
}

// A device or FIFO asked for as the path (/dev/null, /dev/full, a pipe): every analysis writes
// to it, under no name of its own.
bool is_device(std::string const& path) {
    // The error code overload keeps a failed lookup from throwing. A path that doesn't exist yet,
    // the usual case for a result file, gives false and is treated as an ordinary base name.
    std::error_code ec;
    auto const st = std::filesystem::status(path, ec);
    return !ec && std::filesystem::exists(st) && !std::filesystem::is_regular_file(st) &&
           !std::filesystem::is_directory(st);
}

void append_number(std::string& text, double v) {
    char digits[csScientific15Size];
    text.append(digits, write_scientific_15(digits, v));
}

// The lines of one result event, written to the stream with one call and one flush, so a
// reader following the file sees whole lines.
class value_lines {
public:
    // Holds references only: the stream and the name table must outlive this object, which the
    // handlers ensure by making it a local of one event.
    value_lines(std::ostream& os, ascii_output::name_table const& names) : os_(os), names_(names) {}
    // A copy would write the same lines a second time when it is destroyed.
    value_lines(value_lines const&) = delete;
    value_lines& operator=(value_lines const&) = delete;
    // Whatever was added and not taken is written at the end of the scope. After take() the text
    // is empty, and the stream is left alone.
    ~value_lines() {
        if (!text_.empty()) {
            os_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
            os_.flush();
        }
    }

    [[nodiscard]] bool empty() const { return text_.empty(); }
    // The lowest identifier among the lines: the lines' place among the other events' lines.
    [[nodiscard]] result_id const& lowest() const { return lowest_; }
    // The lines, taken out so that they are not written here.
    [[nodiscard]] std::string take() { return std::exchange(text_, std::string()); }

    // One value line: numbers as "%.15e" writes them. The stream takes the 15-digit scientific
    // form for good at the first value line, as the numbers it writes later (the abscissa)
    // have shown since the value lines were written through it.
    template <typename V> void add(result_id const& id, V const& v, char const* suffix) {
        os_.setf(std::ios::scientific, std::ios::floatfield);
        os_.precision(15);
        // An empty text marks the first line, whose identifier is taken without comparing, because
        // lowest_ means nothing before it.
        if (text_.empty() || id < lowest_) {
            lowest_ = id;
        }
        text_ += id_text(id);
        text_ += ' ';
        text_ += name_in(names_, id);
        text_ += " = ";
        // The value's type picks the form at compile time. A complex 0.5 and -0.5 becomes
        // (5.000000000000000e-01,-5.000000000000000e-01), and a string is appended as it is,
        // without quotes.
        if constexpr (std::is_same_v<V, std::complex<double>>) {
            text_ += '(';
            append_number(text_, v.real());
            text_ += ',';
            append_number(text_, v.imag());
            text_ += ')';
        } else if constexpr (std::is_same_v<V, double>) {
            append_number(text_, v);
        } else if constexpr (std::is_same_v<V, std::string>) {
            text_ += v;
        } else {
            text_ += std::to_string(v);
        }
        text_ += suffix;
        text_ += '\n';
    }

private:
    std::ostream& os_;
    ascii_output::name_table const& names_;
    std::string text_;
    result_id lowest_;
};

} // namespace

ascii_output::ascii_output() {
    register_events();
}

// The connected handlers capture this, so they are cut off here, while the members they use still
// exist.
ascii_output::~ascii_output() {
    disconnect_all();
}

// The kind decides the prefix and whether the instance is part of the name: kind 0 with "out"
// gives Vout, kind 3 with "d" of M1 gives IM1,d, and kind 2 with "gm" of M1 gives M1,gm.
std::string ascii_output::display_name(voltaic::output::result_header const& entry) {
    std::string const& n = entry.name;
    std::string const& d = entry.instance;
    switch (static_cast<std::int32_t>(entry.kind)) {
    case 0:
        return "V" + n;
    case 1:
        return "Q" + n;
    case 2:
        return d + "," + n;
    case 3:
        return "I" + d + "," + n;
    case 5:
        return "(DeviceModelParam) " + n;
    case 6:
        return "(DeviceInstParam) " + n;
    case 7:
        return d + "," + n + "(v)";
    case 8:
        return d + "," + n + "(i)";
    case 10:
        return "(MeasureWaveform) " + n;
    case 11:
        return "(MeasurePoint) " + n;
    case 12:
        return "(AnalysisParam) " + n;
    case 13:
        return "(GlobalParam) " + n;
    // The pin comes inside the name here, not in the instance. Only the last colon becomes a
    // comma, so X1:X2:p turns into IX1:X2,p and the colons of the hierarchy stay. A name without a
    // colon just gets the I.
    case 17: {
        std::string pin = n;
        auto const colon = pin.rfind(':');
        if (colon != std::string::npos) {
            pin[colon] = ',';
        }
        return "I" + pin;
    }
    case 19:
        return "(assert) " + d + "," + n;
    case 20:
        return n;
    case 21:
        return "(Unknown) " + n;
    // A kind without a case of its own is still listed, under a marked name, so its values keep an
    // entry in the signal list.
    default:
        return "(\?\?\?\?\?) " + n; // escaped: no trigraph
    }
}

std::string ascii_output::host_name() {
    // The framework's name, looked up once per process; a machine without a name is "unknown".
    std::string name = osprey::os::get_hostname();
    return name.empty() ? std::string("unknown") : name;
}

// With no path asked for, a base path "amp" and the analysis "transient", the result is
// amp.ascii.transient. With /dev/null asked for, it is /dev/null for every analysis.
std::string ascii_output::file_path(output_id const& oid) {
    osprey::options const& registry = osprey::options::instance();
    std::string base = registry.get_option_as<std::string>("cml::ascii_path");
    if (base.empty()) {
        base = registry.get_option_as<std::string>("cml::id_basepath") + ".ascii";
    }
    return is_device(base) ? base : base + "." + oid.name;
}

void ascii_output::check(osprey::platform::output_file const& os) {
    if (os.failed()) {
        voltaic::output::fail_result_file(os.path(), os.error());
    }
}

// Each connection is handed to track, so that the destructor can end them together. The handlers
// dereference the pointers they receive without a test, so an event must carry a real object.
void ascii_output::register_events() {
    track(ev::nsAnalysisBegin.connect(
        [this](osprey::id const&, output_id const& oid) { analysis_begin(oid); }));
    // The operating-point header as the controller fires it.
    track(ev::nsOpPointHeaders.connect(
        [this](osprey::id const&, output_id const& oid, voltaic::output::header* const& h) {
            headers(oid, *h, true);
        }));
    track(ev::nsHeaders.connect(
        [this](osprey::id const&, output_id const& oid, voltaic::output::header* const& h) {
            headers(oid, *h, false);
        }));
    track(ev::nsSweepPointBegin.connect(
        [this](osprey::id const&, output_id const& oid,
               voltaic::output::sweep_point const* const& p) { sweep_point_begin(oid, *p); }));
    track(ev::nsInit.results_begin.connect([this](osprey::id const&, output_id const& oid,
                                                  voltaic::output::sweep_point const* const&,
                                                  std::string const&) { init_begin(oid); }));
    // Operating-point values use the same handlers as those of ordinary points. What differs is
    // the state init_begin sets up: in_op_point_ selects the names, and op_sections_ collects the
    // node lines.
    track(ev::nsInit.node_values.connect(
        [this](osprey::id const&, output_id const& oid, voltaic::output::sweep_point const* const&,
               voltaic::output::node_results* const& r) { node_results(oid, *r); }));
    track(ev::nsInit.device_values.connect(
        [this](osprey::id const&, output_id const& oid, voltaic::output::device_results* const& r) {
            device_results(oid, *r);
        }));
    track(ev::nsInit.results_end.connect(
        [this](osprey::id const&, output_id const& oid) { init_end(oid); }));
    track(ev::nsInit.results_cut.connect(
        [this](osprey::id const&, output_id const& oid) { init_cut(oid); }));
    track(ev::nsAnalysisResults.connect(
        [this](osprey::id const&, output_id const& oid,
               voltaic::output::analysis_results const* const& r) { analysis_results(oid, *r); }));
    track(ev::nsNodeResults.connect(
        [this](osprey::id const&, output_id const& oid, voltaic::output::node_results* const& r) {
            node_results(oid, *r);
        }));
    track(ev::nsDeviceResults.connect(
        [this](osprey::id const&, output_id const& oid, voltaic::output::device_results* const& r) {
            device_results(oid, *r);
        }));
    track(ev::nsMeasureResults.connect(
        [this](osprey::id const&, output_id const& oid,
               voltaic::output::measure_results* const& r) { measure_results(oid, *r); }));
    // Final measures join the ordinary ones in one handler, so they are held and sorted as the
    // same group. This event carries no leading id argument.
    track(ev::nsMeasureFinalResults.connect(
        [this](output_id const& oid, voltaic::output::measure_results* const& r) {
            measure_results(oid, *r);
        }));
    // The end of a point brings out the device and measure lines still waiting, so they stand
    // under their own Xvalue line.
    track(ev::nsSweepPointEnd.connect(
        [this](osprey::id const&, output_id const& oid) { write_held_locked(oid, file(oid)); }));
    track(ev::nsAnalysisEnd.connect(
        [this](osprey::id const&, output_id const& oid) { analysis_end(oid); }));
    track(ev::nsAsciiMemUsage.connect(
        [this](osprey::mem_info* const& report) { mem_usage(*report); }));
}

// files_ keeps ownership. The pointer is good until analysis_end takes the entry out.
osprey::platform::output_file* ascii_output::file(output_id const& oid) {
    auto const found = files_.find(oid);
    return found != files_.end() ? found->second.get() : nullptr;
}

// An operating point that had no header of its own falls back to the analysis header's names, and
// with neither list the shared empty table is returned. The caller gets a reference into a map,
// which stays valid while other analyses come and go.
ascii_output::name_table const& ascii_output::names_of(output_id const& oid) const {
    static name_table const csNone;
    if (in_op_point_.count(oid) != 0) {
        auto const op = op_names_.find(oid);
        if (op != op_names_.end()) {
            return op->second;
        }
    }
    auto const found = names_.find(oid);
    return found != names_.end() ? found->second : csNone;
}

void ascii_output::analysis_begin(output_id const& oid) {
    std::string path = file_path(oid);
    // used_paths_ spans the whole run and is not cleared when an analysis ends. A second
    // "transient" with serial 7 therefore goes to amp.ascii.transient.7. A device is exempt, since
    // a suffix would turn it into the name of an ordinary file.
    if (!used_paths_.insert(path).second && !is_device(path)) {
        path += "." + std::to_string(oid.serial);
        used_paths_.insert(path);
    }
    auto [entry, inserted] = files_.emplace(oid, nullptr);
    if (!inserted) {
        return; // the first stream of an identifier stays
    }
    entry->second = std::make_unique<osprey::platform::output_file>();
    osprey::platform::output_file& os = *entry->second;
    if (!os.open(path, osprey::platform::output_file::et_replace)) {
        // The reason is copied first because erasing the entry destroys the stream that os refers
        // to. Without the erase, later events would find a stream that never opened.
        std::error_code const reason = os.error();
        files_.erase(entry);
        voltaic::output::fail_result_file(path, reason);
    }
    osprey::info const& info = osprey::info::instance();
    os << "Analysis          = " << oid.name << std::endl;
    os << "Simulator         = " << info.get_program_name() << std::endl;
    os << "Simulator_version = " << info.get_version() << std::endl;
    if (!oid.title.empty()) {
        os << "Analysis_name     = " << oid.title << std::endl;
    }
    os << "Run_date          = " << info.get_date() << std::endl;
    os << "Run_time          = " << info.get_time() << std::endl;
    os << "Machine           = " << osprey::os::get_platform() << std::endl;
    os << "Host              = " << host_name() << std::endl;
    os << "OS_release        = " << osprey::os::get_os_release() << std::endl;
    // Only the transient analysis has its sweep named here.
    if (oid.name == "transient") {
        os << "Sweep_name        = time" << std::endl;
        os << "Sweep_units       = seconds" << std::endl;
    }
    os << "Start_analysis  " << oid.name << std::endl;
}

void ascii_output::headers(output_id const& oid, voltaic::output::header const& h, bool op_point) {
    osprey::platform::output_file* os = file(oid);
    // Lines still waiting belong before the new header, so they go out first.
    write_held_locked(oid, os);
    if (os == nullptr) {
        return;
    }
    *os << (op_point ? "Begin header information for operating point"
                     : "Begin header information for analysis")
        << std::endl;
    *os << "Analysis_temp  = " << h.temperature << std::endl;
    *os << "Reltol         = " << h.reltol << std::endl;
    *os << "Abstol         = " << h.abstol << std::endl;
    *os << "Vabstol        = " << h.vabstol << std::endl;
    // Without sweep names the index stays 0, and the points write their first value as the
    // abscissa.
    sweep_index_ = 0;
    std::size_t const count = h.sweep_names.size();
    if (count > 0) {
        // The abscissa is the first sweep variable with more than one value, or the last variable
        // if none before it has. Sizes {1, 5, 3} choose index 1; sizes {1, 1, 10} find nothing in
        // the loop, which leaves out the last, and keep index 2.
        std::size_t chosen = count - 1;
        for (std::size_t k = 0; k + 1 < count; ++k) {
            // The sizes, types and units may be shorter than the list of names. A missing size is
            // passed over, and a missing type or unit is printed as empty text.
            if (k < h.sweep_sizes.size() && h.sweep_sizes[k] > 1) {
                chosen = k;
                break;
            }
        }
        sweep_index_ = chosen;
        sweep_name_ = h.sweep_names[chosen];
        sweep_type_ = chosen < h.sweep_types.size() ? h.sweep_types[chosen] : std::string();
        sweep_units_ = chosen < h.sweep_units.size() ? h.sweep_units[chosen] : std::string();
        *os << "Sweep Variable = " << sweep_name_ << std::endl;
        *os << "Sweep Type     = " << sweep_type_ << std::endl;
        *os << "Sweep Units    = " << sweep_units_ << std::endl;
    }
    *os << "Signal_list_begin " << std::endl;
    // The list goes out in one write: a circuit's list has an entry per node and device value,
    // and a write call per entry cost more than the rest of the header.
    name_table table;
    std::string list;
    for (voltaic::output::result_header const& entry : h.results) {
        std::string const name = display_name(entry);
        result_id const id(entry.serial, entry.sub);
        list.append(name).append("  (result_id=").append(id_text(id)).append(")\n");
        // For a repeated identifier the list shows both entries, but emplace keeps the first name
        // for the value lines.
        table.emplace(id, name);
    }
    (op_point ? op_names_ : names_).insert_or_assign(oid, std::move(table));
    list.append("Signal_list_end \n");
    os->write(list.data(), static_cast<std::streamsize>(list.size()));
    os->flush();
    // The header goes out in many small writes, and one check at the end covers them all.
    check(*os);
}

void ascii_output::sweep_point_begin(output_id const& oid, voltaic::output::sweep_point const& p) {
    osprey::platform::output_file* os = file(oid);
    // The previous point's waiting lines must come before this point's Xvalue, or a reader would
    // count them to the wrong point.
    write_held_locked(oid, os);
    if (os == nullptr || sweep_index_ >= p.values.size()) {
        return; // a point without the chosen variable has no abscissa to write
    }
    *os << "Xvalue = " << p.values[sweep_index_].value << std::endl;
    check(*os);
}

void ascii_output::init_begin(output_id const& oid) {
    // Lines from before the operating point are written now, so they don't end up in its section.
    write_held_locked(oid, file(oid));
    in_op_point_.insert(oid);
    // The assignment replaces a section left over from an earlier start for the same analysis.
    // While this entry exists, node_results appends to it and doesn't write to the file.
    op_sections_[oid] = "Begin operating point results\n";
}

void ascii_output::init_end(output_id const& oid) {
    std::string section;
    {
        std::lock_guard guard(lock_);
        auto const found = op_sections_.find(oid);
        if (found != op_sections_.end()) {
            section = std::move(found->second);
            op_sections_.erase(found);
        }
        // Device and measure lines still waiting follow the collected node lines, already in
        // identifier order.
        section += take_held(oid);
    }
    // From here names_of returns the analysis header's names again.
    in_op_point_.erase(oid);
    if (osprey::platform::output_file* os = file(oid)) {
        // The closing lines join the section, so it reaches the file in a single write. If the
        // analysis has no file, the section is dropped.
        section += "End operating point results\nBegin analysis results\n";
        os->write(section.data(), static_cast<std::streamsize>(section.size()));
        os->flush();
    }
}

void ascii_output::init_cut(output_id const& oid) {
    {
        // Emptying the waiting lines matters as much as dropping the section: left in place, they
        // would come out later among the analysis results.
        std::lock_guard guard(lock_);
        (void)take_held(oid);
        op_sections_.erase(oid);
    }
    in_op_point_.erase(oid);
    // The analysis's own points may follow: their section starts as after a whole one.
    if (osprey::platform::output_file* os = file(oid)) {
        *os << "Begin analysis results" << std::endl;
    }
}

void ascii_output::node_results(output_id const& oid, voltaic::output::node_results const& r) {
    name_table const& names = names_of(oid);
    osprey::platform::output_file* os = file(oid);
    write_held_locked(oid, os);
    if (os == nullptr) {
        return;
    }
    // Made after the early return, as it needs a real stream. Its destructor writes the lines when
    // the handler ends.
    value_lines lines(*os, names);
    for (auto const& [id, v] : r.voltages) {
        lines.add(id, v, " (node voltage)");
    }
    // A charge is real but is written in the complex form with a zero imaginary part, for example
    // (2.000000000000000e-15,0.000000000000000e+00).
    for (auto const& [id, v] : r.charges) {
        lines.add(id, std::complex<double>(v, 0.0), " (node charge)");
    }
    for (auto const& [id, v] : r.complex_voltages) {
        lines.add(id, v, " (complex node voltage)");
    }
    // The operating point's lines wait for its end (the stream's number format is set all the
    // same, as the abscissas after them expect).
    if (auto const section = op_sections_.find(oid); section != op_sections_.end()) {
        // take() leaves lines empty, so the destructor doesn't write the same text to the file as
        // well.
        section->second += lines.take();
    }
}

void ascii_output::analysis_results(output_id const& oid,
                                    voltaic::output::analysis_results const& r) {
    name_table const& names = names_of(oid);
    osprey::platform::output_file* os = file(oid);
    write_held_locked(oid, os);
    if (os == nullptr) {
        return;
    }
    value_lines lines(*os, names);
    // A value not marked present leaves no line at all, so a reader can tell a missing result from
    // a zero.
    for (auto const& [id, v, present] : r.real_values) {
        if (present) {
            lines.add(id, v, " (analysis result)");
        }
    }
    for (auto const& [id, v, present] : r.complex_values) {
        if (present) {
            lines.add(id, v, " (complex analysis result)");
        }
    }
}

void ascii_output::device_results(output_id const& oid, voltaic::output::device_results const& r) {
    name_table const& names = names_of(oid);
    // Held to the end of the handler, because these events come from several threads and both the
    // stream's format flags and held_ are touched below. hold expects the lock to be taken.
    // write_held_locked must not be called from here, as std::mutex can't be locked twice by one
    // thread.
    std::lock_guard guard(lock_);
    osprey::platform::output_file* os = file(oid);
    if (os == nullptr) {
        return;
    }
    voltaic::output::y_values const& y = r.values;
    value_lines lines(*os, names);
    // The lines of one event keep the order of these loops, whatever their identifiers. Sorting
    // happens later and moves whole events.
    for (auto const& [id, v] : y.real_currents) {
        lines.add(id, v, " (device pin current)");
    }
    for (auto const& [id, v] : y.real_values) {
        lines.add(id, v, " (device double parameter)");
    }
    for (auto const& [id, v] : y.int_values) {
        lines.add(id, v, " (device int parameter)");
    }
    for (auto const& [id, v] : y.string_values) {
        lines.add(id, v, " (device string parameter)");
    }
    for (auto const& [id, v] : y.complex_currents) {
        lines.add(id, v, " (device complex pin current)");
    }
    for (auto const& [id, v] : y.complex_values) {
        lines.add(id, v, " (device complex parameter)");
    }
    // An event without values has no lowest identifier to be sorted by, so it isn't kept.
    if (!lines.empty()) {
        hold(oid, *os, et_line_group::evDevice, pending_event{lines.lowest(), lines.take()});
    }
}

void ascii_output::measure_results(output_id const& oid,
                                   voltaic::output::measure_results const& r) {
    name_table const& names = names_of(oid);
    // The same locking as in device_results. The two handlers share held_, and each may have to
    // write out the other's lines.
    std::lock_guard guard(lock_);
    osprey::platform::output_file* os = file(oid);
    if (os == nullptr) {
        return;
    }
    value_lines lines(*os, names);
    for (auto const& [id, v] : r.values.real_values) {
        lines.add(id, v, " (measure)");
    }
    for (auto const& [id, v] : r.values.complex_values) {
        lines.add(id, v, " (complex measure)");
    }
    if (!lines.empty()) {
        hold(oid, *os, et_line_group::evMeasure, pending_event{lines.lowest(), lines.take()});
    }
}

void ascii_output::hold(output_id const& oid, osprey::platform::output_file& os,
                        et_line_group group, pending_event&& event) {
    pending_lines& held = held_[oid];
    // Only one group waits at a time. With device events 8 and 5 waiting, a measure event 12 first
    // causes 5 and then 8 to be written, and then waits alone.
    if (!held.events.empty() && held.group != group) {
        write_held(oid, &os);
    }
    held.group = group;
    held.events.push_back(std::move(event));
}

std::string ascii_output::take_held(output_id const& oid) {
    std::string text;
    auto const found = held_.find(oid);
    if (found == held_.end() || found->second.events.empty()) {
        return text;
    }
    std::vector<pending_event>& events = found->second.events;
    std::stable_sort(
        events.begin(), events.end(),
        [](pending_event const& a, pending_event const& b) { return a.lowest < b.lowest; });
    std::size_t size = 0;
    for (pending_event const& e : events) {
        size += e.text.size();
    }
    text.reserve(size);
    for (pending_event const& e : events) {
        text += e.text;
    }
    // The entry stays in held_ and the vector keeps its capacity, ready for the next point.
    events.clear();
    return text;
}

void ascii_output::write_held(output_id const& oid, osprey::platform::output_file* os) {
    auto const found = held_.find(oid);
    // With nothing waiting there is no write and no flush, which matters because nearly every
    // handler comes through here.
    if (found == held_.end() || found->second.events.empty()) {
        return;
    }
    // Without a file the lines are discarded; kept, they would pile up with nowhere to go.
    if (os == nullptr) {
        found->second.events.clear();
        return;
    }
    std::string const text = take_held(oid);
    os->write(text.data(), static_cast<std::streamsize>(text.size()));
    os->flush();
}

void ascii_output::write_held_locked(output_id const& oid, osprey::platform::output_file* os) {
    // For callers that don't hold the lock. One that does must call write_held directly, or it
    // would wait for itself.
    std::lock_guard guard(lock_);
    write_held(oid, os);
}

void ascii_output::analysis_end(output_id const& oid) {
    auto const found = files_.find(oid);
    {
        std::lock_guard guard(lock_);
        // The last waiting lines have to precede the Analysis_end line written below.
        write_held(oid, found != files_.end() ? found->second.get() : nullptr);
        held_.erase(oid);
    }
    if (found != files_.end()) {
        // The stream moves to a local and its entry goes before the commit, so a failing commit
        // leaves no closed analysis in files_. The local still supplies the path and the reason
        // for the failure.
        std::unique_ptr<osprey::platform::output_file> const os = std::move(found->second);
        files_.erase(found);
        *os << "Analysis_end  " << oid.name << '\n';
        if (!os->commit()) {
            voltaic::output::fail_result_file(os->path(), os->error());
        }
    }
    // Clearing these lets a later analysis with the same identifier start without old names or an
    // unfinished section.
    names_.erase(oid);
    op_names_.erase(oid);
    in_op_point_.erase(oid);
    op_sections_.erase(oid);
}

void ascii_output::mem_usage(osprey::mem_info& report) const {
    // Text is counted by capacity, not length, since the capacity is what a string has reserved.
    // The sum is an estimate: it leaves out the maps' own nodes.
    std::uint64_t bytes =
        sizeof(*this) + sweep_name_.capacity() + sweep_units_.capacity() + sweep_type_.capacity();
    for (auto const& [oid, stream] : files_) {
        bytes += sizeof(oid) + sizeof(stream) + oid.name.capacity() + oid.title.capacity();
        bytes += stream->written();
    }
    for (auto const& [oid, held] : held_) {
        bytes += sizeof(oid) + sizeof(held) + held.events.capacity() * sizeof(pending_event);
        for (pending_event const& e : held.events) {
            bytes += e.text.capacity();
        }
    }
    for (auto const& [oid, section] : op_sections_) {
        bytes += sizeof(oid) + sizeof(section) + section.capacity();
    }
    // Going through pointers lets one loop count both tables without copying them.
    for (auto const* tables : {&names_, &op_names_}) {
        for (auto const& [oid, table] : *tables) {
            bytes += sizeof(oid) + sizeof(table) + oid.name.capacity() + oid.title.capacity();
            for (auto const& [id, name] : table) {
                bytes += sizeof(id) + sizeof(name) + name.capacity();
            }
        }
    }
    // Added to the report, not assigned, so amounts already in it are kept.
    report.size += bytes;
}

} // namespace voltaic::plugin::output
