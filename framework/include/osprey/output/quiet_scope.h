// While a quiet scope is open on a thread, every message proxy firing on that thread sends
// nothing and counts instead: work tried ahead on a worker learns whether it would have spoken
// and can be redone where its messages keep their order.
//
//   osprey::output::quiet_scope const quiet;
//   ... work that may send messages ...
//   if (quiet.withheld() != 0) ... // redo it in the open
#pragma once

#include "osprey/export.h"

#include <cstdint>

namespace osprey::output {

class OSPREY_API quiet_scope {
public:
    quiet_scope();
    quiet_scope(quiet_scope const&) = delete;
    quiet_scope& operator=(quiet_scope const&) = delete;
    ~quiet_scope();

    // The messages withheld while this scope was the innermost open one on its thread.
    [[nodiscard]] std::uint64_t withheld() const { return withheld_; }

    // True, counting one, when a scope is open on this thread (the message is then dropped).
    [[nodiscard]] static bool withhold() noexcept;

private:
    std::uint64_t withheld_ = 0;
    quiet_scope* outer_;
};

} // namespace osprey::output
