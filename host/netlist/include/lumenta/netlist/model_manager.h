// The models and subcircuits a netlist run uses: one record per distinct model (library file,
// model name and parameter set), each with the designators that use it. The line analysis
// registers them while the templates are evaluated; the model writer copies each definition
// once into the circuit netlist at the end of the generation pass.
//
// Models without instance parameters are shared by every instance naming the same file and
// model; an instance with parameters gets a record of its own under a numbered suffix ("$0",
// "$1", ... in registration order over the whole run). Registering a designator again for a
// model name it already uses returns the first record, so the generation pass finds the
// records (and suffixes) of the initialisation pass.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace host::sdk {
class IPart;
}

namespace lumenta {

class TModelData;

class TInstanceData {
public:
    explicit TInstanceData(std::string ADesignator) : Designator(std::move(ADesignator)) {}

    TModelData* ModelData = nullptr;
    std::string Designator;
    // The part whose line uses the model; none for uses found inside a copied subcircuit.
    std::shared_ptr<host::sdk::IPart> Part;
};

class TModelData {
public:
    TModelData() = default;
    TModelData(TModelData const&) = delete;
    TModelData& operator=(TModelData const&) = delete;

    [[nodiscard]] std::string CompleteModel() const { return ModelName + ModelSuffix; }
    // The library of the first instance's part as the host names it; empty without instances
    // or when the host does not say.
    [[nodiscard]] std::string SourceLibraryName() const;
    [[nodiscard]] std::string LibraryReference() const;
    [[nodiscard]] TInstanceData* GetFirstInstance() const {
        return Instances.empty() ? nullptr : Instances.front().get();
    }
    [[nodiscard]] host::sdk::IPart* GetFirstInstancePart() const;

    std::string ModelType = "SIM";
    std::string ModelName;
    // The library file that holds the definition; may be empty.
    std::string Filename;
    // The instance parameters that made this record distinct; empty for shared models.
    std::string InstanceParams;
    // "$" and a number, or empty.
    std::string ModelSuffix;
    // In registration order.
    std::vector<std::unique_ptr<TInstanceData>> Instances;
    // Where the host found the model, for messages.
    std::string FoundIn;
    // The managed-component identity of the first registering part; empty for unmanaged parts.
    std::string VaultGUID;
    std::string ItemGUID;
    std::string RevisionGUID;
};

class TModelManager {
public:
    TModelManager() = default;
    TModelManager(TModelManager const&) = delete;
    TModelManager& operator=(TModelManager const&) = delete;

    // Registers the designator's use of the model and returns its record; none for an empty
    // model name or designator. Params empty (or the empty digital set MNTYMX="") shares the
    // record of file and model; other parameters make a record with the next suffix.
    TModelData* AddModelInstance(std::string const& ADesignator, std::string const& ModelName,
                                 std::string const& Filename, std::string const& FoundIn,
                                 std::string const& Params,
                                 std::shared_ptr<host::sdk::IPart> const& APart);

    // The first instance (models in registration order, then their instances) whose model
    // name and designator equal the arguments in any case; none when there is none.
    [[nodiscard]] TInstanceData* GetModelInstance(std::string_view AModelName,
                                                  std::string_view ADesignator) const;

    // The model at the index, or none outside the list.
    [[nodiscard]] TModelData* GetModel(std::ptrdiff_t AnIndex) const;
    [[nodiscard]] std::size_t Count() const { return models_.size(); }
    // The key the model at the index is held under: file "|" model, then "|" suffix and
    // "|" parameters when parameters were given.
    [[nodiscard]] std::string const& Key(std::size_t index) const { return models_[index].key; }

    // Numbers the suffixes of the run.
    int ParamModelNumber = 0;

    // Off: GetModelInstance scans every model's instances, as the plain algorithm does; the
    // results are the same, only slower for large designs.
    static inline bool csIndexedLookup = true;

private:
    struct entry {
        std::string key;
        std::unique_ptr<TModelData> model;
    };

    [[nodiscard]] TInstanceData* ScanModelInstance(std::string_view AModelName,
                                                   std::string_view ADesignator) const;

    std::vector<entry> models_;
    // Upper-cased key to index in models_.
    std::unordered_map<std::string, std::size_t> by_key_;
    // Upper-cased model name, a NUL and the upper-cased designator, to the first such instance.
    std::unordered_map<std::string, TInstanceData*> by_use_;
};

} // namespace lumenta
