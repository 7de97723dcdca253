// The parser object of the IsSpice dialect "isspice": what the parse task creates through the
// registry's factory for each IsSpice netlist or included file. It reads one file or one text
// with the dialect's driver, under the node and for the task the parse task gave it.
#pragma once

#include <granite/parser/parser_base.h>

#include <memory>
#include <string>

namespace granite_parser_implementation {
class isspice_driver;
}

namespace granite::parser {

class parser_isspice : public parser_base {
public:
    parser_isspice();
    ~parser_isspice() override;

    // The dialect's factory: a new parser object owned by the caller.
    [[nodiscard]] static parser_base* create_parser();

    // Each returns false without a report when no node or no task was given; otherwise the
    // driver's result. A text without a name is read as "string stream".
    [[nodiscard]] bool parse_file(std::string const& path) override;
    [[nodiscard]] bool parse_string(std::string const& text) override;
    [[nodiscard]] bool parse_string(std::string const& text, std::string const& name) override;

    [[nodiscard]] granite_parser_implementation::isspice_driver& get_driver() { return *driver_; }

private:
    std::unique_ptr<granite_parser_implementation::isspice_driver> driver_;
};

// Registers the dialect with the parser registry (the factory "isspice", the extension
// ".isspice", and the default dialect only when none is set) and its device vocabulary with the
// language registry; returns 1.
int osprey_plugin_init_granite_parser_isspice();

} // namespace granite::parser
