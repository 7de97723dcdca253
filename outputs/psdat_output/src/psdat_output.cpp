/*
 * Turns the events of a run into one probe-data file. The start of the run opens the file under a
 * temporary name. An analysis other than the operating point then gets its own section: its
 * headers fix the column order in signals_, and the points write their numbers in that same order.
 * current_ ties these handlers together: it is set when an analysis begins, null for the operating
 * point, and cleared again at the end. Library errors go through fail(), which drops the temporary
 * file, while finish_output closes the file before renaming it into place.
 */
#include "voltaic/psdat_output/psdat_output.h"

#include <voltaic/output/result_file_failure.h>

#include <osprey/info.h>
#include <osprey/options.h>

#include <cerrno>
#include <exception>
#include <stdexcept>
#include <system_error>

namespace voltaic::plugin::output {

namespace {

// The output kind of the operating point, which gets no analysis in the file.
constexpr std::int32_t csOp = 4;

// Splits off the last part of a colon-separated name: "a:b:c" becomes "a:b,c", and a name without
// a colon comes back unchanged.
std::string comma_for_last_colon(std::string name) {
    auto const colon = name.rfind(':');
    if (colon != std::string::npos) {
        name[colon] = ',';
    }
    return name;
}

} // namespace

psdat_output::psdat_output() {
    connect_events();
}

// Disconnects first, so that no event reaches the object while its members are being destroyed.
psdat_output::~psdat_output() {
    disconnect_all();
}

// The kind decides which of name and instance goes into the column name. Kinds 17 and 18 take both
// parts from the name alone, and an unlisted kind keeps its plain name. Names need not be unique
// here, as write_headers settles repeats.
std::string psdat_output::signal_name(voltaic::output::result_header const& entry) {
    std::string const& n = entry.name;
    std::string const& d = entry.instance;
    switch (static_cast<std::int32_t>(entry.kind)) {
    case 0:
        return "V(" + n + ")";
    case 1:
        return "Q(" + n + ")";
    case 2:
        return "Param(" + d + "," + n + ")";
    case 3:
        return "I(" + d + "," + n + ")";
    case 4:
        return "W(" + d + ")";
    case 7:
        return "V(" + d + "," + n + ")";
    case 8:
        return "I(" + d + "," + n + ")";
    case 17:
        return "I(" + comma_for_last_colon(n) + ")";
    case 18:
        return comma_for_last_colon(n);
    case 19:
        return d + "," + n;
    default:
        return n;
    }
}

// Octave shares mode 2 with decade; an unknown type, the empty string included, gives 4.
std::uint64_t psdat_output::sweep_mode(std::string const& type) {
    if (type == "linear") {
        return 1;
    }
    if (type == "decade" || type == "octave") {
        return 2;
    }
    if (type == "points") {
        return 3;
    }
    return 4;
}

void psdat_output::sim_begin() {
    std::string const path =
        osprey::options::instance().get_option_as<std::string>("cml::psdat_path");
    // Checked before the replacement is touched, so a second start throws and leaves the open file
    // alone.
    if (file_.mode != psdatapi::file::em_none) {
        throw std::logic_error("psdat_output: the probe-data file " + file_.path +
                               " is open already");
    }
    if (!replacement_.create(path)) {
        voltaic::output::fail_result_file(path, replacement_.error());
    }
    file_.path = replacement_.write_path();
    file_.mode = psdatapi::file::em_write;
    file_.write_file();
    if (!file_.valid) {
        fail();
    }
}

// Closes the library's file before abandoning the replacement it writes into. The error number is
// read first, and EIO stands in when the library recorded none.
void psdat_output::fail() {
    int const e = file_.system_error != 0 ? file_.system_error : EIO;
    try {
        file_.close(); // reported here, not again by the library
    } catch (std::exception const&) {
    }
    replacement_.abandon();
    current_ = nullptr;
    voltaic::output::fail_result_file(replacement_.path(),
                                      std::error_code(e, std::generic_category()));
}

void psdat_output::analysis_begin(voltaic::output::output_id const& oid) {
    // The handlers that follow test this pointer, so null makes them skip the operating point.
    current_ = oid.kind == csOp ? nullptr : &file_.create_analysis();
}

void psdat_output::write_headers(voltaic::output::output_id const& oid,
                                 voltaic::output::header const& h) {
    if (oid.kind == csOp || current_ == nullptr) {
        clear_values();
        return;
    }
    psdatapi::analysis& a = *current_;
    std::string const x_name = h.sweep_names.empty() ? std::string("Time") : h.sweep_names.front();
    std::uint64_t const mode = h.sweep_types.empty() ? 4 : sweep_mode(h.sweep_types.front());
    // The x axis must be added first, since a point writes its x value ahead of the results. It
    // also takes part in the name check below.
    static_cast<void>(a.add_signal(x_name));
    bool const complex = is_complex(oid.kind);
    build_signals(h, &psdat_output::signal_name);
    for (writer_signal& s : signals_) {
        std::uint64_t const before = a.signals.size();
        std::string name = s.name;
        // A name already present leaves the signal count unchanged, which is how a repeat is
        // noticed. With "x" taken, the loop tries "x#2", then "x#3", until the count grows.
        for (int k = 2; a.add_signal(name), a.signals.size() == before; ++k) {
            name = s.name + "#" + std::to_string(k);
        }
        s.name = name;
    }
    std::string analysis_name = oid.name;
    switch (oid.kind) {
    case 0:
        analysis_name = "AC Sweep";
        break;
    case 1:
        analysis_name = "DC Sweep";
        break;
    case 7:
        analysis_name = "Transient Analysis";
        break;
    default:
        break;
    }
    // The counts are rewritten in place when the analysis closes: they start at their final
    // width.
    a.headers["AllCol"] = "0";
    // Counts the x axis too: four results give 5.
    a.headers["AnaCols"] = std::to_string(a.signals.size());
    a.headers["AnaRows"] = "0x00000000";
    a.headers["Analysis"] = analysis_name;
    osprey::info const& info = osprey::info::instance();
    a.set_header_circuit_name("Voltaic Run");
    a.set_header_circuit_subtitle(task_name_);
    // Two numbers per value when complex, matching the real and imaginary parts written in
    // sweep_point_end.
    a.set_header_data_size(complex ? 2 : 1);
    a.set_header_run_date(info.get_date());
    a.set_header_run_time(info.get_time());
    a.set_header_tool_name(info.get_program_name());
    a.set_header_tool_version(info.get_version());
    a.set_header_sweep_param(complex ? std::string("Frequency") : x_name);
    a.set_header_start_sweep(h.x_begin);
    a.set_header_end_sweep(h.x_end);
    a.set_header_sweep_mode(mode);
    a.set_header_temperature(h.temperature);
    static_cast<void>(a.write_headers());
}

void psdat_output::sweep_point_begin(voltaic::output::output_id const& oid,
                                     voltaic::output::sweep_point const& p) {
    if (oid.kind == csOp || current_ == nullptr) {
        return;
    }
    // The base class runs first, because abscissa_ is read right after it.
    writer_frame::sweep_point_begin(oid, p);
    static_cast<void>(current_->write_sweep_value(abscissa_));
}

void psdat_output::sweep_point_end(voltaic::output::output_id const& oid) {
    if (oid.kind == csOp || current_ == nullptr) {
        return;
    }
    bool const complex = is_complex(oid.kind);
    // Goes through signals_ in the order write_headers added the columns; another order would put
    // values under the wrong names.
    for (writer_signal const& s : signals_) {
        writer_value const v = value_of(s);
        static_cast<void>(current_->write_value(v.real));
        if (complex) {
            static_cast<void>(current_->write_value(v.imag));
        }
    }
    // The results of the single writes are discarded, so a failure is picked up here, once per
    // point.
    if (file_.system_error != 0) {
        fail();
    }
}

void psdat_output::analysis_end(voltaic::output::output_id const& oid) {
    if (oid.kind == csOp || current_ == nullptr) {
        return;
    }
    signals_.clear();
    psdatapi::analysis* a = current_;
    // Cleared before closing, so current_ no longer points at a closed analysis whichever way this
    // ends.
    current_ = nullptr;
    try {
        a->close();
    } catch (std::exception const&) {
        fail();
    }
    if (file_.system_error != 0) {
        fail();
    }
}

void psdat_output::finish_output() {
    // Without an active replacement there is nothing to close or rename.
    if (!replacement_.active()) {
        return;
    }
    try {
        file_.close();
    } catch (std::exception const&) {
        fail();
    }
    // Comes after the close, so that what the library writes on closing is in the file before it
    // takes its final name.
    if (!replacement_.commit()) {
        voltaic::output::fail_result_file(replacement_.path(), replacement_.error());
    }
}

} // namespace voltaic::plugin::output
