// The option registry: named, typed options set by applications, by the netlist's options
// statement and by the command line. A command-line value is never overwritten by another
// source.
//
// Precedence of set_value_as: the first value becomes the default (source `appdef`); a later
// value with flag true marks the option set by the application (`appset`); values from the
// command line (`cmdln`, through extract_option) stick.
#pragma once

#include "osprey/exceptions.h"
#include "osprey/export.h"

#include <boost/any.hpp>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace osprey {

class mem_info;

// A text restricted to a set of names, each mapped to a number (e.g. a method option).
class OSPREY_API mapped_string {
public:
    mapped_string() = default;
    mapped_string(std::map<std::string, int> choices, std::string value);
    // Sets the value when text names a choice (compared case-insensitively); false otherwise.
    bool parse(std::string const& text);
    [[nodiscard]] std::string const& get_text() const { return value_; }
    [[nodiscard]] int get_number() const;
    [[nodiscard]] std::map<std::string, int> const& get_choices() const { return choices_; }
    bool operator==(mapped_string const& o) const { return value_ == o.value_; }

private:
    std::map<std::string, int> choices_;
    std::string value_;
};

class OSPREY_API option {
public:
    enum et_source_type { none = 0, appdef = 1, appset = 2, cmdln = 3 };
    // Type codes: 0 untyped or other (also unsigned 64-bit), 1 bool, 2 int, 3 double,
    // 4 text, 5 mapped text.
    enum et_value_type { untyped = 0, boolean = 1, integer = 2, real = 3, text = 4, mapped = 5 };
    enum et_state { unset = 0, defaulted = 1, set = 2 };

    // An untyped option with integer 0 as value and default, unset, source `none`.
    explicit option(std::string name);
    // A copy of like (value, default, type, state, source) under another name, without aliases.
    option(std::string name, option const& like);
    option(option const&) = default;
    // Member by member; counts as a change (options::generation).
    option& operator=(option const& other);

    // The value in the asked type (bool, int, double, std::string, uint64, mapped_string);
    // another type throws invalid_option_type.
    template <class T> [[nodiscard]] T get_value_as() const;
    template <class T> [[nodiscard]] T get_default_as() const;
    // Stores value unless the source is the command line; see the file comment for the flag.
    template <class T> void set_value_as(T const& value, bool flag = true);

    // Parses text by the option's type and stores it with source src (see options::extract_option).
    // Returns false and leaves the option unchanged when the text has the wrong form.
    bool set_from_text(std::string const& text, et_source_type src);

    [[nodiscard]] std::string const& get_name() const { return name_; }
    [[nodiscard]] int get_type() const { return type_; }
    [[nodiscard]] int get_state() const { return state_; }
    [[nodiscard]] et_source_type get_source() const { return source_; }
    void set_source(et_source_type s) { source_ = s; }
    [[nodiscard]] boost::any const& get_value() const { return value_; }
    [[nodiscard]] boost::any const& get_default() const { return default_; }
    // The value as text (numbers in their usual form).
    [[nodiscard]] std::string to_string() const;

    // Options that mirror this one while they still hold the application default.
    [[nodiscard]] std::vector<option*> const& get_aliases() const { return aliases_; }
    void add_alias(option* o) { aliases_.push_back(o); }
    void clear_aliases() { aliases_.clear(); }

    // Back to the default value and state.
    void restore_default();

private:
    template <class T> void store(T const& value, bool flag);

    std::string name_;
    boost::any value_;
    boost::any default_;
    std::vector<option*> aliases_;
    int type_ = untyped;
    int state_ = unset;
    et_source_type source_ = none;
};

class OSPREY_API options {
public:
    static options& instance();
    static void shutdown();

    options() = default;
    options(options const&) = delete;
    options& operator=(options const&) = delete;

    // A copy of the value (or the default while unset); an unregistered name throws
    // invalid_option, another type invalid_option_type.
    template <class T> [[nodiscard]] T get_option_as(std::string const& name) const;
    // Creates the option when missing, then sets it with flag true (never over the command line).
    template <class T> void set_option_as(std::string const& name, T const& value);

    // The option, or null.
    [[nodiscard]] option* find(std::string const& name);
    [[nodiscard]] option const* find(std::string const& name) const;
    // The option, entered as option(name) when missing.
    option& get_or_create(std::string const& name);
    [[nodiscard]] bool has(std::string const& name) const;

    // Makes alias an option that follows name (created with name's type and default).
    void add_alias(std::string const& name, std::string const& alias);

    // Sets name from text when it is registered and either its source is not the command line
    // or src is; a wrong form or unregistered name reports on "osprey/error" and changes nothing.
    bool extract_option(std::string const& name, std::string const& text,
                        option::et_source_type src);

    // Every option name, sorted.
    [[nodiscard]] std::vector<std::string> names() const;
    void clear();
    // Deep copy of other, with aliases linked to this registry's own options.
    void clone(options const& other);
    void restore_defaults();
    void get_mem_usage(mem_info& info) const;

    // The count of changes made to any option of any registry (values, defaults, states,
    // aliases, the registries' contents, a registry's end). A reader that keeps what it read
    // may use it as long as this count stays the same (cached_option).
    [[nodiscard]] static std::uint64_t generation() {
        return csGeneration.load(std::memory_order_acquire);
    }
    // Called by every change.
    static void note_change() { csGeneration.fetch_add(1, std::memory_order_acq_rel); }

private:
    static std::atomic<std::uint64_t> csGeneration;
    mutable std::recursive_mutex lock_;
    std::unordered_map<std::string, std::unique_ptr<option>> options_;
    static options* csInstance;
    static bool csCreatedInstance;
};

// One option of the present registry, read again only after some option changed: for readers
// called once per device of a circuit, where the registry's locks and lookup cost more than
// the device's own work. A read that throws leaves nothing kept (the next read throws again).
// Not shared between threads: keep one per thread (thread_local).
template <class T> class OSPREY_API cached_option {
public:
    explicit cached_option(std::string name) : name_(std::move(name)) {}

    [[nodiscard]] T const& get() {
        std::uint64_t const now = options::generation();
        if (!valid_ || now != seen_) {
            value_ = options::instance().get_option_as<T>(name_);
            seen_ = now;
            valid_ = true;
        }
        return value_;
    }

private:
    std::string name_;
    T value_{};
    std::uint64_t seen_ = 0;
    bool valid_ = false;
};

// Chained registration of text defaults: options_easy_init("a", "x")("b", "y");
class OSPREY_API options_easy_init {
public:
    options_easy_init(std::string const& name, char const* value) { (*this)(name, value); }
    options_easy_init& operator()(std::string const& name, char const* value);
};

// Parses a boolean text: "1", "yes", "on", "true", "y", "t" / "0", "no", "off", "false",
// "n", "f" (case-insensitive). Returns false when the text is neither.
OSPREY_API bool parse_bool_text(std::string const& text, bool& out);

} // namespace osprey
