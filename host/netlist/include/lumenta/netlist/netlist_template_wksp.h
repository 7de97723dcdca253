// The netlist template parser bound to one component of the host's design model: parameter
// values come from the component's simulation model and its part, pin ids map to schematic
// pins through the model's port map, and a pin's node is the name of its net.
//
// Recipe: create with the template, the component and its simulation model, Parse, Evaluate.
// CheckParametersExist and CheckPinMappings check a template against the component without
// writing anything; both report through the error list and give whether it stayed empty.
#pragma once

#include <lumenta/netlist/netlist_template.h>

#include <memory>
#include <string>

namespace host::sdk {
class IComponent;
class IComponentImplementation;
class IPart;
} // namespace host::sdk

namespace lumenta {

class TNetlistTemplateParser_Wksp;

class TNetlistTemplateToken_Wksp : public TAbstractNetlistTemplateToken {
public:
    explicit TNetlistTemplateToken_Wksp(TAbstractNetlistTemplateParser* AOwner)
        : TAbstractNetlistTemplateToken(AOwner) {}

    // The owning parser's simulation model; none when the owner is not bound to the host.
    [[nodiscard]] host::sdk::IComponentImplementation* SimImpl() const;
    [[nodiscard]] bool ParameterExists(std::string const& AName) const;
    // Reports, for a pin reference, a pin id that maps to no pin of the part, and passes the
    // check on to the sub-templates of other tokens: the number of reports.
    int CheckPartPinMappings(host::sdk::IPart const* APart,
                             TParameterDataList const* AParameterList);
    // Reports the names of parameters that neither the model nor its part has, looking into the
    // sub-templates that evaluation would choose: the number of reports.
    int CheckParameterExists();
};

class TNetlistTemplateParser_Wksp : public TAbstractNetlistTemplateParser {
public:
    TNetlistTemplateParser_Wksp(std::string ANetlistTemplateString, TTemplateStrings* AErrorStrings,
                                TTemplateStrings* AWarningStrings, TNodeFunction ANodeFunction,
                                TParseMode AParseMode,
                                std::shared_ptr<host::sdk::IComponent> AComponent,
                                std::shared_ptr<host::sdk::IComponentImplementation> ASimImpl);

    [[nodiscard]] std::unique_ptr<TAbstractNetlistTemplateToken> CreateToken() override;
    [[nodiscard]] std::unique_ptr<TAbstractNetlistTemplateParser>
    CreateSubParser(std::string const& ATemplate) override;
    // The net name of the schematic pin the model pin maps to, searched on the model's part
    // first and then on the whole component.
    [[nodiscard]] std::string GetNodeName(std::string const& APinId,
                                          TParameterDataList const* AParameterList) override;
    // The part's parameter of that name when the model has one too (even when the part's is
    // empty); else "Designator" with the Spice prefix, the model's name for "MODEL" (marking the
    // model required) and its first data file for "MODELLOCATION"; else the part's parameter.
    [[nodiscard]] std::string GetParameterValue(std::string const& AName) override;

    // Whether every parameter named exists (messages: the names); false too when the error list
    // already held messages, and with no list, whether nothing was reported.
    [[nodiscard]] bool CheckParametersExist();
    // Checks every pin reference against each part of the component; true without a component.
    [[nodiscard]] bool CheckPinMappings(host::sdk::IComponent const* AComponent,
                                        TParameterDataList const* AParameterList);

    [[nodiscard]] host::sdk::IComponentImplementation* SimImpl() const { return FSimImpl.get(); }
    [[nodiscard]] host::sdk::IComponent* Component() const { return FComponent.get(); }

private:
    [[nodiscard]] bool ErrorListClear(int reports) const;

    std::shared_ptr<host::sdk::IComponentImplementation> FSimImpl;
    std::shared_ptr<host::sdk::IComponent> FComponent;
};

} // namespace lumenta
