/*
 * Makes hierarchical ids whose names are interned, so that an id carries only a pointer and equal
 * names share it. The server numbers root ids 1, 2, 3 and appends "#n" for children, with a
 * counter for each parent. The name table and the counters have separate locks.
 */
#include "osprey/id.h"

#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace osprey {

namespace {

// Interned names live for the whole process: ids travel in events and records that may
// outlive any registry.
struct intern_table {
    std::mutex lock;
    std::unordered_set<std::string> names;
};

intern_table& table() {
    static auto* t = new intern_table();
    return *t;
}

// The address stays valid because an unordered_set does not move its elements on a rehash and
// nothing erases them. The empty name is the null pointer.
std::string const* intern(std::string const& name) {
    if (name.empty())
        return nullptr;
    auto& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    return &*t.names.insert(name).first;
}

std::mutex& server_lock() {
    static std::mutex m;
    return m;
}

id_server*& server() {
    static id_server* s = nullptr;
    return s;
}

} // namespace

std::string const id::csBadName;

id::id(std::string const& name) : name_(intern(name)) {}

bool id::has_parent() const {
    return name_ != nullptr && name_->find('#') != std::string::npos;
}

// Cuts at the last '#': "3#1#2" gives "3#1", and a root such as "3" gives the empty id.
id id::get_parent_id() const {
    if (!has_parent())
        return id();
    return id(name_->substr(0, name_->rfind('#')));
}

struct id_server::impl {
    std::mutex lock;
    std::uint64_t roots = 0;
    std::unordered_map<id, std::uint64_t> children;
};

id_server::id_server() : impl_(new impl()) {}

id_server::~id_server() {
    delete impl_;
}

id_server& id_server::instance() {
    std::lock_guard<std::mutex> guard(server_lock());
    if (server() == nullptr)
        server() = new id_server();
    return *server();
}

// The counters go with the server, so a new one hands out the same names again.
void id_server::shutdown() {
    std::lock_guard<std::mutex> guard(server_lock());
    delete server();
    server() = nullptr;
}

id id_server::create_id() {
    std::lock_guard<std::mutex> guard(impl_->lock);
    return id(std::to_string(++impl_->roots));
}

id id_server::create_id(id parent) {
    // This must come before the lock below, since create_id() takes the same non-recursive mutex.
    if (parent.empty())
        return create_id();
    std::uint64_t n = 0;
    {
        std::lock_guard<std::mutex> guard(impl_->lock);
        n = ++impl_->children[parent];
    }
    return id(parent.get_name() + "#" + std::to_string(n));
}

} // namespace osprey
