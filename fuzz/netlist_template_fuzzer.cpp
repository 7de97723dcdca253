// The netlist template parser: the input is a template, parsed and evaluated in both passes
// against a component with four pins and a few parameters whose values hold pin references,
// and again bound to a design-model component whose model takes the input as its port map too.
// Evaluation must give at least one line for a template with tokens, and the generation pass
// must report nothing. The lines of the plain component then go through the line analysis, with
// the node bridges as the node function and their block written between the passes, and the
// input is also read as the data of a piecewise-linear source file.
#include <host/sdk/design_model.h>
#include <lumenta/netlist/line_analysis.h>
#include <lumenta/netlist/model_libraries.h>
#include <lumenta/netlist/model_manager.h>
#include <lumenta/netlist/model_registrations.h>
#include <lumenta/netlist/model_writer.h>
#include <lumenta/netlist/netlist_run.h>
#include <lumenta/netlist/netlist_settings.h>
#include <lumenta/netlist/netlist_template.h>
#include <lumenta/netlist/netlist_template_wksp.h>
#include <lumenta/netlist/node_bridges.h>
#include <lumenta/netlist/spice_options.h>
#include <lumenta/netlist/xspice_util.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace lumenta;

class fuzz_parser : public TAbstractNetlistTemplateParser {
public:
    using TAbstractNetlistTemplateParser::TAbstractNetlistTemplateParser;

    std::unique_ptr<TAbstractNetlistTemplateToken> CreateToken() override {
        return std::make_unique<TAbstractNetlistTemplateToken>(this);
    }
    std::unique_ptr<TAbstractNetlistTemplateParser>
    CreateSubParser(std::string const& text) override {
        return std::make_unique<fuzz_parser>(text, ErrorStrings(), WarningStrings(), NodeFunction(),
                                             ParseMode());
    }
    std::string GetNodeName(std::string const& pin, TParameterDataList const*) override {
        if (pin == "1" || pin == "2" || pin == "3") {
            return "N" + pin;
        }
        return pin == "4" ? "N-4" : std::string();
    }
    std::string GetParameterValue(std::string const& name) override {
        if (CompareNoCase(name, "VALUE") == 0) {
            return "1k";
        }
        if (CompareNoCase(name, "PINS") == 0) {
            return "%1 %%2 %4v %";
        }
        return {};
    }
};

std::string bridge(std::string const& net, TNodeConnection c) {
    return c == TNodeConnection::eNode_AnalogConnected ? net : net + "$d";
}

// Files named by a line are looked for in a folder that does not exist; a line naming a
// folder of its own is not analysed, so the target reads no file. Models are registered
// without a library manager.
class fuzz_run : public TNetlistRun {
public:
    fuzz_run() { options.SetState_Default(); }
    TParseMode ParseMode() const override { return mode; }
    TNetlistInfo& NetlistInfo() override { return info; }
    TSpiceOptions const& SpiceOptions() const override { return options; }
    std::string ProjectFullPath() const override { return "/nonexistent-lumenta-fuzz/p.PrjPcb"; }
    void AddNetlistMessage(et_netlist_message, host::sdk::IPart const*, std::string_view) override {
    }
    void WriteLine(std::string_view line) override { written += line.size() + 2; }
    TModelPaths const& ModelPaths() const override { return paths; }

    TParseMode mode = TParseMode::eInitialisationPass;
    TNetlistInfo info;
    TSpiceOptions options;
    std::size_t written = 0;
    TModelManager models;
    TNetlistLineWriter messages{nullptr, nullptr, nullptr};
    TModelLibraries libraries;
    TModelRegistrations registrations{models, messages, libraries, nullptr};
    TModelPaths paths{"/nonexistent-lumenta-fuzz", "/nonexistent-lumenta-fuzz",
                      "/nonexistent-lumenta-fuzz"};
};

namespace sdk = host::sdk;

class net : public sdk::INet {
public:
    std::string DM_NetName() const override { return {}; }
    bool DM_IsPower() const override { return false; }
    int DM_NetNumber() const override { return 7; }
};

class pin : public sdk::INetItem {
public:
    explicit pin(std::string number) : number_(std::move(number)) {}
    std::string DM_PinNumber() const override { return number_; }
    std::shared_ptr<sdk::INet> DM_OwnerNet() const override { return net_; }
    int DM_PartID() const override { return 1; }

private:
    std::string number_;
    std::shared_ptr<sdk::INet> net_ = std::make_shared<net>();
};

class model : public sdk::IComponentImplementation {
public:
    explicit model(std::string port_map) : port_map_(std::move(port_map)) {}
    std::vector<sdk::TParameter> DM_Parameters() const override {
        return {{"Spice Prefix", "R"}, {"VALUE", "%1%%"}};
    }
    std::string DM_ModelType() const override { return "SIM"; }
    std::string DM_ModelName() const override { return "RMOD"; }
    std::string DM_PortMap() const override { return port_map_; }
    std::shared_ptr<sdk::IPart> DM_Part() const override { return part_.lock(); }
    std::weak_ptr<sdk::IPart> part_;

private:
    std::string port_map_;
};

class part : public sdk::IPart {
public:
    std::vector<sdk::TParameter> DM_Parameters() const override { return {{"IC", "%2"}}; }
    std::string DM_PhysicalDesignator() const override { return "R1"; }
    std::vector<std::shared_ptr<sdk::INetItem>> DM_Pins() const override { return pins_; }
    int DM_PartID() const override { return 1; }
    std::vector<std::shared_ptr<sdk::INetItem>> pins_;
};

class component : public sdk::IComponent {
public:
    std::string DM_PhysicalDesignator() const override { return "R1"; }
    std::vector<std::shared_ptr<sdk::IPart>> DM_SubParts() const override { return {part_}; }
    std::shared_ptr<sdk::IComponentImplementation>
    DM_CurrentImplementation(std::string const&) const override {
        return nullptr;
    }
    std::vector<std::shared_ptr<sdk::INetItem>> DM_Pins() const override {
        return part_->DM_Pins();
    }
    std::shared_ptr<sdk::IPart> part_;
};

// The template bound to a component whose model maps pins through the text itself as well as
// through a plain map, with the two checks run after the evaluation.
void run_bound(std::string const& text) {
    auto p = std::make_shared<part>();
    for (char const* number : {"1", "2", "3"}) {
        p->pins_.push_back(std::make_shared<pin>(number));
    }
    auto c = std::make_shared<component>();
    c->part_ = p;
    for (std::string const& map : {std::string("(1:1)(2 : 2)(3:X)"), text}) {
        auto m = std::make_shared<model>(map);
        m->part_ = p;
        for (TParseMode mode :
             {TParseMode::eInitialisationPass, TParseMode::eNetlistGenerationPass}) {
            TTemplateStrings errors;
            TTemplateStrings warnings;
            TNetlistTemplateParser_Wksp parser(text, &errors, &warnings, bridge, mode, c, m);
            parser.Parse();
            TTemplateStrings lines;
            parser.Evaluate(lines, nullptr);
            if (parser.Count() > 0 && lines.empty()) {
                std::abort();
            }
            if (mode == TParseMode::eNetlistGenerationPass &&
                (!errors.empty() || !warnings.empty())) {
                std::abort();
            }
            (void)parser.CheckParametersExist();
            (void)parser.CheckPinMappings(c.get(), nullptr);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string const text(reinterpret_cast<char const*>(data), size);
    TParameterDataList list;
    (void)list.AddParameter("Designator", "1");
    (void)list.AddParameter("Spice Prefix", "R");
    (void)list.AddParameter("VALUE", "%2%%");
    fuzz_run run;
    TNodeBridgeManager bridges(run);
    TNetlistLineAnalysis analysis(run, run.registrations);
    for (TParseMode mode : {TParseMode::eInitialisationPass, TParseMode::eNetlistGenerationPass}) {
        run.mode = mode;
        if (mode == TParseMode::eNetlistGenerationPass) {
            bridges.WriteDigitalSupplies();
        }
        TTemplateStrings errors;
        TTemplateStrings warnings;
        fuzz_parser parser(text, &errors, &warnings, bridges.NodeFunction(), mode);
        parser.Parse();
        for (TParameterDataList const* l : {static_cast<TParameterDataList const*>(nullptr),
                                            static_cast<TParameterDataList const*>(&list)}) {
            TTemplateStrings lines;
            parser.Evaluate(lines, l);
            if (parser.Count() > 0 && lines.empty()) {
                std::abort();
            }
            for (std::string& line : lines) {
                if (line.find_first_of("/\\") == std::string::npos) {
                    analysis.ProcessNetlistLine(line, nullptr, lines);
                }
            }
        }
        if (mode == TParseMode::eNetlistGenerationPass && (!errors.empty() || !warnings.empty())) {
            std::abort();
        }
    }
    run_bound(text);
    std::istringstream pwl(text);
    std::string const points = ReadPwlData(pwl);
    if (points.find(';') != std::string::npos) {
        std::abort();
    }
    return 0;
}
