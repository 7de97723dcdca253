// The mutual inductance "mutual_inductor": no pins of its own; it names two inductors ("l1",
// "l2") and couples their branch equations with M = k·sqrt(L1·L2):
//
//   V1 - L1 dI1/dt - M dI2/dt = 0      V2 - L2 dI2/dt - M dI1/dt = 0
//
// by two linear dynamic entries -M at (branch 1, branch 2) and (branch 2, branch 1). The
// branch nodes are the inductors' own "<inductor>.p", found by name. L1 and L2 are the
// inductors' effective inductances of one instance, read at every preprocessing pass (the
// inductors' kind sorts first, so they are preprocessed before); the device has no
// multiplicity of its own and no evaluation.
#pragma once

#include "voltaic/devpack_common/export.h"
#include "voltaic/devpack_common/passive_support.h"

#include <voltaic/devices/device.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <utility>

namespace voltaic::plugin::device {

class inductor;

class DEVPACK_COMMON_API mutual : public voltaic::devices::device {
public:
    static constexpr char const* csType = "mutual_inductor";

    enum et_real : std::uint64_t { evK = 0, evRealCount };
    enum et_text : std::uint64_t { evL1 = 0, evL2, evTextCount };

    mutual() = default;

    static void init_device();

    void check_topology(granite::circuit::topology::graph const& graph,
                        granite::circuit::topology::check& check) override;
    [[nodiscard]] std::uint64_t get_self_size() const override;
    std::int32_t get_num_nodes() override;
    void allocate_nodes() override;
    [[nodiscard]] granite::circuit::parameter_table const* get_parameter_table() override;
    // Every parameter change pass preprocesses the coupling again: an inductor's value may have
    // changed without any of this device's own parameters.
    std::pair<bool, bool> reset_instance_parameters(granite::circuit::flattened& circuit) override;
    void extra_setup(granite::circuit::expansion::device const& expanded, granite::status& status,
                     granite::circuit::flattened& circuit) override;
    voltaic::devices::all_true_return preprocess(double temperature,
                                                 granite::circuit::flattened* circuit) override;
    void create_internal_nodes(granite::circuit::flattened* circuit) override;
    double get_value(std::uint64_t id) override;
    std::string get_value_str(std::uint64_t id) override;
    bool is_given(std::uint64_t id) override;
    bool is_given_str(std::uint64_t id) override;
    void set_value(std::uint64_t id, double value, bool given) override;
    void set_value(std::uint64_t id, std::string const& value, bool given) override;
    using voltaic::devices::device::set_value;
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened* circuit) override;
    [[nodiscard]] std::int64_t get_dev_mem_usage() const override;

    // The value of both entries, -k·sqrt(L1·L2); 0 before the first successful preprocessing.
    [[nodiscard]] double coupling() const { return coupling_; }
    [[nodiscard]] double first_inductance() const { return first_l_; }
    [[nodiscard]] double second_inductance() const { return second_l_; }
    [[nodiscard]] std::string const& first_name() const { return first_full_; }
    [[nodiscard]] std::string const& second_name() const { return second_full_; }

private:
    bool error_checking(granite::circuit::flattened* circuit);
    // The inductor of that full name, or null when the circuit has no such device or it is
    // of another kind.
    static inductor* find_inductor(granite::circuit::flattened& circuit, std::string const& name);

    double coupling_ = 0.0;
    double first_l_ = 0.0;  // H
    double second_l_ = 0.0; // H
    param_values<evRealCount> real_;
    std::array<std::string, evTextCount> text_;
    std::string first_full_;
    std::string second_full_;
    std::bitset<evTextCount> text_given_;
};

} // namespace voltaic::plugin::device
