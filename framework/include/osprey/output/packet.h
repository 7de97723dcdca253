// Messages as packets: an identifier such as "TRAN-1" and a payload of up to ten typed
// arguments. A named packet takes its format ("%1%" markers, boost::format syntax) from the
// message catalogues; an identifier without a catalogue entry still prints the identifier and
// its arguments.
#pragma once

#include "osprey/export.h"

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace osprey::output {

class OSPREY_API payload {
public:
    using argument = std::variant<std::string, double, std::int64_t, std::uint64_t>;

    payload(std::string format, std::vector<argument> args);
    virtual ~payload();

    // The format with the arguments in place of their markers; with an empty format, the
    // arguments separated by ", ".
    [[nodiscard]] virtual std::string to_string() const;
    [[nodiscard]] virtual std::unique_ptr<payload> clone() const;

    [[nodiscard]] std::string const& get_format() const { return format_; }
    [[nodiscard]] std::size_t get_arg_count() const { return args_.size(); }
    [[nodiscard]] argument const& get_arg(std::size_t i) const { return args_.at(i); }
    [[nodiscard]] std::string arg_text(std::size_t i) const;

private:
    std::string format_;
    std::vector<argument> args_;
};

// Converts one message argument: texts, integers and doubles keep their kind, anything else
// printable is written out through operator<< at the time of the call.
template <class T> payload::argument to_argument(T const& v) {
    if constexpr (std::is_convertible_v<T const&, std::string const&> ||
                  std::is_convertible_v<T const&, char const*>)
        return std::string(v);
    else if constexpr (std::is_same_v<T, bool>)
        return static_cast<std::int64_t>(v ? 1 : 0);
    else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
        return static_cast<std::int64_t>(v);
    else if constexpr (std::is_integral_v<T>)
        return static_cast<std::uint64_t>(v);
    else if constexpr (std::is_enum_v<T>)
        return static_cast<std::int64_t>(v);
    else if constexpr (std::is_floating_point_v<T>)
        return static_cast<double>(v);
    else {
        std::ostringstream os;
        os << v;
        return os.str();
    }
}

class OSPREY_API packet {
public:
    packet();
    // An unnamed packet of one argument, e.g. packet("  %1%", text).
    template <class T> packet(std::string format, T const& arg) {
        set_payload(std::make_unique<payload>(std::move(format),
                                              std::vector<payload::argument>{to_argument(arg)}));
    }
    packet(packet const& other);
    packet& operator=(packet const& other);
    packet(packet&&) noexcept;
    packet& operator=(packet&&) noexcept;
    virtual ~packet();

    [[nodiscard]] std::string const& get_format_name() const { return name_; }
    void set_format_name(std::string name) { name_ = std::move(name); }

    // The formatted text; "" without a payload.
    [[nodiscard]] std::string to_string() const;
    // Deletes the payload and empties the identifier.
    void clear();
    // Copies other's payload and identifier.
    void clone(packet const& other);

    [[nodiscard]] payload const* get_payload() const { return payload_.get(); }
    void set_payload(std::unique_ptr<payload> p);

private:
    std::string name_;
    std::unique_ptr<payload> payload_;
};

// The catalogue format of an identifier ("" when it has none; the lookup never fails).
OSPREY_API std::string lookup_format(std::string const& id);

class OSPREY_API named_packet : public packet {
public:
    template <class... A> explicit named_packet(std::string const& id, A const&... args) {
        static_assert(sizeof...(A) <= 10, "a message carries at most ten arguments");
        set_format_name(id);
        set_payload(std::make_unique<payload>(
            lookup_format(id), std::vector<payload::argument>{to_argument(args)...}));
    }
};

} // namespace osprey::output
