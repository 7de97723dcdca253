// A scale statement: factors for named parameters of the instances or models its selectors
// pick, optionally only for one master device and one model type.
#pragma once

#include "granite/circuit/hierarchical/export.h"

#include <granite/circuit/hierarchical/selector.h>

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

namespace granite::circuit::hierarchy {

class GRANITE_CIRCUIT_HIERARCHICAL_API scale {
public:
    scale() = default;
    explicit scale(std::string master_name) : master(std::move(master_name)) {}
    scale(scale const&) = default;
    scale& operator=(scale const&) = default;
    virtual ~scale();

    // Multiplies the factors of other into this scale's (adding the missing parameters);
    // selectors, master, model type and exclude stay.
    void add_scale(scale const& other);
    // False for a master set here that item_master is not (or is empty); then, excluding,
    // true unless a selector matches; including, true without selectors or when one matches.
    [[nodiscard]] bool applies_to(std::string const& name, std::string const& item_master) const;
    // The same after the same test of the model type.
    [[nodiscard]] bool applies_to(std::string const& name, std::string const& item_master,
                                  std::string const& item_model_type) const;

    [[nodiscard]] std::uint64_t get_mem_usage() const;

    std::unordered_map<std::string, double> factors; // parameter -> factor
    std::list<granite::selector> selectors;
    std::string master;       // applies only to items of this master device when set
    std::string model_type;   // applies only to models of this type when set
    std::int32_t exclude = 0; // non-zero: the selectors name what is excluded
};

} // namespace granite::circuit::hierarchy
