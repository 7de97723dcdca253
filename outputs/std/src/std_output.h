// The console printer of a simulation run: prints what arrives on the engine's, the circuit
// libraries' and the framework's message and text channels in the console layout, counts
// errors and warnings per message category, and prints the count table when the engine fires
// "vlt/warn_summary". While an instance lives the framework's default printer is gone.
#pragma once

#include <osprey/event/tracker.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <ostream>
#include <string>

namespace osprey::output {
class packet;
}

namespace voltaic::plugin::output {

class std_output : public osprey::event::tracker {
public:
    // Flushes standard output after every text when it is a terminal (progress shows as it
    // comes); otherwise the stream's buffer writes it in blocks, flushed at every error, at
    // least once a second while texts arrive and at the end of the run.
    std_output();
    // As above with the choice given: flush after every text, or only once `flush_every` has
    // passed since the last flush.
    std_output(bool flush_each, std::chrono::steady_clock::duration flush_every);
    std_output(std_output const&) = delete;
    std_output& operator=(std_output const&) = delete;
    ~std_output() override;

    // A message identifier is printed this many times at most; later messages of it are
    // counted as usual but not printed (a file of a million unknown node names would bury the
    // listing), and the summary tells how many were left out. Fatal messages always print.
    static constexpr std::uint64_t csRepeatLimit = 20;

    // One line "N more ID messages" per identifier that went over the repeat limit, then the
    // count table; the table is left out when no error and no warning was counted.
    void print_summary();

    // The category of a message identifier: the text before the first "-", the whole text
    // when it has none, "MISC" for an empty one.
    [[nodiscard]] static std::string category_of(std::string const& id);

    [[nodiscard]] std::map<std::string, std::uint64_t> const& error_counts() const {
        return errors_;
    }
    [[nodiscard]] std::map<std::string, std::uint64_t> const& warning_counts() const {
        return warnings_;
    }

private:
    using counts = std::map<std::string, std::uint64_t>;

    void packet_message(counts* tally, char const* prefix, osprey::output::packet const& p);
    void text_message(counts* tally, char const* prefix, std::string const& text);
    void plain(std::ostream& os, std::string const& text, bool newline);
    // After a text: flushes `os` when it is an error, every text is flushed or the interval
    // has passed.
    void flush_after_text(std::ostream& os, bool error);

    counts errors_;
    counts warnings_;
    counts printed_;   // per message identifier
    counts held_back_; // per message identifier: not printed, over the repeat limit
    std::mutex lock_;
    bool flush_each_;
    std::chrono::steady_clock::duration flush_every_;
    std::chrono::steady_clock::time_point last_flush_;
};

} // namespace voltaic::plugin::output
