// The circuit netlist's line writer, which breaks long lines into "+ " continuation lines at
// blanks, and the netlist run's messages in the host's messages panel, counted per class.
#pragma once

#include <array>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace host::sdk {
class IPart;
class IWorkspace;
} // namespace host::sdk

namespace lumenta {

class ILMSEPreferences;

// The message classes of a netlist run, in the order of their counters.
enum class et_netlist_message { error, warning, hint };

class TNetlistLineWriter {
public:
    // netlist: where WriteWrapped writes (none: lines are dropped). workspace: where messages
    // are shown (none: they are only counted). preferences: the hint and warning switches
    // (none: everything is shown).
    TNetlistLineWriter(std::ostream* netlist, std::shared_ptr<host::sdk::IWorkspace> workspace,
                       std::shared_ptr<ILMSEPreferences> preferences);

    // Writes one logical line, trimmed, ending in CR LF. A line over 80 characters is broken
    // at blanks into pieces of about 80, each further piece starting with APrefix ("*" and
    // APrefix for a comment line); nothing after a ";" or a double quote is broken. An empty
    // line or a line of one character writes nothing.
    void WriteWrapped(std::string_view ALine, std::string_view APrefix);

    // Shows the message in the messages panel, with a cross-probe to the part when one is
    // given (the text then starts with the part's designator with the Spice prefix of its
    // simulation model, "XU1 - "), and counts it. Hints and warnings the preferences switch off are
    // dropped uncounted.
    void AddNetlistMessage(et_netlist_message AClass, host::sdk::IPart const* APart,
                           std::string_view AText);

    [[nodiscard]] int Count(et_netlist_message c) const {
        return FNetlistErrorCount[static_cast<std::size_t>(c)];
    }
    // An empty line, which WriteWrapped leaves out.
    void WriteEmptyLine() { WriteLine({}); }

    std::array<int, 3> FNetlistErrorCount{};
    // Set once a message went to the panel, so the run shows the panel at its end.
    bool FShowMessageView = false;

private:
    void WriteLine(std::string_view text);

    std::ostream* netlist_;
    std::shared_ptr<host::sdk::IWorkspace> workspace_;
    std::shared_ptr<ILMSEPreferences> preferences_;
};

} // namespace lumenta
