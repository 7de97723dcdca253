// The comparison of two punch files read into records: reruns paired by number, their modifies
// by number, and for each pair of modifies the categories of results in a fixed order. Every
// compared number goes through one tolerance test; the report goes to the context's stream;
// each function returns finding bits (et_finding), which the run combines with its own.
//
// The run calls dp_rerun once, after both files have been read.
#pragma once

#include "records.h"

namespace punchcmp {

class context;

enum et_finding : int {
    et_failed = 1,            // a value, waveform, coefficient or root failed the test
    et_file_problem = 2,      // (the run's) a file could not be opened or read
    et_missing_signal = 4,    // an item has no counterpart
    et_missing_run = 8,       // a rerun or modify has no counterpart
    et_missing_analysis = 16, // a whole result is missing, or a .FORCE header differs
    et_units = 32,            // units, temperatures or pole-zero headers differ
    et_formats = 64,          // (the run's) the files' data formats differ
    et_bad_arguments = 128,   // (the run's) the command line is contradictory or incomplete
    et_not_a_number = 256,    // a tested value was not a number
};

// The engine: reruns, modifies, one pair of modifies.
int dp_rerun(context& cx, PF* ref, PF* com);
int dp_modify(context& cx, RERUNform* ref, RERUNform* com, int rerun);
int dp_compare_all(context& cx, MODIFYform* ref, MODIFYform* com);

// The tolerance test of a level x, an absolute error a and a relative error r: 0 pass, 1 fail,
// 2 not a number. The marker (also in cx.loMarkerBuf until the next test) grades a failure.
int test_error_thresholds(context& cx, double x, double a, double r, char const** marker = nullptr);
// The level of two single values: the smaller magnitude, so that a value of either sign is
// judged by its size.
double value_level(double reference, double comparison);
// The relative error of a difference to a reference value; 1 (or 0 for no difference) when the
// reference is 0.
double relative_error(double difference, double reference);

// Named values: each reference value against the first unmatched comparison value of its name
// and kind; failing ones are counted into failing. Then the values without counterpart.
int compare_signals(context& cx, Isoln* ref, Isoln* com, int index, int& failing);
int find_missing_signals(context& cx, Isoln* ref, Isoln* com, int index);

// Section headers (once per index and pair of modifies) and summaries.
void print_dp_header(context& cx, int index);
char const* into_string(int index);
void print_dp_summary(context& cx, int failing, int missing, char const* label);

// Solutions, .FORCE blocks and pole-zero results.
int inop_compare(context& cx, Isoln* ref, Isoln* com);
int intr_compare(context& cx, Isoln* ref, Isoln* com, int index);
int op_compare(context& cx, Isoln* ref, Isoln* com);
int indc_compare(context& cx, INDCform* ref, INDCform* com);
int force_compare(context& cx, TPsoln* ref, TPsoln* com);
int find_missing_TPsolutions(context& cx, TPsoln* ref, TPsoln* com);
int pzform_compare(context& cx, PZform* ref, PZform* com);
int compare_pz_signals(context& cx, TRI* ref, TRI* com, int kind, int& failing);

// Waveforms, by method: sweep (AC-like), DC and measure, area (transient and PSS), Fourier.
int wform_compare(context& cx, Wform* ref, Wform* com);

// The area bins of one waveform: bin k (k >= 1) collects the area between (k-1)·step and
// k·step. bins holds ndiv + 2 entries; false, with nothing added, when a point would fall
// outside them (x not a number or at most -step, or beyond ndiv + 1 steps).
bool intline(context& cx, Wform const* w, double* bins, double step, int ndiv);

} // namespace punchcmp
