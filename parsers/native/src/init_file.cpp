#include "init_file.h"

#include "grammar_support.h"
#include "voltaic3_driver.h"

#include <granite/parser/channels.h>
#include <granite/parser/parser_base.h>
#include <osprey/os/os.h>
#include <osprey/output/proxy.h>

#include <filesystem>
#include <system_error>

namespace granite_parser_implementation::grammar {

namespace {

bool file_exists(std::string const& path) {
    std::error_code ignored;
    return !path.empty() && std::filesystem::is_regular_file(path, ignored);
}

} // namespace

node* initial_condition_file(voltaic3_driver& driver, std::string* file_name,
                             voltaic3_parser::location_type const& where) {
    std::string name = text(file_name);
    driver.prepare_quoted_string(name);
    auto option = std::make_unique<node>();
    option->add_named_value("rdinit", granite::ast::evStringValue, name);

    // A name in two levels of quotes loses both here; the named value keeps the name as written.
    driver.prepare_quoted_string(name);
    std::string const expanded = osprey::os::expand_from_env(name);
    auto container = std::make_unique<node>(granite::ast::evIncludeContainer, expanded);

    auto* framework = driver.get_granite_parser();
    std::string path = framework ? framework->resolve_path(expanded) : expanded;
    if (!file_exists(path)) {
        path = expanded;
        if (framework && !std::filesystem::path(expanded).has_root_path()) {
            std::string const start = framework->get_init_dir();
            if (!start.empty())
                path = framework->resolve_path(start + "/" + expanded);
        }
    }
    if (file_exists(path)) {
        node* body = container->add_child(new node());
        if (framework) {
            if (!framework->add_include(path, "voltaic3", body))
                driver.context_error(where, ".include path is invalid: " + path);
            osprey::output::proxy(granite::parser::nsInfoChannel)
                .do_named_packet("PARSER-28", path);
        }
    }
    option->add_child(container.release());
    return option.release();
}

node* file_name_option(voltaic3_driver& driver, std::string const& name, std::string* file_name) {
    std::string value = text(file_name);
    driver.prepare_quoted_string(value);
    auto* option = new node(granite::ast::evNamedValue, name);
    option->add_child(granite::ast::evStringValue, value);
    return option;
}

} // namespace granite_parser_implementation::grammar
