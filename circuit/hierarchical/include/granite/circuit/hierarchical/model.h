// Models of the hierarchical database: a model statement (model_actual) or a model selection
// (model_select). Both are filed under the prefix "mod", so they share one namespace of names.
#pragma once

#include "granite/circuit/hierarchical/export.h"
#include "granite/circuit/hierarchical/function.h"
#include "granite/circuit/hierarchical/object.h"

#include <granite/params/scope.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace granite::circuit::hierarchy {

class GRANITE_CIRCUIT_HIERARCHICAL_API model : public object {
public:
    static constexpr std::int32_t csKindActual = 0;
    static constexpr std::int32_t csKindSelect = 1;

    model() = default;
    model(std::string model_name, std::int32_t model_kind)
        : name(std::move(model_name)), kind(model_kind) {}
    model(model const&) = default;
    model& operator=(model const&) = default;
    ~model() override;

    std::string name;                 // as written
    std::string key;                  // the database key, set when the database creates the model
    std::int32_t kind = csKindActual; // 0 model_actual, 1 model_select
};

class GRANITE_CIRCUIT_HIERARCHICAL_API model_actual : public model {
public:
    model_actual() : model("", csKindActual) {}
    explicit model_actual(std::string const& model_name) : model(model_name, csKindActual) {}
    // Copies share the special function.
    model_actual(model_actual const&) = default;
    model_actual& operator=(model_actual const&) = default;
    ~model_actual() override;

    granite::scope parameters;
    std::string level;  // as written
    std::string type;   // as written
    std::string master; // the model it is based on, as written
    // Shared by every copy; freed with its last holder.
    std::shared_ptr<function> special_function;
};

class GRANITE_CIRCUIT_HIERARCHICAL_API model_select : public model {
public:
    model_select() : model("", csKindSelect) {}
    explicit model_select(std::string const& model_name) : model(model_name, csKindSelect) {}
    model_select(model_select const&) = default;
    model_select& operator=(model_select const&) = default;
    ~model_select() override;

    std::vector<std::string> candidates; // the models chosen among, in the order written
};

} // namespace granite::circuit::hierarchy
