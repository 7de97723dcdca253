// Model selection (binning) rules of one model type: whether a candidate model fits an
// instance, by ranges of instance geometry, temperature or an expression. Device plug-ins
// register the rules through devices::add_mselect_match_param and its siblings; the expander
// asks `check` once per candidate:
//
//   devices::add_mselect_match_param("bsim3", "w", "wmin", "wmax");
//   bool fits = devices::get_mselect("bsim3").check(instance_scope, model_scope, "n");
//
// A bound comes from the model scope, else from the default the model type's table registers
// (its p-polarity default for polarity "p"), else the rule fails. Both bounds are inclusive
// within one unit in the last place (the lower bound times 1 - 2^-52, the upper times
// 1 + 2^-52).
#pragma once

#include "granite/circuit/flattened/export.h"

#include <list>
#include <memory>
#include <string>

namespace granite {
class scope;
}

namespace granite::circuit::devices_impl {

class GRANITE_CIRCUIT_FLATTENED_API mselect_match {
public:
    mselect_match() = default;
    mselect_match(mselect_match const&) = delete;
    mselect_match& operator=(mselect_match const&) = delete;
    virtual ~mselect_match();

    [[nodiscard]] virtual bool check(granite::scope const& instance, granite::scope const& model,
                                     std::string const& model_type,
                                     std::string const& polarity) const = 0;
};

// The instance parameter lies between the model parameters holding its bounds.
class GRANITE_CIRCUIT_FLATTENED_API mselect_match_param : public mselect_match {
public:
    mselect_match_param() = default;
    mselect_match_param(std::string instance_parameter, std::string lower, std::string upper);
    ~mselect_match_param() override;

    // False when the instance scope itself does not hold the parameter.
    [[nodiscard]] bool check(granite::scope const& instance, granite::scope const& model,
                             std::string const& model_type,
                             std::string const& polarity) const override;

    std::string instance_param;
    std::string min_param;
    std::string max_param;
};

// As mselect_match_param, the instance value falling back to the instance scope's
// "granite::temperature".
class GRANITE_CIRCUIT_FLATTENED_API mselect_match_temp : public mselect_match_param {
public:
    using mselect_match_param::mselect_match_param;
    ~mselect_match_temp() override;

    [[nodiscard]] bool check(granite::scope const& instance, granite::scope const& model,
                             std::string const& model_type,
                             std::string const& polarity) const override;
};

// An expression over instance parameters lies between the model bounds. A name the instance
// scope cannot bind prints one "ERROR: Unable to resolve variable ..." line on standard
// output and fails the rule.
class GRANITE_CIRCUIT_FLATTENED_API mselect_match_expression : public mselect_match {
public:
    mselect_match_expression() = default;
    mselect_match_expression(std::string expression, std::string lower, std::string upper);
    ~mselect_match_expression() override;

    [[nodiscard]] bool check(granite::scope const& instance, granite::scope const& model,
                             std::string const& model_type,
                             std::string const& polarity) const override;

    std::string expression_text;
    std::string min_param;
    std::string max_param;
};

// The rules of one model type, in registration order; no rule accepts every model.
class GRANITE_CIRCUIT_FLATTENED_API mselect {
public:
    mselect() = default;
    mselect(mselect const&) = delete;
    mselect& operator=(mselect const&) = delete;
    mselect(mselect&&) noexcept = default;
    mselect& operator=(mselect&&) noexcept = default;
    virtual ~mselect();

    // False at the first rule that refuses.
    [[nodiscard]] virtual bool check(granite::scope const& instance, granite::scope const& model,
                                     std::string const& polarity) const;

    std::list<std::unique_ptr<mselect_match>> matches;
    std::string model_type;
};

} // namespace granite::circuit::devices_impl
