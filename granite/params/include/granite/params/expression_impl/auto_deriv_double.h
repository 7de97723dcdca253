// A compiled value with its derivatives: list 0 computes the value of an expression, list k
// (k >= 1) its partial derivative with respect to independent variable k, all in postfix
// order. The derivative rules build a result's lists from the lists of its operands, before
// any number is known; the evaluator runs the finished lists.
//
//   auto_deriv_double x, r;                 // x: [var 0] with derivative list [1.0]
//   x.add_term(term(std::uint64_t{0}), 0);
//   x.add_term(term(1.0), 1);
//   auto_deriv_double::ADsin(r, {x}, counter, thresh, one, zero);   // r = sin(x), cos(x)*1.0
//
// A list the value does not have reads as the constant-zero list (a none term and 0.0).
// has_error marks a value that a rule could not build (a wrong argument count); it travels up
// through every rule into the expression's result, which is then reported as invalid.
//
// Lists are shared: copying a value shares its lists, and a rule that uses an operand's list
// appends one shared term standing for it instead of a copy of its terms, so that building a
// value costs time and memory in proportion to the rule applications, not to the flattened
// size of its lists (which grows with the square of the length of a product). A list is
// copied only when a value that shares it appends to it.
#pragma once

#include "granite/params/export.h"
#include "granite/params/expression_branch.h"
#include "granite/params/expression_impl/term.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace granite::expression_impl {

using term_sequence = std::vector<term>;

// One list of a value: a counted reference to its terms, copied on the first change while
// another value or a shared term holds it. Reads like the sequence of its terms.
class GRANITE_PARAMS_API shared_list {
public:
    shared_list() = default; // an empty list
    shared_list(shared_list const& other) : list_(other.list_) {
        if (list_ != nullptr) {
            list_->acquire();
        }
    }
    shared_list(shared_list&& other) noexcept : list_(other.list_) { other.list_ = nullptr; }
    shared_list& operator=(shared_list const& other);
    shared_list& operator=(shared_list&& other) noexcept;
    ~shared_list() {
        if (list_ != nullptr) {
            list_->release();
        }
    }

    [[nodiscard]] term_sequence const& terms() const;
    operator term_sequence const&() const { return terms(); } // NOLINT(google-explicit-constructor)
    [[nodiscard]] bool empty() const { return terms().empty(); }
    [[nodiscard]] std::size_t size() const { return terms().size(); }
    [[nodiscard]] term const& operator[](std::size_t i) const { return terms()[i]; }
    [[nodiscard]] term_sequence::const_iterator begin() const { return terms().begin(); }
    [[nodiscard]] term_sequence::const_iterator end() const { return terms().end(); }

    // The terms, exclusive to this list from now on (copied when shared), for appending.
    term_sequence& modify();
    // The counted terms; null for an empty list that was never written.
    [[nodiscard]] shared_terms const* get() const { return list_; }

private:
    shared_terms* list_ = nullptr;
};

// A handle on one term list: a view of a list of a value, or an owned new constant-zero list.
class GRANITE_PARAMS_API term_list {
public:
    // A new owned constant-zero list: a none term followed by the real 0.0.
    term_list();
    explicit term_list(shared_list const& list)
        : list_(&list.terms()), shared_(list.get()), owned_(false) {}
    term_list(term_list&& other) noexcept
        : list_(other.list_), shared_(other.shared_), owned_(other.owned_) {
        other.list_ = nullptr;
        other.owned_ = false;
    }
    term_list(term_list const&) = delete;
    term_list& operator=(term_list const&) = delete;
    term_list& operator=(term_list&&) = delete;
    ~term_list();

    [[nodiscard]] term_sequence const& operator*() const { return *list_; }
    [[nodiscard]] term_sequence const* operator->() const { return list_; }
    [[nodiscard]] bool is_owned() const { return owned_; }
    // The counted terms of a value's list (null for an owned or never written list): what a
    // shared term can stand for.
    [[nodiscard]] shared_terms const* shared() const { return shared_; }

private:
    term_sequence const* list_;
    shared_terms const* shared_ = nullptr;
    bool owned_;
};

class GRANITE_PARAMS_API auto_deriv_double {
public:
    // The common shape of the static rules: result (written), arguments, the expression's
    // branch counter, and the logic threshold, logic one and logic zero levels.
    using rule = void (*)(auto_deriv_double& result, std::vector<auto_deriv_double> const& args,
                          granite::expression_branch& branch, double thresh, double one,
                          double zero);

    auto_deriv_double(); // one empty list
    auto_deriv_double(auto_deriv_double const& other) = default;
    auto_deriv_double(auto_deriv_double&& other) noexcept = default;
    auto_deriv_double& operator=(auto_deriv_double const& other) = default;
    auto_deriv_double& operator=(auto_deriv_double&& other) noexcept = default;
    ~auto_deriv_double() = default;

    // Removes every list (none left) and resets has_error.
    void clear();
    // Becomes a deep copy of other, has_error included.
    void clone(auto_deriv_double const& other);
    // Makes sure there are n + 1 lists (never shrinks).
    void set_order(std::uint64_t n);
    // Appends a copy of t (or the terms, in order; shared terms stay shared) to list k,
    // creating lists up to k.
    void add_term(term const& t, std::uint64_t k);
    void add_term(term&& t, std::uint64_t k);
    void add_terms(term_sequence const& terms, std::uint64_t k);
    // A handle on list k, or a new constant-zero list when there is no list k.
    [[nodiscard]] term_list get_term_list(std::uint64_t k) const;

    // Number of lists (derivative count + 1; 0 after clear()).
    [[nodiscard]] std::uint64_t list_count() const { return term_lists_.size(); }
    // The derivative count: lists less one, 0 for a value without lists.
    [[nodiscard]] std::uint64_t deriv_count() const {
        return term_lists_.empty() ? 0 : term_lists_.size() - 1;
    }
    [[nodiscard]] std::vector<shared_list> const& get_lists() const { return term_lists_; }
    [[nodiscard]] bool has_error() const { return has_error_; }
    void set_error(bool e = true) { has_error_ = e; }

    // History terms of every list (each shared list once): set the present time t (step
    // t - previous time), reset all numbers to 0, or accept the present point.
    void set_time(double t);
    void reset_history();
    void advance_history();

    [[nodiscard]] std::uint64_t get_mem_usage() const;

    // Report hooks of the rules; they report nothing.
    void auto_deriv_double_error(std::string const& text, int code) const;
    void auto_deriv_double_warning(std::string const& text) const;

    // Operators: new values whose lists combine the operands' lists by the sum, difference,
    // product and quotient rules (vanishing lists left out). The logic and comparison
    // operators, % and ! build no derivative lists. The result carries the operands' error flag.
    auto_deriv_double operator+(auto_deriv_double const& b) const;
    auto_deriv_double operator-(auto_deriv_double const& b) const;
    auto_deriv_double operator-() const;
    auto_deriv_double operator*(auto_deriv_double const& b) const;
    auto_deriv_double operator/(auto_deriv_double const& b) const;
    auto_deriv_double operator%(auto_deriv_double const& b) const;
    auto_deriv_double operator&&(auto_deriv_double const& b) const;
    auto_deriv_double operator||(auto_deriv_double const& b) const;
    auto_deriv_double operator!() const;
    auto_deriv_double operator>=(auto_deriv_double const& b) const;
    auto_deriv_double operator>(auto_deriv_double const& b) const;
    auto_deriv_double operator<=(auto_deriv_double const& b) const;
    auto_deriv_double operator<(auto_deriv_double const& b) const;
    auto_deriv_double operator==(auto_deriv_double const& b) const;
    auto_deriv_double operator!=(auto_deriv_double const& b) const;

#define GRANITE_AD_RULE(NAME)                                                                      \
    static void NAME(auto_deriv_double& result, std::vector<auto_deriv_double> const& args,        \
                     granite::expression_branch& branch, double thresh, double one, double zero)

    // Operators and threshold logic.
    GRANITE_AD_RULE(ADadd);
    GRANITE_AD_RULE(ADsub);
    GRANITE_AD_RULE(ADmul);
    GRANITE_AD_RULE(ADmul_implicit);
    GRANITE_AD_RULE(ADdiv);
    GRANITE_AD_RULE(ADmod);
    GRANITE_AD_RULE(ADand);
    GRANITE_AD_RULE(ADor);
    GRANITE_AD_RULE(ADxor);
    GRANITE_AD_RULE(ADnot);
    GRANITE_AD_RULE(ADge);
    GRANITE_AD_RULE(ADgt);
    GRANITE_AD_RULE(ADle);
    GRANITE_AD_RULE(ADlt);
    GRANITE_AD_RULE(ADequ);
    GRANITE_AD_RULE(ADneq);
    GRANITE_AD_RULE(ADand_thresh);
    GRANITE_AD_RULE(ADor_thresh);
    GRANITE_AD_RULE(ADnot_thresh);
    GRANITE_AD_RULE(ADge_thresh);
    GRANITE_AD_RULE(ADgt_thresh);
    GRANITE_AD_RULE(ADle_thresh);
    GRANITE_AD_RULE(ADlt_thresh);
    GRANITE_AD_RULE(ADpow);
    GRANITE_AD_RULE(ADpowconst);

    // Functions.
    GRANITE_AD_RULE(ADsin);
    GRANITE_AD_RULE(ADcos);
    GRANITE_AD_RULE(ADtan);
    GRANITE_AD_RULE(ADasin);
    GRANITE_AD_RULE(ADacos);
    GRANITE_AD_RULE(ADatan);
    GRANITE_AD_RULE(ADsinh);
    GRANITE_AD_RULE(ADcosh);
    GRANITE_AD_RULE(ADtanh);
    GRANITE_AD_RULE(ADasinh);
    GRANITE_AD_RULE(ADacosh);
    GRANITE_AD_RULE(ADatanh);
    GRANITE_AD_RULE(ADexp);
    GRANITE_AD_RULE(ADlog);
    GRANITE_AD_RULE(ADlog10);
    GRANITE_AD_RULE(ADsqrt);
    GRANITE_AD_RULE(ADabs);
    GRANITE_AD_RULE(ADsgn);
    GRANITE_AD_RULE(ADdb);
    GRANITE_AD_RULE(ADceil);
    GRANITE_AD_RULE(ADfloor);
    GRANITE_AD_RULE(ADint);
    GRANITE_AD_RULE(ADround);
    GRANITE_AD_RULE(ADnormal);
    GRANITE_AD_RULE(ADuniform);
    GRANITE_AD_RULE(ADddt);
    GRANITE_AD_RULE(ADsdt);
    GRANITE_AD_RULE(ADconv_real);
    GRANITE_AD_RULE(ADconv_imag);
    GRANITE_AD_RULE(ADconv_phase);
    GRANITE_AD_RULE(ADconv_mag);
    GRANITE_AD_RULE(ADconv_mag_db);
    GRANITE_AD_RULE(ADatan2);
    GRANITE_AD_RULE(ADpwr);
    GRANITE_AD_RULE(ADpwrs);
    GRANITE_AD_RULE(ADsign);
    GRANITE_AD_RULE(ADpowint);
    GRANITE_AD_RULE(ADsnap);
    GRANITE_AD_RULE(ADpower);

    // Selections: their value lists mark each selectable argument with a branch term.
    GRANITE_AD_RULE(ADif);
    GRANITE_AD_RULE(ADif_thresh);
    GRANITE_AD_RULE(ADmax);
    GRANITE_AD_RULE(ADmin);
    GRANITE_AD_RULE(ADlimit);
    GRANITE_AD_RULE(ADselect);
#undef GRANITE_AD_RULE

private:
    template <class F> void for_each_history(F&& f);

    std::vector<shared_list> term_lists_;
    bool has_error_ = false;
};

// "order[i] = " and the terms of list i, each followed by a blank, for every list.
GRANITE_PARAMS_API std::ostream& operator<<(std::ostream& os, auto_deriv_double const& v);

} // namespace granite::expression_impl
