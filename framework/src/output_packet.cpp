/*
 * Turns a format text and its typed arguments into one message text. A packet pairs a name with an
 * optional payload, and its to_string decides whether the name or the payload's format leads the
 * text. Copies of a packet go through clone, which duplicates the payload, so two packets do not
 * share one.
 */
#include "osprey/output/packet.h"

#include "osprey/output/named_formats.h"

#include <boost/format.hpp>

namespace osprey::output {

payload::payload(std::string format, std::vector<argument> args)
    : format_(std::move(format)), args_(std::move(args)) {}

payload::~payload() = default;

std::string payload::arg_text(std::size_t i) const {
    return std::visit(
        [](auto const& v) -> std::string {
            // The other alternatives of the variant need a stream inserter, or this branch does
            // not compile.
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>)
                return v;
            else {
                std::ostringstream os;
                os << v;
                return os.str();
            }
        },
        args_.at(i));
}

std::string payload::to_string() const {
    if (format_.empty()) {
        std::string out;
        for (std::size_t i = 0; i < args_.size(); ++i) {
            if (i)
                out += ", ";
            out += arg_text(i);
        }
        return out;
    }
    try {
        // The constructor parses the text and can already throw, so it stands inside the try. With
        // the argument count bits masked out, "%1% of %2%" and the single argument 3 give "3 of ".
        boost::format f(format_);
        // Catalogue entries may use fewer or more markers than the code sends.
        f.exceptions(boost::io::all_error_bits ^
                     (boost::io::too_many_args_bit | boost::io::too_few_args_bit));
        for (auto const& a : args_)
            std::visit([&f](auto const& v) { f % v; }, a);
        return f.str();
    } catch (boost::io::format_error const&) {
        // A malformed catalogue text must not lose the message: print it raw with the arguments.
        std::string out = format_;
        // The text "x %" with the arguments 1 and 2 comes out as "x % 1, 2".
        for (std::size_t i = 0; i < args_.size(); ++i)
            out += (i ? ", " : " ") + arg_text(i);
        return out;
    }
}

std::unique_ptr<payload> payload::clone() const {
    return std::make_unique<payload>(*this);
}

packet::packet() = default;
packet::packet(packet const& other) {
    clone(other);
}
packet& packet::operator=(packet const& other) {
    if (this != &other)
        clone(other);
    return *this;
}
packet::packet(packet&&) noexcept = default;
packet& packet::operator=(packet&&) noexcept = default;
packet::~packet() = default;

std::string packet::to_string() const {
    if (!payload_)
        return "";
    // Without a format the name leads: the name "N" with the arguments 1 and 2 gives "N: 1, 2",
    // and without arguments just "N".
    if (payload_->get_format().empty() && !name_.empty()) {
        std::string args = payload_->to_string();
        return args.empty() ? name_ : name_ + ": " + args;
    }
    return payload_->to_string();
}

void packet::clear() {
    payload_.reset();
    name_.clear();
}

void packet::clone(packet const& other) {
    name_ = other.name_;
    payload_ = other.payload_ ? other.payload_->clone() : nullptr;
}

void packet::set_payload(std::unique_ptr<payload> p) {
    payload_ = std::move(p);
}

std::string lookup_format(std::string const& id) {
    return nsOutputNamedFormats.lookup(id);
}

} // namespace osprey::output
