// API-built databases for the expander's tests, in the test language.
#pragma once

#include "expander_testing/language.h"

#include <granite/circuit/hierarchical/hierarchical.h>

#include <filesystem>
#include <string>
#include <vector>

namespace expander_testing {

struct fixture {
    fixture();

    // A subcircuit of the top level with its ports.
    granite::circuit::hierarchy::subcircuit& subcircuit(std::string const& name,
                                                        std::vector<std::string> const& ports);
    // An instance in a body; connections by position ("net") or by name ("pin=net").
    granite::circuit::hierarchy::instance& instance(granite::circuit::hierarchy::block& body,
                                                    std::string const& name,
                                                    std::string const& master,
                                                    std::vector<std::string> const& pins);
    granite::circuit::hierarchy::instance& top_instance(std::string const& name,
                                                        std::string const& master,
                                                        std::vector<std::string> const& pins);
    // amp (in, out) with w=1 and r1 res (in, mid) r={w*2}.
    granite::circuit::hierarchy::subcircuit& amp();

    granite::circuit::hierarchical db;
    granite::circuit::hierarchy::subcircuit& root;
};

// While it lives, the installation root is a temporary directory whose connect-module
// templates define the rule "std".
class template_root {
public:
    template_root();
    template_root(template_root const&) = delete;
    template_root& operator=(template_root const&) = delete;
    ~template_root();
    // The template of rule "std", in generic form.
    [[nodiscard]] std::string std_template() const;

private:
    std::filesystem::path root_;
    std::string old_;
};

} // namespace expander_testing
