/*
 * Decides whether scale factors apply to a named item, and combines the factors of two scales. A
 * selector tests a name by equality, prefix, suffix or regular expression, and a scale joins its
 * selectors with filters on the master and the model type. For the wildcard and regex kinds
 * update_regex has to run once pattern and kind are set, since matches searches the compiled
 * expression and the constructor does not build it.
 */
#include "granite/circuit/hierarchical/scale.h"

#include <boost/algorithm/string/replace.hpp>

namespace granite {

selector::selector(std::string selector_pattern, std::int32_t selector_kind)
    : pattern(std::move(selector_pattern)), kind(selector_kind) {}

selector::~selector() = default;

void selector::update_regex() {
    switch (kind) {
    case evRegexPosixBasic:
        expression = osprey::regex::pattern(pattern, osprey::regex::evBasic);
        break;
    case evRegexPosixExtended:
        expression = osprey::regex::pattern(pattern, osprey::regex::evExtended);
        break;
    // The anchors make the search cover the whole name: r*1 becomes ^r.*1$, which takes r21 but
    // not xr21.
    case evWildcard: {
        std::string anchored = "^" + pattern + "$";
        boost::algorithm::replace_all(anchored, "*", ".*");
        expression = osprey::regex::pattern(anchored, osprey::regex::evBasic);
        break;
    }
    default:
        break;
    }
}

bool selector::matches(std::string const& name) const {
    switch (kind) {
    case evExact:
        return name == pattern;
    case evStartsWith:
        return name.starts_with(pattern);
    case evEndsWith:
        return name.ends_with(pattern);
    case evWildcard:
    case evRegexPosixBasic:
    case evRegexPosixExtended:
        return expression.search(name);
    default:
        return false;
    }
}

} // namespace granite

namespace granite::circuit::hierarchy {

scale::~scale() = default;

// Factors of the same parameter multiply: 2 here and 3 in other give 6. A parameter missing here
// takes other's factor as it is.
void scale::add_scale(scale const& other) {
    for (auto const& [parameter, factor] : other.factors) {
        auto const [where, inserted] = factors.try_emplace(parameter, factor);
        if (!inserted) {
            where->second *= factor;
        }
    }
}

// An empty master or an empty selector list puts no limit on the item. With exclude set, one
// matching selector is enough to refuse it.
bool scale::applies_to(std::string const& name, std::string const& item_master) const {
    if (!master.empty() && item_master != master) {
        return false;
    }
    bool matched = false;
    for (auto const& s : selectors) {
        if (s.matches(name)) {
            matched = true;
            break;
        }
    }
    if (exclude != 0) {
        return !matched;
    }
    return selectors.empty() || matched;
}

bool scale::applies_to(std::string const& name, std::string const& item_master,
                       std::string const& item_model_type) const {
    if (!model_type.empty() && item_model_type != model_type) {
        return false;
    }
    return applies_to(name, item_master);
}

std::uint64_t scale::get_mem_usage() const {
    // A hash node holds the key, the factor and a link; a list node the selector and two links.
    std::uint64_t bytes = sizeof(*this) + master.capacity() + model_type.capacity();
    for (auto const& [parameter, factor] : factors) {
        bytes += parameter.capacity() + sizeof(std::string) + sizeof(factor) + 16;
    }
    for (auto const& s : selectors) {
        bytes += sizeof(s) + s.pattern.capacity() + 16;
    }
    return bytes;
}

} // namespace granite::circuit::hierarchy
