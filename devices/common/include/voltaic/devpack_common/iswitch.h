// The current-controlled switch "iswitch": R between p and n follows the branch current of
// the voltage source named by "vctrl", read on that source's branch node "<vctrl>.p" (slot
// 2), which whichever of the two creates first.
#pragma once

#include "voltaic/devpack_common/export.h"
#include "voltaic/devpack_common/switch_element.h"

#include <granite/circuit/flattened/model_preprocessor.h>

#include <bitset>
#include <complex>
#include <cstdint>
#include <map>
#include <string>

namespace voltaic::plugin::device {

class DEVPACK_COMMON_API iswitch : public switch_element {
public:
    static constexpr char const* csType = "iswitch";

    iswitch();
    iswitch(std::uint64_t n_linear, std::uint64_t n_nl_static, std::uint64_t n_nl_dynamic,
            std::uint64_t n_rhs, std::uint64_t n_charge_rhs);

    static void init_device();

    void check_topology(granite::circuit::topology::graph const& graph,
                        granite::circuit::topology::check& check) override;
    [[nodiscard]] std::uint64_t get_self_size() const override;
    void allocate_nodes() override;
    [[nodiscard]] granite::circuit::parameter_table const* get_parameter_table() override;
    [[nodiscard]] granite::circuit::parameter_table const* get_model_table() override;
    // "vctrl" becomes the hierarchical name of the controlling source.
    void extra_setup(granite::circuit::expansion::device const& expanded, granite::status& status,
                     granite::circuit::flattened& circuit) override;
    void create_internal_nodes(granite::circuit::flattened* circuit) override;
    std::string get_value_str(std::uint64_t id) override;
    bool is_given_str(std::uint64_t id) override;
    void set_value(std::uint64_t id, std::string const& value, bool given) override;
    using switch_element::set_value;
    // CCS-4 when "vctrl" names no device, DEVICE-33 when it names one without a branch
    // current; no stamps then.
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened* circuit) override;
    // The controlling branch node has no row of this switch: no warning for it.
    void print_node_without_stamp(std::map<std::uint64_t, std::string> const& unused) override;
    [[nodiscard]] std::int64_t get_dev_mem_usage() const override;
    [[nodiscard]] double control(double const* x) const override;

    [[nodiscard]] std::string const& controlling_source() const { return vctrl_; }

    struct output_funcs : switch_element::output_funcs {
        static double get_control_current(voltaic::devices::device const& d,
                                          voltaic::solver::results const& r);
        static std::complex<double> get_complex_control_current(voltaic::devices::device const& d,
                                                                voltaic::solver::results const& r);
    };

private:
    [[nodiscard]] switch_values default_values() const override;
    // TOPOLOGY-9: the controlling source listed on the net of `slot` with neither of its pins
    // on the switch's node there, while the switch's other pin is grounded.
    bool loads_control(granite::circuit::topology::graph const& graph, std::uint64_t slot,
                       std::uint64_t other, granite::circuit::topology::check& check) const;

    std::string vctrl_;
    std::bitset<1> given_str_;
};

class DEVPACK_COMMON_API iswitch_model_preprocessor : public granite::circuit::model_preprocessor {
public:
    bool operator()(granite::circuit::model& card) const override;
};

} // namespace voltaic::plugin::device
