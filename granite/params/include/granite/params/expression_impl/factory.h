// The parse cache of the process: each distinct expression text is parsed once into a syntax
// tree that lives until the factory is shut down; every later request for the same text gets
// the same entry, also when its parse failed (no second syntax-error report).
//
//   factory::entry const* e = factory::instance().parse(text);
//   if (e->ok) compile(*e->root); else report a syntax error;
//
// Safe for concurrent callers: lookups and the creation of entries are serialised, the parse of
// a new text runs outside the lock, and a request for a text whose first parse is still running
// on another thread waits for it. Trees are never changed once handed out.
#pragma once

#include "granite/params/export.h"
#include "osprey/chunk_list.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace granite::expression_impl {

class node;

class GRANITE_PARAMS_API factory {
public:
    struct entry {
        node* root = nullptr; // owns the tree of a text that parsed; null after a failure
        bool ok = false;      // the text was accepted without a syntax error
        bool done = false;    // the first parse has finished (guarded by the factory's lock)
    };

    factory() = default;
    factory(factory const&) = delete;
    factory& operator=(factory const&) = delete;
    ~factory();

    // The entry of text, parsing it on the first request. Its address never changes while the
    // factory lives. An exception of the parse itself (memory exhaustion, a scanner failure)
    // leaves the entry failed and complete, and passes to the first caller.
    entry const* parse(std::string const& text);
    // The entry of a text parsed before (waiting for a parse in progress), or null: never
    // parses, so never reports.
    entry const* find(std::string const& text);

    // Number of distinct texts (one parse each), and of chunks of 64 entries.
    [[nodiscard]] std::uint64_t size() const;
    [[nodiscard]] std::uint64_t chunk_count() const;

    // The process's factory, created on first use (exactly once, also under concurrency).
    static factory& instance();
    // Destroys the process's factory and every tree it holds; the next instance() starts empty.
    // No expression may be compiling meanwhile.
    static void shutdown();

    static factory* csInstance;
    static bool csCreatedInstance;

private:
    std::map<std::string, entry*> index_;
    osprey::chunk_list<entry> entries_{64};
    mutable std::mutex lock_;
    std::condition_variable finished_;
};

} // namespace granite::expression_impl
