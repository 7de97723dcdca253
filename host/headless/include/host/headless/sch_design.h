// The design model of a compiled headless schematic, as the netlist output reads a project:
// the document's components (one part each) with their designators, parameters and simulation
// models, their pins on the compiled nets, and the nets with their names, net labels and power
// objects. The model is taken when it is made: later changes to the document are not seen.
#pragma once

#include "host/headless/sch_document.h"

#include <host/sdk/design_model.h>

#include <memory>
#include <string>
#include <vector>

namespace host::headless {

class sch_design : public host::sdk::IDocument {
public:
    // Compiles the document and builds its model.
    explicit sch_design(sch_document const& document);

    [[nodiscard]] std::string DM_FullPath() const override { return path_; }
    [[nodiscard]] std::string DM_FileName() const override;
    [[nodiscard]] std::vector<std::shared_ptr<host::sdk::IComponent>>
    DM_Components() const override {
        return components_;
    }
    [[nodiscard]] int DM_NetCount() const override { return static_cast<int>(nets_.size()); }

    // The nets in the order compile gives them.
    [[nodiscard]] std::vector<std::shared_ptr<host::sdk::INet>> const& nets() const {
        return nets_;
    }

private:
    std::string path_;
    std::vector<std::shared_ptr<host::sdk::IComponent>> components_;
    std::vector<std::shared_ptr<host::sdk::INet>> nets_;
};

} // namespace host::headless
