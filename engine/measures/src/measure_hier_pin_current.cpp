/*
 * Sums a list of component cells into one result cell and offers the sum as an output column, in
 * amps or watts according to the signal kind. Storage has to be resolved first, because until then
 * there is no cell to write to and evaluation returns at once. Each sweep point rebuilds the sum
 * from zero, so nothing carries over between points. The header step keeps the column id that the
 * value step later needs.
 */
#include "voltaic/measures/measure_hier_pin_current.h"

#include "voltaic/measures/measurements.h"
#include "voltaic/output/header.h"

#include <granite/params/expression_value.h>

#include <boost/algorithm/string/replace.hpp>

#include <complex>
#include <stdexcept>

namespace voltaic::output {

measure_hier_pin_current::measure_hier_pin_current(std::string const& measure_name,
                                                   et_signal_type kind)
    : measure(measure_name), signal_type(kind) {
    type_text = kind == evHierPower ? "hier_power" : "hier_pin_current";
}

// Copies pointers, not cells: the copy reads the same components and writes the same result cell
// until its own storage is resolved.
measure_hier_pin_current::measure_hier_pin_current(measure_hier_pin_current const& other)
    : measure(other), components(other.components), result_cell(other.result_cell),
      header_result_id(other.header_result_id), signal_type(other.signal_type) {}

measure_hier_pin_current::~measure_hier_pin_current() = default;

measure* measure_hier_pin_current::copy() const {
    return new measure_hier_pin_current(*this);
}

void measure_hier_pin_current::resolve_storage(measurements& store) {
    // An id of 0/0 counts as unassigned. One that is already set is kept, so resolving twice does
    // not use up a second id.
    if (result.serial == 0 && result.sub == 0 && store.owner != nullptr)
        store.set_next_result_id(result);
    // The cell the storage requests handed to this name's readers.
    result_cell = store.get_measure_storage(get_name());
    // Gives the cell a value before the first sweep point; with no components it is 0.0.
    evaluate();
}

void measure_hier_pin_current::evaluate() {
    if (result_cell == nullptr)
        return;
    double real_sum = 0.0;
    std::complex<double> complex_sum;
    bool complex = false;
    for (auto const* cell : components) {
        if (cell == nullptr)
            continue;
        if (cell->is_complex()) {
            // The first complex component moves the real total over, once. Components 1.0, 2.0 and
            // (3,4) seed complex_sum with (3,0) and end at (6,4).
            if (!complex)
                complex_sum = real_sum;
            complex = true;
            complex_sum += cell->get_complex();
        } else if (cell->is_real()) {
            if (complex)
                complex_sum += cell->get_double();
            else
                real_sum += cell->get_double();
        }
    }
    // The result turns complex only if some component was, so purely real input stays a real
    // number.
    if (complex)
        result_cell->set_complex(complex_sum);
    else
        result_cell->set_double(real_sum);
}

granite::status measure_hier_pin_current::evaluate(sweep_point const& /*point*/) {
    evaluate();
    return {};
}

void measure_hier_pin_current::get_headers(header& h, osprey::id const& run) {
    run_id = run;
    if (!output_flag)
        return;
    result_header column;
    column.attributes["assert_type"] = std::string("hier_pin_current");
    if (signal_type == evHierPinCurrent) {
        column.kind = evHierPinCurrent;
        column.units = "amps";
        // A name such as x1:a becomes x1,a in the current column; power columns keep the name
        // unchanged.
        column.name = boost::replace_all_copy(get_name(), ":", ",");
    } else if (signal_type == evHierPower) {
        column.kind = evHierPower;
        column.units = "watts";
        column.name = get_name();
    } else {
        throw std::logic_error("error");
    }
    header_result_id = add_cell_column(h, std::move(column), result_cell, header_result_id);
}

void measure_hier_pin_current::get_values(measure_values& values) {
    add_cell_value(values, header_result_id, result_cell);
}

std::uint64_t measure_hier_pin_current::get_child_mem_size() const {
    std::uint64_t bytes = sizeof(components) + components.capacity() * sizeof(components.front());
    if (result_cell != nullptr)
        bytes += sizeof(granite::expression_value);
    for (auto const* cell : components)
        if (cell != nullptr)
            bytes += sizeof(granite::expression_value);
    return bytes;
}

} // namespace voltaic::output
