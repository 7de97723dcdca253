// The records of transient step control: a client's identity, step proposals and the merged
// decision (`timestep`), what the run loop tells the clients before a forward step or a
// backup question, a backup answer, the outcome of one solved time point, a client's approach
// to a target time and a maximum-step profile over time. The server and the client interface
// that exchange them are in timestep_server.h and timestep_client.h.
//
// Printed forms (operator<<) are the debug trace's: no line ends, doubles in the stream's
// format; printing a timepoint or a timestep sets the stream's precision to 14 and leaves it.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/devices/id_set.h"

#include <granite/circuit/flattened/id.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace voltaic {
class save_restore;
}

namespace voltaic::analysis {

// A client identifier without a registered name was printed or joined: only a client that was
// never registered with a server makes such a record.
class VOLTAIC_SOLVER_API bad_timestep_client_id : public std::runtime_error {
public:
    bad_timestep_client_id();
};

// The identity of a registered time-step client: the address of the server's own copy of the
// name it was registered under. Identities compare by that address, not by the text, so two
// registrations under one name are two clients.
class VOLTAIC_SOLVER_API timestep_client_id {
public:
    timestep_client_id() = default;
    explicit timestep_client_id(std::string const* registered_name) : name(registered_name) {}

    [[nodiscard]] bool empty() const { return name == nullptr; }
    // The registered name; bad_timestep_client_id for an empty identifier.
    [[nodiscard]] std::string const& get_name() const;

    friend bool operator==(timestep_client_id a, timestep_client_id b) { return a.name == b.name; }
    friend bool operator!=(timestep_client_id a, timestep_client_id b) { return a.name != b.name; }
    friend bool operator<(timestep_client_id a, timestep_client_id b) {
        return std::less<std::string const*>()(a.name, b.name);
    }

    std::string const* name = nullptr; // not owned: the server's stored name
};

} // namespace voltaic::analysis

namespace voltaic::analysis::analysis_tran_impl {

// The clients behind a step or a backup answer, in identity order (timestep_client_id's
// operator<). Every client answers every request of a point with a record holding one, so the
// set is built, copied and dropped a dozen times a point: up to csInline identities stay in
// place in a sorted array, and a set that grows beyond moves them all to the heap (until it
// shrinks back or is cleared).
// The in-place identities live in a union and are copied by assignment: that holds only for a
// trivially copyable identity.
static_assert(std::is_trivially_copyable_v<timestep_client_id>);

class VOLTAIC_SOLVER_API client_id_set {
public:
    using value_type = timestep_client_id;
    using key_type = timestep_client_id;
    using size_type = std::size_t;
    using const_iterator = timestep_client_id const*;
    using iterator = const_iterator;

    static constexpr std::size_t csInline = 4;

    client_id_set() noexcept {} // the array is left unwritten: only its first size_ are read
    explicit client_id_set(timestep_client_id const& one) noexcept : size_(1) {
        in_place_[0] = one;
    }
    client_id_set(std::initializer_list<timestep_client_id> ids) { insert(ids.begin(), ids.end()); }
    client_id_set(client_id_set const& other) { *this = other; }
    client_id_set(client_id_set&& other) noexcept
        : size_(other.size_), heap_(std::move(other.heap_)) {
        if (size_ <= csInline)
            std::copy(other.in_place_, other.in_place_ + size_, in_place_);
        other.size_ = 0;
    }
    client_id_set& operator=(client_id_set const& other) {
        if (other.size_ > csInline)
            return assign_spilled(other);
        if (this == &other)
            return *this;
        std::copy(other.in_place_, other.in_place_ + other.size_, in_place_);
        size_ = other.size_;
        return *this;
    }
    client_id_set& operator=(client_id_set&& other) noexcept {
        if (this != &other) {
            heap_ = std::move(other.heap_);
            size_ = other.size_;
            if (size_ <= csInline)
                std::copy(other.in_place_, other.in_place_ + size_, in_place_);
            other.size_ = 0;
        }
        return *this;
    }
    ~client_id_set() = default;

    [[nodiscard]] bool empty() const { return size_ == 0; }
    [[nodiscard]] size_type size() const { return size_; }
    [[nodiscard]] const_iterator begin() const {
        return size_ > csInline ? heap_->data() : in_place_;
    }
    [[nodiscard]] const_iterator end() const { return begin() + size_; }
    [[nodiscard]] size_type count(timestep_client_id const& c) const {
        // Linear: a handful of identities, and usually the first one is the one.
        for (const_iterator i = begin(), e = end(); i != e; ++i) {
            if (*i == c)
                return 1;
        }
        return 0;
    }

    // Adds the identity; false when it was there already.
    bool insert(timestep_client_id const& c) {
        if (size_ == 0) {
            in_place_[0] = c;
            size_ = 1;
            return true;
        }
        return insert_more(c);
    }
    template <class It> void insert(It first, It last) {
        for (; first != last; ++first)
            insert(*first);
    }
    // Removes the identity; the number removed (0 or 1).
    size_type erase(timestep_client_id const& c);
    void clear() noexcept { size_ = 0; }

    friend bool operator==(client_id_set const& a, client_id_set const& b) {
        return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
    }
    friend bool operator!=(client_id_set const& a, client_id_set const& b) { return !(a == b); }

private:
    bool insert_more(timestep_client_id const& c);
    client_id_set& assign_spilled(client_id_set const& other);

    std::uint32_t size_ = 0;
    union {
        timestep_client_id
            in_place_[csInline]; // ascending, the first size_ in use while size_ <= csInline
    };
    // Every identity, ascending, while size_ > csInline; kept (emptied) for reuse otherwise.
    std::unique_ptr<std::vector<timestep_client_id>> heap_;
};

// The devices are the set the devices' step answers come in, so a proposal takes them as a copy.
using device_id_set = devices::id_set;

// Equal times of the transient analysis are equal within this absolute tolerance, s.
VOLTAIC_SOLVER_API inline constexpr double csTimeEpsilon = std::numeric_limits<double>::epsilon();

struct VOLTAIC_SOLVER_API timepoint {
    double time = 0.0; // s
};

// A step proposal of one client, and also the server's merged decision.
class VOLTAIC_SOLVER_API timestep {
public:
    timestep() = default;
    // A proposal of the client: its identifier only, step at the largest double, no flags.
    explicit timestep(timestep_client_id const& client) : source_ids(client) {}

    // The client names in set order joined by ","; bad_timestep_client_id for an empty one.
    [[nodiscard]] std::string get_source_ids_as_string() const;
    // The device names joined by ","; a device without a name gives the empty text.
    [[nodiscard]] std::string get_device_ids_as_string() const;
    // Whether the client is behind this step.
    [[nodiscard]] bool carries(timestep_client_id const& client) const {
        return source_ids.count(client) != 0;
    }

    client_id_set source_ids;                         // the clients behind the step
    device_id_set device_ids;                         // the devices or sources that limit it
    double step = std::numeric_limits<double>::max(); // s
    bool at_min = false;                              // pinned to the server's minimum step
    bool kept = false;                                // copied along, never merged
    bool raised = false;                              // merged by OR
    bool optimal = false; // merged by AND: the step came from optimal stepping
    bool valid = false;   // the record carries a proposal
};

// What the run loop tells the clients when it asks for a forward step.
struct VOLTAIC_SOLVER_API timestep_input {
    std::string stpcl;
    std::string ctlnd;
    double tmin = 0.0;  // s, effective minimum step
    double tres = 0.0;  // s, minimum time resolution
    double prev = 0.0;  // s, the current (previous) step
    double lastp = 0.0; // s, time of the last accepted point
    double terat = 0.0; // truncation-error ratio of the last solved point
    double ltetg = 0.0; // truncation-error target of the last solved point
    std::uint64_t ordp = 0;
    std::uint64_t ordi = 0;
    std::uint64_t dordp = 0;
    std::uint64_t dordi = 0;
    bool discon = false; // the last point was a discontinuity
    bool optstp = false; // optimal stepping is on
};

// What the run loop tells the clients when it asks whether to reject the point just solved.
struct VOLTAIC_SOLVER_API backup_input {
    double tmin = 0.0;  // s
    double tres = 0.0;  // s
    double lastp = 0.0; // s
    bool discon = false;
};

// An answer to the backup question; the server ignores answers with both flags false.
class VOLTAIC_SOLVER_API backup {
public:
    backup() = default;
    explicit backup(timestep_client_id const& client) : source_ids(client) {}

    client_id_set source_ids;
    bool discon = false; // reject because of a discontinuity
    bool search = false; // reject and search for an event time
};

// The outcome of solving one time point.
class VOLTAIC_SOLVER_API timepoint_result {
public:
    // The restart record's name and size (sixteen 8-byte fields; mxlte is not stored).
    static constexpr char const* csRecordName = "_timepoint_result_";
    static constexpr std::size_t csRecordSize = 128;

    // Adds the restart record; false (the store unchanged) when one is there already.
    [[nodiscard]] bool save(save_restore& store) const;
    // Reads the restart record back: each flag is true exactly when its word is 1. False, with
    // this record unchanged, when the record is missing or not exactly csRecordSize bytes (a
    // truncated or foreign file); mxlte is left as it was.
    [[nodiscard]] bool restore(save_restore const& store);

    bool backup = false; // the point is rejected
    bool disc = false;   // a backup answer asked for a discontinuity
    bool ltef = false;
    bool newf = false;
    bool delmx = false;
    bool diver = false;
    bool search = false; // a backup answer asked for an event search
    bool lim = false;
    bool ltres = false; // the step is at or below tres
    bool ltefree = false;
    double step = 0.0; // s
    double tmin = 0.0; // s
    double tres = 0.0; // s
    double terat = 0.0;
    double ltetg = 0.0;
    std::uint64_t iters = 0;
    std::uint64_t mxlte = 0;
};

// A client steering towards a target time.
struct VOLTAIC_SOLVER_API timepoint_approach {
    double time = 0.0;      // s, the last accepted time
    double next = 0.0;      // s, the target
    double remaining = 0.0; // s, next - time
};

// A maximum-step profile over time: each key is a start time, its value the largest step
// allowed from there until the next key. Starts as {0 -> largest double}.
class VOLTAIC_SOLVER_API event_windows {
public:
    event_windows();

    // Lowers the profile to max_step over [start, stop); limits already below stay. A start of
    // the lowest double opens the window at the first entry, a stop of the largest double
    // leaves it open. An empty or inverted window (stop not above start) changes nothing.
    void add_window(double max_step, double start, double stop);

    std::map<double, double> limits;
};

VOLTAIC_SOLVER_API std::ostream& operator<<(std::ostream& os, timepoint const& t);
VOLTAIC_SOLVER_API std::ostream& operator<<(std::ostream& os, timestep const& s);
VOLTAIC_SOLVER_API std::ostream& operator<<(std::ostream& os, timestep_input const& in);
VOLTAIC_SOLVER_API std::ostream& operator<<(std::ostream& os, backup_input const& in);
VOLTAIC_SOLVER_API std::ostream& operator<<(std::ostream& os, backup const& b);
VOLTAIC_SOLVER_API std::ostream& operator<<(std::ostream& os, timepoint_result const& r);
VOLTAIC_SOLVER_API std::ostream& operator<<(std::ostream& os, timepoint_approach const& a);

} // namespace voltaic::analysis::analysis_tran_impl
