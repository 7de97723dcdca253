// Instance parameters: given values and defaults handed to the device model, aliases, proxies,
// unknown names, range checks, re-evaluation after global changes, and the checks device
// models call (plain ranges, MOS dimensions, unused nodes, small resistors).
#include "voltaic/devices/device.h"
#include "voltaic/devices/stored_values.h"

#include "instance_parameters.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/circuit/stamp.h"

#include <granite/circuit/flattened/exceptions.h>
#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/parameter.h>
#include <granite/circuit/flattened/parameter_table.h>
#include <granite/circuit/hierarchical/hierarchical.h>
#include <granite/util/math.h>

#include <osprey/options.h>

#include <boost/container/small_vector.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <typeinfo>
#include <utility>
#include <vector>

namespace voltaic::devices {

namespace {

using granite::circuit::parameter;

std::string bracket_text(char c) {
    return std::string(1, c);
}

std::string bound_text(double v, bool upper) {
    double const limit = std::numeric_limits<double>::max();
    if (upper && v == limit) {
        return "inf";
    }
    if (!upper && v == -limit) {
        return "-inf";
    }
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.*g", 17, v);
    return buffer;
}

std::string bound_text(std::int32_t v, bool upper) {
    if (upper && v == std::numeric_limits<std::int32_t>::max()) {
        return "inf";
    }
    if (!upper && v == std::numeric_limits<std::int32_t>::min()) {
        return "-inf";
    }
    return std::to_string(v);
}

// A real given for an integer parameter that no 32-bit integer can hold.
bool fits_int32(double v) {
    if (std::isnan(v)) {
        return false;
    }
    double const t = std::trunc(v);
    return t >= static_cast<double>(std::numeric_limits<std::int32_t>::min()) &&
           t <= static_cast<double>(std::numeric_limits<std::int32_t>::max());
}

void send_int32_overflow(parameter const& p, std::string const& device_name, double value) {
    parameter const& root = p.root();
    bool const bounded = !root.min.empty() && !root.max.empty();
    std::string const lower = bounded ? bound_text(p.get_min<int>(), false) : std::string("-inf");
    std::string const upper = bounded ? bound_text(p.get_max<int>(), true) : std::string("inf");
    voltaic::glError.do_named_packet("DEVICE-20.2", device_name, p.name, value,
                                     bracket_text(p.lower_bracket), lower, upper,
                                     bracket_text(p.upper_bracket));
}

} // namespace

template <typename T>
bool param_range_check(parameter const& p, std::string const& device_name, T value) {
    parameter const& b = p.root();
    if (b.min.empty() || b.max.empty()) {
        return true;
    }
    T const lower = boost::any_cast<T>(b.min);
    T const upper = boost::any_cast<T>(b.max);
    bool const lower_ok = b.lower_bracket == '[' ? value >= lower : value > lower;
    bool const upper_ok = b.upper_bracket == ']' ? value <= upper : value < upper;
    if (lower_ok && upper_ok) {
        return true;
    }
    voltaic::glError.do_named_packet("DEVICE-20.2", device_name, p.name, value,
                                     bracket_text(p.lower_bracket), bound_text(lower, false),
                                     bound_text(upper, true), bracket_text(p.upper_bracket));
    return false;
}

template bool param_range_check<double>(parameter const&, std::string const&, double);
template bool param_range_check<std::int32_t>(parameter const&, std::string const&, std::int32_t);

namespace {

using plain_parameter = granite::circuit::parameter_table::plain_parameter;

// The plain form of param_range_check: true when the value lies within the bounds read out of
// the table; a value outside, or bounds the plain list could not read, go to the full check
// (which sends the message, or throws as the parameter's accessors do).
bool plain_in_range(plain_parameter const& e, double value) {
    if (!e.has_bounds) {
        return !e.bounds_readable;
    }
    bool const lower_ok = e.lower_inclusive ? value >= e.lower_real : value > e.lower_real;
    bool const upper_ok = e.upper_inclusive ? value <= e.upper_real : value < e.upper_real;
    return lower_ok && upper_ok;
}

bool plain_in_range(plain_parameter const& e, std::int32_t value) {
    if (!e.has_bounds) {
        return !e.bounds_readable;
    }
    bool const lower_ok = e.lower_inclusive ? value >= e.lower_integer : value > e.lower_integer;
    bool const upper_ok = e.upper_inclusive ? value <= e.upper_integer : value < e.upper_integer;
    return lower_ok && upper_ok;
}

// set_default_parameter with the default read out of the table once.
bool set_plain_default(device& d, plain_parameter const& e) {
    if (!e.has_default) {
        return d.set_default_parameter(*e.p);
    }
    switch (e.type) {
    case parameter::evReal:
        d.set_value(e.p->id, e.default_real, false);
        return true;
    case parameter::evInteger:
        d.set_value(e.p->id, e.default_integer, false);
        return true;
    case parameter::evText:
        d.set_value(e.p->id, *e.default_text, false);
        return true;
    default:
        return d.set_default_parameter(*e.p);
    }
}

} // namespace

bool device::set_default_parameter(parameter const& p) {
    switch (p.get_type()) {
    case parameter::evReal:
        set_value(p.id, p.get_default<double>(), false);
        return true;
    case parameter::evInteger:
        set_value(p.id, static_cast<std::int32_t>(p.get_default<int>()), false);
        return true;
    case parameter::evText:
        set_value(p.id, p.get_default_n<std::string>(), false);
        return true;
    default:
        voltaic::glError.do_named_packet("INTERNAL-3", p.name, get_name());
        return false;
    }
}

bool device::set_integer_from_real(parameter const& p, double value) {
    if (!fits_int32(value)) {
        send_int32_overflow(p, std::string(get_name()), value);
        return false;
    }
    set_value(p.id, static_cast<std::int32_t>(std::trunc(value)), true);
    return true;
}

bool device::set_given_parameter(parameter const& p) {
    switch (p.get_type()) {
    case parameter::evReal:
        set_value(p.id, instance_scope().get_double(p.name), true);
        return true;
    case parameter::evInteger:
        return set_integer_from_real(p, instance_scope().get_double(p.name));
    case parameter::evText:
        set_value(p.id, instance_scope().get_string(p.name), true);
        return true;
    default:
        voltaic::glError.do_named_packet("INTERNAL-2", p.name, get_name());
        return false;
    }
}

namespace {

// The real defaults of one table sorted once by where a kind that keeps some ids elsewhere
// holds each of them: every device of the kind walked the whole list, testing each id's place
// and comparing each elsewhere default with the value the id reads unset. It is made from the
// table's defaults, places and unset values and is taken only for the same three (the
// defaults compared bit for bit: a changed table may hand out a new list at the old address).
struct placed_defaults {
    std::int8_t const* places = nullptr;
    double const* unset = nullptr;
    std::vector<std::pair<std::uint64_t, double>> made_from;
    std::vector<std::pair<std::int8_t, double>> kept;          // place among the slots, default
    std::vector<std::pair<std::uint64_t, double>> elsewhere;   // every id kept elsewhere
    std::vector<std::pair<std::uint64_t, double>> not_as_read; // those whose unset value differs
};
// A kind meets one table in practice; a few more are remembered, past them it walks the list.
constexpr std::size_t csPlacedPerKind = 4;

// The kinds declared to read their values back as set; written while the plug-ins load, read
// by every device's set-up afterwards (from any thread), so kept in atomics without a lock.
struct read_back_kind {
    std::atomic<std::type_info const*> type{nullptr};
    std::atomic<value_slots_reader> slots{nullptr};
    // Never freed once made (a handful per kind); filled under glReadBackLock.
    mutable std::array<std::atomic<placed_defaults const*>, csPlacedPerKind> placed{};
};
constexpr std::size_t csMaxReadBackKinds = 64;
std::array<read_back_kind, csMaxReadBackKinds> glReadBackKinds{};
std::atomic<std::size_t> glReadBackCount{0};
std::mutex glReadBackLock;
std::vector<std::unique_ptr<placed_defaults>> glPlacedDefaults; // owns every split made

using real_default_list = std::vector<std::pair<std::uint64_t, double>>;

bool placed_from(placed_defaults const& p, real_default_list const& defaults,
                 value_slots const& slots) {
    // The pairs have no padding: their bytes are the ids and the defaults' bits.
    static_assert(sizeof(real_default_list::value_type) == sizeof(std::uint64_t) + sizeof(double));
    return p.places == slots.real_places && p.unset == slots.elsewhere_unset &&
           p.made_from.size() == defaults.size() &&
           (defaults.empty() || std::memcmp(p.made_from.data(), defaults.data(),
                                            defaults.size() * sizeof(defaults.front())) == 0);
}

std::unique_ptr<placed_defaults> place_defaults(real_default_list const& defaults,
                                                value_slots const& slots) {
    auto made = std::make_unique<placed_defaults>();
    made->places = slots.real_places;
    made->unset = slots.elsewhere_unset;
    made->made_from = defaults;
    for (auto const& [id, value] : defaults) {
        if (std::int8_t const at = slots.real_places[id]; at >= 0) {
            made->kept.emplace_back(at, value);
            continue;
        }
        made->elsewhere.emplace_back(id, value);
        if (slots.elsewhere_unset == nullptr ||
            std::bit_cast<std::uint64_t>(slots.elsewhere_unset[id]) !=
                std::bit_cast<std::uint64_t>(value)) {
            made->not_as_read.emplace_back(id, value);
        }
    }
    return made;
}

// The split of the table's real defaults for the kind's slots, or null when the kind has met
// too many tables.
placed_defaults const* placed_for(read_back_kind const& kind, real_default_list const& defaults,
                                  value_slots const& slots) {
    for (auto const& slot : kind.placed) {
        placed_defaults const* const p = slot.load(std::memory_order_acquire);
        if (p == nullptr) {
            break;
        }
        if (placed_from(*p, defaults, slots)) {
            return p;
        }
    }
    std::lock_guard<std::mutex> const hold(glReadBackLock);
    for (auto& slot : kind.placed) {
        placed_defaults const* const p = slot.load(std::memory_order_relaxed);
        if (p == nullptr) {
            glPlacedDefaults.push_back(place_defaults(defaults, slots));
            slot.store(glPlacedDefaults.back().get(), std::memory_order_release);
            return glPlacedDefaults.back().get();
        }
        if (placed_from(*p, defaults, slots)) {
            return p;
        }
    }
    return nullptr;
}

// The declaration of the kind, or null.
read_back_kind const* find_read_back(std::type_info const& kind) {
    std::size_t const count = glReadBackCount.load(std::memory_order_acquire);
    // The kind's own type object is the one its devices name: the address decides at once.
    for (std::size_t k = 0; k < count; ++k) {
        if (glReadBackKinds[k].type.load(std::memory_order_relaxed) == &kind) {
            return &glReadBackKinds[k];
        }
    }
    for (std::size_t k = 0; k < count; ++k) {
        if (*glReadBackKinds[k].type.load(std::memory_order_relaxed) == kind) {
            return &glReadBackKinds[k];
        }
    }
    return nullptr;
}

// One entry's range test on the device's present value, with its message.
bool check_plain(device& d, plain_parameter const& e) {
    parameter const& p = *e.p;
    switch (e.type) {
    case parameter::evInteger:
        if (std::int32_t const v = d.get_value_int(p.id); !plain_in_range(e, v)) {
            return param_range_check<std::int32_t>(p, std::string(d.get_name()), v);
        }
        return true;
    case parameter::evReal:
        if (double const v = d.get_value(p.id); !plain_in_range(e, v)) {
            return param_range_check<double>(p, std::string(d.get_name()), v);
        }
        return true;
    case parameter::evText: {
        std::string const value = d.get_value_str(p.id);
        if (!p.is_in_range<std::string>(value)) {
            voltaic::glError.do_named_packet(
                "DEVICE-20.2", d.get_name(), p.name, value, bracket_text(p.lower_bracket),
                p.get_min<std::string>(), p.get_max<std::string>(), bracket_text(p.upper_bracket));
            return false;
        }
        return true;
    }
    default:
        voltaic::glError.do_named_packet("INTERNAL-2", p.name, d.get_name());
        return false;
    }
}

} // namespace

void declare_values_read_back_as_set(std::type_info const& kind, value_slots_reader slots) {
    std::lock_guard<std::mutex> const hold(glReadBackLock);
    if (find_read_back(kind) != nullptr) {
        return;
    }
    std::size_t const count = glReadBackCount.load(std::memory_order_relaxed);
    if (count == csMaxReadBackKinds) {
        return; // an undeclared kind is only checked in full
    }
    glReadBackKinds[count].type.store(&kind, std::memory_order_relaxed);
    glReadBackKinds[count].slots.store(slots, std::memory_order_relaxed);
    glReadBackCount.store(count + 1, std::memory_order_release);
}

bool values_read_back_as_set(std::type_info const& kind) {
    return find_read_back(kind) != nullptr;
}

bool device::set_instance_parameters() {
    instance_unit unit;
    return set_instance_parameters_of(*this, unit);
}

bool set_instance_parameters_of(device& d, instance_unit& unit) {
    bool ok = true;
    granite::scope& instance_scope = d.instance_scope();
    granite::circuit::parameter_table const* table = d.get_parameter_table();
    granite::circuit::parameter_table::plain_set const* set =
        table != nullptr ? &table->get_plain_set() : nullptr;
    using plain_name = granite::circuit::parameter_table::plain_name;
    // The instance names few of its kind's parameters: each is looked up in the table once,
    // so the walks over the table below test a place instead of looking every name of the
    // table up in the instance scope. Kept in the instance scope's order for the unknown-name
    // messages.
    struct given_entry {
        granite::scope::param const* entry;
        std::size_t place; // in the plain list of the parameter of that name, if any
        granite::circuit::parameter_table::name_map::value_type const* alias; // the alias, if any
    };
    boost::container::small_vector<given_entry, 8> given;
    // The places in the table's walk of the parameters the instance names, in walk order:
    // the walk then tests a place instead of searching the given entries at every step.
    struct named_place {
        std::size_t at;
        given_entry const* entry;
    };
    boost::container::small_vector<named_place, 8> places;
    // Given entries naming an alias (the alias walk stops once every given alias is applied).
    std::size_t aliases = 0;
    for (auto const& [name, entry] : instance_scope.get_params()) {
        given_entry g{&entry, plain_name::csNoPlace, nullptr};
        if (set != nullptr) {
            if (plain_name const* found = set->find(name); found != nullptr) {
                g.place = found->place;
                g.alias = found->alias;
                aliases += g.alias != nullptr ? 1 : 0;
            }
        }
        given.push_back(g);
    }
    for (given_entry const& g : given) {
        if (g.place != plain_name::csNoPlace) {
            places.push_back({g.place, &g});
        }
    }
    if (places.size() > 1) {
        std::sort(places.begin(), places.end(),
                  [](named_place const& a, named_place const& b) { return a.at < b.at; });
    }
    // Whether a value went to its slot otherwise than as the walk's default or given value:
    // under an alias, through a proxy, or by the device's own scope handling.
    bool redirected = false;
    read_back_kind const* const kind = set != nullptr ? find_read_back(typeid(d)) : nullptr;
    // A kind handing out its value arrays takes the table's defaults written there.
    value_slots_reader const reader =
        kind != nullptr ? kind->slots.load(std::memory_order_relaxed) : nullptr;
    value_slots const slots = reader != nullptr ? reader(d) : value_slots{};
    if (set != nullptr) {
        bool scope_handed = false;
        // Held in locals: the device's virtual setters below could, as far as the compiler
        // knows, change the list.
        plain_parameter const* const first = set->list.data();
        std::size_t const count = set->list.size();
        // A given entry: its value through the device's setter.
        auto const apply_given = [&](plain_parameter const& e, given_entry const* g) {
            parameter const& p = *e.p;
            if (!scope_handed && g->entry->is_expression()) {
                d.set_scope(instance_scope);
                scope_handed = true;
                redirected = true;
            }
            if (e.type == parameter::evReal) {
                // The entry at hand is the one a lookup of the name finds first: this scope
                // holds it.
                d.set_value(p.id, instance_scope.get_double(*g->entry), true);
                return;
            }
            ok = d.set_given_parameter(p) && ok;
        };
        // The slots of the given entries are kept aside in a few places on the stack.
        struct saved_slot {
            std::uint64_t id;
            bool real;
            double real_value;
            std::int32_t integer_value;
        };
        std::array<saved_slot, 8> saved; // only the first `kept` are written and read
        if (slots.reals != nullptr && set->ids_distinct && set->defaults_read_out &&
            set->real_id_end <= slots.real_count && set->integer_id_end <= slots.integer_count &&
            places.size() <= saved.size()) {
            // Every real and integer default goes to its slot in one sweep; the slots of the
            // given entries keep what they held until their setter writes them, as in the
            // walk below. Distinct ids make the order of the writes immaterial.
            // A real id's slot, or null for an id the kind keeps elsewhere: its default goes
            // through the setter, and a given one is left to its own setter.
            auto const real_slot = [&slots](std::uint64_t id) -> double* {
                if (slots.real_places == nullptr) {
                    return slots.reals + id;
                }
                std::int8_t const at = slots.real_places[id];
                return at >= 0 ? slots.reals + at : nullptr;
            };
            std::size_t kept = 0;
            std::array<std::uint64_t, 8> given_elsewhere{};
            std::size_t elsewhere = 0;
            for (named_place const& n : places) {
                plain_parameter const& e = first[n.at];
                std::uint64_t const id = e.p->id;
                if (e.type == parameter::evReal) {
                    if (double const* s = real_slot(id); s != nullptr) {
                        saved[kept++] = {id, true, *s, 0};
                    } else {
                        given_elsewhere[elsewhere++] = id;
                    }
                } else if (e.type == parameter::evInteger) {
                    saved[kept++] = {id, false, 0.0, slots.integers[id]};
                }
            }
            if (slots.real_places == nullptr) {
                for (auto const& [id, value] : set->real_defaults) {
                    slots.reals[id] = value;
                }
            } else if (placed_defaults const* const placed =
                           placed_for(*kind, set->real_defaults, slots)) {
                // The setters touch nothing but their own slots and the ids are distinct: the
                // kept slots first and then the setters give what the walk in turn gives.
                for (auto const& [at, value] : placed->kept) {
                    slots.reals[at] = value;
                }
                // Without values held elsewhere, a default the id already reads needs no write
                // (a write that makes the device hold them starts from those same values).
                for (auto const& [id, value] :
                     slots.elsewhere_held ? placed->elsewhere : placed->not_as_read) {
                    if (std::find(given_elsewhere.begin(), given_elsewhere.begin() + elsewhere,
                                  id) == given_elsewhere.begin() + elsewhere) {
                        d.set_value(id, value, false);
                    }
                }
            } else {
                double const* const unset = slots.elsewhere_held ? nullptr : slots.elsewhere_unset;
                for (auto const& [id, value] : set->real_defaults) {
                    if (std::int8_t const at = slots.real_places[id]; at >= 0) {
                        slots.reals[at] = value;
                    } else if ((unset == nullptr || std::bit_cast<std::uint64_t>(unset[id]) !=
                                                        std::bit_cast<std::uint64_t>(value)) &&
                               std::find(given_elsewhere.begin(),
                                         given_elsewhere.begin() + elsewhere,
                                         id) == given_elsewhere.begin() + elsewhere) {
                        d.set_value(id, value, false);
                    }
                }
            }
            for (auto const& [id, value] : set->integer_defaults) {
                slots.integers[id] = value;
            }
            for (std::size_t n = 0; n < kept; ++n) {
                saved_slot const& k = saved[n];
                if (k.real) {
                    *real_slot(k.id) = k.real_value;
                } else {
                    slots.integers[k.id] = k.integer_value;
                }
            }
            // The given entries and the text defaults, in the table's order.
            std::vector<std::size_t> const& others = set->other_defaults;
            auto named = places.begin();
            auto other = others.begin();
            while (named != places.end() || other != others.end()) {
                if (other == others.end() || (named != places.end() && named->at <= *other)) {
                    if (other != others.end() && *other == named->at) {
                        ++other;
                    }
                    apply_given(first[named->at], named->entry);
                    ++named;
                } else {
                    ok = set_plain_default(d, first[*other]) && ok;
                    ++other;
                }
            }
        } else {
            std::size_t cursor = 0;
            std::size_t next_at = places.empty() ? count : places.front().at;
            for (std::size_t k = 0; k < count; ++k) {
                plain_parameter const& e = first[k];
                if (k != next_at) {
                    ok = set_plain_default(d, e) && ok;
                    continue;
                }
                given_entry const* g = places[cursor].entry;
                ++cursor;
                next_at = cursor < places.size() ? places[cursor].at : count;
                apply_given(e, g);
            }
        }
        for (auto const& named : table->get_aliases()) {
            if (aliases == 0) {
                break;
            }
            auto const& [alias, name] = named;
            if (std::none_of(given.begin(), given.end(),
                             [&named](given_entry const& e) { return e.alias == &named; })) {
                continue;
            }
            --aliases;
            redirected = true;
            auto const target = table->get_parameters().find(name);
            if (target == table->get_parameters().end()) {
                voltaic::glError.do_named_packet("INTERNAL-4", alias, d.get_name());
                ok = false;
                continue;
            }
            double const value = instance_scope.get_double(alias);
            // An integer parameter's id counts among the integers: stored as a double it
            // would land on the real parameter of the same id.
            if (target->second.get_type() == parameter::evInteger) {
                if (!fits_int32(value)) {
                    send_int32_overflow(target->second, std::string(d.get_name()), value);
                    ok = false;
                    continue;
                }
                d.set_value(target->second.id, static_cast<std::int32_t>(std::trunc(value)), true);
                continue;
            }
            d.set_value(target->second.id, value, true);
        }
        for (auto const& [proxy, mirrored] : table->get_proxies()) {
            if (instance_scope.find_entry(mirrored) == nullptr) {
                continue;
            }
            auto const target = table->get_parameters().find(proxy);
            if (target != table->get_parameters().end()) {
                redirected = true;
                d.set_value(target->second.id, instance_scope.get_double(mirrored), true);
            }
        }
    }
    static std::string const csUnit = "granite::unit";
    static std::string const csInstMultiplicity = "granite::inst_multiplicity";
    granite::scope::param const* unit_entry = nullptr;
    auto g = given.begin();
    for (auto const& entry : instance_scope.get_params()) {
        std::string const& name = entry.first;
        bool const known = g->place != plain_name::csNoPlace || g->alias != nullptr;
        ++g;
        bool const is_unit = name == csUnit;
        if (is_unit) {
            unit_entry = &entry.second;
        }
        // An instance card's multiplicity reaches the device as its "m" beside this entry.
        if (!known && !is_unit && name != csInstMultiplicity) {
            voltaic::glError.do_named_packet("DEVICE-17", name, d.get_name());
            ok = false;
        }
    }
    // A declared kind's setters touch nothing but their slots: unless the device had the
    // scope in hand, the entry met above is the one a look-up of the name finds.
    if (kind != nullptr && !redirected) {
        unit.known = true;
        unit.entry = unit_entry;
    }
    if (!ok) {
        return false;
    }
    if (set == nullptr || redirected || !set->ids_distinct || kind == nullptr) {
        return d.check_instance_parameters(table);
    }
    // Every value holds what the walk set: an entry left at a default the table knows to lie
    // in range passes, so only the given entries and the entries whose default is not known
    // to pass are tested, in the table's order as the full check tests them.
    plain_parameter const* const first = set->list.data();
    std::vector<std::size_t> const& tested = set->tested_as_default;
    auto named = places.begin();
    auto other = tested.begin();
    while (named != places.end() || other != tested.end()) {
        std::size_t k = 0;
        if (other == tested.end() || (named != places.end() && named->at <= *other)) {
            k = named->at;
            if (other != tested.end() && *other == k) {
                ++other;
            }
            ++named;
        } else {
            k = *other;
            ++other;
        }
        ok = check_plain(d, first[k]) && ok;
    }
    return ok;
}

bool device::check_instance_parameters() {
    return check_instance_parameters(get_parameter_table());
}

bool device::check_instance_parameters(granite::circuit::parameter_table const* table) {
    if (table == nullptr) {
        return true;
    }
    bool ok = true;
    for (plain_parameter const& e : table->get_plain_parameters()) {
        ok = check_plain(*this, e) && ok;
    }
    return ok;
}

std::pair<bool, bool> device::reset_instance_parameters(granite::circuit::flattened& /*circuit*/) {
    if (!holds_instance_scope()) {
        return {false, true}; // released: it held no expression
    }
    granite::scope& own = *scope_.held();
    own.unresolve_expressions();
    own.resolve_expressions(2);
    granite::circuit::parameter_table const* table = get_parameter_table();
    bool changed = false;
    for (auto const& [name, entry] : own.get_params()) {
        if (!entry.is_expression()) {
            continue;
        }
        if (table == nullptr) {
            throw granite::circuit::invalid_parameter(name);
        }
        parameter const& p = table->get_parameter(name);
        double const value = own.get_double(entry);
        double const held = get_value(p.id);
        if (!(value == held)) {
            set_value(p.id, value, true);
            changed = true;
        }
    }
    return {changed, changed ? check_instance_parameters() : true};
}

all_true_return device::apply_param_change(granite::circuit::flattened& circuit, double temperature,
                                           bool force) {
    auto const [changed, valid] = reset_instance_parameters(circuit);
    if (!valid) {
        return all_true_return(false);
    }
    if (changed || force) {
        bool const ok = preprocess(temperature, &circuit).all_true;
        if (ok) {
            apply_multiplicity_linear();
        }
        return all_true_return(ok);
    }
    return all_true_return(true);
}

void device::range_check(double value, double lo, double hi, std::string const& name) {
    if (!(value > hi || value < lo)) {
        return;
    }
    if (model_card() != nullptr) {
        voltaic::glWarning.do_named_packet(
            "DEVICE-19",
            granite::circuit::hierarchical::get_readable_hco_name(model_card()->get_name()),
            get_name(), name, value, lo, hi);
    } else {
        voltaic::glWarning.do_named_packet("DEVICE-20", get_name(), name, value, lo, hi);
    }
}

namespace {

void send_range(device const& d, osprey::output::proxy& channel, std::string const& name,
                double value, std::string const& relation, std::string const& limit) {
    if (d.model_card() != nullptr) {
        channel.do_named_packet("DEVICE-19", d.model_name(), d.get_name(), name, value, relation,
                                limit);
    } else {
        channel.do_named_packet("DEVICE-20", d.get_name(), name, value, relation, limit);
    }
}

} // namespace

void device::range_warn(std::string const& name, double value, std::string const& relation,
                        std::string const& limit) {
    send_range(*this, voltaic::glWarning, name, value, relation, limit);
}

void device::range_error(std::string const& name, double value, std::string const& relation,
                         std::string const& limit) {
    send_range(*this, voltaic::glError, name, value, relation, limit);
}

void device::range_error(std::string const& name, double value, std::string const& relation,
                         std::string const& limit, double limit_value) {
    if (model_card() != nullptr) {
        voltaic::glError.do_named_packet("DEVICE-19.1", model_name(), get_name(), name, value,
                                         relation, limit, limit_value);
    } else {
        voltaic::glError.do_named_packet("DEVICE-20.1", get_name(), name, value, relation, limit,
                                         limit_value);
    }
}

bool device::check_min_max_mos_dim(double w, double l, double pd, double ps, double ad, double as) {
    osprey::options const& registry = osprey::options::instance();
    double const max = registry.get_option_as<double>("maxmos_dim");
    double const min = registry.get_option_as<double>("minmos_dim");
    bool ok = true;
    auto check = [&](char const* id, char const* label, double value, bool allow_negative,
                     double lo, double hi) {
        double const r = granite::util::math::round(value, 6);
        bool const bad = (!allow_negative && r < 0.0) || (r > 0.0 && (r < lo || r > hi));
        if (bad) {
            voltaic::glError.do_named_packet(id, model_name(), get_name(), std::string(label),
                                             value);
            ok = false;
        }
    };
    // Widths and lengths of zero or below mean "not given" and pass.
    check("DEVICE-30", "W", w, true, min, max);
    check("DEVICE-30", "L", l, true, min, max);
    check("DEVICE-30", "PD", pd, false, min, max);
    check("DEVICE-30", "PS", ps, false, min, max);
    check("DEVICE-31", "AD", ad, false, min * min, max * max);
    check("DEVICE-31", "AS", as, false, min * min, max * max);
    if (!ok) {
        voltaic::glMessage.do_named_packet("DEVICE-32");
    }
    return ok;
}

bool device::is_small_resistor(double value, double minimum, bool use_given_minimum,
                               std::string const& text) {
    if (!(value > 0.0)) {
        return true;
    }
    // Asked for by every device with a series resistance: kept per thread until an option
    // changes.
    thread_local osprey::cached_option<double> rmin{"rmin"};
    double const lower = use_given_minimum ? minimum : rmin.get();
    if (value < lower) {
        voltaic::glWarning.do_named_packet("DEVICE-40", get_name(), text, value, lower);
        return true;
    }
    return false;
}

void device::check_nodes() {
    // This runs for every device of the circuit: the marks are a few flat entries, and node
    // names are looked up only for the nodes no stamp uses (normally none). The maps are made
    // only when needed: nearly every device has plain entries that use all its nodes.
    struct candidate {
        std::uint64_t index;
        granite::circuit::node const* first; // the first pin on the index names it
        bool used;
    };
    boost::container::small_vector<candidate, csInlineNodes> marks;
    std::size_t const pins = std::min(pin_nodes.size(), node_indices.size());
    for (std::size_t k = 0; k < pins; ++k) {
        std::uint64_t const index = node_indices[k];
        if (index == 0 || pin_nodes[k] == nullptr ||
            std::any_of(marks.begin(), marks.end(),
                        [index](candidate const& c) { return c.index == index; })) {
            continue;
        }
        marks.push_back({index, pin_nodes[k], false});
    }
    // Once every node is used, the stamps left cannot change the answer.
    std::size_t unmarked = marks.size();
    auto mark = [&marks, &unmarked](std::uint64_t row) {
        for (candidate& c : marks) {
            if (c.index == row && !c.used) {
                c.used = true;
                --unmarked;
            }
        }
    };
    // The rows an entry of the five kinds (and the plain entry) uses are its first and second
    // row, 0 standing for none; an entry of any other kind marks a map itself.
    std::optional<std::map<std::uint64_t, bool>> other_kinds;
    nonlinear_lists const& l = lists();
    using stamp_span = std::span<solver::stamp* const>;
    for (stamp_span list : {stamp_span(linear_stamps), stamp_span(l.nl_static_stamps),
                            stamp_span(l.nl_dynamic_stamps), stamp_span(l.freq_stamps)}) {
        for (solver::stamp* s : list) {
            if (unmarked == 0) {
                break;
            }
            if (s == nullptr) {
                continue;
            }
            std::int32_t const kind = s->get_stamp_type();
            if (kind >= solver::stamp::type_singleton && kind <= solver::stamp::type_plain) {
                mark(s->get_row1());
                mark(s->get_row2());
                continue;
            }
            if (!other_kinds) {
                other_kinds.emplace();
                for (candidate const& c : marks) {
                    other_kinds->emplace(c.index, false);
                }
            }
            s->mark_row(*other_kinds);
        }
    }
    if (other_kinds) {
        for (auto const& [index, used] : *other_kinds) {
            if (used) {
                mark(index);
            }
        }
    }
    // Every device is told, an empty map when all its nodes are used (read only, and the
    // stamp visit runs serially).
    static std::map<std::uint64_t, std::string> const csNoneUnused;
    if (unmarked == 0) {
        print_node_without_stamp(csNoneUnused);
        return;
    }
    std::map<std::uint64_t, std::string> unused;
    for (candidate const& c : marks) {
        if (!c.used) {
            unused.emplace(c.index, c.first->get_id().get_name());
        }
    }
    print_node_without_stamp(unused);
}

void device::print_node_without_stamp(std::map<std::uint64_t, std::string> const& unused) {
    for (auto const& [index, name] : unused) {
        voltaic::glWarning.do_named_packet("DEVICE-36", name, get_name());
    }
}

} // namespace voltaic::devices
