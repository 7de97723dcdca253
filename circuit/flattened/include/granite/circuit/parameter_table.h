// The parameter table of a device or model type: parameters by name, second names (aliases)
// and proxies still to be linked to their targets. Filled while the device plug-ins load
// (through parameter_table_easy_init), read afterwards. Stored parameters never move, so
// references and `parent` links to them stay valid while the table lives.
#pragma once

#include "granite/circuit/parameter.h"

#include <boost/unordered_map.hpp>

#include <cstdint>
#include <string>

namespace granite::circuit {

class parameter_table {
public:
    using parameter_map = boost::unordered_map<std::string, parameter>;
    using name_map = boost::unordered_map<std::string, std::string>;

    parameter_table() = default;
    parameter_table(parameter_table const&) = delete;
    parameter_table& operator=(parameter_table const&) = delete;
    ~parameter_table();

    // Stores a copy under its name and counts it by its effective type. A name already
    // stored throws duplicate_parameter; a parameter without an effective type (no default,
    // no typed proxy target) throws invalid_parameter; the table is unchanged then.
    void add_parameter(parameter const& p);

    // The parameter stored under the name, or under the parameter name an alias maps to
    // (a stored name shadows an alias of the same text); otherwise invalid_parameter.
    [[nodiscard]] parameter& get_parameter(std::string const& name);
    [[nodiscard]] parameter const& get_parameter(std::string const& name) const;
    // A stored name or an alias.
    [[nodiscard]] bool has_parameter(std::string const& name) const;
    // get_parameter for a name has_parameter accepts, else null: one look-up for both.
    [[nodiscard]] parameter const* find_parameter(std::string const& name) const;

    // The name must be stored (invalid_parameter naming it); an alias (proxy) already
    // present throws duplicate_parameter naming it.
    void add_alias(std::string const& alias, std::string const& name);
    void add_proxy(std::string const& proxy, std::string const& name);

    [[nodiscard]] parameter_map const& get_parameters() const { return parameters_; }
    [[nodiscard]] name_map const& get_aliases() const { return aliases_; }
    [[nodiscard]] name_map const& get_proxies() const { return proxies_; }
    // Stored parameters of effective type real, integer and text.
    [[nodiscard]] std::uint64_t get_num_real() const { return n_real_; }
    [[nodiscard]] std::uint64_t get_num_integer() const { return n_integer_; }
    [[nodiscard]] std::uint64_t get_num_text() const { return n_text_; }

    // A positional table: model cards give its values by position, the card's entries in name
    // order filling parameter ids 0, 1, 2, ...
    void set_positional(bool positional) { positional_ = positional; }
    [[nodiscard]] bool is_positional() const { return positional_; }

    // Its own size, plus per parameter its entry and the capacities of its key, name,
    // description and unit, plus per alias and proxy its entry and both capacities.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

private:
    parameter_map parameters_;
    name_map aliases_;
    name_map proxies_;
    std::uint64_t n_real_ = 0;
    std::uint64_t n_integer_ = 0;
    std::uint64_t n_text_ = 0;
    bool positional_ = false;
};

} // namespace granite::circuit
