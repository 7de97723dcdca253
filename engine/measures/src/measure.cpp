/*
 * Holds the neutral defaults of a measure and the storing of its results. The hooks do nothing or
 * return an empty answer, so a derived kind supplies only the steps it needs. For output,
 * set_result_id seeds the column numbering, add_cell_column files a numbered header column, and
 * add_cell_value later files a cell's value under the id that call returned.
 */
#include "voltaic/measures/measure.h"

#include "voltaic/measures/measure_point_group.h"

#include "voltaic/output/header.h"

#include <granite/params/expression_value.h>
#include <osprey/parameter_container.h>

namespace voltaic::output {

namespace {
// A text record beyond its reserved characters.
constexpr std::uint64_t csTextRecord = sizeof(std::string);
} // namespace

measure_values::~measure_values() = default;

void measure_result::add_waveform_point(sweep_point const& point, double value) {
    value_form = evReal;
    result_form = evWaveform;
    waveform.emplace_back(point, value);
}

void measure_result::set_param(std::string const& param, std::string const& value) {
    // The container is made at the first parameter, so a result without parameters carries a null
    // pointer.
    if (!parameters)
        parameters = std::make_shared<osprey::parameter_container>();
    parameters->set_param(param, boost::any(value));
}

std::uint64_t measure_result::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this) + name.capacity() + kind_text.capacity();
    // Capacities are counted, not sizes, since reserved room is held too. The sizeof operands are
    // not evaluated, so front() is harmless on an empty vector.
    bytes += waveform.capacity() * sizeof(waveform.front()) +
             complex_waveform.capacity() * sizeof(complex_waveform.front()) +
             values.capacity() * sizeof(double) +
             complex_values.capacity() * sizeof(std::complex<double>);
    // The capacity sum already covers the point object itself; only what it reports beyond that is
    // added, so 100 reported for a 40-byte point adds 60.
    for (auto const& [p, v] : waveform)
        bytes += p.get_mem_usage() - sizeof(p);
    for (auto const& [p, v] : complex_waveform)
        bytes += p.get_mem_usage() - sizeof(p);
    if (parameters)
        bytes += parameters->get_mem_usage();
    return bytes;
}

measure::~measure() = default;

void measure::resolve_storage(measurements&) {}
granite::status measure::evaluate(sweep_point const&) {
    return {};
}
granite::status measure::finalize(sweep_point const&) {
    return {};
}
void measure::get_headers(header&, osprey::id const& run) {
    run_id = run;
}
void measure::get_values(measure_values&) {}

void measure::set_result_id(result_id const& id) {
    result = id;
    // Added columns count on from here: with a sub of 0 the first gets 1 and the next 2.
    header_counter = id.sub;
}

measure_requirements measure::get_static_measure_requirements() const {
    return {};
}
measure_requirements measure::get_dynamic_measure_requirements() const {
    return {};
}
bool measure::asks_dynamic_steps() const {
    return false;
}
bool measure::save_measure_data(save_restore&) const {
    return true;
}
bool measure::restore_measure_data(save_restore&) {
    return true;
}

std::uint64_t measure::get_mem_usage() const {
    // The factor 7 matches the seven texts summed here and must grow with them.
    return get_self_size() + get_child_mem_size() + name.capacity() + type_text.capacity() +
           units.capacity() + scope.name.capacity() + scope.second.capacity() +
           output.name.capacity() + output.title.capacity() + 7 * csTextRecord;
}

std::uint64_t measure::get_self_size() const {
    return sizeof(measure);
}
std::uint64_t measure::get_child_mem_size() const {
    return 0;
}
void measure::report_missing_result() const {}

std::unique_ptr<measure_point_group> measure::make_point_group() const {
    // Null makes measure_batch::adopt_in_group fail, which leaves the measure in the batch's rest
    // list.
    return nullptr;
}

result_id measure::add_cell_column(header& h, result_header column,
                                   granite::expression_value const* cell,
                                   result_id const& current) {
    // With output off the counter stands still and the caller keeps its current id.
    if (!output_flag)
        return current;
    column.value_type = cell != nullptr && cell->is_complex() ? evComplex : evReal;
    ++header_counter;
    result_id const id(result.serial, header_counter);
    column.serial = id.serial;
    column.sub = id.sub;
    h.results.push_back(std::move(column));
    return id;
}

void measure::add_cell_value(measure_values& values, result_id const& column,
                             granite::expression_value const* cell) const {
    if (!output_flag || cell == nullptr)
        return;
    // The cell's form is read anew for each value, not taken from the column's value_type; a cell
    // neither complex nor real files 0.0.
    if (cell->is_complex())
        values.complex_values[column] = cell->get_complex();
    else
        values.real_values[column] = cell->is_real() ? cell->get_double() : 0.0;
}

} // namespace voltaic::output
