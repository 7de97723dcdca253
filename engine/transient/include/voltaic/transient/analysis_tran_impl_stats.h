// voltaic::analysis::analysis_tran_impl::stats: what happened during one transient run. The
// run loop feeds it after every solved point:
//
//   s.extract_newton_result(newton_result);
//   s.extract_timepoint_result(point_result);
//   accepted ? s.extract_forward_step(step) : s.extract_backup_step(step);
//
// The report comes in two forms: write_stats (every table) and
// write_integration_control_table(n) (the n nodes that limited the step most). The `sld_`
// counters hold what happened since the last progress line; the display resets them.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/transient/timestep.h"

#include "granite/circuit/flattened/id.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace voltaic::newton {
class newton_status;
struct newton_result;
} // namespace voltaic::newton
namespace voltaic::solver {
class circuit;
}

namespace voltaic::analysis::analysis_tran_impl {

class VOLTAIC_SOLVER_API stats {
public:
    using ranked = std::vector<std::pair<std::string, std::uint64_t>>;

    // Names nodes through the circuit, which must outlive the record.
    explicit stats(solver::circuit const& c);

    void extract_step(timestep const& s);
    void extract_forward_step(timestep const& s);
    void extract_backup_step(timestep const& s);
    void extract_timepoint_result(timepoint_result const& r);
    void extract_newton_result(newton::newton_result const& n);
    // The solver's failure records, newest first.
    void extract_newton_failure_history(newton::newton_status const& s);

    void reset_write_ouputs();
    void reset_sld_backup();
    void reset_sld_forward();

    // part / whole * 100; a whole of 0 gives the division's infinity or NaN.
    [[nodiscard]] double to_percent(std::uint64_t part, std::uint64_t whole) const;

    // On "vlt/stdout_string". A node the flattened circuit does not know throws
    // granite::circuit::invalid_id; an unregistered client bad_timestep_client_id.
    void write_stats() const;
    void write_integration_control_table(std::uint64_t n) const;

    // Largest count first, equal counts by label.
    static bool compare_value_pair(std::pair<std::string, std::uint64_t> const& a,
                                   std::pair<std::string, std::uint64_t> const& b);

    std::map<timestep_client_id, std::uint64_t> step_sources;
    std::map<granite::circuit::id, std::uint64_t> step_devices;
    std::map<std::uint64_t, std::uint64_t> lte_active_nodes;
    std::map<std::uint64_t, std::uint64_t> lte_control_nodes; // key 0: the step was not LTE-limited
    std::map<std::string, std::map<std::uint64_t, std::uint64_t>> newton_failures;
    std::vector<std::tuple<std::string, std::uint64_t, double>> failure_history; // newest first
    std::uint64_t iters = 0;
    std::uint64_t back = 0;
    std::uint64_t bklte = 0;
    std::uint64_t bknew = 0;
    std::uint64_t bkfrc = 0;
    std::uint64_t accep = 0;
    std::uint64_t steps = 0;
    std::uint64_t atmpt = 0;
    std::uint64_t limusd = 0;
    std::uint64_t tsmod = 0;
    std::uint64_t nwtlte = 0;
    std::uint64_t nwtkcl = 0;
    std::uint64_t nwtupd = 0;
    std::uint64_t nwtrnd = 0;
    std::uint64_t nwtnan = 0;
    std::uint64_t sld_iters = 0;
    std::uint64_t sld_back = 0;
    std::uint64_t sld_bklte = 0;
    std::uint64_t sld_bknew = 0;
    std::uint64_t sld_bkfrc = 0;
    std::uint64_t sld_accep = 0;
    std::uint64_t sld_steps = 0;
    double sld_stpsz = 0.0; // s, the accepted steps since the last progress line
    solver::circuit const& circuit;

private:
    [[nodiscard]] std::string node_name(std::uint64_t index) const;
    [[nodiscard]] std::string lte_node_label(std::uint64_t index) const;
    void print_percent_lines(ranked lines, std::uint64_t whole, std::string const& prefix,
                             std::uint64_t limit) const;
};

VOLTAIC_SOLVER_API std::ostream& operator<<(std::ostream& os, stats const& s);

} // namespace voltaic::analysis::analysis_tran_impl
