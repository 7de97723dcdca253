// The console printer of a simulation run: prints what arrives on the engine's, the circuit
// libraries' and the framework's message and text channels in the console layout, counts
// errors and warnings per message category, and prints the count table when the engine fires
// "vlt/warn_summary". While an instance lives the framework's default printer is gone.
#pragma once

#include <osprey/event/tracker.h>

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
    std_output();
    std_output(std_output const&) = delete;
    std_output& operator=(std_output const&) = delete;
    ~std_output() override;

    // The count table; nothing when no error and no warning was counted.
    void print_summary();

    // The category of a message identifier: the text before the first "-", the whole text
    // when it has none, "MISC" for an empty one.
    [[nodiscard]] static std::string category_of(std::string const& id);

    [[nodiscard]] std::map<std::string, std::uint64_t> const& error_counts() const { return errors_; }
    [[nodiscard]] std::map<std::string, std::uint64_t> const& warning_counts() const { return warnings_; }

private:
    using counts = std::map<std::string, std::uint64_t>;

    void packet_message(counts* tally, char const* prefix, osprey::output::packet const& p);
    void text_message(counts* tally, char const* prefix, std::string const& text);
    void plain(std::ostream& os, std::string const& text, bool newline);

    counts errors_;
    counts warnings_;
    std::mutex lock_;
};

} // namespace voltaic::plugin::output
