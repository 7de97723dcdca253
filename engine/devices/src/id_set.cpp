#include "voltaic/devices/id_set.h"

#include <algorithm>
#include <utility>

namespace voltaic::devices {

id_set::id_set(id_set const& other) : count_(other.count_)
{
    if (other.tree_) {
        tree_ = std::make_unique<tree>(*other.tree_);
    } else {
        std::copy(other.ids_, other.ids_ + other.count_, ids_);
    }
}

id_set& id_set::operator=(id_set const& other)
{
    if (this == &other) return *this;
    if (other.tree_) {
        if (tree_) {
            *tree_ = *other.tree_;
        } else {
            tree_ = std::make_unique<tree>(*other.tree_);
        }
    } else {
        tree_.reset();
        std::copy(other.ids_, other.ids_ + other.count_, ids_);
    }
    count_ = other.count_;
    return *this;
}

bool id_set::contains(granite::circuit::id const& i) const
{
    if (tree_) return tree_->count(i) != 0;
    granite::circuit::id const* const last = ids_ + count_;
    granite::circuit::id const* const at = std::lower_bound(ids_, last, i);
    return at != last && *at == i;
}

bool id_set::insert_more(granite::circuit::id const& i)
{
    if (tree_) return tree_->insert(i).second;
    granite::circuit::id* const last = ids_ + count_;
    granite::circuit::id* const at = std::lower_bound(ids_, last, i);
    if (at != last && *at == i) return false;
    if (count_ == csInline) {
        // Full: from here on a tree holds every id.
        auto grown = std::make_unique<tree>(ids_, last);
        grown->insert(i);
        tree_ = std::move(grown);
        count_ = 0;
        return true;
    }
    std::move_backward(at, last, last + 1);
    *at = i;
    ++count_;
    return true;
}

void id_set::merge(id_set&& other)
{
    if (empty()) {
        *this = std::move(other);
    } else {
        insert(other.begin(), other.end());
    }
    other.clear();
}

void id_set::swap(id_set& other) noexcept
{
    std::swap(ids_, other.ids_);
    std::swap(count_, other.count_);
    tree_.swap(other.tree_);
}

bool operator==(id_set const& a, id_set const& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

} // namespace voltaic::devices
