/*
 * Turns measured and fitted complex admittances into magnitude, phase, real and imaginary curves
 * over frequency, and writes them as one text punch file per entry. The constructor sizes the
 * buffers and fills a header that all the files share; punch_admittances then fills the buffers,
 * and for each entry opens a file, writes the header and eight waveforms, and closes it. The
 * header and the waveform records hold bare pointers into this object's strings and vectors, so
 * those must stay in place while the library writes.
 */
#include "polefit/admittance_punch_data.h"

#include "polefit/fatal_error.h"

#include <osprey/info.h>

#include <cmath>

namespace polefit {

namespace {
// Converts angular frequency to hertz, matching the HERTZ unit given in the header: 6.2832 rad/s
// becomes 1 Hz.
constexpr double csInvTwoPi = 0.1591549430918955;
constexpr double csDegreesPerRadian = 57.29577951308238;
} // namespace

admittance_punch_data::admittance_punch_data(std::int32_t elements, std::int32_t points)
    : num_points(points), num_entries(elements),
      x_values(static_cast<std::size_t>(std::max(points, 0)), 0.0),
      title2_("S-parameter Fitting Results"), x_units_("HERTZ"), x_function_("LOG10"),
      date_(osprey::info::instance().get_date()), time_(osprey::info::instance().get_time()),
      title_("PLOT"), no_signals_{nullptr} {
    // Each call makes one zeroed row of points per entry by copying x_values, which is already
    // sized by the initialiser list. Negative counts are treated as 0.
    auto arrays = [&] {
        return std::vector<std::vector<double>>(static_cast<std::size_t>(std::max(elements, 0)),
                                                x_values);
    };
    fit_imag = arrays();
    fit_mag = arrays();
    fit_phase = arrays();
    fit_real = arrays();
    meas_imag = arrays();
    meas_mag = arrays();
    meas_phase = arrays();
    meas_real = arrays();
    // The header stores addresses of member texts, not copies. Changing one of these strings
    // later, or copying the object member by member, would leave the header pointing at the wrong
    // storage.
    header.sigNames = no_signals_.data();
    header.analysisComment = title2_.data();
    header.analysis = PCHAPI_AC;
    header.rerun = 0;
    header.modify = 0;
    header.temp = 27.0;
    header.xUnits = x_units_.data();
    header.xFunction = x_function_.data();
    header.runDate = date_.data();
    header.runTime = time_.data();
    header.title = title_.data();
}

admittance_punch_data::~admittance_punch_data() = default;

void admittance_punch_data::initialize_punch_waveform(sWaveform& wave, char const* name,
                                                      char const* units, std::int32_t points) {
    // The caller's record starts uninitialised, so it is cleared first and the fields not set
    // below do not hold stray values.
    wave = sWaveform{};
    wave.name = const_cast<char*>(name); // the library only reads the texts
    // Without an alias the writer makes one the caller would have to free.
    wave.alias = const_cast<char*>(name);
    wave.Yunits = const_cast<char*>(units);
    wave.numPts = points;
    wave.rerun = 0;
    wave.modify = 0;
    wave.analysis = 1;
    wave.tshift = 0.0;
}

// Only the addresses of x and y are stored, so both arrays must hold numPts values until the write
// returns. The caller takes 0 as success.
int admittance_punch_data::punch_one_waveform(int id, sWaveform& wave, double* x, double* y) {
    wave.x = x;
    wave.y = y;
    return pchWriteSignal(id, &wave, 10);
}

void admittance_punch_data::punch_admittances(voltaic::matrix::dmp_vector const& w,
                                              voltaic::matrix::dmp_vector const& meas_re,
                                              voltaic::matrix::dmp_vector const& meas_im,
                                              voltaic::matrix::dmp_vector const& fit_re,
                                              voltaic::matrix::dmp_vector const& fit_im,
                                              std::string const& path, std::int32_t poles) {
    std::string base = path;
    // Takes the extension off so that the pole count and entry number can go before it: run.pch
    // with 4 poles gives run_Poles4_Y0.pch for entry 0.
    std::size_t const at = base.rfind(".pch");
    if (at != std::string::npos)
        base.erase(at, 4);
    auto const ns = static_cast<std::size_t>(num_points);
    for (std::size_t e = 0; e < static_cast<std::size_t>(num_entries); ++e)
        for (std::size_t v = 0; v < ns; ++v) {
            // The input vectors hold all points of entry 0, then all of entry 1, and so on; with
            // 100 points, entry 2 at point 5 is element 205. Each needs num_entries * num_points
            // values, and w needs num_points.
            std::size_t const i = e * ns + v;
            x_values[v] = w.data[v] * csInvTwoPi;
            double const mr = meas_re.data[i], mi = meas_im.data[i];
            meas_real[e][v] = mr;
            meas_imag[e][v] = mi;
            meas_mag[e][v] = std::sqrt(mr * mr + mi * mi);
            // atan2 looks at both signs and so covers the full circle: mr = 0 and mi = 1 give 90
            // degrees, mr = -1 and mi = 1 give 135.
            meas_phase[e][v] = std::atan2(mi, mr) * csDegreesPerRadian;
            double const fr = fit_re.data[i], fi = fit_im.data[i];
            fit_real[e][v] = fr;
            fit_imag[e][v] = fi;
            fit_mag[e][v] = std::sqrt(fr * fr + fi * fi);
            fit_phase[e][v] = std::atan2(fi, fr) * csDegreesPerRadian;
        }
    // Above 99 entries the buffers are filled but no file is written, and no error is raised.
    if (num_entries > 99)
        return;
    struct named {
        char const* name;
        char const* units;
        std::vector<std::vector<double>>* values;
    } const waves[] = {{"mag_Ydata", "Mag", &meas_mag},     {"phi_Ydata", "Degrees", &meas_phase},
                       {"real_Ydata", "Real", &meas_real},  {"imag_Ydata", "Imag", &meas_imag},
                       {"mag_Yfitted", "Mag", &fit_mag},    {"phi_Yfitted", "Degrees", &fit_phase},
                       {"real_Yfitted", "Real", &fit_real}, {"imag_Yfitted", "Imag", &fit_imag}};
    for (std::size_t e = 0; e < static_cast<std::size_t>(num_entries); ++e) {
        std::string const name =
            base + "_Poles" + std::to_string(poles) + "_Y" + std::to_string(e) + ".pch";
        int const id = pchOpenFile(name.c_str(), PCHAPI_WRITE, PCHAPI_TEXT);
        if (id <= 0)
            fail(evWriteOutput, "Error writing output file: " + name);
        // Failures are gathered in ok rather than thrown at once. The library call stands to the
        // left of && so that it still runs after an earlier failure; the other way round, the
        // close would be skipped and the file left open.
        bool ok = pchWriteHeader(id, &header) == 0;
        for (named const& wave : waves) {
            sWaveform record;
            initialize_punch_waveform(record, wave.name, wave.units,
                                      static_cast<std::int32_t>(num_points));
            ok = punch_one_waveform(id, record, x_values.data(), (*wave.values)[e].data()) == 0 &&
                 ok;
        }
        ok = pchCloseFile(id) == 0 && ok;
        // Thrown only after the close. Files already finished for earlier entries stay on disk.
        if (!ok)
            fail(evWriteOutput, "Error writing output file: " + name);
    }
}

} // namespace polefit
