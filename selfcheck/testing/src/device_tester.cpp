// The device-model check harness: options, checks, models from a check's parameters, devices
// loaded from them, and the three drivers that run a device call per golden set.
#include "voltaic/testing/device_tester.h"

#include "name_lookup.h"
#include "pair_line.h"
#include "voltaic/testing/one_device.h"

#include "voltaic/base/device_input.h"
#include "voltaic/devices/device.h"

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/model_preprocessor.h>
#include <granite/circuit/flattened/parameter.h>
#include <granite/circuit/flattened/parameter_table.h>
#include <granite/params/expression.h>
#include <granite/params/scope.h>

#include <osprey/options.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace voltaic {

namespace {

struct option_row {
    char const* name;
    std::variant<bool, int, double, char const*> value;
};

// The options a device check runs under, in the order they are set.
option_row const nsCheckOptions[] = {
    {"abstol", 1e-12},
    {"algdc", -1},
    {"allow_dangling_nets", true},
    {"check_pnjunc", false},
    {"dispfreq", -100},
    {"gmin", 1e-12},
    {"iabstol", 1e-12},
    {"kcl_check", "selective"},
    {"list", false},
    {"node", false},
    {"numdgt", 8},
    {"mod", false},
    {"pivrel", 1e-3},
    {"pivabs", 1e-13},
    {"reltol", 1e-4},
    {"rmin", 1e-6},
    {"nl_dev_gmax", 1e6},
    {"simenv", "artist"},
    {"simenv_tool", "VoltaicD"},
    {"tnom", 27.0},
    {"vabstol", 1e-6},
    {"voltmax", 50.0},
    {"curmax", 1.0},
    {"check_dcmax", true},
    {"res_limiting", true},
    {"res_selfheating_dcauto", true},
    {"rthresh", 1e-12},
    {"cml::psf_upper_case", false},
    {"cml::desert", false},
    {"cml::devicelist", false},
    {"cml::remove_short", false},
    {"cml::psf", false},
    {"cml::psfop", false},
    {"cml::psf_type", "binary"},
    {"cml::psf_path", ""},
    {"cml::psfsimid", "voltaic"},
    {"cml::punch", false},
    {"cml::punch_type", ""},
    {"cml::punch_path", ""},
    {"cml::wavx", false},
    {"cml::wavx_path", ""},
    {"cml::resdb", false},
    {"cml::resdb_path", ""},
    {"cml::ascii", false},
    {"cml::ascii_path", ""},
};

template <class T> constexpr int type_code() {
    if constexpr (std::is_same_v<T, bool>) {
        return osprey::option::boolean;
    } else if constexpr (std::is_same_v<T, int>) {
        return osprey::option::integer;
    } else if constexpr (std::is_same_v<T, double>) {
        return osprey::option::real;
    } else {
        return osprey::option::text;
    }
}

template <class T> std::string as_text(T const& v) {
    if constexpr (std::is_same_v<T, bool>) {
        return v ? "true" : "false";
    } else if constexpr (std::is_same_v<T, char const*>) {
        return v;
    } else {
        std::array<char, 32> buffer{};
        std::snprintf(buffer.data(), buffer.size(), "%.17g", static_cast<double>(v));
        return buffer.data();
    }
}

// Sets the option in the row's type, or, when the registry already holds it with a value of
// another type (the engine registered it first), in that type: the harness may be made
// before or after the engine's registration without an invalid-option-type error.
void set_check_option(osprey::options& registry, option_row const& row) {
    osprey::option& o = registry.get_or_create(row.name);
    std::visit(
        [&](auto const& v) {
            using T = std::decay_t<decltype(v)>;
            using stored = std::conditional_t<std::is_same_v<T, char const*>, std::string, T>;
            if (o.get_type() == osprey::option::untyped || o.get_type() == type_code<T>()) {
                registry.set_option_as<stored>(row.name, stored(v));
            } else if (o.get_source() != osprey::option::cmdln) {
                static_cast<void>(o.set_from_text(as_text(v), osprey::option::appset));
            }
        },
        row.value);
}

// The file's bytes, as the check record's read_file would take them line by line; false with
// its message when the file cannot be opened.
bool read_whole(std::string const& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cout << "Error! Cannot open file " << path << std::endl;
        return false;
    }
    // A file whose size can be told is read at once into a text of that size (one byte more, to
    // meet its end), not copied as the text grows; a pipe, or what was added since, comes
    // block by block.
    constexpr std::size_t csBlock = 1 << 16;
    std::size_t chunk = csBlock;
    if (in.seekg(0, std::ios::end)) {
        std::streamoff const size = in.tellg();
        if (size > 0) {
            chunk = std::max(chunk, static_cast<std::size_t>(size) + 1);
        }
        in.seekg(0, std::ios::beg);
    }
    in.clear();
    std::size_t filled = text.size();
    while (true) {
        text.resize(filled + chunk);
        in.read(text.data() + filled, static_cast<std::streamsize>(chunk));
        filled += static_cast<std::size_t>(in.gcount());
        if (!in) {
            break;
        }
        chunk = csBlock;
    }
    text.resize(filled);
    return true;
}

// What the golden-file loop reuses from set to set: the line buffers, and the map entries of
// the previous set, updated in place where a name comes again (a golden file names the same
// values on every line), so that a set of the same names allocates nothing.
struct golden_reuse {
    using golden_map = std::map<std::string, double>;

    pair_line::scratch buffers;
    std::string key;                          // the name being looked up
    std::vector<golden_map::iterator> named;  // the entries the line has named so far
    std::vector<golden_map::node_type> nodes; // entries dropped, for later names

    // The map ends holding the line's pairs alone, the last value of a name given twice, as
    // add_golden leaves an emptied map; when a value is no number, or the field count is odd,
    // it holds the pairs before it, and the error leaves.
    void load(golden_map& golden, std::string_view line) {
        named.clear();
        try {
            pair_line::for_each_pair(
                line, buffers,
                [this, &golden](std::string_view name, double value) { set(golden, name, value); });
        } catch (...) {
            drop_unnamed(golden);
            throw;
        }
        drop_unnamed(golden);
    }

    void set(golden_map& golden, std::string_view name, double value) {
        key.assign(name);
        auto found = name_lookup::find(golden, key);
        if (found != golden.end()) {
            found->second = value;
            if (std::find(named.begin(), named.end(), found) == named.end()) {
                named.push_back(found);
            }
            return;
        }
        if (nodes.empty()) {
            found = golden.emplace(key, value).first;
        } else {
            nodes.back().key() = key;
            nodes.back().mapped() = value;
            found = golden.insert(std::move(nodes.back())).position;
            nodes.pop_back();
        }
        named.push_back(found);
    }

    // Drops the entries of the previous set (or of a callable) that the line did not name.
    void drop_unnamed(golden_map& golden) {
        if (named.size() == golden.size()) {
            return;
        }
        for (auto at = golden.begin(); at != golden.end();) {
            auto const next = std::next(at);
            if (std::find(named.begin(), named.end(), at) == named.end()) {
                nodes.push_back(golden.extract(at));
            }
            at = next;
        }
    }
};

// The golden set of one line, as add_golden stores it into an emptied map.
void load_golden(test& check, std::string_view line, golden_reuse& reuse) {
    check.golden_state = test::evGoldenNone;
    reuse.load(check.golden, line);
    check.golden_state = test::evGoldenLoaded;
}

// Golden temperatures are in degrees Celsius; the device's preprocessing takes kelvin.
constexpr double csZeroCelsius = 273.15;

} // namespace

device_tester::device_tester() {
    init_osprey_options();
}

device_tester::~device_tester() {
    tests.clear();
    set_node_index = nullptr;
    set_solution_array = nullptr;
    set_device_status = nullptr;
    set_voltages = nullptr;
    set_testing = nullptr;
}

void device_tester::init_osprey_options() {
    osprey::options& registry = osprey::options::instance();
    for (option_row const& row : nsCheckOptions) {
        set_check_option(registry, row);
    }
}

test* device_tester::create_test(std::string const& name) {
    if (tests.count(name) != 0) {
        std::cout << "Error! Test " << name << " already existed!\n";
        return nullptr;
    }
    auto& slot = tests[name];
    slot = std::make_unique<test>(name);
    return slot.get();
}

granite::circuit::model_full* device_tester::create_model(std::string const& name,
                                                          std::string const& type, bool n_type) {
    namespace gc = granite::circuit;
    auto const found = tests.find(name);
    if (found == tests.end()) {
        std::cout << "Error! Test " << name << " does not exist!\n";
        return nullptr;
    }
    test const& check = *found->second;
    gc::parameter_table const& table = gc::devices::get_model_parameter_table(type);
    auto const& parameters = table.get_parameters();
    if (parameters.empty()) {
        return nullptr;
    }
    std::cout << type << " table size = " << parameters.size() << std::endl;
    auto model = std::make_unique<gc::model_full>(parameters.size());
    model->set_polarity(n_type ? gc::model::evNType : gc::model::evPType);
    model->set_parameter_table(&table);
    for (auto const& [key, value] : check.parameters) {
        gc::parameter const& p = table.get_parameter(key);
        model->set_parameter(p.id, value);
        model->add_user_parameter(p.id);
        std::cout << "set user param " << key << " = " << value << " index = " << p.id << std::endl;
    }
    for (auto const& [key, p] : parameters) {
        if (model->is_user_parameter(p.id)) {
            continue;
        }
        gc::parameter const& root = p.root();
        boost::any const& n_default = root.default_n;
        if (n_default.type() == typeid(double)) {
            model->set_parameter(p.id,
                                 n_type ? p.get_default_n<double>() : p.get_default_p<double>());
        } else if (n_default.type() == typeid(int)) {
            model->set_parameter(p.id, n_type ? p.get_default_n<int>() : p.get_default_p<int>());
        } else if (n_default.type() == typeid(std::string)) {
            model->set_parameter(p.id, n_type ? p.get_default_n<std::string>()
                                              : p.get_default_p<std::string>());
        } else {
            std::cout << "ERROR! invalid type parameter " << key << std::endl;
            return nullptr;
        }
    }
    auto const& proxies = table.get_proxies();
    std::cout << "proxy table size = " << proxies.size() << std::endl;
    for (auto const& [proxy, base] : proxies) {
        auto const given = check.parameters.find(base);
        if (given == check.parameters.end()) {
            continue;
        }
        model->set_parameter(table.get_parameter(proxy).id, given->second);
        std::cout << "proxy: reset " << proxy << " = " << given->second << std::endl;
    }
    if (gc::devices::has_model_preprocessor(type)) {
        gc::model_preprocessor const* preprocessor = gc::devices::get_model_preprocessor(type);
        model->set_preprocessor(preprocessor);
        static_cast<void>((*preprocessor)(*model));
    } else {
        std::cout << "WARNING! No model preprocess registered for device " << type << std::endl;
    }
    return model.release();
}

void device_tester::create_device(std::string const& name, devices::device& device,
                                  granite::circuit::model_full* model) {
    auto const found = tests.find(name);
    granite::scope values;
    if (found != tests.end()) {
        for (auto const& [key, value] : found->second->parameters) {
            std::cout << "loading scope: param " << key << " = " << value << std::endl;
            values.set_param(key, value, false);
        }
    }
    device.unittest_init(values, model);
    if (found == tests.end() || found->second->expressions.empty()) {
        return;
    }
    granite::scope expressions;
    for (auto const& [key, text] : found->second->expressions) {
        granite::expression e;
        e.clear();
        e.set_expstr(text);
        e.pre_parse();
        granite::expression_impl::auto_deriv_double dropped;
        static_cast<void>(e.parse(dropped));
        expressions.set_param(key, e, false);
        std::cout << "setting expression " << key << " = " << text << std::endl;
    }
    device.unittest_set_scope(expressions);
    device.unittest_extra_setup();
}

bool device_tester::run_test(std::string const& name) {
    auto const found = tests.find(name);
    if (found == tests.end()) {
        std::cout << "Error! No test " << name << " exists!\n";
        return false;
    }
    found->second->run();
    return !found->second->failed;
}

bool device_tester::check_funcptr(bool need_voltages) const {
    if (!set_node_index) {
        std::cout << "Error! No set_node_index() defined!\n";
        return false;
    }
    if (!set_solution_array) {
        std::cout << "Error! No set_solution_array() defined!\n";
        return false;
    }
    if (!set_device_status) {
        std::cout << "Error! No set_device_status() defined!\n";
        return false;
    }
    if (need_voltages && !set_voltages) {
        std::cout << "Error! No set_voltages() defined!\n";
        return false;
    }
    if (!set_testing) {
        std::cout << "Error! No set_testing() defined\n";
        return false;
    }
    return true;
}

bool device_tester::run_device_pre(test& check, devices::device& device) {
    auto const temp = check.golden.find("temp");
    if (temp == check.golden.end()) {
        std::cout << "Error! Cannot find 'temp' in the golden. Required to run preprocess()\n";
        return false;
    }
    // The circuit lives for the run only; the device keeps no reference to it after
    // preprocessing.
    granite::circuit::flattened circuit;
    std::cout << "starting preprocess() ..." << std::endl;
    static_cast<void>(device.preprocess(temp->second + csZeroCelsius, &circuit));
    set_testing(device, check);
    std::cout << "*** running test for device preprocess *** \n";
    check.run();
    return !check.failed;
}

bool device_tester::run_device_eval(test& check, devices::device& device) {
    devices::device_input const fresh;
    return evaluate_once(check, device, fresh, false);
}

bool device_tester::run_device_eval_charge(test& check, devices::device& device) {
    devices::device_input const fresh;
    return evaluate_once(check, device, fresh, true);
}

bool device_tester::evaluate_once(test& check, devices::device& device,
                                  devices::device_input const& fresh, bool charge) {
    std::cout << (charge ? "*** running test for device evaluate_charge *** \n"
                         : "*** running test for device evaluate *** \n");
    devices::device_input input = fresh;
    std::array<double, csSolutionSize> solution{};
    set_device_status(input, check);
    set_solution_array(solution.data(), check, device);
    one_device::evaluate(device, solution.data(), input,
                         charge ? one_device::evAll : one_device::evDc);
    if (charge) {
        set_voltages(device, check);
    }
    set_testing(device, check);
    check.run();
    return !check.failed;
}

bool device_tester::run_once(et_run run, test& check, devices::device& device,
                             devices::device_input const* fresh) {
    switch (run) {
    case evPre:
        return run_device_pre(check, device);
    case evDc:
        return evaluate_once(check, device, *fresh, false);
    case evCharge:
        return evaluate_once(check, device, *fresh, true);
    }
    return false;
}

bool device_tester::drive(std::string const& name, devices::device& device, et_run run) {
    auto const found = tests.find(name);
    if (found == tests.end()) {
        std::cout << "Error! No test " << name << " exists!\n";
        return false;
    }
    test& check = *found->second;
    if (run == evPre) {
        if (!set_testing) {
            std::cout << "Error! No set_testing() defined\n";
            return false;
        }
    } else {
        if (!check_funcptr(run == evCharge)) {
            return false;
        }
        set_node_index(device);
    }
    std::optional<devices::device_input> fresh;
    if (run != evPre) {
        fresh.emplace();
    }
    devices::device_input const* const input = fresh ? &*fresh : nullptr;
    switch (check.golden_state) {
    case test::evGoldenLoaded:
        return run_once(run, check, device, input);
    case test::evGoldenFiles: {
        // Every file is read before the first set runs, so an unreadable one runs none.
        std::vector<std::string> texts;
        for (std::string const& path : check.golden_files) {
            texts.emplace_back();
            if (!read_whole(path, texts.back())) {
                return false;
            }
        }
        bool result = true;
        golden_reuse reuse;
        for (std::string const& text : texts) {
            // Lines end at line feeds; what follows the last one is a line too.
            std::string_view rest = text;
            while (true) {
                std::size_t const end = rest.find('\n');
                std::string_view const line = rest.substr(0, end);
                if (line.size() > 1) {
                    load_golden(check, line, reuse);
                    if (!run_once(run, check, device, input)) {
                        result = false;
                    }
                }
                if (end == std::string_view::npos) {
                    break;
                }
                rest.remove_prefix(end + 1);
            }
        }
        return result;
    }
    default:
        std::cout << "Error! No golden data available\n";
        return false;
    }
}

bool device_tester::pre_test(std::string const& name, devices::device& device) {
    return drive(name, device, evPre);
}

bool device_tester::dc_test(std::string const& name, devices::device& device) {
    return drive(name, device, evDc);
}

bool device_tester::charge_test(std::string const& name, devices::device& device) {
    return drive(name, device, evCharge);
}

} // namespace voltaic
