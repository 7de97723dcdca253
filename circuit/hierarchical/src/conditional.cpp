#include "granite/circuit/hierarchical/conditional.h"

#include "granite/circuit/hierarchical/block.h"

#include "channels.h"

#include <granite/params/scope.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace granite::circuit::hierarchy {

conditional::conditional() = default;

conditional::conditional(granite::expression const& condition_value) : condition(condition_value) {}

conditional::conditional(granite::expression const& condition_value, block* parent_block)
    : condition(condition_value), parent(parent_block) {}

conditional::conditional(conditional const& other) {
    clone(other);
}

conditional& conditional::operator=(conditional const& other) {
    clone(other);
    return *this;
}

conditional::~conditional() = default;

void conditional::clone(conditional const& other) {
    if (this == &other) {
        return;
    }
    condition.clone(other.condition);
    parent = other.parent;
    name = other.name;
    unbound_reported_ = other.unbound_reported_;
    true_block_ = other.true_block_ ? std::make_unique<block>(*other.true_block_) : nullptr;
    false_block_ = other.false_block_ ? std::make_unique<block>(*other.false_block_) : nullptr;
}

void conditional::clear() {
    true_block_.reset();
    false_block_.reset();
}

block const* conditional::get_block(bool branch) const {
    return branch ? true_block_.get() : false_block_.get();
}

block& conditional::get_block(bool branch) {
    std::unique_ptr<block>& slot = branch ? true_block_ : false_block_;
    if (!slot) {
        auto made = std::make_unique<block>();
        if (parent != nullptr) {
            made->set_map_name(parent->get_map_name() + name + (branch ? "(true)" : "(false)"));
        }
        slot = std::move(made);
    }
    return *slot;
}

namespace {

bool holds(granite::expression_value const& value) {
    if (value.is_real()) {
        double const x = value.get_double();
        return x != 0.0 && !std::isnan(x);
    }
    if (value.is_complex()) {
        std::complex<double> const z = value.get_complex();
        return std::sqrt(z.real() * z.real() + z.imag() * z.imag()) != 0.0;
    }
    if (value.is_text()) {
        return !value.get_string().empty();
    }
    return false;
}

} // namespace

block const* conditional::get_block(granite::scope const& parameters) const {
    (void)parameters.resolve_expression(condition, 0, "");

    // Every name left unbound reads 0, whatever an earlier scope bound it to; those that no
    // scope of the chain defines at all are worth a warning.
    std::vector<std::string> unbound;
    std::string undefined;
    for (auto const& [param_name, p] : condition.get_params()) {
        if (p.is_resolved() || p.obType != granite::expression::param::evNormal) {
            continue;
        }
        unbound.push_back(param_name);
        if (!parameters.lookup_param(param_name, 0, "").found()) {
            undefined += (undefined.empty() ? "" : ", ") + param_name;
        }
    }
    for (auto const& param_name : unbound) {
        condition.set_variable(param_name, 0.0);
    }
    if (!undefined.empty() && !unbound_reported_) {
        unbound_reported_ = true;
        channels::warn().do_named_packet("HCO-29", condition.get_text(), undefined);
    }

    bool taken = false;
    try {
        taken = holds(*condition.eval(0));
    } catch (...) {
        condition.reset_variables();
        throw;
    }
    condition.reset_variables();
    return taken ? true_block_.get() : false_block_.get();
}

std::uint64_t conditional::get_mem_usage() const {
    std::uint64_t bytes = condition.get_mem_usage() + sizeof(*this) + name.capacity();
    for (block const* b : {true_block_.get(), false_block_.get()}) {
        if (b != nullptr) {
            bytes += b->get_mem_usage();
        }
    }
    return bytes;
}

} // namespace granite::circuit::hierarchy
