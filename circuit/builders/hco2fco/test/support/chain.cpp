// The netlist-to-flattened-circuit chain for tests.
#include "hco2fco_testing/chain.h"

#include <granite/circuit/expander/expander.h>
#include <granite/circuit/flattened/hdl_ward.h>
#include <granite/circuit/hco2fco/expansion_walker.h>

#include <gtest/gtest.h>

#include <sstream>

namespace hco2fco_testing {

// Runs a netlist through conversion, expansion and the walker, and hands back one result holding
// the flattened circuit, the messages and the failure flag. The text entry point parses first and
// then uses the database one, which can also be called by itself. The accessors only read the
// finished result, and the report is empty when there is no circuit.
std::vector<std::string> expansion::ids() const {
    std::vector<std::string> out;
    for (ast2hco_testing::message const& m : messages) {
        out.push_back(m.id);
    }
    return out;
}

std::vector<std::string> expansion::lines() const {
    std::vector<std::string> out;
    for (ast2hco_testing::message const& m : messages) {
        out.push_back(m.text(false, " | "));
    }
    return out;
}

std::string expansion::report() const {
    if (!circuit) {
        return {};
    }
    std::ostringstream os;
    circuit->dump_report(os);
    return os.str();
}

expansion expand_database(granite::circuit::hierarchical& database) {
    register_test_devices();
    expansion result;
    ast2hco_testing::message_capture capture;
    // Scopes are resolved before the expander is built on the database.
    database.resolve_scopes(false);
    {
        granite::circuit::expander source(database);
        granite::circuit::hdl_ward ward;
        ward.hco = &database;
        {
            granite::circuit::hco2fco::expansion_walker walker(source, ward);
            bool const expander_failed = source.expand_hierarchy();
            // Either side can fail without the other, so both the expander's result and the
            // walker's own status count.
            result.failed = expander_failed || walker.status.failed();
            // The result takes over the walker's circuit, and the released flag is set before the
            // walker is destroyed at the end of this block.
            result.circuit.reset(walker.fco);
            walker.released = true;
        }
    }
    result.messages = capture.take();
    return result;
}

expansion expand_native(std::string const& text) {
    ast2hco_testing::conversion converted = ast2hco_testing::convert_native(text);
    if (!converted.parsed || !converted.database) {
        ADD_FAILURE() << "the netlist did not parse";
        expansion failed;
        failed.converted = std::move(converted);
        return failed;
    }
    // Expansion comes before the move below, because it reads the database through converted.
    expansion result = expand_database(*converted.database);
    result.converted = std::move(converted);
    return result;
}

} // namespace hco2fco_testing
