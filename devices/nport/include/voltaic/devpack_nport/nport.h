// The n-port "nport": a linear block of up to 20 ports described by S-parameter data. Port k
// (from 1) is the pin pair n<k> (alias n<k>+) and n<k>ref (alias n<k>-); the native parser
// records the number of nodes on the line in "granite::nport_num_pins", half of which is the
// port count N.
//
// The element obtains a pole-residue model of its admittance matrix
//
//   Y_rc(s) = D_rc + sum over poles p_m of res_rc,m / (s - p_m)
//
// from the S-parameter compiler through the fitting-results cache ("type" 0), or reads a
// fitting-results file ("type" 1). DC uses the DC admittance stored with the fit, AC the
// measured admittance (interpolated, extrapolated linearly outside the band), and a transient
// either the rational model by recursive convolution (method "rational_fit") or impulse
// responses of the measured data (method "convolution", see nport_conv.cpp).
//
// Recursive convolution: per driving port f and pole, a state x' = p x + v_f, integrated
// exactly over a step with v_f linear between the accepted and the present voltage:
//
//   x_new = T x_old + alpha v_old + beta v_new
//
// and the port currents i_j = sum_f sum_q B_jf,q x_fq + D v. A complex pair takes two real
// states (scaled by -sqrt 2, rotation block T). The states form N blocks of P that share T,
// alpha and beta, so one step costs O(N^2 P), and the coefficients are made once per step size.
//
// The rational model is linear in the port voltages: its conductances (D + B beta(h) over a
// step, the DC admittance at DC) are linear stamps, which the element reports changed when the
// step changes, and its right-hand side is the history part of the currents, fixed within a
// time point. The convolution's conductances and currents are nonlinear stamps.
//
// The fitting record belongs to the flattened circuit's cache, which outlives its devices;
// the element reads it and never copies it. The stamp value slots (the N x N conductances and
// AC values, the N port currents and their history parts) are sized once and never move.
#pragma once

#include "voltaic/devpack_nport/export.h"
#include "voltaic/devpack_nport/nport_transfer_function.h"

#include <voltaic/devices/conv_engine.h>
#include <voltaic/devices/device.h>
#include <voltaic/sources/fft_engine.h>
#include <voltaic/sources/prf_compiler_polefit.h>

#include <array>
#include <bitset>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace prfapi {
class fitting_results;
}

namespace voltaic::plugin::device {

class DEVPACK_NPORT_API nport final : public voltaic::devices::device {
public:
    static constexpr char const* csType = "nport";
    static constexpr std::uint64_t csPinCount = 80;
    static constexpr std::uint64_t csMaxPorts = 20;

    enum et_real : std::uint64_t {
        evRmsfmin = 0,
        evRmsfmax,
        evWeight,
        evFbase,
        evFmax,
        evConvtol,
        evM,
        evRealCount
    };
    enum et_int : std::uint64_t {
        evType = 0,
        evRatorder,
        evIters,
        evOffset,
        evPtsdec,
        evPunchy,
        evExplore,
        evMinpoles,
        evMaxpoles,
        evStorefit,
        evLvlpsv,
        evPsvcheck,
        evNumPins,
        evWindow,
        evNfftmax,
        evIntCount
    };
    enum et_text : std::uint64_t {
        evDatafmt = 0,
        evFile,
        evMethod,
        evExtrapLow,
        evExtrapHigh,
        evPrint,
        evExtrapDc,
        evTextCount
    };

    nport();

    // The container's chunks of elements lie on huge pages: a step walks every element, and
    // a large ladder's elements on small pages cost a TLB miss every few of them.
    static void* operator new[](std::size_t bytes);
    static void* operator new[](std::size_t bytes, std::align_val_t alignment);
    static void operator delete[](void* p, std::size_t bytes) noexcept;
    static void operator delete[](void* p, std::size_t bytes, std::align_val_t alignment) noexcept;

    static void init_device();

    // ---- device interface ------------------------------------------------------------------
    void check_topology(granite::circuit::topology::graph const& graph,
                        granite::circuit::topology::check& check) override;
    [[nodiscard]] std::uint64_t get_self_size() const override;
    double get_multiplicity() override;
    void set_multiplicity(double m) override;
    std::int32_t get_num_nodes() override;
    void allocate_nodes() override;
    [[nodiscard]] granite::circuit::parameter_table const* get_parameter_table() override;
    voltaic::devices::all_true_return preprocess(double temperature,
                                                 granite::circuit::flattened* circuit) override;
    double get_value(std::uint64_t id) override;
    std::int32_t get_value_int(std::uint64_t id) override;
    std::string get_value_str(std::uint64_t id) override;
    bool is_given(std::uint64_t id) override;
    bool is_given_int(std::uint64_t id) override;
    bool is_given_str(std::uint64_t id) override;
    void set_value(std::uint64_t id, double value, bool given) override;
    void set_value(std::uint64_t id, std::int32_t value, bool given) override;
    void set_value(std::uint64_t id, std::string const& value, bool given) override;
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened* circuit) override;
    [[nodiscard]] std::int64_t get_dev_mem_usage() const override;
    void evaluate_dc(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_ac(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_all(double* x, voltaic::devices::device_input const& input) override;
    // The run's elements one after another without a call through each one's table. The
    // step coefficients are the same numbers in every element of one fit at one step: an
    // element whose coefficients are due copies them from the element before it in the run
    // when that one holds them for the same fit and step, and a step reads them from that
    // element (whose lines are in cache) whenever it holds the element's own.
    void evaluate_all_run(std::uint64_t count, std::uint64_t stride, double* x,
                          voltaic::devices::device_input const& input,
                          voltaic::devices::device_output* status) override;
    void evaluate_all_dmu_run(std::uint64_t count, std::uint64_t stride, double* x, double* dx,
                              bool const* mask,
                              voltaic::devices::device_input const& input) override;
    void evaluate_rhs(double* x, voltaic::devices::device_input const& input) override;
    void accept_timepoint(double* x, voltaic::devices::device_input const& input,
                          voltaic::analysis::breakpoints& breakpoints) override;
    // The rational method's acceptance after the start commits the accepted voltages and
    // states = history + beta v, which the next evaluation reads and which nothing changes in
    // between: it is left to that evaluation (from input.accepted_solution), and the walk of
    // accepted points passes the element by. The start, the convolution method and the
    // printouts at accepted points keep it.
    [[nodiscard]] bool
    has_timepoint_work(voltaic::devices::device_input const& input) const override;
    [[nodiscard]] bool
    passes_running_points(voltaic::devices::device_input const& input) const override;
    void catch_up_timepoint(voltaic::devices::device_input const& input) override;
    // The record: last accepted time, port voltages, states and the convolution histories.
    voltaic::devices::save_restore_return save_restart_data() override;
    bool restore_restart_data(voltaic::save_restore& store) override;

    // ---- set-up pieces ---------------------------------------------------------------------
    bool error_checking();
    bool compile_sparameter_file(granite::circuit::flattened* circuit, std::string const& file);
    bool load_prf_data(granite::circuit::flattened* circuit, std::string const& file);
    // The compiler request the parameters make ("polefit" under the installation's "bin").
    [[nodiscard]] voltaic::prf_compiler_polefit make_request(std::string const& program,
                                                             std::string const& file) const;
    // Checks the fitted record against what the evaluation reads; a failure is "NPORT-9" with
    // the reason. The convolution method needs more measured points.
    bool validate_fitting(prfapi::fitting_results const& fit);
    // Splits the poles into real ones and conjugate pairs, and makes the output coefficients.
    void build_real_complex_pole_arrays();

    // ---- evaluation ------------------------------------------------------------------------
    // The rational model over a step h from the last accepted point at the solution x; true
    // when the step conductances changed.
    bool nport_ftd(double h, double const* x);
    // The same by the dense matrices (transition N P x N P, input N P x N, output N x N P) the
    // block form stands for; writes the same members. For checks and comparisons only: it
    // allocates.
    void nport_ftd_dense(double h, double const* x);
    // The per-pole coefficients of a step h (kept until h changes).
    void update_step_coefficients(double h);
    // Whether the step coefficients of a step h are due (those of a step within 1e-13 of it
    // stand).
    [[nodiscard]] bool step_coefficients_due(double h) const {
        return !(std::abs(h - cached_step_) <= 1e-13 * h);
    }
    // Whether the element's step coefficients of any step are those of `other` at that step:
    // both take the rational method from the same fit.
    [[nodiscard]] bool shares_step_coefficients(nport const& other) const {
        return fitting_ != nullptr && fitting_ == other.fitting_ && !convolution_method_ &&
               !other.convolution_method_ && port_count_ == other.port_count_ &&
               pole_count_ == other.pole_count_ && real_pole_count_ == other.real_pole_count_;
    }
    // Whether `other` holds the very step coefficients the element holds now.
    [[nodiscard]] bool holds_step_coefficients_of(nport const& other) const {
        return cached_step_ > 0.0 && cached_step_ == other.cached_step_ &&
               shares_step_coefficients(other);
    }
    // The step coefficients `other` holds and their step, copied.
    void copy_step_coefficients(nport const& other);
    // The history part of port j's current, the right-hand side of the rational method: its
    // conductances are linear stamps (the circuit loads them again when they change, in a
    // constant step a few times a run), and its current is that part plus G v.
    [[nodiscard]] double const& history_current(std::uint64_t port) const {
        return history_currents()[checked(port, port_count_)];
    }
    // Measured frequency bracket of an angular frequency: lo, lo + 1.
    void get_measured_frequency_indices(double omega, std::uint64_t& lo, std::uint64_t& hi) const;
    // States at the steady state of the port voltages (the transient's start).
    void set_steady_states();
    // The rational method's acceptance of the solution x at time t > 0.
    void commit_accepted(double const* x, double time) { commit_accepted(*this, x, time); }
    // Commits the last accepted point when the walk passed the element by.
    void commit_passed_point(voltaic::devices::device_input const& input) {
        commit_passed_point(*this, input);
    }

    // ---- convolution method ---------------------------------------------------------------
    bool prepare_convolution();
    void conv_evaluate(double t, double const* x);
    void conv_accept_timepoint();
    void conv_reset_histories();

    // ---- what outputs and tests read -------------------------------------------------------
    [[nodiscard]] std::uint64_t port_count() const { return port_count_; }
    [[nodiscard]] std::uint64_t pole_count() const { return pole_count_; }
    [[nodiscard]] std::uint64_t real_pole_count() const { return real_pole_count_; }
    [[nodiscard]] std::uint64_t complex_pole_count() const { return complex_pole_count_; }
    [[nodiscard]] double const& conductance(std::uint64_t row, std::uint64_t column) const {
        return conductances()[checked(row * port_count_ + column, port_count_ * port_count_)];
    }
    [[nodiscard]] double ac_real(std::uint64_t row, std::uint64_t column) const {
        return ac_real_values_.at(row * port_count_ + column);
    }
    [[nodiscard]] double ac_imag(std::uint64_t row, std::uint64_t column) const {
        return ac_imag_values_.at(row * port_count_ + column);
    }
    [[nodiscard]] double const& port_current(std::uint64_t port) const {
        return currents()[checked(port, port_count_)];
    }
    [[nodiscard]] std::vector<double> states() const { return copy_of(evStates); }
    [[nodiscard]] std::vector<double> history() const { return copy_of(evHistory); }
    [[nodiscard]] std::vector<double> alpha() const { return copy_of(evAlpha); }
    [[nodiscard]] std::vector<double> beta() const { return copy_of(evBeta); }
    [[nodiscard]] prfapi::fitting_results const* fitting() const { return fitting_; }
    [[nodiscard]] std::uint64_t fft_length() const { return fft_length_; }
    [[nodiscard]] double impulse_step() const { return impulse_step_; }
    [[nodiscard]] double conv_dc_admittance(std::uint64_t row, std::uint64_t column) const {
        return dc_admittance_.at(row * port_count_ + column);
    }
    // Voltage of port k (from 0) in the solution x.
    [[nodiscard]] double port_voltage(double const* x, std::uint64_t port) const {
        if (port < csNearPorts && stamped_nodes_ > 2 * port + 1) {
            return x[near_nodes_[2 * port]] - x[near_nodes_[2 * port + 1]];
        }
        return x[node_indices.at(2 * port)] - x[node_indices.at(2 * port + 1)];
    }
    // The element's name for messages and file names (path separators replaced).
    [[nodiscard]] std::string name_for_messages() const;
    [[nodiscard]] std::string name_for_files() const;
    [[nodiscard]] bool convolution() const { return convolution_method_; }
    // A file name made from an element name: path separators become '_', so that an element
    // inside a subcircuit instance ("x1/s1") writes no subdirectory.
    [[nodiscard]] static std::string file_name_from(std::string_view name);

    // ---- debug printouts --------------------------------------------------------------------
    // "print" holds one or more of these words, separated by commas or blanks; "all" stands for
    // the first three.
    enum et_print : std::uint32_t {
        evPrintDc = 1U << 0,          // "dc": the DC admittance, <name>_dc.txt
        evPrintYparam = 1U << 1,      // "yparam": measured admittance, <name>_ydata_<r>_<c>.txt
        evPrintImpulse = 1U << 2,     // "impulse": impulse responses, <name>_impulse_<i><j>.txt
        evPrintNport = 1U << 3,       // "nport": terminals and parameters at set-up
        evPrintPrf = 1U << 4,         // "prf": the fitted record and the sorted poles at set-up
        evPrintStamp = 1U << 5,       // "stamp": conductances and currents at accepted points
        evPrintSampled = 1U << 6,     // "sampled": the sampled S entries of the convolution
        evPrintReadImpulse = 1U << 7, // "read_impulse": impulse samples from modified files
        evPrintJac = 1U << 8,         // "jac": conductances at accepted points, nport_jac.txt
        evPrintRhs = 1U << 9,         // "rhs": port currents at accepted points, nport_rhs.txt
        evPrintInput = 1U << 10,      // "input": port voltages at accepted points, nport_input.txt
    };
    [[nodiscard]] bool prints(et_print what) const { return (print_flags_ & what) != 0; }
    // The flags of a "print" text; unknown words are ignored.
    [[nodiscard]] static std::uint32_t print_flags_of(std::string_view text);
    void print_nport() const;
    // One line per row of the N x N row-major matrix, with the port current of the row.
    void print_stamp(std::span<double const> matrix) const;
    void print_prf_data() const;
    // One line appended to a file every element shares ("nport_jac.txt", "nport_rhs.txt",
    // "nport_input.txt"): the last accepted time, then the conductances row by row, the port
    // currents or the port voltages of that point.
    void print_jac() const;
    void print_rhs() const;
    void print_input() const;
    void print_sorted_poles() const;
    // The sampled spectrum of entry (i, j) at the base frequency, k = 0 ... L/2.
    void conv_print_sampled_sdata(std::uint64_t row, std::uint64_t column,
                                  std::vector<std::complex<double>> const& spectrum) const;
    // Replaces impulse samples by those of the files "modified_impulse_<i><j>.dat" that open.
    void conv_read_impulse();
    // The sampled spectra kept by the "sampled" printout (one per entry, row-major), or null.
    [[nodiscard]] std::vector<std::vector<std::complex<double>>> const* analysis_storage() const {
        return analysis_storage_ ? &analysis_storage_->spectra : nullptr;
    }
    void delete_analysis_storage() { analysis_storage_.reset(); }
    [[nodiscard]] std::vector<double> const& impulse_response(std::uint64_t entry) const {
        return impulse_responses_.at(entry);
    }

    struct output_funcs {
        static double get_current(voltaic::devices::device& d, voltaic::solver::results const& r,
                                  std::string const& name);
        static std::complex<double> get_complex_current(voltaic::devices::device& d,
                                                        voltaic::solver::results const& r,
                                                        std::string const& name);
    };

private:
    // The same, reading the step coefficients of `source`, which holds the element's own
    // (holds_step_coefficients_of, or the element itself).
    void commit_accepted(nport const& source, double const* x, double time);
    void commit_passed_point(nport const& source, voltaic::devices::device_input const& input);
    // The step of nport_ftd once its coefficients are not due, reading them from `source`;
    // true when the conductances changed.
    bool step_from(nport const& source, double const* x);
    // evaluate_all of the element in a run; `donor` is the element whose step coefficients the
    // run's last step read, and becomes the one this step read.
    void evaluate_in_run(nport const*& donor, double* x,
                         voltaic::devices::device_input const& input, bool stepping);

    void allocate_arrays();
    void print_dc() const;
    void print_yparam() const;
    // Convolution pieces (nport_conv.cpp).
    void check_conv_parameters();
    void choose_ifft_parameters();
    void conv_optimize_fft_parameters();
    void conv_find_ifft_entry(std::vector<std::uint64_t>& probes);
    std::pair<std::uint64_t, double>
    conv_search_best_nfft(double base, std::vector<std::uint64_t> const& probes);
    void conv_construct_fft_vector(std::vector<std::complex<double>>& spectrum,
                                   std::uint64_t length, std::uint64_t row, std::uint64_t column,
                                   double base);
    void calculate_impulse_response();
    void post_processing_impulse();
    void apply_windowing(std::vector<double>& h, std::uint64_t centre) const;
    void conv_dc_stamps();
    void conv_update_istamp(double t);
    // The instantaneous admittance, history gain and accepted-wave weights of a step h.
    void update_conv_step(double h);
    // The history sum of entry (i, j) = `entry` at time t for a step h (delays of at least h).
    [[nodiscard]] double conv_history(std::uint64_t entry, std::uint64_t column, double t,
                                      double h) const;

    // What a step reads of the element lies first, right after the base, aligned to a cache
    // line: of a ladder of many small n-ports the lines of each element cost more than its
    // arithmetic, and a one-port of a few poles so reads two lines of its own (the counts
    // and indices, the stamp slots, the voltages, states and history; a run of elements reads
    // the coefficients of one).
    alignas(64) std::uint64_t port_count_ = 0;
    std::uint64_t pole_count_ = 0;
    std::uint64_t real_pole_count_ = 0;
    // The matrix indices of the first ports' terminals, copied when the stamps are made (the
    // engine sets the indices just before): beside the counts, a step reads them without
    // the cache miss of the pin list.
    static constexpr std::uint64_t csNearPorts = 2;
    std::array<std::uint32_t, 2 * csNearPorts> near_nodes_{};
    std::uint32_t stamped_nodes_ = 0; // entries of near_nodes_ that hold an index
    // The printouts "print" asks for (et_print bits), kept with the text for the same reason.
    std::uint32_t print_flags_ = 0;
    // Where the rational block starts in inline_, or csOnHeap.
    static constexpr std::uint32_t csOnHeap = ~std::uint32_t{0};
    std::uint32_t rational_at_ = csOnHeap;
    // "method" is "convolution" (kept with the text: the evaluations ask at every call).
    bool convolution_method_ = false;
    double last_accepted_time_ = 0.0;
    double cached_step_ = -1.0;
    // The cache's record (not owned); a run of elements compares it.
    prfapi::fitting_results const* fitting_ = nullptr;
    // The numbers one evaluation reads and writes lie side by side: the stamp value slots,
    // then the rational block. Where each part lies follows from N and P alone.
    // The slots: the conductances (N x N, row-major), the port currents (N), then the history
    // part of the port currents (N). Sized once, so the stamps filed on them never move; those
    // of one or two ports lie at the start of inline_ (the element never moves once it holds
    // stamps).
    // The rational block: the model's per-element numbers, remade with the fit, in the order
    // a step walks them. In state order of a block: the real poles, then one entry per pair
    // (its first member) covering two states. A small model's block follows the slots in
    // inline_.
    static constexpr std::uint64_t csInlineSlots = 8;
    static constexpr std::uint64_t csInline = 22;
    std::array<double, csInline> inline_{};
    std::vector<double> slots_;    // the slots of more than two ports
    std::vector<double> rational_; // the rational block of a larger model

    std::array<double, evRealCount> double_values_{};
    std::array<std::string, evTextCount> string_values_{};
    std::array<std::int32_t, evIntCount> int_values_{};
    std::bitset<evRealCount> given_doubles_;
    std::bitset<evTextCount> given_strings_;
    std::bitset<evIntCount> given_ints_;

    std::uint64_t complex_pole_count_ = 0;
    std::vector<std::uint64_t> real_pole_indices_;
    std::vector<std::uint64_t> complex_pole_indices_;
    std::vector<double> ac_real_values_;
    std::vector<double> ac_imag_values_;
    // The element's own changing numbers first, then the coefficients, which a run of
    // elements of one fit reads from one element.
    enum et_part : std::uint8_t {
        evPreviousVoltages, // at the last accepted point, N
        evStates,           // N P
        evHistory,          // N P
        evStepConductance,  // D + B beta, N x N, for the cached step
        evTransition,       // per state: a (real), or e cos / e sin of a pair
        evAlpha,            // per state
        evBeta,             // per state
        evOutput,           // B[(j N + f) P + q]: state q of driving port f into port j
        evDirect,           // D, N x N
        evDcMatrix,         // the fit's DC admittance, N x N
        evPartCount
    };
    std::vector<std::complex<double>> block_poles_;
    std::vector<std::uint64_t> block_pole_index_; // index of each block pole in the fit's list

    // Where each part of the rational block starts, in closed form, and its end last: a step
    // reads a dozen parts per element, and a sum over the sizes before each cost more than
    // the step's arithmetic. A step takes all places at once (one look-up per part, out of
    // line, took 7 % of a ladder run).
    [[nodiscard]] std::array<std::uint64_t, evPartCount + 1> part_starts() const {
        std::uint64_t const n = port_count_;
        std::uint64_t const p = pole_count_;
        std::uint64_t const step_conductance = n + 2 * n * p; // after voltages and states
        std::uint64_t const transition = step_conductance + n * n;
        std::uint64_t const output = transition + 3 * p;
        std::uint64_t const direct = output + n * n * p;
        return {0,
                n,
                n + n * p,
                step_conductance,
                transition,
                transition + p,
                transition + 2 * p,
                output,
                direct,
                direct + n * n,
                direct + 2 * n * n};
    }
    // Offset and length of a part.
    [[nodiscard]] std::pair<std::uint64_t, std::uint64_t> part(et_part what) const {
        auto const starts = part_starts();
        return {starts[what], starts[what + 1] - starts[what]};
    }
    [[nodiscard]] std::uint64_t rational_size() const {
        auto const [at, size] = part(evDcMatrix);
        return at + size;
    }
    // The rational block: on the heap when it does not fit in the element.
    [[nodiscard]] double* rational_base() {
        return rational_at_ != csOnHeap ? inline_.data() + rational_at_ : rational_.data();
    }
    [[nodiscard]] double const* rational_base() const {
        return rational_at_ != csOnHeap ? inline_.data() + rational_at_ : rational_.data();
    }
    [[nodiscard]] std::span<double> in(et_part what) {
        auto const [at, size] = part(what);
        return {rational_base() + at, size};
    }
    [[nodiscard]] std::span<double const> in(et_part what) const {
        auto const [at, size] = part(what);
        return {rational_base() + at, size};
    }
    // The slots: in the element when they fit.
    [[nodiscard]] bool slots_inline() const {
        return port_count_ * port_count_ + 2 * port_count_ <= csInlineSlots;
    }
    [[nodiscard]] double* slots_base() { return slots_inline() ? inline_.data() : slots_.data(); }
    [[nodiscard]] double const* slots_base() const {
        return slots_inline() ? inline_.data() : slots_.data();
    }
    [[nodiscard]] std::span<double> conductances() {
        return {slots_base(), port_count_ * port_count_};
    }
    [[nodiscard]] std::span<double const> conductances() const {
        return {slots_base(), port_count_ * port_count_};
    }
    [[nodiscard]] std::span<double> currents() {
        return {slots_base() + port_count_ * port_count_, port_count_};
    }
    [[nodiscard]] std::span<double const> currents() const {
        return {slots_base() + port_count_ * port_count_, port_count_};
    }
    [[nodiscard]] std::span<double> history_currents() {
        return {slots_base() + port_count_ * port_count_ + port_count_, port_count_};
    }
    [[nodiscard]] std::span<double const> history_currents() const {
        return {slots_base() + port_count_ * port_count_ + port_count_, port_count_};
    }
    [[nodiscard]] std::vector<double> copy_of(et_part what) const {
        std::span<double const> const v = in(what);
        return {v.begin(), v.end()};
    }
    // The index, or the out-of-range error of a vector's at().
    static std::uint64_t checked(std::uint64_t index, std::uint64_t size);

    // Convolution method.
    std::shared_ptr<voltaic::devices::nport_transfer_function> transfer_function_;
    voltaic::devices::fft_engine fft_;
    voltaic::devices::conv_engine convolver_;
    std::uint64_t fft_length_ = 1024;
    double sampling_base_frequency_ = 1e7;
    double sampling_max_frequency_ = 1e10;
    double reference_impedance_ = 50.0;
    double impulse_step_ = 1e-10;
    bool ystamp_ready_ = false;
    std::vector<std::vector<double>> impulse_responses_; // N N
    std::vector<std::vector<std::uint64_t>> kept_indices_;
    std::vector<double> accepted_times_;
    std::vector<std::vector<double>> incident_waves_; // N
    std::vector<double> dc_admittance_;               // N x N
    std::vector<double> instant_admittance_;
    std::vector<double> history_gain_;
    std::vector<double> dc_port_voltages_;
    std::vector<double> dc_port_currents_;
    std::vector<double> current_offset_;
    std::vector<double> history_current_;
    std::vector<double> wave_scratch_;
    std::vector<double> step_admittance_;      // N x N, of the cached step
    std::vector<double> step_gain_;            // N x N
    std::vector<double> step_accepted_weight_; // N x N: in-step taps' share of the accepted wave
    double conv_cached_step_ = -1.0;

    // Storage of the debug printouts: the sampled spectra of every entry, made when "print"
    // asks for them; owned, copied with the element.
    struct analysis_block {
        std::vector<std::vector<std::complex<double>>> spectra;
    };
    std::optional<analysis_block> analysis_storage_;
};

} // namespace voltaic::plugin::device
