/*
 * Prints the info, warn and error events to the console. The constructor connects a handler to
 * each topic; the handler hands its payload to print(), which gets the text from text_of() and
 * writes it after a prefix, info to standard output and the other two to standard error.
 */
#include "osprey/output/default_printer.h"

#include "osprey/event/transmitter.h"
#include "osprey/output/packet.h"

#include <cstdlib>
#include <iostream>
#include <mutex>

namespace osprey {

default_osprey_output* nsDefaultOspreyOutputPtr = nullptr;

namespace {
std::mutex print_lock;

// Evaluated for each info event, so the variable is not cached. Case is ignored: YES counts as
// yes, while 2 or an empty value leaves info off.
bool info_enabled() {
    char const* v = std::getenv("OSPREY_INFO");
    if (!v)
        return false;
    std::string s(v);
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s == "1" || s == "yes" || s == "on" || s == "true" || s == "y" || s == "t";
}
} // namespace

default_osprey_output::default_osprey_output() {
    track(event::connect("osprey/info", [](boost::any& a) {
        if (info_enabled())
            print(std::cout, "INFO: ", a);
    }));
    track(event::connect("osprey/warn", [](boost::any& a) { print(std::cerr, "WARN: ", a); }));
    track(event::connect("osprey/error", [](boost::any& a) { print(std::cerr, "ERROR: ", a); }));
}

default_osprey_output::~default_osprey_output() {
    if (nsDefaultOspreyOutputPtr == this)
        nsDefaultOspreyOutputPtr = nullptr;
}

std::string default_osprey_output::text_of(boost::any const& a) {
    if (auto s = boost::any_cast<std::string>(&a))
        return *s;
    if (auto p = boost::any_cast<output::packet const*>(&a)) {
        if (!*p)
            return "";
        std::string t = (*p)->to_string();
        auto const& id = (*p)->get_format_name();
        // Name the identifier when the catalogue knew it, so users can look it up.
        if (!id.empty() && (*p)->get_payload() && !(*p)->get_payload()->get_format().empty())
            t += " (" + id + ")";
        return t;
    }
    // any_cast matches the exact type, so a pointer to a non-const packet needs its own case; it
    // is made const and goes through the branch above.
    if (auto p = boost::any_cast<output::packet*>(&a))
        return text_of(boost::any(static_cast<output::packet const*>(*p)));
    if (auto c = boost::any_cast<char const*>(&a))
        return *c ? *c : "";
    return "";
}

void default_osprey_output::print(std::ostream& os, char const* prefix, boost::any const& a) {
    std::string t = text_of(a);
    // Taken after the text is built, so the lock covers just the writes, which must not interleave
    // with another thread's.
    std::lock_guard lock(print_lock);
    os << prefix << t;
    if (t.empty() || t.back() != '\n')
        os << '\n';
    os.flush();
}

} // namespace osprey
