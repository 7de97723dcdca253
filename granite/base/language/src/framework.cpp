/*
 * Keeps the single registry of languages and creates it on demand with the core language in it.
 * glInstance owns the object and glCurrent publishes the same pointer for reading without the
 * lock; creation and shutdown change both under glInstanceLock. A lookup by name takes two steps,
 * from name to identifier and from identifier to description, and either can fail.
 */
#include "granite/language/framework.h"

#include "granite/language/exceptions.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace granite::language {

namespace {

// The singleton lives in this library, not in header code, so that every module shares it.
std::mutex glInstanceLock;
std::unique_ptr<framework> glInstance;
// The live instance for the lock-free path: the expander asks for the framework several
// times per device, so only creation and shutdown take the lock.
std::atomic<framework*> glCurrent{nullptr};

std::string id_text(et_id id) {
    return "id#" + std::to_string(static_cast<std::int32_t>(id));
}

} // namespace

framework::framework() {
    register_language("granite::base", make_core_language());
}

framework::~framework() = default;

framework& framework::instance() {
    if (framework* const current = glCurrent.load(std::memory_order_acquire); current != nullptr) {
        return *current;
    }
    std::lock_guard<std::mutex> const guard(glInstanceLock);
    // Tested again under the lock, because another thread may have created the registry while this
    // one waited.
    if (!glInstance) {
        // The constructor is private, so std::make_unique could not call it. The pointer is
        // published only after construction, and the release store pairs with the acquire load
        // above, so a reader that sees it also sees the filled tables.
        glInstance.reset(new framework());
        glCurrent.store(glInstance.get(), std::memory_order_release);
    }
    return *glInstance;
}

void framework::shutdown() {
    std::lock_guard<std::mutex> const guard(glInstanceLock);
    glCurrent.store(nullptr, std::memory_order_release);
    glInstance.reset();
}

void framework::register_language(std::string const& name, base const& description) {
    ids_.emplace(name, description.language_id);
    // When the identifier is taken, the new description is dropped although a new name was
    // recorded above: a second name for identifier 3 leads to the description registered first.
    languages_.emplace(description.language_id, description);
}

base& framework::core_language() {
    return languages_.at(evIdBase);
}

base const& framework::get_language(std::string const& name) const {
    auto const found = ids_.find(name);
    if (found == ids_.end()) {
        throw invalid_language(name);
    }
    return get_language(found->second);
}

base const& framework::get_language(et_id id) const {
    if (auto const* description = find_language(id)) {
        return *description;
    }
    throw invalid_language(id_text(id));
}

bool framework::has_language(std::string const& name) const {
    return ids_.find(name) != ids_.end();
}

bool framework::has_language(et_id id) const {
    return languages_.find(id) != languages_.end();
}

et_id framework::find_language_id(std::string const& name) const {
    auto const found = ids_.find(name);
    return found == ids_.end() ? evIdNone : found->second;
}

base const* framework::find_language(et_id id) const {
    auto const found = languages_.find(id);
    return found == languages_.end() ? nullptr : &found->second;
}

} // namespace granite::language
