// The records of a punch file as the comparer holds it: the file, its reruns, the modifies of
// each rerun, and under a modify every kind of result (values, .FORCE blocks, waveforms,
// pole-zero results). Lists are singly linked through next, in file order unless a field says
// otherwise. Records live in the context's arena until the run ends; texts are
// NUL-terminated copies there (null when absent).
#pragma once

#include <cstdint>

namespace punchcmp {

// Analysis-type codes of the records, which are also the comparison's analysis indexes.
enum et_analysis : int {
    et_inop = 0,
    et_intr = 1,
    et_inpss = 2,
    et_indc1 = 3,
    et_indc2 = 4,
    et_tr_force = 5,
    et_pss_force = 6,
    et_ac = 7,
    et_disto = 8,
    et_noise = 9,
    et_pz = 10,
    et_dc = 11,
    et_tr = 12,
    et_four = 13,
    et_op = 14,
    et_mr = 15,
    et_pss = 16,
    et_pac = 17,
    et_pxf = 18,
    et_pnoise = 19,
    et_xf = 20,
    et_stb = 21,
};
inline constexpr int csAnalysisCount = 22;

// Label of a code in listings and index lines ("INOP" ... "STB"); "UNKNOWN" for any other.
char const* analysis_label(int code);

// Data formats of waveforms and files.
enum et_format : int {
    et_no_format = 0,
    et_text = 1,
    et_binary = 2,
    et_binary_dbl = 3,
    et_mixed_formats = -4, // a file whose waveforms use more than one format
};

// Kinds of named values.
enum et_kind : int { et_node = 1, et_internal = 2, et_inductor = 3, et_capacitor = 4 };

struct PT {
    double x;
    double y;
};

struct TRI {
    double magnitude;
    double phase;
    double q;
    TRI* next;
};

// One named value: an operating-point value, one of an ".IN" statement or of a .FORCE block.
struct Isoln {
    char* name; // an INTERNAL value's device and node names joined by ","
    char* yunits;
    double value;
    int kind;
    int matched;
    int type; // code of the ".IN" statement (0 to 4); -1 for operating-point and force values
    Isoln* next;
};

// One ".FORCE" block.
struct TPsoln {
    int matched;
    double time; // -1.0: unknown
    double time2;
    int type; // 5 in a TR section; 6 in a PSS section, else that section's code
    Isoln* values;
    TPsoln* next;
};

struct Wform {
    char* name;
    char* xunits;
    char* xfunc;
    char* yunits;
    int format;
    int matched;
    double xmin, xmax, ymin, ymax;
    double tshift;
    PT* points; // numpts points in file order; none in index mode
    int numpts;
    std::int64_t offset; // of the first character of the waveform's first line
    int type;
    Wform* next;
};

struct PZform {
    char* iport;
    char* oport;
    int pztype; // 1 voltage ("V"), 2 current ("I")
    double pzval;
    double tpunch; // transient force time of the section, 0 when none
    TRI* sig_poles;
    TRI* sig_zeros;
    TRI* canc_poles;
    TRI* canc_zeros;
    PZform* next;
};

struct INDCform {
    Isoln* first;  // the first ".IN DC" statement (code 3)
    Isoln* second; // the second (code 4)
};

struct MODIFYform {
    int number;
    int matched;
    double temperature; // -999.0 when the file gives none
    Isoln* op;          // newest first
    Isoln* inop;
    Isoln* intr;
    Isoln* inpss;
    INDCform* indc;
    TPsoln* tr_force;
    TPsoln* pss_force;
    Wform* waveforms;
    PZform* pz;
    MODIFYform* next;
};

struct RERUNform {
    char* title;
    int number;
    int matched;
    MODIFYform* modifies;
    RERUNform* next;
};

struct PF {
    char* name;
    int format; // et_format, set when the file has been read
    RERUNform* reruns;
};

} // namespace punchcmp
