// The records of transient step control: a client's identity, step proposals and the merged
// decision (`timestep`), what the run loop tells the clients before a forward step or a
// backup question, a backup answer, the outcome of one solved time point, a client's approach
// to a target time and a maximum-step profile over time. The server and the client interface
// that exchange them are in timestep_server.h and timestep_client.h.
//
// Printed forms (operator<<) are the debug trace's: no line ends, doubles in the stream's
// format; printing a timepoint or a timestep sets the stream's precision to 14 and leaves it.
#pragma once

#include "voltaic/devices/id_set.h"

#include <granite/circuit/id.h>

#include <boost/container/flat_set.hpp>
#include <boost/container/small_vector.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>

namespace voltaic {
class save_restore;
}

namespace voltaic::analysis {

// A client identifier without a registered name was printed or joined: only a client that was
// never registered with a server makes such a record.
class bad_timestep_client_id : public std::runtime_error {
public:
    bad_timestep_client_id();
};

// The identity of a registered time-step client: the address of the server's own copy of the
// name it was registered under. Identities compare by that address, not by the text, so two
// registrations under one name are two clients.
class timestep_client_id {
public:
    timestep_client_id() = default;
    explicit timestep_client_id(std::string const* registered_name) : name(registered_name) {}

    [[nodiscard]] bool empty() const { return name == nullptr; }
    // The registered name; bad_timestep_client_id for an empty identifier.
    [[nodiscard]] std::string const& get_name() const;

    friend bool operator==(timestep_client_id a, timestep_client_id b) { return a.name == b.name; }
    friend bool operator!=(timestep_client_id a, timestep_client_id b) { return a.name != b.name; }
    friend bool operator<(timestep_client_id a, timestep_client_id b)
    {
        return std::less<std::string const*>()(a.name, b.name);
    }

    std::string const* name = nullptr; // not owned: the server's stored name
};

} // namespace voltaic::analysis

namespace voltaic::analysis::analysis_tran_impl {

// Ordered sets kept in place for the few members a step carries: every client answers every
// request with such a record, and a heap node per answer would cost more than the answer. The
// devices are the set the devices' step answers come in, so a proposal takes them as a copy.
using client_id_set =
    boost::container::flat_set<timestep_client_id, std::less<timestep_client_id>,
                               boost::container::small_vector<timestep_client_id, 4>>;
using device_id_set = devices::id_set;

// Equal times of the transient analysis are equal within this absolute tolerance, s.
inline constexpr double csTimeEpsilon = std::numeric_limits<double>::epsilon();

struct timepoint {
    double time = 0.0; // s
};

// A step proposal of one client, and also the server's merged decision.
class timestep {
public:
    timestep() = default;
    // A proposal of the client: its identifier only, step at the largest double, no flags.
    explicit timestep(timestep_client_id const& client);

    // The client names in set order joined by ","; bad_timestep_client_id for an empty one.
    [[nodiscard]] std::string get_source_ids_as_string() const;
    // The device names joined by ","; a device without a name gives the empty text.
    [[nodiscard]] std::string get_device_ids_as_string() const;
    // Whether the client is behind this step.
    [[nodiscard]] bool carries(timestep_client_id const& client) const
    {
        return source_ids.count(client) != 0;
    }

    client_id_set source_ids; // the clients behind the step
    device_id_set device_ids; // the devices or sources that limit it
    double step = std::numeric_limits<double>::max(); // s
    bool at_min = false;  // pinned to the server's minimum step
    bool kept = false;    // copied along, never merged
    bool raised = false;  // merged by OR
    bool optimal = false; // merged by AND: the step came from optimal stepping
    bool valid = false;   // the record carries a proposal
};

// What the run loop tells the clients when it asks for a forward step.
struct timestep_input {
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
struct backup_input {
    double tmin = 0.0;  // s
    double tres = 0.0;  // s
    double lastp = 0.0; // s
    bool discon = false;
};

// An answer to the backup question; the server ignores answers with both flags false.
class backup {
public:
    backup() = default;
    explicit backup(timestep_client_id const& client) { source_ids.insert(client); }

    client_id_set source_ids;
    bool discon = false; // reject because of a discontinuity
    bool search = false; // reject and search for an event time
};

// The outcome of solving one time point.
class timepoint_result {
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
struct timepoint_approach {
    double time = 0.0;      // s, the last accepted time
    double next = 0.0;      // s, the target
    double remaining = 0.0; // s, next - time
};

// A maximum-step profile over time: each key is a start time, its value the largest step
// allowed from there until the next key. Starts as {0 -> largest double}.
class event_windows {
public:
    event_windows();

    // Lowers the profile to max_step over [start, stop); limits already below stay. A start of
    // the lowest double opens the window at the first entry, a stop of the largest double
    // leaves it open. An empty or inverted window (stop not above start) changes nothing.
    void add_window(double max_step, double start, double stop);

    std::map<double, double> limits;
};

std::ostream& operator<<(std::ostream& os, timepoint const& t);
std::ostream& operator<<(std::ostream& os, timestep const& s);
std::ostream& operator<<(std::ostream& os, timestep_input const& in);
std::ostream& operator<<(std::ostream& os, backup_input const& in);
std::ostream& operator<<(std::ostream& os, backup const& b);
std::ostream& operator<<(std::ostream& os, timepoint_result const& r);
std::ostream& operator<<(std::ostream& os, timepoint_approach const& a);

} // namespace voltaic::analysis::analysis_tran_impl
