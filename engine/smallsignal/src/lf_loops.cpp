/*
 * Turns a list of complex poles and a table of per-node residues into a text report on resonant
 * loops. Neighbouring poles that nearly coincide are first merged into groups, each represented by
 * its lowest index. For each node the impedance at each pole's natural frequency is then worked
 * out, merged per group, printed as a table row and stored in the group's net list. Those lists
 * feed the last section, one block per group, so the three passes must run in this order.
 */
#include "voltaic/smallsignal/lf_loops.h"

#include "voltaic/matrix/dmp_matrix.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>

namespace voltaic::analysis {

// The copy starts with an empty nets list: each loop deletes its own entries, so shared pointers
// would be freed twice.
loop::loop(loop const& other)
    : pole_real(other.pole_real), pole_imag(other.pole_imag),
      magnitude_squared(other.magnitude_squared), natural_frequency(other.natural_frequency),
      frequency_mhz(other.frequency_mhz), damping(other.damping), residue_real(other.residue_real),
      residue_imag(other.residue_imag), group(other.group) {}

loop::~loop() {
    for (auto* n : nets)
        delete n;
    nets.clear();
}

// Magnitude at s = j omega of c / (s - p) plus its conjugate term. For p = -1 + 2j, c = 1 and
// omega squared = 5, num is 1 + 5 = 6 and den is 0 + 20, giving about 1.095.
double pole_pair_impedance(std::complex<double> p, std::complex<double> c, double omega) {
    double const t = c.real() * p.real() + c.imag() * p.imag();
    double const mag2 = std::norm(p);
    double const num = t * t + (c.real() * omega) * (c.real() * omega);
    double const den = (mag2 - omega * omega) * (mag2 - omega * omega) +
                       4.0 * (p.real() * omega) * (p.real() * omega);
    return 2.0 * std::sqrt(num / den);
}

// Either stream may be null. When nodes is not empty, residues must hold two rows per pole and one
// column per node.
std::uint64_t write_loops_report(lf_report_input const& in, std::ostream* file,
                                 std::ostream* stats) {
    std::size_t const count = in.poles.size();
    std::vector<loop> loops(count);
    std::size_t const node_count = in.nodes != nullptr ? in.nodes->size() : 0;
    auto write = [&](auto const& what) {
        if (file != nullptr)
            *file << what;
    };

    char const* const title =
        "\nImportant complex poles - natural frequency and damping factor\n\n";
    write(title);
    if (stats != nullptr)
        *stats << title;
    if (file != nullptr)
        *file << std::setprecision(6);

    for (std::size_t m = 0; m < count; ++m) {
        loop& l = loops[m];
        l.pole_real = in.poles[m].real();
        l.pole_imag = in.poles[m].imag();
        l.magnitude_squared = l.pole_real * l.pole_real + l.pole_imag * l.pole_imag;
        l.natural_frequency = std::sqrt(l.magnitude_squared);
        l.damping = std::fabs(l.pole_real / l.natural_frequency);
        // Converts rad/s to MHz, 1e-6 / (2 pi). A pole at (-3e6, 4e6) has magnitude 5e6, damping
        // 0.6 and about 0.796 MHz.
        l.frequency_mhz = l.natural_frequency * 1.591549430918953e-07;
        if (m > 0) {
            loop const& prev = loops[m - 1];
            // Only adjacent poles are compared, so close ones must be neighbours in the input.
            // Groups can chain: with freqtol 0.01 and equal real parts, 100, 100.9 and 101.8 share
            // one group although the ends differ by more.
            if (std::fabs(l.natural_frequency - prev.natural_frequency) / l.natural_frequency <
                    in.freqtol &&
                std::fabs(prev.pole_real / l.pole_real - 1.0) < in.freqtol) {
                l.group = prev.group;
                continue;
            }
        }
        // A group's leader is the pole whose group equals its own index; the later passes use that
        // test to skip the other members.
        l.group = static_cast<std::int32_t>(m);
        l.nets.reserve(node_count);
        if (file != nullptr)
            *file << "        " << l.frequency_mhz << " MHz     " << l.damping << '\n';
        if (stats != nullptr) {
            // The caller's number format on stats is saved here and restored after the line.
            std::ios::fmtflags const flags = stats->flags();
            std::streamsize const precision = stats->precision(6);
            stats->unsetf(std::ios::floatfield);
            *stats << "        " << l.frequency_mhz << " MHz     " << l.damping << '\n';
            stats->flags(flags);
            stats->precision(precision);
        }
    }

    write("\n************** node impendance @ wn **************\n\n");
    write("Natural frequencies:    ");
    for (std::size_t m = 0; m < count; ++m)
        if (loops[m].group == static_cast<std::int32_t>(m) && file != nullptr)
            *file << std::setw(13) << std::setprecision(6) << loops[m].frequency_mhz << "M";
    write("\n\n");

    std::vector<double> a(count, 0.0);
    for (std::size_t k = 0; k < node_count; ++k) {
        std::int32_t const node = (*in.nodes)[k];
        std::vector<std::complex<double>> c(count);
        for (std::size_t m = 0; m < count; ++m) {
            std::complex<double> const r(
                in.residues->get(static_cast<int>(2 * m), static_cast<int>(k)),
                in.residues->get(static_cast<int>(2 * m + 1), static_cast<int>(k)));
            // The table holds the residue divided by its pole, so multiplying by the pole recovers
            // the residue.
            c[m] = r * in.poles[m];
            loops[m].residue_real = c[m].real();
            loops[m].residue_imag = c[m].imag();
        }
        bool any = false;
        for (std::size_t m = 0; m < count; ++m) {
            a[m] = 0.0;
            loop const& l = loops[m];
            double const t = c[m].real() * l.pole_real + c[m].imag() * l.pole_imag;
            // This is the pair's impedance at zero frequency; for p = -1 + 2j and c = 1 it is 2 *
            // 1 / 5 = 0.4.
            if (2.0 * std::fabs(t) / l.magnitude_squared < in.zmin)
                continue;
            double const omega = l.natural_frequency;
            double w = pole_pair_impedance(in.poles[m], c[m], omega);
            // A pole counts only if no other pair is larger at its frequency. Group members
            // compete too, and an exact tie keeps both.
            for (std::size_t j = 0; j < count; ++j)
                if (j != m && pole_pair_impedance(in.poles[j], c[j], omega) > w) {
                    w = 0.0;
                    break;
                }
            if (w > in.zmin) {
                a[m] = w;
                any = true;
            }
        }
        if (!any)
            continue;
        if (file != nullptr)
            *file << std::uppercase << std::left << std::setw(24)
                  << in.node_name(static_cast<std::uint64_t>(node)) << std::right;
        // Lifts each member's value to its leader, so a leader beaten by its own group mate still
        // reports the group's peak. Pole 0 always leads, hence the start at 1.
        for (std::size_t e = 1; e < count; ++e) {
            auto const g = static_cast<std::size_t>(loops[e].group);
            if (g != e)
                a[g] = std::max(a[g], a[e]);
        }
        for (std::size_t m = 0; m < count; ++m) {
            if (loops[m].group != static_cast<std::int32_t>(m))
                continue;
            if (a[m] > 0.0) {
                if (file != nullptr)
                    *file << std::setw(14) << std::setprecision(7) << a[m];
                // The loop owns this entry and frees it in its destructor.
                loops[m].nets.push_back(new loop_net(node, a[m]));
            } else {
                write("           n/a");
            }
        }
        write("\n");
    }

    std::uint64_t number = 0;
    for (std::size_t m = 0; m < count; ++m) {
        if (loops[m].group != static_cast<std::int32_t>(m))
            continue;
        // Counted even without a file, so the result is the number of groups, not of poles.
        ++number;
        if (file == nullptr)
            continue;
        *file << "\n************** Loop #" << number << " **************\n\n"
              << " Natural Frequency = " << loops[m].frequency_mhz << " MHz\n"
              << " Damping Factor = " << loops[m].damping
              << "\n\n Node Name             Impendence @ wn \n\n";
        // Sorts a copy of the pointers; ownership and order in nets stay unchanged.
        std::vector<loop_net*> sorted(loops[m].nets);
        std::sort(sorted.begin(), sorted.end(), loop_net_cmp());
        for (auto const* n : sorted)
            *file << " " << std::left << std::setw(24)
                  << in.node_name(static_cast<std::uint64_t>(n->node)) << std::right
                  << std::setw(14) << std::setprecision(7) << n->impedance << '\n';
    }
    return number;
}

} // namespace voltaic::analysis
