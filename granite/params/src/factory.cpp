/*
 * Caches parse results by expression text, so that a given text is parsed once and later callers
 * share the entry. The first caller registers an unfinished entry under the lock and parses with
 * the lock released; others asking for that text sleep until the entry is marked done. Entries own
 * their trees until the factory is destroyed, so returned pointers must not be used after
 * shutdown.
 */
#include "granite/params/expression_impl/factory.h"

#include "granite/params/expression_impl/expression_driver.h"
#include "granite/params/expression_impl/node.h"
#include "plain_text.h"

#include <memory>

namespace granite::expression_impl {

factory* factory::csInstance = nullptr;
bool factory::csCreatedInstance = false;

namespace {
std::mutex& creation_lock() {
    // Built on first call, so instance also works during static initialisation in other
    // translation units.
    static std::mutex fsLock;
    return fsLock;
}
} // namespace

factory::~factory() {
    for (entry& e : entries_) {
        delete e.root;
        e.root = nullptr;
    }
}

factory::entry const* factory::parse(std::string const& text) {
    entry* e = nullptr;
    {
        std::unique_lock<std::mutex> guard(lock_);
        auto const found = index_.find(text);
        if (found != index_.end()) {
            e = found->second;
            finished_.wait(guard, [e] { return e->done; });
            return e;
        }
        e = entries_.append();
        // Published before parsing starts, so a second thread with the same text waits instead of
        // parsing it again.
        index_.emplace(text, e);
    }

    // Sets root and ok before done, all under the lock, so a woken waiter sees a complete entry.
    auto finish = [this, e](node* root, bool ok) {
        std::lock_guard<std::mutex> guard(lock_);
        e->root = root;
        e->ok = ok;
        e->done = true;
        finished_.notify_all();
    };
    try {
        if (auto plain = plain_tree(text)) {
            finish(plain.release(), true); // the grammar's tree, built without the grammar
            return e;
        }
        auto root = std::make_unique<node>();
        granite_expression_impl::expression_driver driver(root.get());
        bool const ok = driver.parse(text);
        // A failed parse is cached too: the entry keeps a null root with ok false, and the partial
        // tree is freed with the unique_ptr.
        finish(ok ? root.release() : nullptr, ok);
    } catch (...) {
        // Without this, threads waiting on the entry would sleep forever. They get a failed entry,
        // while the exception reaches only the thread that parsed.
        finish(nullptr, false);
        throw;
    }
    return e;
}

factory::entry const* factory::find(std::string const& text) {
    std::unique_lock<std::mutex> guard(lock_);
    auto const found = index_.find(text);
    if (found == index_.end()) {
        return nullptr;
    }
    entry const* e = found->second;
    finished_.wait(guard, [e] { return e->done; });
    return e;
}

std::uint64_t factory::size() const {
    std::lock_guard<std::mutex> guard(lock_);
    return entries_.size();
}

std::uint64_t factory::chunk_count() const {
    std::lock_guard<std::mutex> guard(lock_);
    return entries_.chunk_count();
}

factory& factory::instance() {
    std::lock_guard<std::mutex> guard(creation_lock());
    if (csInstance == nullptr) {
        csInstance = new factory();
        csCreatedInstance = true;
    }
    return *csInstance;
}

void factory::shutdown() {
    std::lock_guard<std::mutex> guard(creation_lock());
    if (csCreatedInstance) {
        delete csInstance;
        csInstance = nullptr;
    }
    csCreatedInstance = false;
}

} // namespace granite::expression_impl
