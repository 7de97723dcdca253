// A netlist run for the tests of its steps: the pass and options set by the test, the
// messages and written lines recorded, and the run's model registrations into a model manager
// without a host library manager.
#pragma once

#include <lumenta/netlist/model_libraries.h>
#include <lumenta/netlist/model_manager.h>
#include <lumenta/netlist/model_registrations.h>
#include <lumenta/netlist/model_writer.h>
#include <lumenta/netlist/netlist_run.h>
#include <lumenta/netlist/netlist_settings.h>
#include <lumenta/netlist/spice_options.h>

#include <string>
#include <vector>

namespace lumenta_netlist_test {

class fake_run : public lumenta::TNetlistRun {
public:
    struct message {
        lumenta::et_netlist_message type;
        std::string text;
        host::sdk::IPart const* part = nullptr;
        bool operator==(message const&) const = default;
    };

    fake_run() { options.SetState_Default(); }

    lumenta::TParseMode ParseMode() const override { return mode; }
    lumenta::TNetlistInfo& NetlistInfo() override { return info; }
    lumenta::TSpiceOptions const& SpiceOptions() const override { return options; }
    std::string ProjectFullPath() const override { return project; }
    void AddNetlistMessage(lumenta::et_netlist_message c, host::sdk::IPart const* part,
                           std::string_view text) override {
        messages.push_back({c, std::string(text), part});
    }
    void WriteLine(std::string_view line) override { lines.emplace_back(line); }
    lumenta::TModelPaths const& ModelPaths() const override { return paths; }

    lumenta::TParseMode mode = lumenta::TParseMode::eInitialisationPass;
    lumenta::TNetlistInfo info;
    lumenta::TSpiceOptions options;
    std::string project = "/projects/p/p.PrjPcb";
    lumenta::TModelPaths paths;
    std::vector<message> messages;
    std::vector<std::string> lines;
    lumenta::TModelManager models;
    lumenta::TNetlistLineWriter model_messages{nullptr, nullptr, nullptr};
    lumenta::TModelLibraries libraries;
    lumenta::TModelRegistrations registrations{models, model_messages, libraries, nullptr};
};

} // namespace lumenta_netlist_test
