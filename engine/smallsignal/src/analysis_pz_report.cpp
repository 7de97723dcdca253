// The pole-zero analysis' output: header, output stream, cancellation of coinciding poles and
// zeros, the printed report and the result record.
#include "voltaic/smallsignal/analysis_pz.h"

#include "voltaic/analyses/task_link.h"
#include "voltaic/base/global_objects.h"
#include "voltaic/output/sweep_point.h"
#include "voltaic/output_control/collection.h"
#include "voltaic/smallsignal/small_signal.h"
#include "voltaic/solver/circuit.h"

#include <boost/format.hpp>

#include <algorithm>
#include <cmath>

namespace voltaic::analysis {

namespace {

// Turns rad/s into hertz as one over two pi: 6.28319 rad/s prints as 1 Hz.
constexpr double csInvTwoPi = 0.15915494309189535;

void print(std::string const& text) {
    glStdoutStr.output(text);
}

// The table of one list of roots.
void print_table(std::vector<std::complex<double>> const& roots) {
    print("                 RAD/SEC                   HERTZ\n");
    print("            REAL         IMAG.        REAL         IMAG.          Q\n");
    std::size_t k = 0;
    for (auto const& r : roots) {
        // + 0.0 prints a negative zero as zero.
        double const re = r.real() + 0.0;
        double const im = r.imag() + 0.0;
        // The columns are the root's number from 1, its real and imaginary parts in rad/s, then
        // both again in hertz. The row is left open here, and the Q branch below ends it.
        print(boost::str(boost::format("\n %|1$4d|: %|2$12.5E| %|3$12.5E| %|4$12.5E| %|5$12.5E|") %
                         ++k % re % im % (re * csInvTwoPi + 0.0) % (im * csInvTwoPi + 0.0)));
        // Q divides by the real part, as the note in print_result says, so a root on the imaginary
        // axis has none.
        if (re == 0.0)
            print(" UNDEFINED\n");
        else
            print(boost::str(boost::format(" %|1$12.5e|\n") % output::pz_results::quality(r)));
    }
}

// The port line of two node names and the continuation of names past 32 characters.
void print_port(char const* title, std::string const& a, std::string const& b) {
    // The directive's precision does not cut texts: the names are cut here.
    print(boost::str(boost::format(title) % a.substr(0, 32) % b.substr(0, 32)));
    // The 7-space prefix and the blank that print_in_columns puts before each column add up to the
    // 8 spaces in the titles, so the rest of a name lines up under its start.
    if (a.size() > 32 || b.size() > 32) {
        std::string const ra = a.size() > 32 ? a.substr(32) : std::string();
        std::string const rb = b.size() > 32 ? b.substr(32) : std::string();
        // A null column stays blank, which keeps the other name's rest in its own column. A
        // 70-character name leaves 38 characters here, printed as 32 and then 6.
        analysis_pz::print_in_columns(
            "       ", {a.size() > 32 ? &ra : nullptr, b.size() > 32 ? &rb : nullptr}, 32, 2);
    }
}

} // namespace

void analysis_pz::output_header() {
    output::analysis_header h("PZ");
    h.name_width = 14;
    h.value_width = 8;
    h.option("method", parameters.get_str(evMethod))
        .option("type", parameters.get_str(evType))
        .option("pzout", parameters.get_str(evPzout))
        .option("pz_rom_size", static_cast<int>(parameters.get_int(evPzromsize)))
        .option("pzsort", static_cast<int>(parameters.get_int(evPzsort)))
        .option("reltol", parameters.get_dbl(evReltol))
        .option("vabstol", parameters.get_dbl(evVabstol))
        .option("iabstol", parameters.get_dbl(evIabstol))
        .print();
}

// Starts the output, sends the header, then fills the parts of the result record that hold for the
// whole run. The roots and the scale factor follow in write_outputs.
void analysis_pz::output_open() {
    // A time of -1.0 means that no punch point is set; the header then gets no punch attributes.
    if (tpunch_time != -1.0) {
        header.attributes["tpunch_point"] = tpunch_time;
        header.attributes["tpunch_point_str"] = tpunch_label;
    }
    header.attributes["fmax"] = pole_limit;
    auto& out = task.get_output();
    out.start_analysis(get_task_id(), output);
    // After a failed start neither the header is sent nor the result record filled.
    if (!take_output_status(true))
        return;
    header.id = output;
    // The controller appends the result columns: a run repeated at another punch point
    // starts from none.
    header.results.clear();
    out.send_header(get_task_id(), output, header);
    (void)take_output_status(true);

    results.id = output;
    // Kelvin to Celsius: 300.15 becomes 27. Without an engine circuit the record keeps its earlier
    // temperature.
    if (auto const* c = engine_circuit())
        results.temperature = c->get_temperature() - 273.15;
    results.iabstol = parameters.get_dbl(evIabstol);
    results.vabstol = parameters.get_dbl(evVabstol);
    results.reltol = parameters.get_dbl(evReltol);
    results.pzsort = parameters.get_int(evPzsort);
    results.input_pos = parameters.get_str(evInp);
    results.input_neg = parameters.get_str(evInn);
    results.output_pos = parameters.get_str(evOutp);
    results.output_neg = parameters.get_str(evOutn);
    // 1 is a voltage gain and 2 any other type, the same split that print_result makes for its
    // FUNCTION text.
    results.function_type = selector(evType) == "vol" ? 1 : 2;
    // The ids are requested in a fixed order: poles, zeros, cancelled poles, cancelled zeros.
    // Without a collection for this output they stay unchanged.
    if (output::collection* c = out.get_collection(get_task_id(), output)) {
        c->set_next_result_id(results.pole_id);
        c->set_next_result_id(results.zero_id);
        c->set_next_result_id(results.cancelled_pole_id);
        c->set_next_result_id(results.cancelled_zero_id);
    }
    (void)take_output_status(true);
}

// Sends dc_results under a single unnamed placeholder point of value 0, as there is no sweep
// variable to report.
void analysis_pz::write_init_outputs() {
    has_output = true;
    output::sweep_point point(output, 1);
    point.values[0].name = "";
    point.values[0].unit = "";
    point.values[0].value = 0.0;
    task.get_output().send_init_results(get_task_id(), output, point, dc_results, get_wrinit());
}

// Moves each pole that coincides with a zero, together with that zero, to the cancelled lists and
// shrinks the main lists to match. It has to run before print_result and write_outputs if they are
// to show the reduced lists.
void analysis_pz::cancel_same_pz() {
    std::int32_t const d = parameters.get_int(evPzsort);
    // pzsort doubles as the number of matching digits: 3 gives a tolerance of 1e-3, while a value
    // outside 1 to 5 gives 1e-6.
    double const tol = d >= 1 && d <= 5 ? std::pow(10.0, -d) : 1e-6;
    cancelled_poles.clear();
    cancelled_zeros.clear();
    std::vector<std::size_t> matched_poles;
    std::vector<std::size_t> matched_zeros;
    for (std::size_t i = 0; i < poles.size(); ++i) {
        // The search resumes behind the last matched zero, so no zero is paired twice. Pairs are
        // therefore found only in the order in which both lists hold them.
        std::size_t const start = matched_zeros.empty() ? 0 : matched_zeros.back() + 1;
        for (std::size_t j = start; j < zeros.size(); ++j) {
            // Both parts must agree, so a root is not paired with its complex conjugate unless the
            // imaginary parts are within tolerance too.
            if (approximate_equal(poles[i].real(), zeros[j].real(), tol) &&
                approximate_equal(poles[i].imag(), zeros[j].imag(), tol)) {
                cancelled_poles.push_back(poles[i]);
                cancelled_zeros.push_back(zeros[j]);
                matched_poles.push_back(i);
                matched_zeros.push_back(j);
                break;
            }
        }
    }
    // Without a pair the lists are unchanged, and so are the counts.
    if (matched_poles.empty())
        return;
    // Each matched entry, taken from the largest index down, is overwritten by one of the last
    // entries, which are then dropped.
    auto remove = [](std::vector<cplx>& list, std::vector<std::size_t> indices) {
        // Going down from the largest index ensures that the tail entry copied into a gap is never
        // itself a matched one. With five entries and matches 1 and 3, entry 4 goes to slot 3,
        // then slot 3 goes to slot 1, leaving 0, 4, 2: the survivors can change order.
        std::sort(indices.begin(), indices.end(), std::greater<>());
        std::size_t const n = list.size();
        for (std::size_t k = 0; k < indices.size(); ++k) {
            std::size_t const last = n - 1 - k;
            if (indices[k] != last)
                list[indices[k]] = list[last];
        }
        list.resize(n - indices.size());
    };
    remove(poles, matched_poles);
    remove(zeros, matched_zeros);
    // The counts mirror the list sizes and must follow every removal.
    num_poles = poles.size();
    num_zeros = zeros.size();
}

// Prints texts side by side, wrapping each in its own column until the longest is used up. Null
// columns and those missing from the list print as blanks; entries beyond count are ignored.
void analysis_pz::print_in_columns(std::string const& prefix,
                                   std::vector<std::string const*> columns, std::size_t width,
                                   std::size_t count) {
    std::vector<std::string> rest(count);
    std::vector<bool> open(count, false);
    for (std::size_t k = 0; k < count && k < columns.size(); ++k) {
        if (columns[k] != nullptr) {
            rest[k] = *columns[k];
            open[k] = true;
        }
    }
    print(prefix);
    for (;;) {
        bool more = false;
        for (std::size_t k = 0; k < count; ++k) {
            if (open[k]) {
                print(boost::str(boost::format(" %|1$-32.32| ") % rest[k].substr(0, 32)));
                // A text of exactly the column width is finished after this line, so no empty line
                // follows it.
                if (rest[k].size() > width) {
                    rest[k] = rest[k].substr(width);
                    more = true;
                } else {
                    open[k] = false;
                }
            } else {
                // Fills the place of a finished column: its width plus the blank on either side.
                print(std::string(width + 2, ' '));
            }
        }
        print("\n");
        if (!more)
            break;
        // Later lines get blanks as long as the prefix, which keeps the columns aligned when the
        // prefix is visible text.
        print(std::string(prefix.size(), ' '));
    }
}

void analysis_pz::print_result() const {
    print_port("\n\n **** INPUT PORT:\n\n        %|1$-32.32|  %|2$-32.32|\n",
               parameters.get_str(evInp), parameters.get_str(evInn));
    print_port("\n\n **** OUTPUT PORT:\n\n        %|1$-32.32|  %|2$-32.32|\n",
               parameters.get_str(evOutp), parameters.get_str(evOutn));
    print("\n\n **** FUNCTION:\n\n            ");
    print(boost::str(boost::format("%1%\n") %
                     (selector(evType) == "vol" ? "VOLTAGE GAIN" : "IMPEDENCE")));
    print("\n\n NOTE: Q=ABS(VALUE)/2*REAL(VALUE)\n\n");

    // Every list gets a section even when it is empty; the first text then stands in for the
    // table.
    auto section = [](std::vector<cplx> const& list, char const* none, char const* some) {
        print("\n");
        if (list.empty()) {
            print(none);
        } else {
            print(some);
            print_table(list);
        }
    };
    section(poles, "\n\n **** NO SIGNIFICANT POLES ***\n", "\n **** SIGNIFICANT POLES\n");
    section(zeros, "\n\n **** NO SIGNIFICANT ZEROS ***\n", "\n **** SIGNIFICANT ZEROS\n");
    section(cancelled_poles, "\n\n **** NO CANCELLED POLES FOUND ***\n",
            "\n **** FOLLOWING POLES ARE CANCELLED BY ZEROS\n");
    section(cancelled_zeros, "\n\n **** NO CANCELLED ZEROS FOUND ***\n",
            "\n **** FOLLOWING ZEROS ARE CANCELLED BY POLES\n");

    print("\n\n *** SCALE FACTOR:\n\n            ");
    // Within these limits the power of ten stays well inside the range of a double (about 1e308),
    // so one number is printed: 2.5 with exponent 3 gives 2.50000e+03. Beyond them, mantissa and
    // exponent are printed apart, as in 2.50000e+00 * 10 ** 400.
    if (scale_exponent >= -254 && scale_exponent <= 254)
        print(boost::str(boost::format("%|1$12.5e|\n\n\n") %
                         (scale_mantissa * std::pow(10.0, scale_exponent))));
    else
        print(boost::str(boost::format("%|1$12.5e| * 10 ** %2%\n\n\n") % scale_mantissa %
                         scale_exponent));
}

void analysis_pz::write_outputs() {
    has_output = true;
    // The record is a member that outlives the call, so the roots of an earlier run are dropped
    // before the new ones are added.
    results.clear_roots();
    results.add_poles(poles);
    results.add_zeros(zeros);
    results.add_cancelled_poles(cancelled_poles);
    results.add_cancelled_zeros(cancelled_zeros);
    results.scale_factor = scale_mantissa * std::pow(10.0, scale_exponent);
    task.get_output().send_pole_zero_results(get_task_id(), output, results);
}

void analysis_pz::output_close() {
    task.get_output().stop_analysis(get_task_id(), output);
    (void)take_output_status(true);
}

void analysis_pz::output_footer() const {
    small_signal::print_footer("**       PZ simulation completed       **\n", false);
}

} // namespace voltaic::analysis
