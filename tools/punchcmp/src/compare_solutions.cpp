// The categories of a modify pair that are not waveforms: the initial solutions and the
// operating point, the DC sweep end points, the .FORCE blocks and the pole-zero results.
#include "compare.h"

#include "context.h"

#include <cmath>
#include <cstring>

namespace punchcmp {

namespace {

// Reference and comparison list of one solution kind: values, then those without counterpart.
int solution_compare(context& cx, Isoln* ref, Isoln* com, int index, char const* label) {
    // The reference is checked first, so when both lists are null one line is printed, for the
    // reference file, and the comparison file is not mentioned.
    if (ref == nullptr) {
        cx.print("Missing %s solution from reference file.\n", label);
        return et_missing_analysis;
    }
    if (com == nullptr) {
        cx.print("Missing %s solution from comparison file.\n", label);
        return et_missing_analysis;
    }
    int failing = 0;
    // The order matters: compare_signals pairs the values, and find_missing_signals then reports
    // what was left unpaired. Failures arrive in bits and in failing, while missing values arrive
    // as a count that becomes a bit further down, after the summary.
    int bits = compare_signals(cx, ref, com, index, failing);
    int const missing = find_missing_signals(cx, ref, com, index);
    print_dp_summary(cx, failing, missing, label);
    if (missing > 0) {
        bits |= et_missing_signal;
    }
    return bits;
}

// Any type other than et_tr_force is worded as PSS, so a further .FORCE type would need its own
// case here.
char const* force_kind(int type) {
    return type == et_tr_force ? "TR" : "PSS";
}

// Two absent names count as equal, but an absent name and an empty one differ. The null tests come
// before strcmp, which must not be given a null pointer.
bool same_text(char const* a, char const* b) {
    return (a == nullptr && b == nullptr) ||
           (a != nullptr && b != nullptr && std::strcmp(a, b) == 0);
}

// Passing a null pointer to a %s conversion is undefined, so an absent name is printed as nothing.
char const* text(char const* s) {
    return s != nullptr ? s : "";
}

} // namespace

int inop_compare(context& cx, Isoln* ref, Isoln* com) {
    return solution_compare(cx, ref, com, et_inop, "INOP");
}

int intr_compare(context& cx, Isoln* ref, Isoln* com, int index) {
    // The index serves both as the section of the report and to choose the label; every index but
    // et_inpss is labelled INTR.
    return solution_compare(cx, ref, com, index, index == et_inpss ? "INPSS" : "INTR");
}

int op_compare(context& cx, Isoln* ref, Isoln* com) {
    return solution_compare(cx, ref, com, et_op, "OP");
}

// The first and last points of a DC sweep are compared as two separate solutions, each with its
// own index, failure count and summary line. A first point absent from one file does not stop the
// comparison of the last one.
int indc_compare(context& cx, INDCform* ref, INDCform* com) {
    if (ref == nullptr) {
        cx.print("Missing INDC solution from reference file.\n");
        return et_missing_analysis;
    }
    if (com == nullptr) {
        cx.print("Missing INDC solution from comparison file.\n");
        return et_missing_analysis;
    }
    if (ref->first == nullptr && com->first == nullptr) {
        cx.print("No INDC signals in either file.\n");
        return 0;
    }
    int bits = 0;
    // Declared outside the branch because the count is needed again at both returns below; it
    // stays 0 when the first points could not be compared.
    int missing_first = 0;
    if (ref->first == nullptr) {
        cx.print("Missing INDC solution [FIRST POINT] in reference file.\n");
        bits |= et_missing_analysis;
    } else if (com->first == nullptr) {
        cx.print("Missing INDC solution [FIRST POINT] in comparison file.\n");
        bits |= et_missing_analysis;
    } else {
        int failing = 0;
        bits |= compare_signals(cx, ref->first, com->first, et_indc1, failing);
        missing_first = find_missing_signals(cx, ref->first, com->first, et_indc1);
        print_dp_summary(cx, failing, missing_first, "first INDC point");
    }
    // True when exactly one of the two last points is absent. Comparing the results of the null
    // tests, not the pointers, is what makes this an exclusive or.
    if ((ref->second == nullptr) != (com->second == nullptr)) {
        cx.print(ref->second == nullptr ? "Missing INDC solution [LAST POINT] in reference file.\n"
                                        : "Missing INDC solution [LAST POINT] in comparison "
                                          "file.\n");
        bits |= et_missing_analysis;
        // This early return must still carry the missing values of the first point, because the
        // common test at the end is not reached.
        return missing_first > 0 ? bits | et_missing_signal : bits;
    }
    int failing = 0;
    bits |= compare_signals(cx, ref->second, com->second, et_indc2, failing);
    int const missing_last = find_missing_signals(cx, ref->second, com->second, et_indc2);
    print_dp_summary(cx, failing, missing_last, "last INDC point");
    if (missing_first > 0 || missing_last > 0) {
        bits |= et_missing_signal;
    }
    return bits;
}

// Relies on the matched marks that force_compare sets, so it has to run after the pairing loops.
// Each unpaired statement is reported under the header of its own type, and the result is the
// number of such statements in both lists together.
int find_missing_TPsolutions(context& cx, TPsoln* ref, TPsoln* com) {
    int missing = 0;
    for (TPsoln* r = ref; r != nullptr; r = r->next) {
        if (r->matched != 1) {
            print_dp_header(cx, r->type);
            cx.print("Warning : %s .FORCE statement at time %11.6E ", force_kind(r->type), r->time);
            cx.print("is not present in the comparison file.\n");
            ++missing;
        }
    }
    for (TPsoln* c = com; c != nullptr; c = c->next) {
        if (c->matched != 1) {
            print_dp_header(cx, c->type);
            cx.print("Warning : %s .FORCE statement at time %11.6E ", force_kind(c->type), c->time);
            cx.print("is not present in the reference file.\n");
            ++missing;
        }
    }
    return missing;
}

// Statements are paired by time, and the values of each pair are compared like those of any other
// solution. At least one of the lists must be non-null, because the summary label is read from the
// first statement of one of them.
int force_compare(context& cx, TPsoln* ref, TPsoln* com) {
    cx.new_force_time = 0;
    int bits = 0;
    int failing = 0;
    int missing = 0;
    // All pairs are reported under the type of the first reference statement. The fallback is
    // there for an empty reference list, in which case the loops below find no pair.
    int const index = ref != nullptr ? ref->type : et_tr_force;
    for (TPsoln* r = ref; r != nullptr; r = r->next) {
        for (TPsoln* c = com; c != nullptr; c = c->next) {
            // The times must be exactly equal; no tolerance applies. Two times that differ beyond
            // the six printed decimals stay unpaired and are both reported as missing, with the
            // same printed time. The inner loop does not stop at a match, so a repeated time is
            // compared with each statement of that time.
            if (r->time != c->time) {
                continue;
            }
            r->matched = 1;
            c->matched = 1;
            // The time is put into the context before the signal calls below, which have no
            // parameter for it.
            cx.new_force_time = 1;
            cx.force_time = r->time;
            if (r->time2 != c->time2) {
                cx.print("\nTSHIFT for .FORCE statement is different.\n");
                cx.print("  Reference file : %11.6E,", r->time2);
                cx.print("  Comparison file: %11.6E\n\n", c->time2);
                bits |= et_missing_analysis;
            }
            if (r->type != c->type) {
                cx.print("\nAnalysis type for .FORCE statement is different.\n");
                cx.print("  Reference file : %s,", force_kind(r->type));
                cx.print("  Comparison file: %s\n\n", force_kind(c->type));
                bits |= et_missing_analysis;
            }
            bits |= compare_signals(cx, r->values, c->values, index, failing);
            missing += find_missing_signals(cx, r->values, c->values, index);
        }
    }
    // Whole statements without counterpart are added to the missing values of the paired ones, so
    // the summary shows one combined number.
    missing += find_missing_TPsolutions(cx, ref, com);
    TPsoln const* first = ref != nullptr ? ref : com;
    print_dp_summary(cx, failing, missing, first->type == et_tr_force ? ".FORCE TR" : ".FORCE PSS");
    if (missing > 0) {
        bits |= et_missing_signal;
    }
    return bits;
}

// Roots are paired by their position in the lists, not by nearness, so an extra root in the middle
// of one list shifts all later pairs. The two numbers of a root are treated as coordinates in a
// plane: (-3, 4) against (-3, 4.5) gives d = 0.5, s = 5 and a relative error of 0.1.
int compare_pz_signals(context& cx, TRI* ref, TRI* com, int kind, int& failing) {
    static char const* const words[] = {"pole", "zero", "cancelled pole", "cancelled zero"};
    // A kind outside 1 to 4 is worded as a pole, which keeps the table index within bounds.
    char const* word = words[(kind >= 1 && kind <= 4 ? kind : 1) - 1];
    int const width = static_cast<int>(cx.glMaxSigLen) + 3;
    int bits = 0;
    int i = 1;
    char label[64];
    TRI* r = ref;
    TRI* c = com;
    for (; r != nullptr && c != nullptr; r = r->next, c = c->next, ++i) {
        double const dm = r->magnitude - c->magnitude;
        double const dp = r->phase - c->phase;
        double const d = std::sqrt(dm * dm + dp * dp);
        double const s = std::sqrt(r->magnitude * r->magnitude + r->phase * r->phase);
        // With a reference root at the origin there is nothing to divide by, so any distance
        // counts as a relative error of 1 and no distance as 0.
        double const rel = s != 0.0 ? d / s : (d != 0.0 ? 1.0 : 0.0);
        char const* marker = nullptr;
        int const result = test_error_thresholds(cx, cx.glAbstol, d, rel, &marker);
        // A root that changes half plane fails even when its distance is within tolerance, as with
        // -1e-12 against 1e-12. A first coordinate of exactly 0 is not a change of side, though it
        // is printed as RHP.
        bool const flipped = (r->magnitude > 0.0 && c->magnitude < 0.0) ||
                             (r->magnitude < 0.0 && c->magnitude > 0.0);
        if (result != 0 || flipped) {
            print_dp_header(cx, et_pz);
            std::snprintf(label, sizeof label, "%s %d", word, i);
            cx.print("%-*s %-7s %-7s %9.3e  (%9.3e)  [%9.3e] %s\n", width, label,
                     r->magnitude < 0.0 ? "LHP" : "RHP", c->magnitude < 0.0 ? "LHP" : "RHP", d, rel,
                     rel * d, marker);
            ++failing;
            bits |= et_failed;
        }
    }
    // At most one of the two tail loops runs, since the paired loop ends when either list does.
    // The numbering continues: three poles against five report "pole 4" and "pole 5". These roots
    // set a bit but are not added to failing.
    for (; r != nullptr; r = r->next, ++i) {
        print_dp_header(cx, et_pz);
        std::snprintf(label, sizeof label, "%s %d", word, i);
        cx.print("%-19s missing in comparison file\n", label);
        bits |= et_missing_signal;
    }
    for (; c != nullptr; c = c->next, ++i) {
        print_dp_header(cx, et_pz);
        std::snprintf(label, sizeof label, "%s %d", word, i);
        cx.print("%-19s missing in reference file\n", label);
        bits |= et_missing_signal;
    }
    return bits;
}

int pzform_compare(context& cx, PZform* ref, PZform* com) {
    int bits = 0;
    PZform empty{};
    // Must be taken before the null pointers are replaced below, after which both would look
    // present.
    bool const both = ref != nullptr && com != nullptr;
    if (ref == nullptr) {
        cx.print("Reference file missing pole-zero results\n");
        bits |= et_missing_analysis;
        // The empty result stands in for the absent one, so that the roots of the other file are
        // still listed one by one as missing.
        ref = &empty;
    }
    if (com == nullptr) {
        cx.print("Comparison file missing pole-zero results\n");
        bits |= et_missing_analysis;
        com = &empty;
    }
    if (both) {
        if (!same_text(ref->iport, com->iport)) {
            cx.print("Pole-Zero input port names are different.\n");
            cx.print("  Reference file : %s,", text(ref->iport));
            cx.print("  Comparison file: %s\n\n", text(com->iport));
            bits |= et_units;
        }
        if (!same_text(ref->oport, com->oport)) {
            cx.print("Pole-Zero output port names are different.\n");
            cx.print("  Reference file : %s,", text(ref->oport));
            cx.print("  Comparison file: %s\n\n", text(com->oport));
            bits |= et_units;
        }
        // The wording relies on the type having two values: once the types are known to differ,
        // the comparison file gets the opposite word.
        if (ref->pztype != com->pztype) {
            cx.print("Pole-Zero transfer function types are different.\n");
            if (ref->pztype == 1) {
                cx.print("  Reference file : VOL,");
                cx.print("  Comparison file: CUR\n\n");
            } else {
                cx.print("  Reference file : CUR,");
                cx.print("  Comparison file: VOL\n\n");
            }
            bits |= et_units;
        }
        // An exact comparison, while %g prints six significant digits, so two reported times can
        // look alike.
        if (ref->tpunch != com->tpunch) {
            cx.print("Pole-Zero transient tpunch times are different.\n");
            cx.print("  Reference file : %g,", ref->tpunch);
            cx.print("  Comparison file: %g\n\n", com->tpunch);
            bits |= et_units;
        }
    }
    int failing = 0;
    // The four kinds share one failure counter, which gives a single closing count for poles and
    // zeros together.
    bits |= compare_pz_signals(cx, ref->sig_poles, com->sig_poles, 1, failing);
    bits |= compare_pz_signals(cx, ref->sig_zeros, com->sig_zeros, 2, failing);
    bits |= compare_pz_signals(cx, ref->canc_poles, com->canc_poles, 3, failing);
    bits |= compare_pz_signals(cx, ref->canc_zeros, com->canc_zeros, 4, failing);
    if (failing > 0) {
        cx.print("\nFound %d %s signal(s) with absolute and relative errors over the "
                 "thresholds.\n",
                 failing, "pole/zero");
    }
    cx.print("\n");
    return bits;
}

} // namespace punchcmp
