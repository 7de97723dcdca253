// The parameter table of a device or model type: parameters by name, second names (aliases)
// and proxies still to be linked to their targets. Filled while the device plug-ins load
// (through parameter_table_easy_init), read afterwards. Stored parameters never move, so
// references and `parent` links to them stay valid while the table lives.
#pragma once

#include "granite/circuit/flattened/export.h"
#include "granite/circuit/flattened/parameter.h"

#include <boost/unordered_map.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace granite::circuit {

class GRANITE_CIRCUIT_FLATTENED_API parameter_table {
public:
    using parameter_map = boost::unordered_map<std::string, parameter>;
    using name_map = boost::unordered_map<std::string, std::string>;

    // A stored parameter with what its root gives read out of the type-erased values once:
    // the readers that walk every parameter of every device instance (defaults, range
    // checks) then compare plain numbers. A value whose any is empty or of another type than
    // the parameter's is not read out: its flag stays clear and the reader takes the
    // parameter's own accessors (which throw as they always did).
    struct plain_parameter {
        parameter const* p = nullptr;           // the stored parameter (its name, id and brackets)
        std::int32_t type = parameter::evUnset; // the effective (root) type
        bool has_default = false;     // default_real / default_integer / default_text hold it
        bool has_bounds = false;      // both bounds set and read out as the type
        bool bounds_readable = false; // both bounds set; has_bounds when also of the type
        bool lower_inclusive = true;  // the root's "[" (else exclusive)
        bool upper_inclusive = true;  // the root's "]"
        double default_real = 0.0;
        std::int32_t default_integer = 0;
        std::string const* default_text = nullptr;
        double lower_real = 0.0;
        double upper_real = 0.0;
        std::int32_t lower_integer = 0;
        std::int32_t upper_integer = 0;
        // The default is read out and passes the plain range test: a value that reads back as
        // this default needs no test.
        bool default_in_range = false;
    };
    using plain_list = std::vector<plain_parameter>;
    // What an instance's given name is in the table: the place of the stored parameter of
    // that name in the plain list (csNoPlace for none) and the alias of that name (null for
    // none); a name may be both.
    struct plain_name {
        static constexpr std::size_t csNoPlace = static_cast<std::size_t>(-1);
        std::size_t place = csNoPlace;
        name_map::value_type const* alias = nullptr;
    };
    // The plain list with what set-up needs of it for every instance, made and dropped together.
    struct plain_set {
        plain_list list;
        // Every stored name and alias.
        boost::unordered_map<std::string, plain_name> names;
        // The places, in order, whose entry must be tested even when it holds its default
        // (no default_in_range).
        std::vector<std::size_t> tested_as_default;
        // No two entries of one effective type share an id (an id names one value slot).
        bool ids_distinct = true;
        // The read-out defaults of the real and integer entries by id, in walk order, and one
        // past the largest id of each type (0 for none).
        std::vector<std::pair<std::uint64_t, double>> real_defaults;
        std::vector<std::pair<std::uint64_t, std::int32_t>> integer_defaults;
        std::uint64_t real_id_end = 0;
        std::uint64_t integer_id_end = 0;
        // The places, in order, of the other entries (text, or a default not read out).
        std::vector<std::size_t> other_defaults;
        // Every entry is real, integer or text with its default read out.
        bool defaults_read_out = true;
        // The name's entry, or null for a name the table does not know.
        [[nodiscard]] plain_name const* find(std::string const& name) const {
            auto const found = names.find(name);
            return found == names.end() ? nullptr : &found->second;
        }
    };

    parameter_table() = default;
    parameter_table(parameter_table const&) = delete;
    parameter_table& operator=(parameter_table const&) = delete;
    ~parameter_table();

    // Stores a copy under its name and counts it by its effective type. A name already
    // stored throws duplicate_parameter; a parameter without an effective type (no default,
    // no typed proxy target) throws invalid_parameter; the table is unchanged then.
    void add_parameter(parameter const& p);
    // The same, taking p over; when it throws, p is as it was given.
    void add_parameter(parameter&& p);

    // The parameter stored under the name, or under the parameter name an alias maps to
    // (a stored name shadows an alias of the same text); otherwise invalid_parameter. The
    // non-constant form may change what it returns: it drops the plain list.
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
    // Every stored parameter in the order get_parameters() walks them, as plain values. Made
    // at the first call after the table last changed (add_parameter and the non-constant
    // get_parameter drop it); concurrent readers of an unchanging table share one list.
    [[nodiscard]] plain_list const& get_plain_parameters() const { return get_plain_set().list; }
    // The same with its name index; add_alias drops it too.
    [[nodiscard]] plain_set const& get_plain_set() const;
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
    mutable std::mutex plain_lock_;
    mutable std::unique_ptr<plain_set> plain_owned_;
    mutable std::atomic<plain_set const*> plain_{nullptr};

    void drop_plain();
};

} // namespace granite::circuit
