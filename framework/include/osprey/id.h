// Identifiers of simulations, tasks and analyses: interned hierarchical names whose parts are
// joined by "#" ("1", "1#2", "1#2#1"). An id is one pointer: copied by value, compared by
// identity and ordered by pointer, so it can key a map; that order changes from run to run,
// so printed output must never follow it.
#pragma once

#include "osprey/export.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace osprey {

class OSPREY_API id {
public:
    // The text of a nameless id: "".
    static std::string const csBadName;

    // A nameless id.
    id() = default;
    // The interned id of a name ("" gives the nameless id).
    explicit id(std::string const& name);

    // The name, or csBadName for a nameless id.
    [[nodiscard]] std::string const& get_name() const {
        return name_ != nullptr ? *name_ : csBadName;
    }
    [[nodiscard]] bool empty() const { return name_ == nullptr; }
    // Whether the name has a part before a "#".
    [[nodiscard]] bool has_parent() const;
    // The id of the text before the last "#"; the nameless id when there is none.
    [[nodiscard]] id get_parent_id() const;

    friend bool operator==(id a, id b) { return a.name_ == b.name_; }
    friend bool operator!=(id a, id b) { return a.name_ != b.name_; }
    friend bool operator<(id a, id b) { return std::less<std::string const*>()(a.name_, b.name_); }

    [[nodiscard]] std::size_t hash() const { return std::hash<std::string const*>()(name_); }

private:
    std::string const* name_ = nullptr;
};

inline std::ostream& operator<<(std::ostream& os, id const& i) {
    return os << i.get_name();
}

// Makes new ids: roots numbered 1, 2, ... and children numbered per parent.
class OSPREY_API id_server {
public:
    static id_server& instance();
    static void shutdown();

    id_server(id_server const&) = delete;
    id_server& operator=(id_server const&) = delete;
    ~id_server();

    // A new root id.
    id create_id();
    // The parent's next child: parent name + "#" + the parent's next number (from 1).
    id create_id(id parent);

private:
    id_server();
    struct impl;
    impl* impl_;
};

} // namespace osprey

template <> struct std::hash<osprey::id> {
    std::size_t operator()(osprey::id const& i) const noexcept { return i.hash(); }
};
