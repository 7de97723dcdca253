// The n-port kind: what it tells the device registry, its parameter access, its set-up (checks,
// the fitted model from the cache or a results file and its validation, arrays), its stamps,
// its DC evaluation and the dispatch to the transient and AC evaluations, the restart record
// and the debug printouts.
#include "voltaic/devpack_nport/nport.h"

#include "huge_page_arena.h"

#include <voltaic/devices/ac_evaluation.h>

#include <voltaic/base/device_input.h>
#include <voltaic/base/global_objects.h>
#include <voltaic/circuit/save_restore.h>
#include <voltaic/circuit/stamp.h>
#include <voltaic/circuit/stamp_id.h>
#include <voltaic/circuit/stamps.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/device_info/table_builders.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/id.h>
#include <granite/circuit/flattened/parameter_table_easy_init.h>
#include <granite/circuit/flattened/prf_files.h>
#include <granite/circuit/flattened/topology/check.h>
#include <osprey/info.h>
#include <prfapi/fitting_results.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <numbers>
#include <span>
#include <sstream>
#include <stdexcept>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace gd = granite::circuit::device_info;
namespace vd = voltaic::devices;
using namespace voltaic::stamp_id;

namespace {

// The type of each default picks the store a parameter lives in: 1.0 goes with double_values_, 1
// with int_values_ and a std::string with string_values_. The code below reads each one from that
// store, so changing a literal from 1 to 1.0 also means changing its readers.
void declare_instance_table() {
    auto b = gc::devices::add_instance_parameters(nport::csType);
    b("rmsfmin", nport::evRmsfmin)
        .def(1.0)
        .range_lower('[', 0.0)
        .unit("hertz")
        .description("Minimum frequency for RMS error");
    b("rmsfmax", nport::evRmsfmax)
        .def(1.0e12)
        .range_lower('[', 1.0)
        .unit("hertz")
        .description("Maximum frequency for RMS error");
    b("weight", nport::evWeight).def(1.0).range_lower('[', 0.0).description("Weight");
    b("m", nport::evM).def(1.0).range_lower('[', 1.0).description("Multiplicity factor");
    b("datafmt", nport::evDatafmt)
        .def(std::string("touchstone"))
        .description("Format of S-parameter file");
    b("file", nport::evFile).def(std::string()).description("Input S-parameter file name");
    b("type", nport::evType).def(0).range(0, 1).description("Input type (0/1)");
    b("ratorder", nport::evRatorder)
        .def(1)
        .range_lower('[', 1)
        .description("Num of poles to fit to");
    b("iters", nport::evIters).def(10).range_lower('[', 1).description("Num of iterations to use");
    b("offset", nport::evOffset).def(1).range_lower('[', 0).description("Offset");
    b("ptsdec", nport::evPtsdec).def(9).range_lower('[', 1).description("Freq points per decade");
    b("punchy", nport::evPunchy).def(0).range(0, 1).description("Save Y punch files");
    b("explore", nport::evExplore).def(0).range(0, 1).description("Explore num of poles");
    b("minpoles", nport::evMinpoles)
        .def(30)
        .range_lower('[', 1)
        .description("Minimum num of poles");
    b("maxpoles", nport::evMaxpoles)
        .def(60)
        .range_lower('[', 1)
        .description("Maximum num of poles");
    b("storefit", nport::evStorefit).def(0).range(0, 1).description("Save prf file for reuse");
    b("lvlpsv", nport::evLvlpsv).def(1).range(-1, 3).description("Passivity enforcing algorithm");
    b("psvcheck", nport::evPsvcheck).def(0).range(0, 1).description("Check for passivity");
    // Counts pins, not ports. preprocess halves it, so 8 pins make 4 ports and the upper bound of
    // 40 allows 20.
    b("granite::nport_num_pins", nport::evNumPins).def(0).range(0, 40);
    b("method", nport::evMethod)
        .def(std::string("rational_fit"))
        .description("rational fitting or convolution");
    b("fbase", nport::evFbase)
        .def(1.0e7)
        .range_lower('[', 1.0)
        .unit("hertz")
        .description("Base sampling frequency for convolution-based method");
    b("fmax", nport::evFmax)
        .def(1.0e10)
        .range_lower('[', 1.0)
        .unit("hertz")
        .description("Maximum sampling frequency for convolution-based method");
    b("convtol", nport::evConvtol)
        .def(1.0e-4)
        .range_lower('[', 0.0)
        .description("abstol for the impulse post processing trunction");
    b("extrap_low", nport::evExtrapLow)
        .def(std::string("linear"))
        .description("extrapolation method on lower frequency");
    b("extrap_high", nport::evExtrapHigh)
        .def(std::string("linear"))
        .description("extrapolation method on higher frequency");
    b("extrap_dc", nport::evExtrapDc)
        .def(std::string("smith"))
        .description("dc extrapolation method: smith/linear");
    b("print", nport::evPrint)
        .def(std::string())
        .description("print intermediate convolution results for debug");
    b("window", nport::evWindow).def(0).range(0, 1).description("Apply windowing to impulse");
    b("nfftmax", nport::evNfftmax)
        .def(16384)
        .range_lower('[', 64)
        .description("maximum number of points in FFT");
    // Second spellings only: "mi" sets the same value as "m", and "poles" the same as "ratorder",
    // which print_nport shows as POLES.
    b.alias("mi", "m").alias("poles", "ratorder").finish();
}

// The pins are declared as n1, n1ref, n2, n2ref and so on. This order is a contract with the rest
// of the code: port i, counted from 0, has its plus node at pin 2 i and its reference at 2 i + 1.
void declare_pins_and_outputs(gd::manifest& m) {
    {
        gd::pin_table_easy_init pins(m.pins);
        for (int k = 1; k <= static_cast<int>(nport::csPinCount / 2); ++k) {
            std::string const name = "n" + std::to_string(k);
            pins(name);
            pins(name + "ref");
        }
        pins.finish_pin();
        // Lets a netlist write n3+ for n3 and n3- for n3ref. The aliases add names, not pins.
        for (int k = 1; k <= static_cast<int>(nport::csPinCount / 2); ++k) {
            std::string const name = "n" + std::to_string(k);
            m.pins.aliases[name + "+"] = name;
            m.pins.aliases[name + "-"] = name + "ref";
        }
    }
    using builder = gd::output_parameter_table_easy_init;
    // One routine fills both output tables so that the real and the complex currents carry the
    // same names. The tables differ in the reader, the value type and whether currents beyond the
    // second port are left out of "all".
    auto fill = [](gd::output_parameter_table& table, boost::any const& reader,
                   std::uint32_t value_type, bool first_two_only) {
        {
            builder currents(table, builder::evPinCurrent);
            for (int k = 1; k <= static_cast<int>(nport::csPinCount / 2); ++k) {
                currents("n" + std::to_string(k));
                gd::output_parameter& entry = currents.pending();
                entry.reader = reader;
                entry.value_type = value_type;
                entry.unit = "amps";
                entry.description = "current";
                // In the real table n3 and the ports after it have out_with_all switched off; n1
                // and n2 keep the default. The complex table passes false and leaves every port at
                // the default.
                if (first_two_only && k > 2) {
                    entry.out_with_all = false;
                }
            }
            currents.finish_parameter();
        }
        // No variables are declared, but the table is still finished with an empty set.
        builder vars(table, builder::evVariable);
        vars.finish_parameter();
    };
    fill(m.real_outputs, voltaic::output::named_real_reader(&nport::output_funcs::get_current), 2,
         true);
    fill(m.complex_outputs,
         voltaic::output::named_complex_reader(&nport::output_funcs::get_complex_current), 8,
         false);
}

// Row-major N x N entry, 0 beyond the stored matrix.
double matrix_entry(std::span<double const> m, std::uint64_t index) {
    // The bound matters for vectors that may be empty: a fit may come without constant terms, and
    // the convolution's DC levels may not be sized. Both then read as zeros instead of past the
    // end.
    return index < m.size() ? m[index] : 0.0;
}

} // namespace

nport::nport() : vd::device(0, 0, 0, 0, 0) {}

void nport::init_device() {
    gc::devices::register_device<nport>(csType);
    voltaic::devices::ac_evaluation::note<nport>(csType);
    for (char const* group : {"nonlinear", "accept_timepoint", "non-analytical"}) {
        gc::devices::add_device_to_group(csType, group);
    }
    declare_instance_table();
    // The lookup returns a reference, so the display name, pins and outputs set through it land in
    // the registry's own entry and not in a copy.
    gd::manifest& m = gd::manifest::lookup(csType);
    m.display_name = "NPORT";
    declare_pins_and_outputs(m);
}

// ---- parameter access ------------------------------------------------------------------------

std::uint64_t nport::get_self_size() const {
    return sizeof(nport);
}
double nport::get_multiplicity() {
    return double_values_[evM];
}
void nport::set_multiplicity(double m) {
    double_values_[evM] = m;
}
std::int32_t nport::get_num_nodes() {
    return static_cast<std::int32_t>(csPinCount);
}
// Makes room for the largest pin count, whatever the element's port count: each slot starts with a
// null node and index 0. The entries are appended, so the vectors are expected to be empty before
// the call.
void nport::allocate_nodes() {
    pin_nodes.insert(pin_nodes.end(), csPinCount, nullptr);
    node_indices.insert(node_indices.end(), csPinCount, 0);
}
gc::parameter_table const* nport::get_parameter_table() {
    return &gc::devices::get_instance_parameter_table(csType);
}
double nport::get_value(std::uint64_t id) {
    // at() checks the id, so one outside the table throws instead of reading a neighbouring value.
    // The other getters and the setters do the same.
    return double_values_.at(id);
}
std::int32_t nport::get_value_int(std::uint64_t id) {
    return int_values_.at(id);
}
std::string nport::get_value_str(std::uint64_t id) {
    return string_values_.at(id);
}
bool nport::is_given(std::uint64_t id) {
    return given_doubles_.test(id);
}
bool nport::is_given_int(std::uint64_t id) {
    return given_ints_.test(id);
}
bool nport::is_given_str(std::uint64_t id) {
    return given_strings_.test(id);
}
// The given flag is only ever set here, never cleared: storing a value with given false leaves an
// earlier flag standing. error_checking and make_request depend on the flag to tell a user's value
// from a default.
void nport::set_value(std::uint64_t id, double value, bool given) {
    if (given) {
        given_doubles_.set(id);
    }
    double_values_.at(id) = value;
}
void nport::set_value(std::uint64_t id, std::int32_t value, bool given) {
    if (given) {
        given_ints_.set(id);
    }
    int_values_.at(id) = value;
}
// Two strings are also kept in decoded form, because evaluations ask for them often: the method as
// a flag and the print list as bits. Code that wrote string_values_ directly would leave both out
// of date. Only the exact text "convolution" selects the convolution.
void nport::set_value(std::uint64_t id, std::string const& value, bool given) {
    if (given) {
        given_strings_.set(id);
    }
    string_values_.at(id) = value;
    if (id == evMethod) {
        convolution_method_ = value == "convolution";
    }
    if (id == evPrint) {
        print_flags_ = print_flags_of(value);
    }
}

// Adds the heap storage to what the base class counts. Capacity is used rather than size, since
// that is what a vector really holds.
std::int64_t nport::get_dev_mem_usage() const {
    std::int64_t bytes = vd::device::get_dev_mem_usage();
    for (std::string const& s : string_values_) {
        bytes += static_cast<std::int64_t>(s.capacity());
    }
    // sizeof does not evaluate v[0], so this also works for an empty vector.
    auto add = [&bytes](auto const& v) {
        bytes += static_cast<std::int64_t>(v.capacity() * sizeof(v[0]));
    };
    add(slots_);
    add(rational_);
    for (auto const* v :
         {&ac_real_values_, &ac_imag_values_, &accepted_times_, &dc_admittance_,
          &instant_admittance_, &history_gain_, &dc_port_voltages_, &dc_port_currents_,
          &current_offset_, &history_current_, &wave_scratch_}) {
        add(*v);
    }
    add(block_poles_);
    add(block_pole_index_);
    add(real_pole_indices_);
    add(complex_pole_indices_);
    for (auto const& v : impulse_responses_) {
        add(v);
    }
    for (auto const& v : kept_indices_) {
        add(v);
    }
    for (auto const& v : incident_waves_) {
        add(v);
    }
    // The spectra exist only while the analysis storage does. The outer vector and each inner one
    // own separate blocks, so both levels are added.
    if (analysis_storage_) {
        add(analysis_storage_->spectra);
        for (auto const& v : analysis_storage_->spectra) {
            add(v);
        }
    }
    return bytes;
}

// An element without a name is reported under the shared placeholder name, so messages and output
// file names are never left with an empty one.
std::string nport::name_for_messages() const {
    std::string_view const name = get_name();
    return name.empty() ? gc::id::csBadName : std::string(name);
}

// Returns the index it was given, so the check can sit inside a subscript; an index equal to the
// size is already refused.
std::uint64_t nport::checked(std::uint64_t index, std::uint64_t size) {
    if (index >= size) {
        throw std::out_of_range("nport: index " + std::to_string(index) + " beyond " +
                                std::to_string(size));
    }
    return index;
}

// Hierarchy separators would be taken as directories when the name is used for a file. For
// example, "top/x1" becomes "top_x1".
std::string nport::file_name_from(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        if (c == '/' || c == '\\') {
            c = '_';
        }
    }
    return out;
}

std::string nport::name_for_files() const {
    return file_name_from(name_for_messages());
}

// ---- set-up ----------------------------------------------------------------------------------

bool nport::error_checking() {
    bool ok = true;
    // Checked only if the lower limit was given, which is also the only case in which make_request
    // sends the limits. The negated comparison refuses equal limits and NaN as well: 1e9 against
    // the default 1e12 passes, 1e9 against 1e9 does not.
    if (given_doubles_.test(evRmsfmin) &&
        !(double_values_[evRmsfmin] < double_values_[evRmsfmax])) {
        range_error("RMSFMIN", double_values_[evRmsfmin], ">", "RMSFMAX");
        ok = false;
    }
    // Only a multiplicity of exactly 1 is accepted; the stamps and currents below are not scaled
    // by it. Both checks run before returning, so one pass can report both errors.
    if (!(double_values_[evM] == 1.0)) {
        voltaic::glError.do_named_packet("NPORT-3", double_values_[evM], name_for_messages());
        ok = false;
    }
    return ok;
}

// Fields are filled only where the user gave a value; the rest keep the defaults of the request
// type.
voltaic::prf_compiler_polefit nport::make_request(std::string const& program,
                                                  std::string const& file) const {
    voltaic::prf_compiler_polefit request;
    request.program = program;
    request.input_file = file;
    // Exploring asks for a range of pole counts, 30 to 60 by default. Otherwise one fixed count is
    // requested, taken from ratorder.
    if (int_values_[evExplore] == 1) {
        request.min_poles = int_values_[evMinpoles];
        request.max_poles = int_values_[evMaxpoles];
    } else {
        request.poles = int_values_[evRatorder];
    }
    if (given_doubles_.test(evRmsfmin)) {
        request.rms_fmin = double_values_[evRmsfmin];
        request.rms_fmax = double_values_[evRmsfmax];
    }
    if (given_ints_.test(evIters)) {
        request.max_iterations = int_values_[evIters];
    }
    if (given_ints_.test(evLvlpsv)) {
        request.passivity_level = int_values_[evLvlpsv];
    }
    // The convolution works from the measured data, so the program is told to skip the fit for any
    // method other than the rational one.
    if (string_values_[evMethod] != "rational_fit") {
        request.entries["skip_fitting"] = 1.0;
    }
    return request;
}

// Gets the results by running the polefit program on a data file. A missing program has its own
// error, so it is not mistaken for a failed fit. True means that fitting_ points to results that
// validate_fitting has yet to check.
bool nport::compile_sparameter_file(gc::flattened* circuit, std::string const& file) {
    std::filesystem::path const program =
        (std::filesystem::path(osprey::info::instance().get_root()) / "bin" / "polefit")
            .lexically_normal();
    std::error_code ec;
    // The overload with an error code does not throw: a path that cannot be examined counts as a
    // missing program.
    if (!std::filesystem::exists(program, ec)) {
        voltaic::glError.do_named_packet("NPORT-4", program.string());
        return false;
    }
    try {
        // fitting_ is a plain pointer into the circuit's collection of results. The element does
        // not own them, and the collection has to outlive its use of them.
        fitting_ = &circuit->get_prf_files().get_prffile(make_request(program.string(), file));
    } catch (std::exception const&) {
        // Cleared so that a failed second set-up does not go on using the fit of an earlier one.
        fitting_ = nullptr;
        voltaic::glError.do_named_packet("NPORT-5", name_for_messages(), std::int32_t{-22});
        return false;
    }
    return true;
}

// The way for type 1: the file already holds fit results, so no program is run. Failure is
// reported exactly as in compile_sparameter_file.
bool nport::load_prf_data(gc::flattened* circuit, std::string const& file) {
    try {
        fitting_ = &circuit->get_prf_files().get_prffile(file);
    } catch (std::exception const&) {
        fitting_ = nullptr;
        voltaic::glError.do_named_packet("NPORT-5", name_for_messages(), std::int32_t{-22});
        return false;
    }
    return true;
}

// The set-up, the printouts and the evaluations index the results without further checks, so each
// count and list length is compared here before anything is sized from it. The first mismatch is
// reported and ends the check.
bool nport::validate_fitting(prfapi::fitting_results const& fit) {
    auto refuse = [this](std::string const& why) {
        voltaic::glError.do_named_packet("NPORT-9", name_for_messages(), why);
        return false;
    };
    std::uint64_t const n = fit.num_ports;
    // evaluate_dc keeps the port voltages in a fixed array of csMaxPorts, so a larger count has to
    // stop here. The limit also keeps n * n small enough not to overflow.
    if (n > csMaxPorts) {
        return refuse(std::to_string(n) + " ports, more than " + std::to_string(csMaxPorts));
    }
    std::uint64_t const p = fit.num_poles;
    if (fit.poles.size() != p) {
        return refuse("it lists " + std::to_string(fit.poles.size()) + " poles for a count of " +
                      std::to_string(p));
    }
    // A complex pole must stand directly before its exact conjugate. The list -1, -2+3i, -2-3i
    // passes: index 0 is real, index 1 finds its partner at index 2, and the extra step below
    // moves past it. A complex pole in the last position has no partner and is refused.
    for (std::uint64_t k = 0; k < p; ++k) {
        std::complex<double> const pole = fit.poles[k];
        if (!std::isfinite(pole.real()) || !std::isfinite(pole.imag())) {
            return refuse("pole " + std::to_string(k + 1) + " is not finite");
        }
        if (pole.imag() == 0.0) {
            continue;
        }
        if (k + 1 >= p || fit.poles[k + 1] != std::conj(pole)) {
            return refuse("complex pole " + std::to_string(k + 1) +
                          " is not followed by its conjugate");
        }
        ++k;
    }
    // Keys number the entries row by row, key = row * n + column: with 4 ports key 6 is entry
    // (2,3) in the message. With n = 0 any key is refused by the first test, so the divisions
    // never see a zero.
    for (auto const& [key, list] : fit.residues) {
        if (key >= n * n) {
            return refuse("residues of entry key " + std::to_string(key) + " beyond " +
                          std::to_string(n) + " ports");
        }
        if (list.size() != p) {
            return refuse("entry (" + std::to_string(key / n + 1) + "," +
                          std::to_string(key % n + 1) + ") has " + std::to_string(list.size()) +
                          " residues for " + std::to_string(p) + " poles");
        }
    }
    // The DC matrix must be complete, unlike the constant terms below, which may be missing
    // altogether and then read as zeros.
    if (fit.dc.size() != n * n) {
        return refuse("its DC admittance holds " + std::to_string(fit.dc.size()) + " values for " +
                      std::to_string(n) + " ports");
    }
    for (std::uint64_t k = 0; k < fit.dc.size(); ++k) {
        if (!std::isfinite(fit.dc[k])) {
            return refuse("its DC admittance is not finite");
        }
    }
    if (!fit.dconsts.empty() && fit.dconsts.size() != n * n) {
        return refuse("its constant terms hold " + std::to_string(fit.dconsts.size()) +
                      " values for " + std::to_string(n) + " ports");
    }
    std::uint64_t const f = fit.num_frequencies;
    if (fit.frequencies.size() != f) {
        return refuse("it lists " + std::to_string(fit.frequencies.size()) +
                      " frequencies for a count of " + std::to_string(f));
    }
    // The first point may be 0, but each later one must be strictly larger than the one before: 0,
    // 1e6, 1e6 is refused at point 3.
    for (std::uint64_t k = 0; k < f; ++k) {
        if (!std::isfinite(fit.frequencies[k]) || fit.frequencies[k] < 0.0 ||
            (k > 0 && !(fit.frequencies[k] > fit.frequencies[k - 1]))) {
            return refuse("its frequencies do not ascend (point " + std::to_string(k + 1) + ")");
        }
    }
    // Each measured list needs one value per frequency, since the two are read with the same
    // index.
    for (auto const* data : {&fit.measured_y, &fit.measured_s}) {
        for (auto const& [key, list] : *data) {
            if (key >= n * n || list.size() != f) {
                return refuse("measured entry key " + std::to_string(key) + " holds " +
                              std::to_string(list.size()) + " values for " + std::to_string(f) +
                              " frequencies");
            }
        }
    }
    if (convolution()) {
        // A leading 0 Hz point does not count towards the minimum: three frequencies starting at 0
        // leave 2 and are refused. The subtraction cannot wrap, because first is 1 only when f is
        // at least 1.
        std::uint64_t first = (f > 0 && fit.frequencies[0] == 0.0) ? 1 : 0;
        if (f - first < 3) {
            return refuse("the convolution method needs at least 3 measured frequencies above "
                          "0 Hz");
        }
    }
    return true;
}

void nport::allocate_arrays() {
    std::uint64_t const n = port_count_;
    // The stamp slots: sized once, so the stamps filed on them stay valid when a parameter
    // change runs the set-up again.
    auto size_once = [](std::vector<double>& v, std::uint64_t count) {
        // An unchanged size leaves both the storage and the values alone. The stamps point into
        // these vectors, so an assignment to a new size would be allowed to move what they refer
        // to.
        if (v.size() != count) {
            v.assign(count, 0.0);
        }
    };
    // The slots: the conductances, the port currents and their history parts; in the element
    // when they fit. Then the rational block, after them when it fits too.
    std::uint64_t const slot_count = n * n + 2 * n;
    // Where the rational block starts within inline_: at 0 if the slots are on the heap, otherwise
    // right after them. One port has 1 + 2 = 3 slots, so its block starts at 3; four ports have 16
    // + 8 = 24.
    std::uint64_t rational_at = 0;
    if (slots_inline()) {
        // Swapping with an empty vector gives the heap storage back, which clear() would not do.
        std::vector<double>().swap(slots_);
        rational_at = slot_count;
    } else if (slots_.size() != slot_count) {
        slots_.assign(slot_count, 0.0);
    }
    size_once(ac_real_values_, n * n);
    size_once(ac_imag_values_, n * n);
    // Only the part behind the slots is cleared. Inline slots keep their place and their values,
    // because stamps from an earlier set-up may refer to them.
    std::fill(inline_.begin() + static_cast<std::ptrdiff_t>(rational_at), inline_.end(), 0.0);
    // The block goes inline only if it fits behind whatever is already there. Otherwise it moves
    // to the heap, and csOnHeap in rational_at_ records that. In both cases it starts as zeros.
    if (rational_at + rational_size() <= csInline) {
        std::vector<double>().swap(rational_);
        rational_at_ = static_cast<std::uint32_t>(rational_at);
    } else {
        rational_.assign(rational_size(), 0.0);
        rational_at_ = csOnHeap;
    }
    // No step is negative, so -1 matches none and the coefficients are worked out anew for the
    // first step.
    cached_step_ = -1.0;
    last_accepted_time_ = 0.0;
    // Copied only after the block has been placed and cleared, since the clearing would wipe them.
    // From here on the evaluations use the element's own copy and not the fit.
    for (std::uint64_t k = 0; k < n * n; ++k) {
        in(evDirect)[k] = matrix_entry(fitting_->dconsts, k);
        in(evDcMatrix)[k] = matrix_entry(fitting_->dc, k);
    }
}

// Runs in a fixed order: parameter checks, results, validation, port count, arrays, poles,
// convolution, printouts. Each stage relies on the ones before it. Results that fail a check are
// dropped by clearing fitting_, and the counts change only after every check has passed.
vd::all_true_return nport::preprocess(double /*temperature*/, gc::flattened* circuit) {
    // The clamp keeps a negative count from turning into a huge unsigned one. An odd count rounds
    // down, so 7 pins give 3 ports.
    std::uint64_t const n =
        static_cast<std::uint64_t>(std::max<std::int32_t>(int_values_[evNumPins], 0)) / 2;
    if (!error_checking()) {
        return vd::all_true_return(false);
    }
    std::string const& file = string_values_[evFile];
    bool const loaded = int_values_[evType] == 0 ? compile_sparameter_file(circuit, file)
                                                 : load_prf_data(circuit, file);
    if (!loaded) {
        return vd::all_true_return(false);
    }
    if (!validate_fitting(*fitting_)) {
        fitting_ = nullptr;
        return vd::all_true_return(false);
    }
    // The port count of the line and that of the results come from separate sources. A difference
    // would pair matrix entries with the wrong pins.
    if (n != fitting_->num_ports) {
        voltaic::glError.do_named_packet("NPORT-1", n, name_for_messages());
        fitting_ = nullptr;
        return vd::all_true_return(false);
    }
    if (holds_stamps() && n != port_count_) {
        // Cannot happen (the port count comes from the line), but the stamps must not lose
        // their slots.
        fitting_ = nullptr;
        return vd::all_true_return(false);
    }
    // The counts have to be stored before allocate_arrays, which sizes the arrays from them. The
    // pole index lists follow, and print_sorted_poles needs those.
    port_count_ = n;
    pole_count_ = fitting_->num_poles;
    allocate_arrays();
    build_real_complex_pole_arrays();
    bool result = true;
    if (convolution()) {
        result = prepare_convolution();
    }
    // The printouts come last because they read the filled arrays. They also run when the
    // convolution could not be prepared, with its failure still returned at the end.
    if (prints(evPrintNport)) {
        print_nport();
    }
    if (prints(evPrintPrf)) {
        print_prf_data();
        print_sorted_poles();
    }
    if (prints(evPrintDc)) {
        print_dc();
    }
    if (prints(evPrintYparam)) {
        print_yparam();
    }
    return vd::all_true_return(result);
}

// Tells the topology check which nodes this element connects at DC, so that they are not taken for
// floating. It reads the DC matrix copied by allocate_arrays, so preprocess has to come first.
void nport::check_topology(gc::topology::graph const& /*graph*/, gc::topology::check& check) {
    // Links are entered in both directions, as the maps are keyed by a single node.
    auto join = [&check](gc::id const& a, gc::id const& b) {
        check.dc_links[a].insert(b);
        check.dc_links[b].insert(a);
        if (a != b) {
            check.net_links[a].insert(b);
            check.net_links[b].insert(a);
        }
    };
    for (std::uint64_t i = 0; i < port_count_; ++i) {
        gc::id const plus = node_id(2 * i);
        gc::id const minus = node_id(2 * i + 1);
        if (plus != minus) {
            join(plus, minus);
        }
        // Looks only at entries above the diagonal. With 3 ports the pairs are (0,1), (0,2) and
        // (1,2), and a nonzero entry joins the two plus nodes.
        for (std::uint64_t j = i + 1; j < port_count_; ++j) {
            gc::id const other = node_id(2 * j);
            if (matrix_entry(in(evDcMatrix), i * port_count_ + j) != 0.0 && other != plus) {
                join(plus, other);
            }
        }
    }
}

// Files stamps that hold the addresses of this element's slots; the evaluations then only write
// the slots. That is why allocate_arrays must not move them once stamps exist.
vd::all_true_return nport::get_stamp(voltaic::solver::stamps& store, gc::flattened* /*circuit*/) {
    std::uint64_t const n = port_count_;
    nonlinear_lists& lists = own_lists();
    // The rational model is linear in the port voltages: at DC and over a step of one size its
    // conductances stand, and the history part of its currents is fixed within a time point.
    // They are linear stamps, loaded again when an evaluation changes them (the step did),
    // and the right-hand side carries the history part alone. The convolution's conductances
    // and currents stay nonlinear.
    bool const linear = !convolution();
    for (std::uint64_t b = 0; b < n; ++b) {
        for (std::uint64_t j = 0; j < n; ++j) {
            // Entry (b, j) is the current into port b per volt across port j, so port b supplies
            // the rows and port j the columns. With 4 ports, entry (1,2) uses slot 6, rows 2 and
            // 3, and columns 4 and 5. A null answer adds nothing to the lists.
            if (voltaic::solver::stamp* s = store.get_quartet(
                    node(2 * b), node(2 * b + 1), node(2 * j), node(2 * j + 1),
                    &conductances()[b * n + j], linear ? linear_static : nonlinear_static)) {
                if (linear) {
                    linear_stamps.push_back(s);
                } else {
                    lists.nl_static_stamps.push_back(s);
                }
            }
        }
    }
    for (std::uint64_t i = 0; i < n; ++i) {
        // With linear conductances the matrix already accounts for G v, so only the history part
        // is left for the right-hand side. The convolution hands over its total currents instead.
        double* const slot = linear ? &history_currents()[i] : &currents()[i];
        if (voltaic::solver::rhs_pair* r =
                store.get_rhs_pair(node(2 * i), node(2 * i + 1), slot, nonlinear_static)) {
            lists.rhs_pairs.push_back(r);
        }
    }
    // For AC each complex entry becomes two stamps on the same nodes: the real part is filed as
    // static and the imaginary part as dynamic, each with its own slot.
    for (std::uint64_t h = 0; h < n; ++h) {
        for (std::uint64_t c = 0; c < n; ++c) {
            if (voltaic::solver::stamp* s =
                    store.get_quartet(node(2 * h), node(2 * h + 1), node(2 * c), node(2 * c + 1),
                                      &ac_real_values_[h * n + c], freq_static)) {
                lists.freq_stamps.push_back(s);
            }
            if (voltaic::solver::stamp* s =
                    store.get_quartet(node(2 * h), node(2 * h + 1), node(2 * c), node(2 * c + 1),
                                      &ac_imag_values_[h * n + c], freq_dynamic)) {
                lists.freq_stamps.push_back(s);
            }
        }
    }
    fix_stamps();
    flags |= evAlwaysEvaluate;
    // Set to 0 first, so that a repeated call cannot leave an old count. Afterwards it says how
    // many entries of near_nodes_ are valid, bounded by the array itself, by the 2 n pins in use
    // and by the indices available.
    stamped_nodes_ = 0;
    for (std::uint64_t k = 0; k < near_nodes_.size() && k < 2 * n && k < node_indices.size(); ++k) {
        near_nodes_[k] = static_cast<std::uint32_t>(node_indices[k]);
        stamped_nodes_ = static_cast<std::uint32_t>(k + 1);
    }
    return vd::all_true_return(true);
}

// ---- evaluation dispatch ---------------------------------------------------------------------

void* nport::operator new[](std::size_t bytes) {
    // The language uses this form for types without extended alignment, for which max_align_t is
    // enough.
    return huge_page_arena::allocate(bytes, alignof(std::max_align_t));
}

// Chosen by the language for over-aligned types. The alignment must stay within the 4096 bytes
// that the arena accepts.
void* nport::operator new[](std::size_t bytes, std::align_val_t alignment) {
    return huge_page_arena::allocate(bytes, static_cast<std::size_t>(alignment));
}

// The sized form is needed because the arena has to be told the same byte count as at allocation;
// a form without the size could not supply it.
void nport::operator delete[](void* p, std::size_t bytes) noexcept {
    huge_page_arena::release(p, bytes);
}

void nport::operator delete[](void* p, std::size_t bytes, std::align_val_t /*alignment*/) noexcept {
    huge_page_arena::release(p, bytes);
}

// Loads the DC admittance into the conductance slots and computes I = Y V from it. The matrix is
// constant, so after the first pass only the currents normally change.
void nport::evaluate_dc(double* x, vd::device_input const& input) {
    std::uint64_t const n = port_count_;
    std::span<double const> const y =
        convolution() ? std::span<double const>(dc_admittance_) : in(evDcMatrix);
    bool changed = false;
    for (std::uint64_t k = 0; k < n * n; ++k) {
        double const g = matrix_entry(y, k);
        // Notes whether any slot really differs, for example because a transient step left its own
        // conductances there. Linear stamps are loaded again only on such a change. The negated
        // equality also counts NaN as different.
        changed = changed || !(conductances()[k] == g);
        conductances()[k] = g;
    }
    if (changed && !convolution()) {
        note_linear_change(input);
    }
    std::array<double, csMaxPorts> voltages; // the first N are written before they are read
    for (std::uint64_t i = 0; i < n; ++i) {
        voltages[i] = port_voltage(x, i);
    }
    for (std::uint64_t i = 0; i < n; ++i) {
        double sum = 0.0;
        for (std::uint64_t j = 0; j < n; ++j) {
            sum += conductances()[i * n + j] * voltages[j];
        }
        // For one port with 0.02 S at 1 V this gives 0.02 A. The history part is 0, because at DC
        // the conductances carry the whole current.
        currents()[i] = sum;
        history_currents()[i] = 0.0;
    }
}

// Transient points after time 0 go to the convolution or to the rational step; everything else,
// including the start of a transient, is treated as DC.
void nport::evaluate_all(double* x, vd::device_input const& input) {
    if (input.analysis_kind == vd::device_input::evTran &&
        input.phase == vd::device_input::evRunning && input.time > 0.0) {
        if (convolution()) {
            conv_evaluate(input.time, x);
        } else {
            // Has to come before the step is measured, since it moves last_accepted_time_. If 1 ns
            // was accepted and the new time is 1.5 ns, h is 0.5 ns; without the commit it would
            // still be counted from the point before.
            commit_passed_point(input);
            if (nport_ftd(input.time - last_accepted_time_, x)) {
                note_linear_change(input);
            }
        }
        return;
    }
    evaluate_dc(x, input);
}

namespace {

// The same condition as in evaluate_all, worked out once for a whole run of elements. The two must
// stay in agreement.
bool stepping_in(vd::device_input const& input) {
    return input.analysis_kind == vd::device_input::evTran &&
           input.phase == vd::device_input::evRunning && input.time > 0.0;
}

} // namespace

// One element's share of a run. donor is an earlier element of the run whose step coefficients may
// be read in place of this one's, so that a row of equal elements works from one set in memory. It
// is null until an element has stepped, and the paths that return early leave it as it was.
void nport::evaluate_in_run(nport const*& donor, double* x, vd::device_input const& input,
                            bool stepping) {
    if (!stepping || convolution()) {
        evaluate_all(x, input);
        return;
    }
    // Asked twice, before and after the coefficients are brought up to date, since the answer may
    // change in between. Without a match the element uses its own coefficients.
    auto source_of = [&donor](nport const& e) -> nport const& {
        return donor != nullptr && e.holds_step_coefficients_of(*donor) ? *donor : e;
    };
    // The states advance with the beta of the step just passed, so this must happen before the
    // coefficients for the new step replace it.
    commit_passed_point(source_of(*this), input);
    double const h = input.time - last_accepted_time_;
    if (h == 0.0) {
        nport_ftd(h, x); // the warning; the values stand
        return;
    }
    // Coefficients that still fit are kept. Otherwise they are copied if the donor shares them and
    // has exactly this step, and only failing that are they computed.
    if (step_coefficients_due(h)) {
        if (donor != nullptr && donor->cached_step_ == h && shares_step_coefficients(*donor)) {
            copy_step_coefficients(*donor);
        } else {
            update_step_coefficients(h);
        }
    }
    nport const& source = source_of(*this);
    if (step_from(source, x)) {
        note_linear_change(input);
    }
    // Passes on the source and not this element, so a long row of equal elements keeps pointing at
    // the first holder. An element that used its own coefficients becomes the donor for those
    // after it.
    donor = &source;
}

void nport::evaluate_all_run(std::uint64_t count, std::uint64_t stride, double* x,
                             vd::device_input const& input, vd::device_output* status) {
    // this[i] is valid only if the elements lie exactly sizeof(nport) apart; any other spacing is
    // left to the base class. The donor starts null on each call, so no pointer to it is kept
    // between runs.
    if (stride != sizeof(nport)) {
        device::evaluate_all_run(count, stride, x, input, status);
        return;
    }
    bool const stepping = stepping_in(input);
    nport const* donor = nullptr;
    for (std::uint64_t i = 0; i < count; ++i) {
        nport& e = this[i];
        e.evaluate_in_run(donor, x, input, stepping);
        if (status != nullptr) {
            e.update_status(*status);
        }
    }
}

void nport::evaluate_all_dmu_run(std::uint64_t count, std::uint64_t stride, double* x, double* dx,
                                 bool const* mask, vd::device_input const& input) {
    if (stride != sizeof(nport)) {
        device::evaluate_all_dmu_run(count, stride, x, dx, mask, input);
        return;
    }
    bool const stepping = stepping_in(input);
    nport const* donor = nullptr;
    for (std::uint64_t i = 0; i < count; ++i) {
        nport& e = this[i];
        // An inactive element is only updated from dx and leaves the donor alone, so active
        // elements on either side of it can still share coefficients.
        if (e.is_active(mask)) {
            e.evaluate_in_run(donor, x, input, stepping);
        } else {
            e.update_dmu(dx);
        }
    }
}

// The right-hand side has no shortcut of its own: the conductances and the current parts come out
// of the same evaluation.
void nport::evaluate_rhs(double* x, vd::device_input const& input) {
    evaluate_all(x, input);
}

// Keeps the accepted solution as the starting point of the next step. Time 0 resets the model to
// its steady state, later rational points advance the states, and the convolution extends its
// history.
void nport::accept_timepoint(double* x, vd::device_input const& input,
                             voltaic::analysis::breakpoints& /*breakpoints*/) {
    // A point accepted again without a step between (the restored point of a restart) has
    // nothing to advance: its states and history are those already kept.
    if (input.time > 0.0 && input.time == last_accepted_time_) {
        return;
    }
    // A rational step is left out here because commit_accepted stores the voltages and the time
    // itself, together with the states.
    bool const rational_step = !convolution() && input.time > 0.0;
    if (!rational_step) {
        std::uint64_t const n = port_count_;
        double* const previous = rational_base() + part_starts()[evPreviousVoltages];
        for (std::uint64_t i = 0; i < n; ++i) {
            previous[i] = port_voltage(x, i);
        }
        last_accepted_time_ = input.time;
    }
    // The start of a transient: whatever an earlier analysis left is dropped, and the model
    // starts from the steady state of the operating point.
    bool const start = !(input.time > 0.0);
    if (convolution()) {
        if (start) {
            conv_reset_histories();
        }
        conv_accept_timepoint();
    } else if (start) {
        set_steady_states();
        cached_step_ = -1.0;
    } else {
        commit_accepted(x, input.time);
    }
    // These printouts follow the commit, so the shared files carry the time of the point just
    // accepted. The matrix and currents are those of the last evaluation.
    if (prints(evPrintStamp)) {
        print_stamp(conductances());
    }
    if (prints(evPrintJac)) {
        print_jac();
    }
    if (prints(evPrintRhs)) {
        print_rhs();
    }
    if (prints(evPrintInput)) {
        print_input();
    }
}

// False means that accept_timepoint can be skipped for this point, because the next evaluation
// finds the accepted solution in its input and commits it through commit_passed_point. Time 0
// always counts as work, since the steady state is set there.
bool nport::has_timepoint_work(vd::device_input const& input) const {
    bool const passed =
        input.time > 0.0 && input.accepted_solution != nullptr && passes_running_points(input);
    return !passed;
}

// The convolution has to extend its history at each accepted point, and the four printouts in the
// mask are written there, so neither can be put off. The other print flags do not matter here.
bool nport::passes_running_points(vd::device_input const& input) const {
    constexpr std::uint32_t at_accepted_points =
        evPrintStamp | evPrintJac | evPrintRhs | evPrintInput;
    return input.analysis_kind == vd::device_input::evTran && !convolution() &&
           (print_flags_ & at_accepted_points) == 0;
}

// Commits a point that was passed over, without evaluating. Repeating the call changes nothing, as
// the time then already matches.
void nport::catch_up_timepoint(vd::device_input const& input) {
    if (input.analysis_kind == vd::device_input::evTran && !convolution()) {
        commit_passed_point(input);
    }
}

// An evaluation may be repeated many times at one point. Comparing the times makes the commit
// happen once, and a second one would advance nothing new. Time 0 is excluded, as accept_timepoint
// deals with the start.
void nport::commit_passed_point(nport const& source, vd::device_input const& input) {
    if (input.accepted_solution != nullptr && input.accepted_time > 0.0 &&
        input.accepted_time != last_accepted_time_) {
        commit_accepted(source, input.accepted_solution, input.accepted_time);
    }
}

// Completes the recursion of the step: each state becomes its history part plus beta times the
// accepted voltage. With history 0.3, beta 0.5 and 2 V the new state is 1.3. The history and beta
// must still be those of the step that led to this point.
void nport::commit_accepted(nport const& source, double const* x, double time) {
    std::uint64_t const n = port_count_;
    std::uint64_t const p = pole_count_;
    double* const base = rational_base();
    auto const at = part_starts();
    double* const previous = base + at[evPreviousVoltages];
    double* const states = base + at[evStates];
    double const* const history = base + at[evHistory];
    // Only beta comes from source. The offset is this element's own, so source must have the same
    // layout, that is, equal port and pole counts.
    double const* const beta = source.rational_base() + at[evBeta];
    for (std::uint64_t f = 0; f < n; ++f) {
        double const v = port_voltage(x, f);
        previous[f] = v;
        // States are stored port by port, with beta shared by all ports: with 3 poles, pole 2 of
        // port 1 is at index 5.
        for (std::uint64_t q = 0; q < p; ++q) {
            states[f * p + q] = history[f * p + q] + beta[q] * v;
        }
    }
    last_accepted_time_ = time;
}

// ---- restart record --------------------------------------------------------------------------

namespace {

// The record: N, P, the number of accepted times T of the convolution history, then the last
// accepted time, N voltages, N P states, T times, N T waves, the DC levels (2 N), the history
// current (N) and the flag of the switched conductances; 8 bytes each, little-endian.
std::uint64_t record_bytes(std::uint64_t n, std::uint64_t p, std::uint64_t t) {
    // For 2 ports, 3 poles and no convolution history this is 3 + 1 + 2 + 6 + 0 + 0 + 6 + 1 = 19
    // words, or 152 bytes. Any field added to the record has to be counted here, as restoring
    // demands the exact length.
    return 8 * (3 + 1 + n + n * p + t + n * t + 3 * n + 1);
}

} // namespace

// Writes the same fields for both methods, with zeros where a method has no data, so the length
// follows from N, P and T alone. restore_restart_data reads them in this order.
vd::save_restore_return nport::save_restart_data() {
    std::ostringstream out;
    std::uint64_t const n = port_count_;
    std::uint64_t const t = accepted_times_.size();
    voltaic::save_restore::write_word(out, n);
    voltaic::save_restore::write_word(out, pole_count_);
    voltaic::save_restore::write_word(out, t);
    voltaic::save_restore::write_double(out, last_accepted_time_);
    for (double v : in(evPreviousVoltages)) {
        voltaic::save_restore::write_double(out, v);
    }
    for (double v : in(evStates)) {
        voltaic::save_restore::write_double(out, v);
    }
    for (double v : accepted_times_) {
        voltaic::save_restore::write_double(out, v);
    }
    for (std::uint64_t i = 0; i < n; ++i) {
        for (std::uint64_t k = 0; k < t; ++k) {
            // A wave that is absent or shorter than the list of times is filled up with zeros,
            // which keeps the later fields at their expected positions.
            double const v = i < incident_waves_.size() && k < incident_waves_[i].size()
                                 ? incident_waves_[i][k]
                                 : 0.0;
            voltaic::save_restore::write_double(out, v);
        }
    }
    // The three values are interleaved port by port and not written as three separate lists. The
    // reader takes them in the same order.
    for (std::uint64_t i = 0; i < n; ++i) {
        voltaic::save_restore::write_double(out, matrix_entry(dc_port_voltages_, i));
        voltaic::save_restore::write_double(out, matrix_entry(dc_port_currents_, i));
        voltaic::save_restore::write_double(out, matrix_entry(history_current_, i));
    }
    voltaic::save_restore::write_word(out, ystamp_ready_ ? 1 : 0);
    vd::save_restore_return answer;
    answer.data[get_id()] = out.str();
    return answer;
}

// Nothing in the element changes until the whole record has been checked, so a refused record
// leaves the state as it was.
bool nport::restore_restart_data(voltaic::save_restore& store) {
    auto const found = store.circuit_data.find(get_id());
    if (found == store.circuit_data.end()) {
        voltaic::glError.do_named_packet("RESTART-4", get_name());
        return false;
    }
    std::string const& data = found->second;
    std::istringstream in(data);
    std::uint64_t n = 0;
    std::uint64_t p = 0;
    std::uint64_t t = 0;
    // The three counts take 24 bytes. In the test that follows, t is bounded by the data length
    // before record_bytes multiplies with it, so a huge count cannot wrap round to a matching
    // size.
    bool ok = data.size() >= 24 && voltaic::save_restore::read_word(in, n) &&
              voltaic::save_restore::read_word(in, p) && voltaic::save_restore::read_word(in, t);
    // The counts come from a file: they must match this element before anything is sized.
    ok = ok && n == port_count_ && p == pole_count_ && t <= data.size() / 8 &&
         data.size() == record_bytes(n, p, t);
    if (!ok) {
        voltaic::glError.do_named_packet("RESTART-4", get_name());
        return false;
    }
    // The result of each read is ignored because the exact length has already been checked.
    auto real = [&in]() {
        double v = 0.0;
        static_cast<void>(voltaic::save_restore::read_double(in, v));
        return v;
    };
    last_accepted_time_ = real();
    // this-> is needed, since the local stream in hides the member function of that name.
    for (double& v : this->in(evPreviousVoltages)) {
        v = real();
    }
    for (double& v : this->in(evStates)) {
        v = real();
    }
    accepted_times_.assign(t, 0.0);
    for (double& v : accepted_times_) {
        v = real();
    }
    // Without a convolution set-up of matching size the fields are still read, to keep the
    // position in the stream, but their values are dropped.
    bool const conv = convolution() && incident_waves_.size() == n;
    for (std::uint64_t i = 0; i < n; ++i) {
        std::vector<double> wave(t);
        for (double& v : wave) {
            v = real();
        }
        if (conv) {
            incident_waves_[i] = std::move(wave);
        }
    }
    for (std::uint64_t i = 0; i < n; ++i) {
        // Three separate statements, because the values must be read in the order in which they
        // were written.
        double const dv = real();
        double const di = real();
        double const hc = real();
        if (conv) {
            dc_port_voltages_[i] = dv;
            dc_port_currents_[i] = di;
            history_current_[i] = hc;
        }
    }
    std::uint64_t ready = 0;
    static_cast<void>(voltaic::save_restore::read_word(in, ready));
    if (conv) {
        ystamp_ready_ = ready == 1;
        // The flag says that the conductances had already been switched to the instantaneous
        // admittance when the record was saved, so the slots are filled from it again.
        if (ystamp_ready_) {
            std::copy(instant_admittance_.begin(), instant_admittance_.end(),
                      conductances().begin());
        }
        // The offset follows from the restored DC levels.
        for (std::uint64_t i = 0; i < n; ++i) {
            double sum = 0.0;
            for (std::uint64_t j = 0; j < n; ++j) {
                sum += instant_admittance_[i * n + j] * dc_port_voltages_[j];
            }
            current_offset_[i] = sum - dc_port_currents_[i];
        }
    } else {
        // Only the convolution uses the list of times, so it does not stay behind in a rational
        // element.
        accepted_times_.clear();
    }
    // Coefficients are not part of the record. Clearing both cached steps makes the first step
    // after a restart compute them again.
    cached_step_ = -1.0;
    conv_cached_step_ = -1.0;
    return true;
}

// ---- printouts -------------------------------------------------------------------------------

void nport::print_dc() const {
    // Opened without append, so each set-up replaces the file. Every matrix row takes one line.
    std::ofstream out(name_for_files() + "_dc.txt");
    std::uint64_t const n = port_count_;
    // The same choice of matrix as in evaluate_dc, so the printout shows what the DC solution
    // uses.
    std::span<double const> const y =
        convolution() ? std::span<double const>(dc_admittance_) : in(evDcMatrix);
    for (std::uint64_t i = 0; i < n; ++i) {
        for (std::uint64_t j = 0; j < n; ++j) {
            out << matrix_entry(y, i * n + j) << " ";
        }
        out << "\n";
    }
    out << "\n";
}

// Writes one file per matrix entry, with ports counted from 1 in the name: r = 0, c = 1 goes to
// "_ydata_1_2.txt".
void nport::print_yparam() const {
    std::uint64_t const n = port_count_;
    for (std::uint64_t r = 0; r < n; ++r) {
        for (std::uint64_t c = 0; c < n; ++c) {
            auto const& y = fitting_->get_measured_y_data(static_cast<std::int64_t>(r),
                                                          static_cast<std::int64_t>(c));
            std::ofstream out(name_for_files() + "_ydata_" + std::to_string(r + 1) + "_" +
                              std::to_string(c + 1) + ".txt");
            for (std::uint64_t k = 0; k < y.size() && k < fitting_->frequencies.size(); ++k) {
                // Dividing by 2 pi turns angular frequency into hertz: 6.2832e9 prints as about
                // 1e9. print_prf_data shows the same numbers undivided.
                out << fitting_->frequencies[k] / (2.0 * std::numbers::pi) << "\t" << y[k].real()
                    << "\t" << y[k].imag() << "\t\n";
            }
        }
    }
}

// Splits the text at commas and blanks and collects the bits of the words it knows; unknown words
// are ignored. "all" stands for dc, yparam and impulse only. In "dc, rhs" the comma and the blank
// enclose an empty word, which matches nothing.
std::uint32_t nport::print_flags_of(std::string_view text) {
    static constexpr std::pair<std::string_view, std::uint32_t> csWords[] = {
        {"dc", evPrintDc},
        {"yparam", evPrintYparam},
        {"impulse", evPrintImpulse},
        {"all", evPrintDc | evPrintYparam | evPrintImpulse},
        {"nport", evPrintNport},
        {"prf", evPrintPrf},
        {"stamp", evPrintStamp},
        {"sampled", evPrintSampled},
        {"read_impulse", evPrintReadImpulse},
        {"jac", evPrintJac},
        {"rhs", evPrintRhs},
        {"input", evPrintInput}};
    std::uint32_t flags = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        // If no separator is left, the search returns npos and the minimum ends the word at the
        // end of the text. at then becomes size + 1, which ends the loop.
        std::size_t const end = std::min(text.find_first_of(", ", at), text.size());
        std::string_view const word = text.substr(at, end - at);
        for (auto const& [name, bits] : csWords) {
            if (word == name) {
                flags |= bits;
            }
        }
        at = end + 1;
    }
    return flags;
}

void nport::print_nport() const {
    std::ostringstream out;
    out << "Found nport: " << name_for_messages() << "\n";
    for (std::uint64_t k = 0; k < port_count_; ++k) {
        out << "    Terminals: (" << node_name(2 * k) << " " << node_name(2 * k + 1) << ")\n";
    }
    std::string const indent(17, ' ');
    out << "    Parameters: (DATAFMT=" << string_values_[evDatafmt] << "\n"
        << indent << "FILE=" << string_values_[evFile] << "\n"
        << indent << "RMSFMIN=" << double_values_[evRmsfmin] << "\n"
        << indent << "RMSFMAX=" << double_values_[evRmsfmax] << "\n"
        << indent << "WEIGHT=" << double_values_[evWeight] << "\n"
        << indent << "MINPOLES=" << int_values_[evMinpoles] << "\n"
        << indent << "MAXPOLES=" << int_values_[evMaxpoles] << "\n"
        << indent << "POLES=" << int_values_[evRatorder] << "\n"
        << indent << "TYPE=" << int_values_[evType] << "\n"
        << indent << "ITERS=" << int_values_[evIters] << "\n"
        << indent << "EXPLORE=" << int_values_[evExplore] << "\n"
        << indent << "PUNCHY=" << int_values_[evPunchy] << "\n"
        << indent << "STOREFIT=" << int_values_[evStorefit] << ")\n";
    // The text is assembled first and sent in one piece rather than line by line.
    std::cout << out.str() << std::flush;
}

void nport::print_stamp(std::span<double const> matrix) const {
    std::ostringstream out;
    std::uint64_t const n = port_count_;
    for (std::uint64_t i = 0; i < n; ++i) {
        out << "\n    row " << i << " : ";
        for (std::uint64_t j = 0; j < n; ++j) {
            out << matrix_entry(matrix, i * n + j) << " ";
        }
        // The rhs column shows the total port current, also for the rational model, whose
        // right-hand side stamp carries only the history part. Rows count from 0.
        out << "   rhs = " << matrix_entry(currents(), i);
    }
    out << "\n";
    std::cout << out.str() << std::flush;
}

namespace {

// Elements accepted on different threads append to the same file: the lock keeps each line
// whole and in one piece.
std::mutex glSharedPrintLock;

void append_line(char const* file, double time, std::span<double const> values) {
    // The line is put together before the lock is taken, to keep the locked part short.
    std::ostringstream line;
    line << time;
    for (double v : values) {
        line << " " << v;
    }
    line << "\n";
    std::lock_guard<std::mutex> const guard(glSharedPrintLock);
    // The temporary stream is closed at the end of this statement, while the lock is still held,
    // so the line has reached the file before another thread can open it.
    std::ofstream(file, std::ios::app) << line.str();
}

} // namespace

// All elements write to one file under a fixed name, and a line holds the time and the values but
// no element name. The matrix is written row by row.
void nport::print_jac() const {
    append_line("nport_jac.txt", last_accepted_time_, conductances());
}

void nport::print_rhs() const {
    append_line("nport_rhs.txt", last_accepted_time_, currents());
}

// The voltages are those stored at the accepted point, so accept_timepoint calls this only after
// they have been written.
void nport::print_input() const {
    append_line("nport_input.txt", last_accepted_time_, in(evPreviousVoltages));
}

// Needs fitting_ to be set, which holds where preprocess calls it, after the results have been
// validated.
void nport::print_prf_data() const {
    std::ostringstream out;
    out << "For " << name_for_messages() << " :\n"
        << "          RMS error = " << fitting_->rms_error << "\n"
        << "          Num ports = " << fitting_->num_ports << "\n"
        << "          Num poles = " << fitting_->num_poles << "\n"
        << "          Poles     = \n";
    for (std::uint64_t k = 0; k < fitting_->poles.size(); ++k) {
        out << "                    [" << k << "] = " << fitting_->poles[k].real() << ", "
            << fitting_->poles[k].imag() << "\n";
    }
    out << "          Y-data    = \n";
    // Entry (0, 0); a fit without ports has none to show.
    if (fitting_->num_ports > 0) {
        auto const& y = fitting_->get_measured_y_data(0, 0);
        for (std::uint64_t k = 0; k < y.size() && k < fitting_->frequencies.size(); ++k) {
            out << "                    [" << k << "] " << fitting_->frequencies[k] << " : "
                << y[k].real() << ", " << y[k].imag() << "\n";
        }
    }
    std::cout << out.str() << std::flush;
}

void nport::print_sorted_poles() const {
    std::ostringstream out;
    out << "   Sorted Poles     = \n";
    auto const& poles = fitting_->poles;
    // The number in brackets is the pole's position in the fit's list and not a running count, so
    // it can be matched with the list from print_prf_data.
    for (std::uint64_t k : real_pole_indices_) {
        out << "                  Real[" << k << "] = " << poles[k].real() << ", "
            << poles[k].imag() << "\n";
    }
    for (std::uint64_t k : complex_pole_indices_) {
        out << "               Complex[" << k << "] = " << poles[k].real() << ", "
            << poles[k].imag() << "\n";
    }
    std::cout << out.str() << std::flush;
}

} // namespace voltaic::plugin::device
