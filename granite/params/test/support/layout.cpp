/*
 * Lays a postfix term list out as one block of slots in prefix order and evaluates it. The
 * constructor counts the slots, fills them from the back so that the last operation lands in slot
 * 0, then sizes the value cells. Evaluation starts at slot 0 and its result is read from cell 0.
 * Operand slots hold addresses into the same block, so the block must not be resized once filling
 * begins.
 */
#include "layout.h"

#include "granite/expression_impl/history_function.h"

#include <stdexcept>

namespace granite_test {

using granite::expression_impl::term;
namespace ei = granite::expression_impl;

laid_out::laid_out(std::vector<term> const& postfix)
{
    // Sizes, counted with the same rules as the filling below.
    std::size_t count = 0;
    for (std::size_t i = 0; i < postfix.size(); ++i) {
        term const& t = postfix[i];
        // The first term has no predecessor, so it is passed in its own place. Both passes must
        // choose alike, or the counted size and the filling disagree.
        term const* before = i == 0 ? &t : &postfix[i - 1];
        switch (t.get_kind()) {
        case ei::evTermFunc:
        case ei::evTermHistFunc: count += 1 + t.get_num_args(before); break;
        case ei::evTermBranch: count += 2; break;
        default: count += 1; break;
        }
    }
    slots_.resize(count); // addresses fixed from here on
    std::vector<std::size_t> open;
    std::size_t cursor = count;
    for (std::size_t i = 0; i < postfix.size(); ++i) {
        term const& t = postfix[i];
        term const* before = i == 0 ? &t : &postfix[i - 1];
        switch (t.get_kind()) {
        case ei::evTermConst:
        case ei::evTermVar:
            slots_[--cursor] = t;
            open.push_back(cursor);
            break;
        case ei::evTermFunc:
        case ei::evTermHistFunc: {
            std::size_t const n = t.get_num_args(before);
            if (open.size() < n) {
                throw std::logic_error("malformed term list: an operation lacks operands");
            }
            // Operands are taken newest first while the cursor moves down, so they end up left to
            // right in memory. For v0, v1 and a two-argument operation the count is 5: v0 goes to
            // slot 4, v1 to slot 3, the links to v1 and v0 to slots 2 and 1, and the operation to
            // slot 0.
            for (std::size_t k = 0; k < n; ++k) {
                slots_[--cursor] = term(&slots_[open[open.size() - 1 - k]]);
            }
            slots_[--cursor] = t;
            open.resize(open.size() - n);
            open.push_back(cursor);
            break;
        }
        case ei::evTermBranch:
            if (open.empty()) {
                throw std::logic_error("malformed term list: a branch wraps nothing");
            }
            slots_[--cursor] = term(&slots_[open.back()]);
            slots_[--cursor] = t;
            open.back() = cursor;
            break;
        default: --cursor; break; // none terms leave their slot empty
        }
    }
    if (!slots_.empty() && open.size() != 1) {
        throw std::logic_error("malformed term list: not exactly one result");
    }
    std::uint64_t max = 0;
    if (!slots_.empty()) {
        slots_[0].get_num_values(0, max, "");
    }
    // An empty list keeps max at 0 and still gets one cell for eval to write. The addresses are
    // taken after the resize, since growing the vector could move the cells.
    cells_.resize(max + 1);
    for (auto& c : cells_) {
        stack_.push_back(&c);
    }
}

granite::expression_value const& laid_out::eval(ei::value_ptrs const& vars, bool track)
{
    if (slots_.empty()) {
        cells_[0].set_double(0.0);
    } else {
        slots_[0].eval(stack_.data(), vars, track);
    }
    return cells_[0];
}

void laid_out::set_time(double t)
{
    for (auto& s : slots_) {
        if (auto* h = s.get_history()) {
            h->set_time(t);
        }
    }
}

void laid_out::advance_history()
{
    for (auto& s : slots_) {
        if (auto* h = s.get_history()) {
            h->advance_history();
        }
    }
}

} // namespace granite_test
