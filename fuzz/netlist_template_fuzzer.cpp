// The netlist template parser: the input is a template, parsed and evaluated in both passes
// against a component with four pins and a few parameters whose values hold pin references.
// Evaluation must give at least one line for a template with tokens, and the generation pass
// must report nothing.
#include <lumenta/netlist/netlist_template.h>
#include <lumenta/netlist/xspice_util.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string const text(reinterpret_cast<char const*>(data), size);
    TParameterDataList list;
    (void)list.AddParameter("Designator", "1");
    (void)list.AddParameter("Spice Prefix", "R");
    (void)list.AddParameter("VALUE", "%2%%");
    for (TParseMode mode : {TParseMode::eInitialisationPass, TParseMode::eNetlistGenerationPass}) {
        TTemplateStrings errors;
        TTemplateStrings warnings;
        fuzz_parser parser(text, &errors, &warnings, bridge, mode);
        parser.Parse();
        for (TParameterDataList const* l : {static_cast<TParameterDataList const*>(nullptr),
                                            static_cast<TParameterDataList const*>(&list)}) {
            TTemplateStrings lines;
            parser.Evaluate(lines, l);
            if (parser.Count() > 0 && lines.empty()) {
                std::abort();
            }
        }
        if (mode == TParseMode::eNetlistGenerationPass && (!errors.empty() || !warnings.empty())) {
            std::abort();
        }
    }
    return 0;
}
