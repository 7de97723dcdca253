// The run's net voltage assertion rules, held by the output controller and consulted by every
// collection for each net it extracts. The minimum/maximum assertion kind plugs in one creator
// that answers for a net name from the rules (the engine brings none, so every net answers
// null until a kind is plugged in).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace voltaic::output {

class measure;

class net_assertions {
public:
    using creator = std::function<measure*(net_assertions const&, std::string const&)>;

    net_assertions() = default;
    net_assertions(net_assertions const&) = default;
    net_assertions& operator=(net_assertions const&) = default;
    virtual ~net_assertions();

    void clear();
    // A new minimum/maximum assertion on the net's voltage, owned by the caller, or null when
    // no rule applies (or no kind is plugged in).
    [[nodiscard]] measure* create_assert(std::string const& net_name) const;
    static void set_creator(creator make);
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    // Rule texts by net pattern ("default" for the default rule), as read from the rule file.
    std::map<std::string, std::string> rules;
    bool has_rules = false; // at least one "rule:" or "default:" entry was read

private:
    static creator& the_creator();
};

} // namespace voltaic::output
