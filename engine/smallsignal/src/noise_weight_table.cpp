/*
 * Holds frequency weighting curves in decibels and turns them into linear amplitude factors. init
 * picks a curve by code, drops the rows above a frequency limit and copies the rest into the
 * object's arrays. get_weight_at_freq then bisects for two neighbouring rows and leaves the
 * interpolation and the decibel conversion to interp_weight_table. Row 0 of a table is not data:
 * it gives the number of rows that follow and the interpolation mode.
 */
#include "voltaic/smallsignal/noise_weight_table.h"

#include <cmath>
#include <iostream>

namespace voltaic::output {

// A-weighting (ANSI S1.4 / IEC 61672-1) at the one-third-octave frequencies, continued to
// 100 kHz.
double const a_weight_table[42][2] = {
    {41, 1},        {10, -70.4},    {12.5, -63.4},  {16, -56.7},    {20, -50.5},
    {25, -44.7},    {31.5, -39.4},  {40, -34.6},    {50, -30.2},    {63, -26.2},
    {80, -22.5},    {100, -19.1},   {125, -16.1},   {160, -13.4},   {200, -10.9},
    {250, -8.6},    {315, -6.6},    {400, -4.8},    {500, -3.2},    {630, -1.9},
    {800, -0.8},    {1000, 0},      {1250, 0.6},    {1600, 1},      {2000, 1.2},
    {2500, 1.3},    {3150, 1.2},    {4000, 1},      {5000, 0.5},    {6300, -0.1},
    {8000, -1.1},   {10000, -2.5},  {12500, -4.3},  {16000, -6.6},  {20000, -9.3},
    {25000, -12.4}, {31500, -15.8}, {40000, -19.3}, {50000, -23.1}, {63000, -26.9},
    {80000, -30.8}, {100000, -34.7}};

// C-message weighting.
double const c_weight_table[25][2] = {
    {24, 1},      {60, -55.7},  {100, -42.5},  {200, -25.1},  {300, -16.3},
    {400, -11.2}, {500, -7.7},  {600, -5},     {700, -2.8},   {800, -1.3},
    {900, -0.3},  {1000, 0},    {1200, -0.4},  {1300, -0.7},  {1500, -1.2},
    {1800, -1.3}, {2000, -1.1}, {2500, -1.1},  {2800, -2},    {3000, -3},
    {3300, -5.1}, {3500, -7.1}, {4000, -14.6}, {4500, -22.3}, {5000, -28.7}};

// Psophometric weighting.
double const p_weight_table[26][2] = {
    {25, 1},      {16.66, -85}, {50, -63},    {100, -41},  {200, -21},   {300, -10.6}, {400, -6.3},
    {500, -3.6},  {600, -2},    {700, -0.9},  {800, 0},    {900, 0.6},   {1000, 1},    {1200, 0},
    {1400, -0.9}, {1600, -1.7}, {1800, -2.4}, {2000, -3},  {2500, -4.2}, {3000, -5.6}, {3500, -8.5},
    {4000, -15},  {4500, -25},  {5000, -36},  {6000, -43}, {8000, -60}};

// B-weighting up to 1 kHz, A-weighting above.
double const dold_weight_table[42][2] = {
    {41, 1},        {10, -38.2},    {12.5, -33.2},  {16, -28.5},    {20, -24.2},
    {25, -20.4},    {31.5, -17.1},  {40, -14.2},    {50, -11.6},    {63, -9.3},
    {80, -7.4},     {100, -5.6},    {125, -4.2},    {160, -3},      {200, -2},
    {250, -1.3},    {315, -0.8},    {400, -0.5},    {500, -0.3},    {630, -0.1},
    {800, 0},       {1000, 0},      {1250, 0.6},    {1600, 1},      {2000, 1.2},
    {2500, 1.3},    {3150, 1.2},    {4000, 1},      {5000, 0.5},    {6300, -0.1},
    {8000, -1.1},   {10000, -2.5},  {12500, -4.3},  {16000, -6.6},  {20000, -9.3},
    {25000, -12.4}, {31500, -15.8}, {40000, -19.3}, {50000, -23.1}, {63000, -26.9},
    {80000, -30.8}, {100000, -34.7}};

// Multi-media: the old weighting, flat below 5 Hz and above 200 kHz.
double const dmm_weight_table[46][2] = {
    {45, 1},        {1, -44.2},     {5, -44.2},     {10, -38.2},     {12.5, -33.2},
    {16, -28.5},    {20, -24.2},    {25, -20.4},    {31.5, -17.1},   {40, -14.2},
    {50, -11.6},    {63, -9.3},     {80, -7.4},     {100, -5.6},     {125, -4.2},
    {160, -3},      {200, -2},      {250, -1.3},    {315, -0.8},     {400, -0.5},
    {500, -0.3},    {630, -0.1},    {800, 0},       {1000, 0},       {1250, 0.6},
    {1600, 1},      {2000, 1.2},    {2500, 1.3},    {3150, 1.2},     {4000, 1},
    {5000, 0.5},    {6300, -0.1},   {8000, -1.1},   {10000, -2.5},   {12500, -4.3},
    {16000, -6.6},  {20000, -9.3},  {25000, -12.4}, {31500, -15.8},  {40000, -19.3},
    {50000, -23.1}, {63000, -26.9}, {80000, -30.8}, {100000, -34.7}, {200000, -40.7},
    {300000, -40.7}};

// High performance.
double const dhp_weight_table[33][2] = {
    {32, 1},        {1, -28.2},      {10, -28.2},    {20, -22.2},   {25, -20.4},   {31.5, -17.1},
    {40, -14.2},    {50, -11.6},     {63, -9.3},     {80, -7.4},    {100, -5.6},   {125, -4.2},
    {160, -3},      {200, -2},       {400, 0},       {1000, 0},     {1250, 0.6},   {1600, 1},
    {2000, 1.2},    {2500, 1.3},     {3150, 1.2},    {4000, 1},     {5000, 0.5},   {6300, -0.1},
    {8000, -1.1},   {10000, -2.5},   {12500, -4.3},  {16000, -6.6}, {20000, -8.3}, {25000, -12.4},
    {50000, -18.4}, {100000, -24.7}, {200000, -24.7}};

namespace {

// Pairs a printed label with a table, so that tables of different lengths can sit in one array
// indexed by code.
struct code_entry {
    char const* label;
    // Points at row 0. The array bound is lost here, so the count stored in that row is the only
    // length init has to go by.
    double const (*table)[2];
};

// By code; 4 and 6 load the tables their labels name.
code_entry const nsCodes[] = {
    {nullptr, nullptr},
    {"Audio A-weighting ANSI S1.4A-1985", a_weight_table},
    {"C-message weighting (CCITT recommendation)", c_weight_table},
    {"Psophometric weighting (CCITT recommendation)", p_weight_table},
    {"old Dravik weighting (combination of A-weighting above 1kHz and B-weighting below 1kHz)",
     dold_weight_table},
    {"Dravik multi-media weighting", dmm_weight_table},
    {"Dravik high performance weighting", dhp_weight_table},
};

} // namespace

// Starts at 1 because entry 0 has a null label, which must not be streamed. The upper bound 6 is
// the last index of nsCodes and is repeated in is_valid_weight_code and init; a new table means
// changing all three.
void print_valid_weight_codes() {
    std::cout << "Valid weight values are:\n";
    std::cout << "  0 (default) for no weighting\n";
    for (std::int32_t code = 1; code <= 6; ++code)
        std::cout << "  " << code << " for \"" << nsCodes[code].label << "\"\n";
}

// Accepts 0, which stands for no weighting, although init loads nothing for it.
bool is_valid_weight_code(std::int32_t code) {
    return code >= 0 && code <= 6;
}

noise_weight_table::~noise_weight_table() = default;

// A code outside 1 to 6, 0 included, returns before any member is touched, so the object keeps
// what it held.
void noise_weight_table::init(std::int32_t code, double highest) {
    if (code < 1 || code > 6)
        return;
    double const(*table)[2] = nsCodes[code].table;
    count = static_cast<std::uint64_t>(table[0][0]);
    mode = static_cast<std::int32_t>(table[0][1]);
    // A limit of zero or less keeps the whole table. Data rows start at index 1, so table[count]
    // is the last row still kept. With code 1 and a limit of 20000, count falls from 41 to 34, and
    // the row at exactly 20000 stays. A limit below the first row brings count to 0.
    if (highest > 0.0)
        while (count > 0 && table[count][0] > highest)
            --count;
    // Allocated after the trimming, so the arrays hold exactly count rows, now indexed from 0.
    frequency = std::make_unique<double[]>(count);
    weight = std::make_unique<double[]>(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        frequency[i] = table[i + 1][0];
        weight[i] = table[i + 1][1];
    }
}

// Returns a linear factor, not decibels. With no rows loaded the factor is 1; with a single row,
// that row's weight applies at every frequency.
double noise_weight_table::get_weight_at_freq(double f) const {
    // No two rows, no line to follow: no weighting rather than a division by zero.
    if (count < 2)
        return count == 1 ? std::pow(10.0, 0.05 * weight[0]) : 1.0;
    // Needs rising frequencies. The search ends with hi = lo + 1, and a frequency outside the
    // table ends at the first or last pair of rows.
    std::int32_t lo = 0;
    auto hi = static_cast<std::int32_t>(count - 1);
    while (hi - lo > 1) {
        std::int32_t const mid = (lo + hi) / 2;
        if (f < frequency[mid])
            hi = mid;
        else
            lo = mid;
    }
    return interp_weight_table(lo, hi, f);
}

// Interpolates decibels over the logarithm of frequency in mode 1 and over frequency itself
// otherwise. Mode 1 does not clamp: the end segment is continued. For the A curve at 200 kHz, the
// rows at 80 and 100 kHz give -30.8 - 3.9 * ln(2.5) / ln(1.25), about -46.8 dB. A curve stays flat
// past its end only if its last two rows have equal weights.
double noise_weight_table::interp_weight_table(std::int32_t lo, std::int32_t hi, double f) const {
    double a = 0.0;
    double b = 0.0;
    double x = 0.0;
    if (mode == 1) {
        // The logarithm has no finite value at 0, so a very low number takes its place. On the A
        // curve this extrapolates so far down that the factor underflows to 0; on a curve with a
        // flat start it yields the first row's weight.
        x = f > 0.0 ? std::log(f) : -500.0;
        a = std::log(frequency[lo]);
        b = std::log(frequency[hi]);
    } else {
        a = frequency[lo];
        // Outside the table this mode holds the weight of the end row.
        if (f <= a)
            return std::pow(10.0, 0.05 * weight[lo]);
        b = frequency[hi];
        if (f >= b)
            return std::pow(10.0, 0.05 * weight[hi]);
        x = f;
    }
    // Rows lo and hi must differ in frequency, or b - a is zero.
    double const db = weight[lo] + (weight[hi] - weight[lo]) * (x - a) / (b - a);
    // The factor 0.05 is 1/20, the amplitude convention: -20 dB becomes 0.1.
    return std::pow(10.0, 0.05 * db);
}

// The index counts the rows left after trimming, from 0. A bad index prints a message and returns
// 0, which is not a frequency in any of the tables.
double noise_weight_table::get_table_freq(std::uint64_t i) const {
    if (i < count)
        return frequency[i];
    std::cout << "*** ERROR *** Out of bounds index in get_table_freq() = " << i << '\n';
    return 0.0;
}

} // namespace voltaic::output
