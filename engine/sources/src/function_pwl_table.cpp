// The table-based forms of the piecewise-linear function: the table against an input
// expression, the smooth limiter, the named model and the diode table.
#include "voltaic/sources/function_pwl.h"

#include "voltaic/base/device_input.h"
#include "voltaic/base/global_objects.h"
#include "voltaic/sources/device_cross.h"
#include "voltaic/sources/pwl_model.h"

#include <osprey/options.h>

#include <granite/circuit/flattened/expansion/device.h>
#include <granite/params/scope.h>

#include <cmath>
#include <iostream>
#include <iterator>

namespace voltaic::devices {

namespace {

// The value "max" takes when no maximum is given (and "min" its negative), in the dialects'
// limiter forms and the controlled sources' parameter tables.
constexpr double cs_absent_limit = 1e9;

// "dimension" of the smooth and model forms: PWLFUN-8 when absent, PWLFUN-9 from 3 on.
bool read_dimension(granite::scope const& scope, std::uint64_t& dimension, bool limited) {
    if (scope.find_entry("dimension") == nullptr) {
        glError.do_named_packet("PWLFUN-8", std::string("Dimension"));
        return false;
    }
    double const given = scope.get_double("dimension");
    // A negative or NaN count would wrap to an enormous dimension.
    dimension = given >= 0.0 ? static_cast<std::uint64_t>(given) : 0;
    if (limited && (dimension >= 3 || !(given >= 0.0))) {
        glError.do_named_packet("PWLFUN-9", given);
        return false;
    }
    return true;
}

// The branch or node-pair control of every input; a positive node without its negative one
// is refused (FUNCTION-14) instead of reading a missing text.
bool read_controls(granite::scope const& scope, std::uint64_t dimension, char const* function_name,
                   std::vector<std::string>& branches, std::vector<std::string>& nodes) {
    for (std::uint64_t j = 1; j <= dimension; ++j) {
        std::string const key = "ctrl" + std::to_string(j);
        if (scope.find_entry(key) != nullptr) {
            branches.push_back(scope.get_string(key));
        } else if (scope.find_entry(key + "p") != nullptr) {
            if (scope.find_entry(key + "n") == nullptr) {
                std::string upper = key + "N";
                for (auto& c : upper)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                glError.do_named_packet("FUNCTION-14", upper, std::string(function_name));
                return false;
            }
            nodes.push_back(scope.get_string(key + "p"));
            nodes.push_back(scope.get_string(key + "n"));
        }
    }
    return true;
}

} // namespace

bool function_pwl::init_function_table(granite::circuit::expansion::function const& record) {
    granite::scope table = record.parameters;
    double count = 0.0;
    for (auto const& [name, entry] : table.get_params())
        count += name.find("val1") != std::string::npos ? 1.0 : 0.0;
    table.set_param("dimension", 1.0, false);
    table.set_param("num_points", count, false);
    auto const* in = table.find_entry("input");
    if (in == nullptr || !in->is_expression()) {
        glError.do_named_packet("FUNCTION-14", std::string("INPUT"), std::string("TABLE"));
        return false;
    }
    input.clone(table.get_expression(*in));
    using kind = granite::expression::param;
    input.get_param_names(node_controls, false, kind::evNode);
    input.get_param_names(branch_controls, false, kind::evBranch);
    model = std::make_unique<pwl_model>(table, "pspice_table");
    if ((model->flags & pwl_model::evError) != 0) {
        return false;
    }
    model->flags &= ~pwl_model::evExtend;
    model->smooth = true;
    double width = osprey::options::instance().get_option_as<double>("pwl_smooth");
    if (table.find_entry("delta") != nullptr) {
        width = table.get_double("delta");
    }
    model->preprocess_smooth(width);
    return (model->flags & pwl_model::evError) == 0;
}

bool function_pwl::init_function_pwlsmooth(granite::circuit::expansion::function const& record) {
    granite::scope table = record.parameters;
    if (!read_dimension(table, dimension, true) ||
        !read_controls(table, dimension, "PWL_SMOOTH", branch_controls, node_controls)) {
        return false;
    }
    auto number = [&table](char const* key) {
        return table.find_entry(key) != nullptr ? table.get_double(key) : 0.0;
    };
    double const max = number("max");
    double const min = number("min");
    double const coeff = number("coeff");
    if (table.find_entry("abs") == nullptr) {
        glError.do_named_packet("FUNCTION-14", std::string("ABS"), std::string("PWL_SMOOTH"));
        return false;
    }
    absolute = table.get_string("abs") == "on";
    // A slope of 0 would put both table corners at infinity.
    if (coeff == 0.0 || !std::isfinite(coeff)) {
        glError.do_named_packet("PWLFUN-32", coeff);
        return false;
    }
    // A limit left at its default (the dialects write the sentinel for an absent one) is no
    // limit: it has no corner and takes no part in the corner width.
    bool const has_max = max != cs_absent_limit;
    bool const has_min = min != -cs_absent_limit;
    bool const one_sided = has_max != has_min;
    if (one_sided) {
        // The line meets the limit at xl and is 0 at x = 0. The table runs from a point on the
        // line one distance d = |xl| before the limit to a point on the held side as far
        // beyond, and its end segments are extended: beyond the line's end it continues as the
        // line itself, beyond the held end flat at the limit. The shortest segment is d, so the
        // corner is rounded over delta·d and the line far from the limit is the gain exactly.
        double const limit = has_max ? max : min;
        double const xl = limit / coeff;
        double const d = xl != 0.0 ? std::fabs(xl) : 1.0;
        // Towards the held side the line's value grows past max (or falls past min).
        double const held = (has_max ? 1.0 : -1.0) * (coeff > 0.0 ? 1.0 : -1.0);
        double const x_line = xl - held * d;
        table.set_param("val1_0", x_line, true);
        table.set_param("data_0", coeff * x_line, true);
        table.set_param("val1_1", xl, true);
        table.set_param("data_1", limit, true);
        table.set_param("val1_2", xl + held * d, true);
        table.set_param("data_2", limit, true);
        table.set_param("num_points", 3.0, true);
    } else {
        table.set_param("val1_0", min / coeff, true);
        table.set_param("data_0", min, true);
        table.set_param("val1_1", max / coeff, true);
        table.set_param("data_1", max, true);
        table.set_param("num_points", 2.0, true);
    }
    model = std::make_unique<pwl_model>(table, "pwl_smooth");
    if (!one_sided)
        model->flags &= ~pwl_model::evExtend;
    double const delta = number("delta");
    if (delta > 0.5) {
        std::cout << "Delta should be within [0, 0.5]" << std::endl;
        return false;
    }
    // A one-sided limit at 0 has no distance to round over: its corner stays sharp.
    bool const sharp = one_sided && (has_max ? max : min) == 0.0;
    if (delta == 0.0 || sharp) {
        model->smooth = false;
    } else {
        model->smooth = true;
        model->preprocess_smooth(delta);
    }
    return (model->flags & pwl_model::evError) == 0;
}

bool function_pwl::init_function_pwlmodel(granite::circuit::expansion::function const& record) {
    auto const& scope = record.parameters;
    if (!read_dimension(scope, dimension, true)) {
        return false;
    }
    if (scope.find_entry("model") == nullptr) {
        glError.do_named_packet("PWLFUN-10");
        return false;
    }
    if (!read_controls(scope, dimension, "PWL", branch_controls, node_controls)) {
        return false;
    }
    if (scope.find_entry("scale") != nullptr) {
        scale = scope.get_double("scale");
    }
    model = std::make_unique<pwl_model>(record.model_parameters, scope.get_string("model"));
    return (model->flags & pwl_model::evError) == 0;
}

bool function_pwl::init_function_pwlmodel_noname(
    granite::circuit::expansion::function const& record) {
    auto const& scope = record.parameters;
    if (!read_dimension(scope, dimension, false)) {
        return false;
    }
    model = std::make_unique<pwl_model>(scope, "DIO_PWL");
    return (model->flags & pwl_model::evError) == 0;
}

bool function_pwl::is_limited() const {
    return model && (model->flags & pwl_model::evHeld) != 0;
}

double function_pwl::eval(std::vector<double> const& x) {
    switch (x.size()) {
    case 1:
        return eval(x[0]);
    case 2:
        return eval(x[0], x[1]);
    case 3:
        return eval(x[0], x[1], x[2]);
    default:
        return 0.0;
    }
}

double function_pwl::eval(double x, double y) {
    if (!model)
        return 0.0;
    model->eval(x, y);
    return model->value * scale;
}

double function_pwl::eval(double x, double y, double z) {
    if (!model)
        return 0.0;
    model->eval(x, y, z);
    return model->value * scale;
}

double function_pwl::integral(double x) {
    return model ? model->integral(x) * scale : 0.0;
}

double function_pwl::get_result() const {
    return current_result.is_real() ? current_result.get_double() : 0.0;
}

double function_pwl::get_last_accepted_result() const {
    return last_accepted.is_real() ? last_accepted.get_double() : 0.0;
}

bool function_pwl::is_branch_changed() const {
    return !(last_accepted.get_branch() == current_result.get_branch());
}

double function_pwl::get_derivative(std::uint64_t k) {
    if (!model) {
        status |= evCreateFailed;
        return 0.0;
    }
    if (k == 1)
        return model->slope * scale;
    if (k == 2)
        return model->slope_y * scale;
    return 0.0;
}

granite::expression_value const& function_pwl::eval_table(double x) {
    if (model) {
        model->eval(x);
        current_result.clear();
        current_result.set_double(model->value);
        // With rounded corners the model does not track its segment: count the table points at
        // or below x, which numbers the segments the same way.
        std::uint64_t segment = model->position;
        if (model->smooth) {
            auto const& axis = model->x_axis;
            segment = static_cast<std::uint64_t>(
                std::distance(axis.begin(), axis.upper_bound(pwl_xdata{x, 0})));
        }
        current_result.get_branch() =
            granite::expression_branch{static_cast<std::uint16_t>(segment)};
    }
    return current_result;
}

void function_pwl::setup_control_inputs(granite::status& /*status*/, value_array& values,
                                        deriv_array& derivs,
                                        std::vector<std::string>& voltage_names,
                                        std::vector<std::string>& current_names,
                                        device_cross& cross) {
    if ((pwl_forms & evTableForm) != 0) {
        std::vector<std::string> voltages;
        std::vector<std::string> currents;
        get_ctrl_info_from_expression(input, voltages, currents);
        setup_expression(input, voltages, currents, voltage_names, current_names, values,
                         input_derivatives, true);
        derivs = deriv_array(new granite::expression_value[voltages.size() + currents.size()]);
        cross.add_ctrl_name("ctrl", 0);
        cross.prepare();
        return;
    }
    voltage_names = node_controls;
    current_names = branch_controls;
    std::size_t const n = node_controls.size() + branch_controls.size();
    values = value_array(new double[n]());
    derivs = deriv_array(new granite::expression_value[n]);
}

namespace {

void set_cell(granite::expression_value& cell, double v) {
    cell.clear();
    cell.set_double(v);
}

} // namespace

double function_pwl::eval_function(device_input const& /*in*/, value_array const& values,
                                   deriv_array& derivs) {
    std::size_t const nv = node_controls.size();
    std::size_t const nb = branch_controls.size();
    if ((pwl_forms & evTableForm) != 0) {
        auto const* v = input.eval_all();
        input_value = v->is_real() ? v->get_double() : 0.0;
        double const y = eval_table(input_value).get_double();
        double const d = get_derivative(1);
        bool const free_of_controls = (status & evControlFree) != 0;
        for (std::size_t i = 0; i < nv + nb; ++i) {
            auto const& di = input_derivatives[i];
            set_cell(derivs[i], free_of_controls || !di.is_real() ? 0.0 : di.get_double() * d);
        }
        return absolute ? std::fabs(y) : y;
    }
    double y = 0.0;
    if (nv > 0) {
        // The node-pair differences; branch values are not used when node pairs are given.
        double const x0 = values[0] - (nv > 1 ? values[1] : 0.0);
        y = nv >= 4 ? eval(x0, values[2] - values[3]) : eval(x0);
        for (std::size_t k = 0; 2 * k < nv; ++k) {
            double const g = get_derivative(k + 1);
            set_cell(derivs[2 * k], g);
            if (2 * k + 1 < nv)
                set_cell(derivs[2 * k + 1], -g);
        }
    } else if (nb > 0) {
        y = nb >= 2 ? eval(values[0], values[1]) : eval(values[0]);
        for (std::size_t i = 0; i < nb; ++i)
            set_cell(derivs[i], get_derivative(i + 1));
    }
    return absolute ? std::fabs(y) : y;
}

double function_pwl::eval_function_rhs(device_input const& /*in*/, value_array const& values) {
    std::size_t const nv = node_controls.size();
    std::size_t const nb = branch_controls.size();
    double y = 0.0;
    if ((pwl_forms & evTableForm) != 0) {
        auto const* v = input.eval(0);
        input_value = v->is_real() ? v->get_double() : 0.0;
        y = eval_table(input_value).get_double();
    } else if (nv > 0) {
        double const x0 = values[0] - (nv > 1 ? values[1] : 0.0);
        y = nv >= 4 ? eval(x0, values[2] - values[3]) : eval(x0);
    } else if (nb > 0) {
        y = nb >= 2 ? eval(values[0], values[1]) : eval(values[0]);
    }
    return absolute ? std::fabs(y) : y;
}

void function_pwl::accept_timepoint(double time, value_array const& /*values*/, double /*count*/,
                                    device_cross& cross) {
    if ((pwl_forms & evTableForm) == 0) {
        return;
    }
    last_accepted = current_result;
    cross.accept_history(time, cross.accepted_times);
    cross.accept_history(input_value, cross.histories[0]);
    cross.last_value = last_accepted;
}

void function_pwl::eval_cross(cross_xdata& x, double* values,
                              granite::expression_value const& last) {
    if ((pwl_forms & evTableForm) == 0) {
        return;
    }
    for (std::size_t i = 0; i < x.values.size(); ++i)
        values[i] = x.values[i];
    auto const* v = input.eval(0);
    auto const& r = eval_table(v->is_real() ? v->get_double() : 0.0);
    x.same_branch = r.get_branch() == last.get_branch();
}

} // namespace voltaic::devices
