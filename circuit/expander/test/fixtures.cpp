/*
 * Builds circuit databases in memory and a throwaway installation root for the expander's tests.
 * Subcircuits and instances made here carry the test language, and the helpers hand back
 * references into the database, so a test can go on setting parameters on what it just created.
 * The top level is the database's own root subcircuit, held by reference beside it.
 */
#include "fixtures.h"

#include <osprey/info.h>

#include <fstream>

#include <unistd.h>

namespace expander_testing {

using namespace granite::circuit;

// The comma expression registers the test languages before the root subcircuit is fetched; db is
// declared ahead of root, so it already exists here.
fixture::fixture() : root((register_test_languages(), db.get_writeable_root_subcircuit())) {
    root.language = csTestLanguage;
}

hierarchy::subcircuit& fixture::subcircuit(std::string const& name,
                                           std::vector<std::string> const& ports) {
    auto& s = db.create_subcircuit(name, false);
    s.language = csTestLanguage;
    for (auto const& p : ports) {
        s.pins.emplace_back(p, "");
    }
    return s;
}

hierarchy::instance& fixture::instance(hierarchy::block& body, std::string const& name,
                                       std::string const& master,
                                       std::vector<std::string> const& pins) {
    auto& inst = body.create_instance(name, hierarchy::instance::evTypeUnspecified);
    inst.master = master;
    inst.language = csTestLanguage;
    for (auto const& p : pins) {
        auto const eq = p.find('=');
        if (eq == std::string::npos) {
            inst.pins.emplace_back(p, "");
        } else {
            // Pins are stored net first: "vdd=pwr" splits at the first '=' into net "pwr" and pin
            // "vdd".
            inst.pins.emplace_back(p.substr(eq + 1), p.substr(0, eq));
        }
    }
    return inst;
}

hierarchy::instance& fixture::top_instance(std::string const& name, std::string const& master,
                                           std::vector<std::string> const& pins) {
    return instance(root.body, name, master, pins);
}

hierarchy::subcircuit& fixture::amp() {
    auto& s = subcircuit("amp", {"in", "out"});
    s.body.parameters.set_param("w", 1.0, false);
    instance(s.body, "r1", "res", {"in", "mid"})
        .parameters.set_param("r", granite::expression("w*2"), false);
    return s;
}

// The process id keeps concurrent test processes apart, but two objects alive in one process would
// share the directory.
template_root::template_root()
    : root_(std::filesystem::temp_directory_path() /
            ("expander_templates_" + std::to_string(::getpid()))),
      old_(osprey::info::instance().get_root()) {
    std::filesystem::create_directories(root_ / "etc" / "ams_templates");
    std::ofstream(root_ / "etc" / "ams_templates" / "voltaicams_cm_ss_std.vams") << "\n";
    osprey::info::instance().set_root(root_.string());
}

template_root::~template_root() {
    // Restored before the directory goes, so the root never names a deleted path.
    osprey::info::instance().set_root(old_);
    std::filesystem::remove_all(root_);
}

std::string template_root::std_template() const {
    return (root_ / "etc" / "ams_templates" / "voltaicams_cm_ss_std.vams").generic_string();
}

} // namespace expander_testing
