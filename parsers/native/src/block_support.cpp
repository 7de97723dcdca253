/*
 * Builds condition nodes and include statements, and retypes model-like instance parameters. An
 * include is put together as a tree node first and then registered with the framework parser,
 * which fills its anchor later.
 */
#include "block_support.h"

#include "voltaic3_driver.h"

#include <granite/parser/parser_base.h>
#include <osprey/os/os.h>

namespace granite_parser_implementation::grammar {

void mark_model_parameter(node& parameter) {
    if (parameter.get_type() != granite::ast::evNamedValue || !parameter.has_children())
        return;
    // Only the first child is looked at. The name test is a case-sensitive substring search, so
    // "nmodel" matches too.
    node* value = parameter[0];
    if (value->get_type() == granite::ast::evExpressionValue &&
        parameter.get_value().find("model") != std::string::npos)
        value->set_type(granite::ast::evStringButMightBeExpressionValue);
}

node* condition(voltaic3_driver& driver, std::string* expression) {
    std::string value = text(expression);
    driver.prepare_expression(value);
    return new node(granite::ast::evConditional, value);
}

node* include_statement(voltaic3_driver& driver, std::string* file, node* parameters,
                        voltaic3_parser::location_type const& where) {
    node_ptr list(parameters);
    std::string section;
    // The loop doesn't stop at a match, so a later section replaces an earlier one. The text is
    // copied, and the parameter itself stays in the list.
    if (list && list->has_children())
        for (node const* parameter : list->get_children())
            if (parameter->get_type() == granite::ast::evNamedValue &&
                parameter->get_value() == "section" && parameter->has_children())
                section = (*parameter)[0]->get_value();

    std::string path = text(file);
    // The order matters: quotes would hide the real name from the expansion, and resolve_path
    // needs the expanded text.
    driver.prepare_quoted_string(path);
    path = osprey::os::expand_from_env(path);
    auto* framework = driver.get_granite_parser();
    if (framework)
        path = framework->resolve_path(path);

    auto container = std::make_unique<node>(granite::ast::evIncludeContainer, path);
    // The anchor is in the container before the task learns of it: it is owned by the tree from
    // the start, and the task withdraws what a failed parse registered.
    node* anchor = container->add_child(granite::ast::evNetlistContainer, std::string());
    if (framework) {
        bool const accepted =
            section.empty() ? framework->add_include(path, "voltaic3", anchor)
                            : framework->add_include_section(path, section, "voltaic3", anchor);
        // A refused path is only reported; the container is still returned with its empty anchor.
        if (!accepted)
            driver.context_error(where, ".include path is invalid: " + path);
    }
    // Added last, so the anchor remains the container's first child.
    take_all(*container, list.release());
    return container.release();
}

} // namespace granite_parser_implementation::grammar
