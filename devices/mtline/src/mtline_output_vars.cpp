// The coupled line's outputs: terminal currents ("i<k>", "o<k>", "ir", "or"; real and complex)
// and the power "p", each of one line whatever its multiplicity, and the diagnostic printouts.
//
// Real values come from the voltages the device stored: those of the last accepted point while
// a transient steps, those of the last DC evaluation otherwise. Complex values come from the
// AC solution of the point being output.
#include "voltaic/devpack_mtline/mtline.h"

#include <voltaic/base/global_objects.h>
#include <voltaic/devpack_common/passive_support.h>

#include <iostream>
#include <vector>

namespace voltaic::plugin::device {

namespace vd = voltaic::devices;

namespace {

// The conductor number of "i<k>"/"o<k>": the two characters after the end letter.
std::uint64_t conductor_number(std::string const& name) {
    // Callers reach this only with a non-empty name and after handling "ir" and "or", because
    // std::stoul throws when it finds no digit. "o12" gives 12 and "i1" gives 1. The range check
    // against the line's conductor count is left to the caller.
    return std::stoul(name.substr(1, 2));
}

} // namespace

// Maps a name to its place in the flat terminal order: near conductors, near reference, far
// conductors, far reference. With n = 2, "i1" and "i2" give 0 and 1, "ir" 2, "o1" and "o2" 3 and
// 4, "or" 5. The AC outputs index their arrays with this number, so the order must match the one
// in which get_complex_current fills its voltages.
std::uint64_t mtline::output_funcs::get_pin_indx(std::uint64_t n, std::string const& name,
                                                 std::string const& device_name) {
    if (name == "ir") {
        return n;
    }
    if (name == "or") {
        return 2 * n + 1;
    }
    if (!name.empty() && (name[0] == 'i' || name[0] == 'o')) {
        std::uint64_t const k = conductor_number(name);
        if (k >= 1 && k <= n) {
            // The far conductors start after the near reference, at n + 1, so conductor k sits at
            // n + 1 + (k - 1) = n + k.
            return name[0] == 'i' ? k - 1 : n + k;
        }
    }
    // A name outside the line is reported, and the far reference's index is handed back so that
    // the result still lies within the 2n + 2 terminals.
    voltaic::glError.do_named_packet("MTLINE-4", device_name, name);
    return 2 * n + 1;
}

// Takes the two ends as separate arrays, each of n + 1 values with the reference last. This serves
// the transient currents, which come as two arrays, as well as one flat array whose far half is
// passed as an offset pointer. An unknown conductor number is reported and reads as 0.
double mtline::output_funcs::get_pin_value(double const* near, double const* far, std::uint64_t n,
                                           std::string const& name,
                                           std::string const& device_name) {
    if (!name.empty() && (name[0] == 'i' || name[0] == 'o')) {
        double const* const end = name[0] == 'i' ? near : far;
        // The reference has to be picked out before conductor_number, which cannot parse an "r".
        if (name.size() == 2 && name[1] == 'r') {
            return end[n];
        }
        std::uint64_t const k = conductor_number(name);
        if (k >= 1 && k <= n) {
            return end[k - 1];
        }
    }
    voltaic::glError.do_named_packet("MTLINE-4", device_name, name);
    return 0.0;
}

double mtline::output_funcs::get_current(vd::device& d, voltaic::solver::results const& /*r*/,
                                         std::string const& name) {
    auto& line = static_cast<mtline&>(d);
    std::uint64_t const n = line.conductor_count_;
    if (line.line_ == nullptr || line.terminal_voltages_ == nullptr) {
        return 0.0;
    }
    // A transient needs both conditions: a step in progress and a built transient element.
    // Otherwise the current comes from the DC form below.
    if (line.stepping_input() && line.tran_element_ready_) {
        getTranTrlxCurrent(line.line_.get(), &line.near_currents_, &line.far_currents_,
                           line.near_voltages(), line.far_voltages());
        if (line.near_currents_ == nullptr) {
            return 0.0;
        }
        return get_pin_value(line.near_currents_, line.far_currents_, n, name, line.display_name());
    }
    // The DC call delivers both ends in one array through near_currents_, the same member the
    // transient call fills with the near end only. What it points to therefore depends on which
    // call ran last, so it is refreshed before each read.
    getDcTrlxCurrent(line.line_.get(), line.terminal_voltages_.get(), &line.near_currents_);
    if (line.near_currents_ == nullptr) {
        return 0.0;
    }
    // The far half begins after the n near conductors and their reference: with n = 2, at element
    // 3.
    return get_pin_value(line.near_currents_, line.near_currents_ + n + 1, n, name,
                         line.display_name());
}

std::complex<double> mtline::output_funcs::get_complex_current(vd::device& d,
                                                               voltaic::solver::results const& r,
                                                               std::string const& name) {
    auto& line = static_cast<mtline&>(d);
    if (!line.ac_element_ready_) {
        return {};
    }
    std::uint64_t const t = line.terminal_count_;
    std::vector<TrlxComplex> voltages(t);
    for (std::uint64_t k = 0; k < t; ++k) {
        // Goes from terminal index to instance slot, then to circuit node, then to that node's
        // value in the AC solution.
        std::complex<double> const v = complex_node(r, line.node(line.get_terminal(k)));
        voltages[k] = {v.real(), v.imag()};
    }
    TrlxComplex* currents = nullptr;
    getAcTrlxCurrent(line.line_.get(), voltages.data(), &currents);
    if (currents == nullptr) {
        return {};
    }
    std::uint64_t const k = get_pin_indx(line.conductor_count_, name, line.display_name());
    return {currents[k].re, currents[k].im};
}

double mtline::output_funcs::get_power(vd::device& d, voltaic::solver::results const& /*r*/) {
    auto& line = static_cast<mtline&>(d);
    std::uint64_t const n = line.conductor_count_;
    if (line.line_ == nullptr || line.terminal_voltages_ == nullptr) {
        return 0.0;
    }
    double p = 0.0;
    if (line.stepping_input() && line.tran_element_ready_) {
        getTranTrlxCurrent(line.line_.get(), &line.near_currents_, &line.far_currents_,
                           line.near_voltages(), line.far_voltages());
        if (line.near_currents_ == nullptr) {
            return 0.0;
        }
        // Runs to n inclusive so that the references count too. Currents are positive into the
        // line, so the sum is the power it absorbs: 0.5 V at 10 mA near and 0.4 V at -10 mA far
        // give 5 - 4 = 1 mW.
        for (std::uint64_t k = 0; k <= n; ++k) {
            p += line.near_voltages()[k] * line.near_currents_[k] +
                 line.far_voltages()[k] * line.far_currents_[k];
        }
        return p;
    }
    getDcTrlxCurrent(line.line_.get(), line.terminal_voltages_.get(), &line.near_currents_);
    if (line.near_currents_ == nullptr) {
        return 0.0;
    }
    // DC voltages and currents share the flat terminal order, so one loop covers both ends and
    // both references.
    for (std::uint64_t k = 0; k < line.terminal_count_; ++k) {
        p += line.terminal_voltages_[k] * line.near_currents_[k];
    }
    return p;
}

// Only reads the stored voltages, so it needs neither the line object nor a choice between
// transient and DC.
double mtline::output_funcs::get_voltage(vd::device& d, voltaic::solver::results const& /*r*/,
                                         std::string const& name) {
    auto& line = static_cast<mtline&>(d);
    if (line.terminal_voltages_ == nullptr) {
        return 0.0;
    }
    return get_pin_value(line.near_voltages(), line.far_voltages(), line.conductor_count_, name,
                         line.display_name());
}

std::complex<double> mtline::output_funcs::get_complex_voltage(vd::device& d,
                                                               voltaic::solver::results const& r,
                                                               std::string const& name) {
    auto& line = static_cast<mtline&>(d);
    std::uint64_t const t = get_pin_indx(line.conductor_count_, name, line.display_name());
    return complex_node(r, line.node(line.get_terminal(t)));
}

// ---- printouts -------------------------------------------------------------------------------

void mtline::print_mtline() const {
    // Guards against slots beyond the connected nodes and against empty node names, so the
    // printout also works for an incompletely connected instance.
    auto name_of = [this](std::uint64_t slot) -> std::string {
        if (slot >= node_indices.size()) {
            return csUndefinedStr;
        }
        std::string_view const text = node_name(slot);
        return text.empty() ? granite::circuit::id::csBadName : std::string(text);
    };
    std::ostream& out = std::cout;
    out << "Found mtline: " << display_name() << "\n";
    // These are instance slots, not the packed terminal indices of get_pin_indx: the near
    // reference has a fixed slot, csNearReference, whatever the conductor count, and far conductor
    // k follows it by k.
    for (std::uint64_t k = 1; k <= conductor_count_; ++k) {
        out << "    Conductors : (" << name_of(k - 1) << " " << name_of(k + csNearReference)
            << ")\n";
    }
    out << "    Reference  : (" << name_of(csNearReference) << " " << name_of(csFarReference)
        << ")\n";
    // Seventeen blanks match the width of "    Parameters: (", which lines the later parameters up
    // under "L=".
    std::string const pad(17, ' ');
    out << "    Parameters: (L=" << real_values_[evLength] << "\n"
        << pad << "N=" << int_values_[evN] << "\n"
        << pad << "RISETIME=" << real_values_[evRisetime] << "\n"
        << pad << "RLGCMODEL=" << text_values_[evRlgcmodel] << "\n"
        << pad << "RLGCFILE=" << text_values_[evRlgcfile] << "\n"
        << pad << ")\n";
}

// The matrix is read row by row and must hold terminal_count_ squared values. Without a right-hand
// side, each row shows 0.
void mtline::print_dc_stamp(double const* matrix) const {
    std::uint64_t const t = terminal_count_;
    std::ostream& out = std::cout;
    for (std::uint64_t i = 0; i < t; ++i) {
        out << "\n " << i << ": ";
        for (std::uint64_t j = 0; j < t; ++j) {
            out << " " << matrix[i * t + j];
        }
        out << "  rhs = " << (rhs_values_ != nullptr ? rhs_values_[i] : 0.0);
    }
    out << "\n";
}

void mtline::print_ac_stamp(std::complex<double> const* matrix) const {
    std::uint64_t const t = terminal_count_;
    std::ostream& out = std::cout;
    for (std::uint64_t i = 0; i < t; ++i) {
        out << "\n    row " << i << " : ";
        for (std::uint64_t j = 0; j < t; ++j) {
            out << " (" << matrix[i * t + j].real() << ", " << matrix[i * t + j].imag() << ") ";
        }
    }
    out << "\n";
}

} // namespace voltaic::plugin::device
