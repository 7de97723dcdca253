// The measure base: what every measure has (name, units, scope, output and result
// identifiers, flags) and the operations the measurement engine calls at the points of an
// analysis; the defaults do nothing and succeed, so a kind overrides only what it needs. Also
// the records measures produce: time-step requirements, the values of a point, a measure's
// per-point record and its published results.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/output/output_id.h"
#include "voltaic/output/selector_records.h"
#include "voltaic/output/sweep_point.h"

#include <granite/util/status.h>
#include <osprey/id.h>

#include <complex>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace osprey {
class parameter_container;
}

namespace voltaic {
class save_restore;
}

namespace granite {
class expression_value;
}

namespace voltaic::output {

class header;
class measure_point_group;
class measurements;
class result_header;

// What a measure asks of the transient time-step control.
class VOLTAIC_SOLVER_API measure_requirements {
public:
    enum et_anchor : std::int32_t {
        evUnset = 0,
        evAt = 1,      // an absolute time
        evFromEnd = 2, // back from the end of the analysis
    };

    double maxstep = std::numeric_limits<double>::max();
    double start = std::numeric_limits<double>::max();
    double stop = std::numeric_limits<double>::max();
    et_anchor start_anchor = evUnset;
    et_anchor stop_anchor = evUnset;
    bool has_maxstep = false;
};

// The values of one point, by result identifier.
class VOLTAIC_SOLVER_API measure_values {
public:
    measure_values() = default;
    measure_values(measure_values const&) = default;
    measure_values& operator=(measure_values const&) = default;
    virtual ~measure_values();

    void set_value(result_id id, double v) { real_values[id] = v; }
    void set_value(result_id id, std::vector<double> const& v) { real_vectors[id] = v; }
    void set_value(result_id id, std::vector<std::complex<double>> const& v) {
        complex_vectors[id] = v;
    }

    std::map<result_id, double> real_values;
    std::map<result_id, std::complex<double>> complex_values;
    std::map<result_id, std::vector<double>> real_vectors;
    std::map<result_id, std::vector<std::complex<double>>> complex_vectors;
};

// One measure's record of one point ("output::measure_results").
class VOLTAIC_SOLVER_API measure_results {
public:
    std::string name;
    sweep_point point;
    measure_values values;
    std::string type_text; // "measure"; "fourier_results" for the Fourier measure
};

// One published result of one measure ("output::measure_result").
class VOLTAIC_SOLVER_API measure_result {
public:
    enum et_value_form : std::int32_t {
        evNone = 0,
        evReal = 1,
        evInteger = 2,
        evText = 3,
        evComplex = 4
    };
    enum et_result_form : std::int32_t { evNotSet = 0, evWaveform = 1, evSingle = 2 };

    measure_result() = default;
    measure_result(std::string result_name, std::string kind)
        : name(std::move(result_name)), kind_text(std::move(kind)) {}

    // A waveform point: real values, one per outer sweep point.
    void add_waveform_point(sweep_point const& point, double value);
    // Creates the shared parameter set on first use; copies of the record share it.
    void set_param(std::string const& param, std::string const& value);
    [[nodiscard]] osprey::parameter_container const* get_params() const { return parameters.get(); }
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    std::string name;
    std::string kind_text; // "measure_max", ...
    et_value_form value_form = evNone;
    et_result_form result_form = evNotSet;
    std::vector<std::pair<sweep_point, double>> waveform;
    std::vector<std::pair<sweep_point, std::complex<double>>> complex_waveform;
    std::vector<double> values;
    std::vector<std::complex<double>> complex_values;
    std::shared_ptr<osprey::parameter_container> parameters;
};

// The expression states; 4 retires a measure after the first evaluated point.
enum et_expr_state : std::int32_t {
    evExprStart = 0,
    evExprRetired = 4,
};

class VOLTAIC_SOLVER_API measure {
public:
    explicit measure(std::string measure_name) : name(std::move(measure_name)) {}
    measure(measure const&) = default;
    measure& operator=(measure const&) = default;
    virtual ~measure();

    virtual void resolve_storage(measurements& store);
    [[nodiscard]] virtual granite::status evaluate(sweep_point const& point);
    [[nodiscard]] virtual granite::status finalize(sweep_point const& point);
    // Keeps the run identifier; a kind appends its columns.
    virtual void get_headers(header& h, osprey::id const& run);
    virtual void get_values(measure_values& values);
    virtual void set_name(std::string const& n) { name = n; }
    [[nodiscard]] virtual std::string const& get_name() const { return name; }
    virtual void set_units(std::string const& u) { units = u; }
    [[nodiscard]] virtual std::string const& get_units() const { return units; }
    // Also starts the header counter at the identifier's sub-number.
    virtual void set_result_id(result_id const& id);
    [[nodiscard]] virtual result_id const& get_result_id() const { return result; }
    // A new measure of the same kind, owned by the caller.
    [[nodiscard]] virtual measure* copy() const = 0;
    [[nodiscard]] virtual measure_requirements get_static_measure_requirements() const;
    [[nodiscard]] virtual measure_requirements get_dynamic_measure_requirements() const;
    // Whether the kind's dynamic requirements can ever hold a step (false here): a kind that
    // overrides get_dynamic_measure_requirements says true, as the store asks only such
    // measures at every step the transient proposes.
    [[nodiscard]] virtual bool asks_dynamic_steps() const;
    [[nodiscard]] virtual bool save_measure_data(save_restore& store) const;
    [[nodiscard]] virtual bool restore_measure_data(save_restore& store);
    [[nodiscard]] virtual std::uint64_t get_mem_usage() const;
    [[nodiscard]] virtual std::uint64_t get_self_size() const;
    [[nodiscard]] virtual std::uint64_t get_child_mem_size() const;
    // After a finalisation that failed with an exception: the measure's line saying it has
    // no result, where its kind prints one (nothing here).
    virtual void report_missing_result() const;
    // A new, empty group for the batched points of this measure's family, which the batched
    // evaluation of a level offers its members to; null (the default) when the kind has none.
    [[nodiscard]] virtual std::unique_ptr<measure_point_group> make_point_group() const;

    // For a kind whose value is one cell, published as it stands (the expression measure, the
    // hierarchical pin current): when the measure is output, appends the column to the header
    // under a new sub-number of its result (header_counter advanced), real or complex as the
    // cell holds now, and returns that identifier; otherwise adds nothing and returns
    // `current`, the identifier the kind files its values under.
    result_id add_cell_column(header& h, result_header column,
                              granite::expression_value const* cell, result_id const& current);
    // Files the cell's value under the column, when the measure is output and the cell is
    // set: complex when the cell holds a complex number, else its real (0 when it holds none).
    void add_cell_value(measure_values& values, result_id const& column,
                        granite::expression_value const* cell) const;

    std::string name;
    std::string type_text = "measure"; // assertions set "assert"
    std::string units;
    measure_scope scope{measure_scope::evTop, ""};
    std::int32_t evaluation_state = evExprStart;
    output_id output;
    result_id result{0, 0}; // (0, 0): not yet numbered
    osprey::id run_id;
    std::uint64_t header_counter = 0;
    // The assertion classes' per-point flags; the first marks an object that could not be
    // built, which the collection then drops.
    bool invalid = false;
    bool assert_flag_2 = false;
    bool assert_flag_3 = false;
    bool output_flag = true; // publishes its per-point values and final results
    bool debug_flag = false;
};

} // namespace voltaic::output
