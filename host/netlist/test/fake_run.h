// A netlist run for the tests of its steps: the pass and options set by the test, the
// messages, written lines and model registrations recorded.
#pragma once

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
    void RegisterDeviceModel(std::string const& name,
                             host::sdk::IComponentImplementation const*) override {
        registered.push_back("device " + name);
    }
    void RegisterCodeModel(std::string& line, host::sdk::IComponentImplementation const*) override {
        registered.push_back("code " + line);
        line += code_suffix;
    }
    void RegisterSubcircuitCall(std::string& line, host::sdk::IComponentImplementation const*,
                                lumenta::TTemplateStrings const& all) override {
        registered.push_back("call " + line + " of " + std::to_string(all.size()));
    }
    bool ResolveModelPathFile(std::string& text, std::string&) override {
        std::string const placeholder = "{MODEL_PATH}";
        std::size_t const at = text.find(placeholder);
        if (at != std::string::npos) {
            text.replace(at, placeholder.size(), model_path);
        }
        return true;
    }

    lumenta::TParseMode mode = lumenta::TParseMode::eInitialisationPass;
    lumenta::TNetlistInfo info;
    lumenta::TSpiceOptions options;
    std::string project = "/projects/p/p.PrjPcb";
    std::string model_path = "/models";
    std::string code_suffix;
    std::vector<message> messages;
    std::vector<std::string> lines;
    std::vector<std::string> registered;
};

} // namespace lumenta_netlist_test
