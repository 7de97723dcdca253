#include "std_output.h"

#include <osprey/alf.h>
#include <osprey/event/transmitter.h>
#include <osprey/output/default_printer.h>
#include <osprey/output/packet.h>

#include <boost/any.hpp>
#include <boost/format.hpp>

#include <iostream>
#include <set>
#include <typeinfo>

#include <unistd.h>

namespace voltaic::plugin::output {

namespace {

char const* const csFatal = "** FATAL ** ";
char const* const csError = "* ERROR * ";
char const* const csWarning = "* WARNING * ";
char const* const csMessage = "* MESSAGE * ";

// A listing written to a file or a pipe is flushed at least this often while texts arrive,
// so that a reader following it stays close behind.
constexpr std::chrono::steady_clock::duration csFlushEvery = std::chrono::seconds(1);

// A packet channel carries a packet pointer; any other argument fails the conversion before
// anything is counted or printed.
osprey::output::packet const& packet_of(boost::any const& a) {
    if (auto const* p = boost::any_cast<osprey::output::packet*>(&a))
        return **p;
    return *boost::any_cast<osprey::output::packet const*>(a);
}

std::string const& text_of(boost::any const& a) {
    return boost::any_cast<std::string const&>(a);
}

// The formatted message; empty for a packet without payload.
std::string packet_text(osprey::output::packet const& p) {
    auto const* pl = p.get_payload();
    return pl != nullptr ? pl->to_string() : std::string();
}

void increment_count(std::map<std::string, std::uint64_t>& m, std::string const& id) {
    ++m[std_output::category_of(id)];
}

} // namespace

std::string std_output::category_of(std::string const& id) {
    if (id.empty())
        return "MISC";
    return id.substr(0, id.find('-'));
}

std_output::std_output() : std_output(::isatty(STDOUT_FILENO) == 1, csFlushEvery) {}

std_output::std_output(bool flush_each, std::chrono::steady_clock::duration flush_every)
    : flush_each_(flush_each), flush_every_(flush_every),
      last_flush_(std::chrono::steady_clock::now()) {
    using any = boost::any&;
    auto packets = [this](char const* channel, counts* tally, char const* prefix) {
        track(osprey::event::connect(channel, [this, tally, prefix](any a) {
            packet_message(tally, prefix, packet_of(a));
        }));
    };
    auto texts = [this](char const* channel, std::ostream* os, bool newline) {
        track(osprey::event::connect(
            channel, [this, os, newline](any a) { plain(*os, text_of(a), newline); }));
    };
    auto raw_packets = [this](char const* channel, std::ostream* os) {
        track(osprey::event::connect(
            channel, [this, os](any a) { plain(*os, packet_text(packet_of(a)), false); }));
    };
    // The framework's channels carry texts and, for its catalogue messages, packets.
    auto text_messages = [this](char const* channel, counts* tally, char const* prefix) {
        track(osprey::event::connect(channel, [this, tally, prefix](any a) {
            if (a.type() == typeid(std::string))
                text_message(tally, prefix, text_of(a));
            else
                packet_message(tally, prefix, packet_of(a));
        }));
    };

    packets("vlt/fatal", &errors_, csFatal);
    packets("vlt/error", &errors_, csError);
    packets("vlt/warning", &warnings_, csWarning);
    packets("vlt/message", nullptr, csMessage);
    texts("vlt/stdout_string", &std::cout, false);
    texts("vlt/stdout_string_newline", &std::cout, true);
    raw_packets("vlt/stdout_packet", &std::cout);
    texts("vlt/stderr_string", &std::cerr, false);
    texts("vlt/stderr_string_newline", &std::cerr, true);
    raw_packets("vlt/stderr_packet", &std::cerr);
    track(osprey::event::connect("vlt/warn_summary", [this] { print_summary(); }));
    texts("granite/stdout", &std::cout, true);
    texts("granite/stderr", &std::cerr, true);
    packets("granite/info", nullptr, csMessage);
    packets("granite/warn", &warnings_, csWarning);
    packets("granite/error", &errors_, csError);
    packets("granite/packet/info", nullptr, csMessage);
    packets("granite/packet/warn", &warnings_, csWarning);
    packets("granite/packet/error", &errors_, csError);
    texts("osprey/stdout", &std::cout, true);
    text_messages("osprey/info", nullptr, csMessage);
    text_messages("osprey/warn", &warnings_, csWarning);
    text_messages("osprey/error", &errors_, csError);
    texts("resdb2xxx/stdout_string_newline", &std::cout, true);

    // Every framework message goes through this printer from now on.
    if (osprey::nsDefaultOspreyOutputPtr != nullptr) {
        delete osprey::nsDefaultOspreyOutputPtr;
        osprey::nsDefaultOspreyOutputPtr = nullptr;
    }
}

std_output::~std_output() {
    // The framework's own printer comes back.
    if (osprey::nsDefaultOspreyOutputPtr == nullptr)
        osprey::nsDefaultOspreyOutputPtr = new osprey::default_osprey_output();
    disconnect_all();
}

void std_output::packet_message(counts* tally, char const* prefix,
                                osprey::output::packet const& p) {
    std::lock_guard guard(lock_);
    auto const& id = p.get_format_name();
    if (tally != nullptr)
        increment_count(*tally, id);
    if (!id.empty() && prefix != csFatal && ++printed_[id] > csRepeatLimit) {
        ++held_back_[id];
        return;
    }
    std::cout << '\n' << prefix << packet_text(p);
    if (!id.empty())
        std::cout << " (" << id << ")";
    std::cout << "\n\n";
    flush_after_text(std::cout, tally == &errors_);
}

void std_output::text_message(counts* tally, char const* prefix, std::string const& text) {
    std::lock_guard guard(lock_);
    if (tally != nullptr)
        increment_count(*tally, std::string());
    std::cout << '\n' << prefix << text << "\n\n";
    flush_after_text(std::cout, tally == &errors_);
}

void std_output::plain(std::ostream& os, std::string const& text, bool newline) {
    std::lock_guard guard(lock_);
    os << text;
    if (newline)
        os << '\n';
    flush_after_text(os, false);
}

// A write call per text cost more than the rest of a short run's listing. Standard error stays
// unbuffered; a text there flushes standard output first (the streams are tied), so the two
// keep their order when they go to one file. Errors are rare and a reader of the listing (a
// person or a program waiting on a pipe) wants them at once: they are always flushed.
void std_output::flush_after_text(std::ostream& os, bool error) {
    if (&os != &std::cout || error) {
        os.flush();
        return;
    }
    auto const now = std::chrono::steady_clock::now();
    if (flush_each_ || now - last_flush_ >= flush_every_) {
        os.flush();
        last_flush_ = now;
    }
}

// Runs after the analyses, when nothing else prints: no lock.
void std_output::print_summary() {
    if (!held_back_.empty()) {
        std::cout << '\n';
        for (auto const& [id, n] : held_back_)
            std::cout << n << " more " << id << " messages\n";
    }
    std::set<std::string> categories;
    for (auto const& [c, n] : warnings_)
        categories.insert(c);
    for (auto const& [c, n] : errors_)
        categories.insert(c);
    if (categories.empty())
        return;

    std::string const rule(53, '=');
    std::uint64_t total_errors = 0, total_warnings = 0;
    std::cout << "\n**************** ERROR/WARNING COUNT ****************\n";
    for (auto const& c : categories) {
        auto const e = errors_[c];
        auto const w = warnings_[c];
        total_errors += e;
        total_warnings += w;
        std::cout << boost::format("Type: %-12s  #errors: %4d    #warnings: %4d\n") % c % e % w;
    }
    std::cout << rule << '\n'
              << boost::format("  --TOTAL--         #errors: %4d    #warnings: %4d\n") %
                     total_errors % total_warnings
              << rule << "\n\n"
              << std::flush;

    auto& record = osprey::alf::instance("__MAIN__");
    if (total_errors != 0)
        record.set_entry<unsigned long long>("errors", total_errors);
    if (total_warnings != 0)
        record.set_entry<unsigned long long>("warnings", total_warnings);
}

} // namespace voltaic::plugin::output
