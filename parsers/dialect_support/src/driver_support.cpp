/*
 * Gives the dialect drivers their link to the surroundings: source positions, trace switches and
 * file lookup. Positions of the generated parser are converted into the framework's own type, by
 * value for messages and on the heap for tree nodes. The trace and file functions ask the
 * framework parser when there is one, and otherwise fall back to the environment or to the name as
 * given.
 */
#include "granite/dialect_support/driver_support.h"

#include <granite/parser/parser_base.h>
#include <osprey/os/os.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace granite_parser_implementation {

namespace {

// Clamps to 0, since casting a negative value straight to unsigned would give a huge line or
// column.
std::uint64_t counter(int value) {
    return value < 0 ? 0 : static_cast<std::uint64_t>(value);
}

bool file_exists(std::string const& path) {
    // With an error code the lookup does not throw on a file system error; such a path counts as
    // absent.
    std::error_code ignored;
    return !path.empty() && std::filesystem::exists(path, ignored);
}

} // namespace

granite::parser::info_netlist message_location(location const& where) {
    // The end column lies one past the last character, so a message shows one less, but at least
    // 1: 8 becomes 7, and 0 or 1 becomes 1.
    std::uint64_t const end_column = counter(where.end.column);
    return granite::parser::info_netlist(
        where.begin.filename ? *where.begin.filename : std::string(), counter(where.begin.line),
        counter(where.end.line), counter(where.begin.column), end_column > 1 ? end_column - 1 : 1);
}

// Spans from the start of first to the end of last and keeps the end column unreduced, unlike
// message_location. The caller owns the returned object.
granite::parser::info_netlist* node_location(location const& first, location const& last) {
    // By reference: a location per statement must not copy its file's path.
    static std::string const csNoFile;
    std::string const& file = first.begin.filename ? *first.begin.filename : csNoFile;
    return new granite::parser::info_netlist(file, counter(first.begin.line),
                                             counter(last.end.line), counter(first.begin.column),
                                             counter(last.end.column));
}

bool trace_lexer(granite::parser::parser_base const* framework_parser) {
    if (framework_parser)
        return framework_parser->trace_lexer_enabled();
    return osprey::os::getenv_bool("GRANITE_TRACE_LEXER");
}

bool trace_parser(granite::parser::parser_base const* framework_parser) {
    if (framework_parser)
        return framework_parser->trace_parser_enabled();
    return osprey::os::getenv_bool("GRANITE_TRACE_PARSER");
}

std::string find_init_file(granite::parser::parser_base* framework_parser,
                           std::string const& expanded) {
    std::string path = framework_parser ? framework_parser->resolve_path(expanded) : expanded;
    if (!file_exists(path)) {
        // After a miss the path as given is tried. A relative one is looked up from the init
        // directory instead, if that is known: "a.inc" with "/w" becomes "/w/a.inc".
        path = expanded;
        if (framework_parser && !std::filesystem::path(expanded).has_root_path()) {
            std::string const start = framework_parser->get_init_dir();
            if (!start.empty())
                path = framework_parser->resolve_path(start + "/" + expanded);
        }
    }
    return file_exists(path) ? path : std::string();
}

std::string find_netlist_file(granite::parser::parser_base* framework_parser,
                              std::string const& name) {
    // These names come back unchanged and without a check that the file exists.
    if (framework_parser == nullptr || name.empty() || std::filesystem::path(name).has_root_path())
        return name;
    return framework_parser->find_existing_file(name);
}

} // namespace granite_parser_implementation
