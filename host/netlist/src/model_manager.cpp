/*
 * Keeps the register of models used by a netlist and of the designators that use them.
 * AddModelInstance finds or creates a model record and attaches an instance to it, while two
 * indexes are kept in step with the owning list: by_key_ maps file, name and parameters to a
 * position in models_, and by_use_ maps a model name and designator to the instance. Text
 * comparisons ignore case, and the indexes rely on records keeping their position.
 */
#include "lumenta/netlist/model_manager.h"

#include <host/sdk/design_model.h>
#include <host/sdk/part_properties.h>

#include <cctype>

namespace lumenta {

namespace {

std::string upper(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return result;
}

bool same_no_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The zero byte keeps the two parts apart: without it, model AB with designator C and model A with
// designator BC would give the same key.
std::string use_key(std::string_view model_name, std::string_view designator) {
    std::string key = upper(model_name);
    key += '\0';
    key += upper(designator);
    return key;
}

// A digital model whose timing parameters are all typical carries this set; it shares the
// record like a model without parameters.
constexpr std::string_view cs_empty_digital_params = "MNTYMX=\"\"";

// Part details come from the model's first instance. The result is null when there is no instance,
// no part, or a part that does not offer IPartProperties, and the callers turn that into an empty
// string.
std::shared_ptr<host::sdk::IPartProperties> properties_of(TModelData const& model) {
    TInstanceData const* first = model.GetFirstInstance();
    if (first == nullptr || !first->Part) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<host::sdk::IPartProperties>(first->Part);
}

} // namespace

std::string TModelData::SourceLibraryName() const {
    auto const properties = properties_of(*this);
    return properties ? properties->DM_SourceLibraryName() : std::string();
}

std::string TModelData::LibraryReference() const {
    auto const properties = properties_of(*this);
    return properties ? properties->DM_LibraryReference() : std::string();
}

// The pointer is borrowed from the instance, which keeps the ownership; it is null when the model
// has no instance or the instance has no part.
host::sdk::IPart* TModelData::GetFirstInstancePart() const {
    TInstanceData const* first = GetFirstInstance();
    return first != nullptr ? first->Part.get() : nullptr;
}

TModelData* TModelManager::AddModelInstance(std::string const& ADesignator,
                                            std::string const& ModelName,
                                            std::string const& Filename, std::string const& FoundIn,
                                            std::string const& Params,
                                            std::shared_ptr<host::sdk::IPart> const& APart) {
    if (ModelName.empty() || ADesignator.empty()) {
        return nullptr;
    }
    // A pair that is already registered gets its existing record back. The file, parameters and
    // part of the repeated call are ignored, and no parameter number is used up.
    if (TInstanceData* known = GetModelInstance(ModelName, ADesignator)) {
        return known->ModelData;
    }
    std::string key = Filename + "|" + ModelName;
    std::string suffix;
    if (!Params.empty()) {
        if (upper(Params) != cs_empty_digital_params) {
            // The number goes into the key as well as the suffix, so two designators with equal
            // parameters still get separate records. With the counter at 3, file a.lib, model AMP
            // and parameters G=2, the key is a.lib|AMP|$3|G=2 and the suffix is $3.
            suffix = "$" + std::to_string(ParamModelNumber);
            ++ParamModelNumber;
            key += "|" + suffix;
        }
        key += "|" + Params;
    }
    std::string const upper_key = upper(key);
    TModelData* model = nullptr;
    // FoundIn is not part of the key, so a shared record keeps the value from the call that
    // created it.
    if (auto const found = by_key_.find(upper_key); found != by_key_.end()) {
        model = models_[found->second].model.get();
    } else {
        auto created = std::make_unique<TModelData>();
        created->ModelName = ModelName;
        created->Filename = Filename;
        created->InstanceParams = Params;
        created->ModelSuffix = suffix;
        created->FoundIn = FoundIn;
        if (auto const properties = std::dynamic_pointer_cast<host::sdk::IPartProperties>(APart)) {
            created->VaultGUID = properties->DM_VaultGUID();
            created->ItemGUID = properties->DM_ItemGUID();
            created->RevisionGUID = properties->DM_RevisionGUID();
        }
        model = created.get();
        // The index has to be taken before the push_back, when the size equals the position the
        // new entry will get.
        by_key_.emplace(upper_key, models_.size());
        models_.push_back(entry{std::move(key), std::move(created)});
    }
    auto instance = std::make_unique<TInstanceData>(ADesignator);
    instance->Part = APart;
    // The back pointer and the one in by_use_ do not own anything. They stay valid while the lists
    // grow because records and instances are allocated separately; removing one would have to
    // clear its index entry too.
    instance->ModelData = model;
    // The first instance of a (model name, designator) pair is the one a scan finds; later ones
    // cannot be added, as the look-up above returns the first.
    by_use_.try_emplace(use_key(ModelName, ADesignator), instance.get());
    model->Instances.push_back(std::move(instance));
    return model;
}

TInstanceData* TModelManager::GetModelInstance(std::string_view AModelName,
                                               std::string_view ADesignator) const {
    // Both ways give the same instance, since AddModelInstance does not register a pair twice; the
    // scan walks the models and their instances in order.
    if (!csIndexedLookup) {
        return ScanModelInstance(AModelName, ADesignator);
    }
    auto const found = by_use_.find(use_key(AModelName, ADesignator));
    return found != by_use_.end() ? found->second : nullptr;
}

TInstanceData* TModelManager::ScanModelInstance(std::string_view AModelName,
                                                std::string_view ADesignator) const {
    for (entry const& e : models_) {
        if (!same_no_case(e.model->ModelName, AModelName)) {
            continue;
        }
        for (auto const& instance : e.model->Instances) {
            if (same_no_case(instance->Designator, ADesignator)) {
                return instance.get();
            }
        }
    }
    return nullptr;
}

// The index is signed so that a negative value can be answered with null, as one past the end is.
TModelData* TModelManager::GetModel(std::ptrdiff_t AnIndex) const {
    if (AnIndex < 0 || static_cast<std::size_t>(AnIndex) >= models_.size()) {
        return nullptr;
    }
    return models_[static_cast<std::size_t>(AnIndex)].model.get();
}

} // namespace lumenta
