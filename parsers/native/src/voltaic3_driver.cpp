#include "voltaic3_driver.h"

#include "statement_cuts.h"
#include "voltaic3_scanner.h"

#include <granite/ast/node.h>
#include <granite/ast/node_pool.h>
#include <granite/dialect_support/driver_support.h>
#include <granite/parser/channels.h>
#include <granite/parser/parser_base.h>
#include <osprey/exceptions.h>
#include <osprey/os/os.h>
#include <osprey/output/proxy.h>
#include <osprey/output/quiet_scope.h>

#include <tbb/parallel_for.h>

#include <algorithm>
#include <fstream>
#include <memory>

namespace granite_parser_implementation {

namespace {

// The file of a netlist that cannot be opened.
class input_failure : public osprey::invalid {
public:
    explicit input_failure(std::string const& path)
        : osprey::invalid("granite_parser_implementation::input_failure: cannot open " + path) {}
};

} // namespace

voltaic3_driver::voltaic3_driver() = default;

voltaic3_driver::voltaic3_driver(granite::ast::node* node,
                                 granite::parser::parser_base* framework_parser)
    : dialect_driver(node, framework_parser) {}

voltaic3_driver::~voltaic3_driver() = default;

bool voltaic3_driver::parse_stream(std::istream& in, std::string const& name) {
    try {
        return run_parse<voltaic3_scanner, voltaic3_parser>(*this, scanner_, in, name);
    } catch (token_too_long const& e) {
        // Bad input, not an internal fault: the user learns where, and why the file stops there.
        set_error();
        osprey::output::proxy(granite::parser::nsErrorChannel)
            .do_named_packet("PARSER-35", name, e.line(), voltaic3_scanner::buffer_size());
    }
    return false;
}

bool voltaic3_driver::parse_file(std::string const& path) {
    std::size_t const parts = parts_ != 0 ? parts_ : osprey::os::get_num_cpus();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw input_failure(path);
    auto const* framework = get_granite_parser();
    bool const whole = parts < 2 || file_is_include() || has_error() ||
                       (framework != nullptr && framework->is_protected_text()) ||
                       trace_lexer(framework) || trace_parser(framework);
    if (whole)
        return parse_stream(in, path);

    std::string text;
    in.seekg(0, std::ios::end);
    text.resize(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0, std::ios::beg);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    std::size_t const by_size = parts_ != 0 ? parts : text.size() / cuMinPartBytes;
    std::vector<statement_cut> const cuts = statement_cuts(text, std::min(parts, by_size));
    if (!cuts.empty() && parse_parts(text, cuts, path))
        return true;
    return parse_string(text, path);
}

namespace {

// The framework parser a part reports to: the file's task (its search paths), a cache of
// found files of its own. Parts never add includes or sections (the cut refuses such files).
class part_framework final : public granite::parser::parser_base {
public:
    bool parse_file(std::string const&) override { return false; }
    bool parse_string(std::string const&) override { return false; }
    bool parse_string(std::string const&, std::string const&) override { return false; }
};

struct part_result {
    granite::ast::node* statements = nullptr; // owned; its first child the part's own title
    bool ok = false;
};

} // namespace

bool voltaic3_driver::parse_parts(std::string const& text, std::vector<statement_cut> const& cuts,
                                  std::string const& path) {
    std::size_t const count = cuts.size() + 1;
    std::vector<part_result> results(count);
    auto* const framework = get_granite_parser();
    tbb::parallel_for(std::size_t{0}, count, [&](std::size_t index) {
        part_result& result = results[index];
        osprey::output::quiet_scope const quiet;
        // Each part's nodes from a pool of its own (a pool is used by one thread at a time),
        // in mapped runs: the calling thread walks the tree and frees it, and slabs from this
        // thread's malloc arena would leave that thread's later blocks to fresh pages.
        granite::ast::node_pool::scope const pool(granite::ast::node_pool::et_slabs::evMappedOnly);
        try {
            auto statements = std::make_unique<granite::ast::node>(granite::ast::evLanguage,
                                                                   std::string("voltaic3"));
            part_framework own;
            if (framework != nullptr)
                own.set_task(framework->get_task());
            voltaic3_driver driver(statements.get(), framework != nullptr ? &own : nullptr);
            std::size_t const begin = index == 0 ? 0 : cuts[index - 1].offset;
            std::size_t const end = index + 1 < count ? cuts[index].offset : text.size();
            // A part after the first gets a title line of its own, just above its first line;
            // every part before the last an end. The end also checks the cut: it reads as the
            // netlist's end only where the scanner is back at a statement start and the grammar
            // at the top level, so a part left with anything pending there fails, and the file
            // is read whole.
            std::string part;
            part.reserve(end - begin + 8);
            if (index > 0) {
                part += "part\n";
                driver.set_first_line(cuts[index - 1].line - 1);
            }
            part.append(text, begin, end - begin);
            if (index + 1 < count)
                part += ".end\n";
            bool const read = driver.parse_string(part, path);
            result.ok = read && quiet.withheld() == 0;
            result.statements = statements.release();
        } catch (...) {
            result.ok = false;
        }
    });

    bool const ok =
        std::all_of(results.begin(), results.end(), [](part_result const& r) { return r.ok; });
    if (ok) {
        if (framework != nullptr)
            framework->set_parsing_file(path);
        granite::ast::node* const top = get_ast_node();
        for (std::size_t index = 0; index < count; ++index) {
            granite::ast::node& statements = *results[index].statements;
            if (top == nullptr)
                continue;
            if (index == 0) {
                top->take_children(statements);
                continue;
            }
            std::size_t const size = statements.get_children().size();
            for (std::size_t child = 1; child < size; ++child)
                top->add_child(statements.take_child(child));
        }
    }
    for (part_result& result : results)
        delete result.statements;
    return ok;
}

} // namespace granite_parser_implementation
