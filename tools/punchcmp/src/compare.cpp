#include "compare.h"

#include "context.h"
#include "pairing.h"

#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

namespace punchcmp {

namespace {

enum et_header_form { et_node_form, et_force_form, et_sweep_form, et_name_form, et_fourier_form };

et_header_form header_form(int index) {
    switch (index) {
    case et_inop:
    case et_intr:
    case et_inpss:
    case et_indc1:
    case et_indc2:
        return et_node_form;
    case et_tr_force:
    case et_pss_force:
        return et_force_form;
    case et_tr:
    case et_op:
    case et_pss:
        return et_name_form;
    case et_four:
        return et_fourier_form;
    default:
        return et_sweep_form;
    }
}

void column_line(context& cx, char const* start, std::size_t k, char const* end) {
    cx.print("%s", start);
    for (std::size_t i = k; i < cx.glMaxSigLen; ++i) {
        cx.print("=");
    }
    cx.print("%s", end);
}

char prefix_of(int kind) {
    switch (kind) {
    case et_node:
        return ' ';
    case et_internal:
        return '~';
    case et_inductor:
        return '*';
    default:
        return '+';
    }
}

void print_temperature(context& cx, double t) {
    if (t == -999.0) {
        cx.print("UNKNOWN\n");
    } else {
        cx.print("%g\n", t);
    }
}

} // namespace

double value_level(double reference, double comparison) {
    return std::fmin(std::fabs(reference), std::fabs(comparison));
}

double relative_error(double difference, double reference) {
    if (reference != 0.0) {
        return std::fabs(difference / reference);
    }
    return difference != 0.0 ? 1.0 : 0.0;
}

int test_error_thresholds(context& cx, double x, double a, double r, char const** marker) {
    int result = 0;
    if (std::isnan(x) || std::isnan(a) || std::isnan(r)) {
        std::snprintf(cx.loMarkerBuf, sizeof cx.loMarkerBuf, " <=nan= ! ! ! ! ! ! ! !");
        cx.glNANflag = 1;
        result = 2;
    } else {
        if (cx.glDefaultChecking != 0) {
            cx.glAonly = x == 0.0 ? 1 : 0;
            cx.glAorR = x != 0.0 && x <= cx.glAbstol ? 1 : 0;
            cx.glRonly = x > cx.glAbstol ? 1 : 0;
            cx.glAandR = 0;
        }
        bool const over_a = a > cx.glAbstol;
        bool const over_r = r > cx.glReltol;
        // A-or-R judges by the absolute error, as A-only does: a relative excess alone passes.
        bool const fails = cx.glAonly != 0   ? over_a
                           : cx.glAorR != 0  ? over_a
                           : cx.glAandR != 0 ? over_a && over_r
                           : cx.glRonly != 0 ? over_r
                                             : false;
        if (!fails) {
            std::snprintf(cx.loMarkerBuf, sizeof cx.loMarkerBuf, " ");
        } else {
            result = 1;
            char const c1 = over_a ? 'A' : '=';
            char const c2 = over_r ? 'R' : '=';
            double const p = std::fabs(a * r);
            double const t = cx.glAbstol * cx.glReltol;
            static char const* const grades[] = {" <=%c=%c= ! ! ! ! ! ! !",
                                                 " <=%c=%c= ! ! ! ! ! !",
                                                 " <=%c=%c= ! ! ! ! !",
                                                 " <=%c=%c= ! ! ! !",
                                                 " <=%c=%c= ! ! !",
                                                 " <=%c=%c= ! !",
                                                 " <=%c=%c= !"};
            double const factors[] = {1e12, 1e10, 1e8, 1e6, 1e4, 100.0, 1.0};
            char const* grade = nullptr;
            for (int i = 0; i < 7 && grade == nullptr; ++i) {
                if (p > factors[i] * t) {
                    grade = grades[i];
                }
            }
            if (grade != nullptr) {
                std::snprintf(cx.loMarkerBuf, sizeof cx.loMarkerBuf, grade, c1, c2);
            } else {
                std::snprintf(cx.loMarkerBuf, sizeof cx.loMarkerBuf, " <=%c", c1 == 'A' ? c1 : c2);
            }
        }
    }
    if (marker != nullptr) {
        *marker = cx.loMarkerBuf;
    }
    return result;
}

char const* into_string(int index) {
    static char const* const names[csAnalysisCount] = {"Initial Operating Point",
                                                       "Initial Transient Solution",
                                                       "Initial PSS Solution",
                                                       "First DC Sweep Point",
                                                       "Last DC Sweep Point",
                                                       "TR .FORCE",
                                                       "PSS .FORCE",
                                                       "AC",
                                                       "AC DISTO",
                                                       "AC NOISE",
                                                       "POLE-ZERO",
                                                       "DC",
                                                       "TR Waveform",
                                                       "FOURIER",
                                                       "OP",
                                                       "MEASURE",
                                                       "PSS Waveform",
                                                       "PAC",
                                                       "PXF",
                                                       "PNOISE",
                                                       "XF",
                                                       "STB"};
    return index >= 0 && index < csAnalysisCount ? names[index] : "Unknown";
}

void print_dp_header(context& cx, int index) {
    if (index < 0 || index >= csAnalysisCount || cx.headerPrinted[index] != 0) {
        return;
    }
    cx.headerPrinted[index] = 1;
    char const* name = into_string(index);
    switch (header_form(index)) {
    case et_node_form:
        cx.print("\n%s comparison by node voltage, or ~device internal voltage :\n", name);
        column_line(cx, "===signal_name=", 7, "abs========rel========abs*rel===\n");
        break;
    case et_force_form:
        cx.print("\n%s comparison by node voltage, ~device internal voltage, or *inductor "
                 "current :\n",
                 name);
        column_line(cx, "===signal_name=", 7, "abs========rel========abs*rel===\n");
        if (cx.new_force_time != 0) {
            cx.print(".FORCE at time = ");
            if (cx.force_time == -1.0) {
                cx.print("UNKNOWN:\n");
            } else {
                cx.print("%g:\n", cx.force_time);
            }
            cx.new_force_time = 0;
        }
        break;
    case et_sweep_form:
        cx.print("\n%s sweep comparison by signal name :\n", name);
        column_line(cx, "===signal_name=", 9, "fails=====max abs=====max rel=====abs*rel===\n");
        break;
    case et_name_form:
        cx.print("%s comparison by signal name :\n", name);
        column_line(cx, "===signal_name=", 8, "abs========rel========abs*rel===\n");
        break;
    case et_fourier_form:
        cx.print("Fourier results comparison by signal name :\n");
        column_line(cx, "==signal_name=", 10,
                    "coeff===freq=======abs========rel========abs*rel===\n");
        break;
    }
}

void print_dp_summary(context& cx, int failing, int missing, char const* label) {
    if (failing > 0) {
        cx.print("\nFound %d %s signal(s) with absolute and relative errors over the "
                 "thresholds.\n",
                 failing, label);
    }
    if (missing > 0) {
        cx.print("\nFound %d %s signal(s) without counterpart(s) in the compared files.\n", missing,
                 label);
    }
    cx.print("\n");
}

int compare_signals(context& cx, Isoln* ref, Isoln* com, int index, int& failing) {
    int bits = 0;
    counterpart_index<Isoln> counterparts(com, [](Isoln const& v) { return v.kind; });
    int const width = static_cast<int>(cx.glMaxSigLen) + 3;
    for (Isoln* r = ref; r != nullptr; r = r->next) {
        Isoln* c = counterparts.find(r->name, r->kind);
        if (c == nullptr) {
            continue;
        }
        r->matched = 1;
        c->matched = 1;
        double const a = std::fabs(r->value - c->value);
        double const rel = relative_error(a, r->value);
        char const* marker = nullptr;
        if (test_error_thresholds(cx, value_level(r->value, c->value), a, rel, &marker) != 0) {
            print_dp_header(cx, index);
            ++failing;
            bits |= et_failed;
            cx.print("%c%-*s %9.3e (%9.3e) [%9.3e] %s\n", prefix_of(r->kind), width, r->name, a,
                     rel, rel * a, marker);
        }
        if (r->yunits != nullptr && c->yunits == nullptr) {
            cx.print("YUNITS for signal %s in %s file is missing.\n", r->name, "comparison");
            bits |= et_units;
        } else if (r->yunits != nullptr && std::strcmp(r->yunits, c->yunits) != 0) {
            cx.print("\nYUNITS for signal %s is different.\n", r->name);
            cx.print("  Reference file : %s,", r->yunits);
            cx.print("  Comparison file: %s\n\n", c->yunits);
            bits |= et_units;
        } else if (r->yunits == nullptr && c->yunits != nullptr) {
            cx.print("YUNITS for signal %s in %s file is missing.\n", r->name, "reference");
            bits |= et_units;
        }
    }
    return bits;
}

int find_missing_signals(context& cx, Isoln* ref, Isoln* com, int index) {
    auto all = [](Isoln const&) { return true; };
    return report_unmatched(cx, ref, index, "comparison", all) +
           report_unmatched(cx, com, index, "reference", all);
}

int dp_rerun(context& cx, PF* ref, PF* com) {
    int bits = 0;
    std::unordered_map<int, RERUNform*> by_number;
    for (RERUNform* c = com->reruns; c != nullptr; c = c->next) {
        by_number.try_emplace(c->number, c);
    }
    for (RERUNform* r = ref->reruns; r != nullptr; r = r->next) {
        auto const found = by_number.find(r->number);
        if (found == by_number.end()) {
            continue;
        }
        RERUNform* c = found->second;
        r->matched = 1;
        c->matched = 1;
        if (cx.desert == 0) {
            if (r->title != nullptr && c->title == nullptr) {
                cx.print("Comparison file has missing title for rerun %d\n", r->number);
            } else if (r->title == nullptr && c->title != nullptr) {
                cx.print("Reference file has missing title for rerun %d\n", r->number);
            } else if (r->title != nullptr && std::strcmp(r->title, c->title) != 0) {
                cx.print("Run titles for rerun %d are different\n", r->number);
                cx.print("Reference file title:\n%s\n", r->title);
                cx.print("Comparison file title:\n%s\n", c->title);
            }
        }
        bits |= dp_modify(cx, r, c, r->number);
    }
    for (RERUNform* r = ref->reruns; r != nullptr; r = r->next) {
        if (r->matched != 1) {
            bits |= et_missing_run;
            cx.print("Warning : rerun number %d ", r->number);
            cx.print("is not present in comparison file.\n");
        }
    }
    for (RERUNform* c = com->reruns; c != nullptr; c = c->next) {
        if (c->matched != 1) {
            bits |= et_missing_run;
            cx.print("Warning : rerun number %d ", c->number);
            cx.print("is not present in reference file.\n");
        }
    }
    return bits;
}

int dp_modify(context& cx, RERUNform* ref, RERUNform* com, int rerun) {
    int bits = 0;
    std::unordered_map<int, MODIFYform*> by_number;
    for (MODIFYform* c = com->modifies; c != nullptr; c = c->next) {
        by_number.try_emplace(c->number, c);
    }
    for (MODIFYform* r = ref->modifies; r != nullptr; r = r->next) {
        auto const found = by_number.find(r->number);
        if (found == by_number.end()) {
            continue;
        }
        MODIFYform* c = found->second;
        r->matched = 1;
        c->matched = 1;
        cx.print("\n*************************************\n");
        cx.print("** COMPARING RERUN %d MODIFY %d DATA **", rerun, r->number);
        cx.print("\n*************************************\n\n");
        if (r->temperature != c->temperature) {
            bits |= et_units;
            cx.print("Run temperature is different\n");
            cx.print("Reference file temperature : ");
            print_temperature(cx, r->temperature);
            cx.print("Comparison file temperature: ");
            print_temperature(cx, c->temperature);
        } else {
            cx.print("Temperature: ");
            print_temperature(cx, r->temperature);
        }
        bits |= dp_compare_all(cx, r, c);
    }
    for (MODIFYform* r = ref->modifies; r != nullptr; r = r->next) {
        if (r->matched != 1) {
            bits |= et_missing_run;
            cx.print("Warning : modify number %d ", r->number);
            cx.print("is not present in comparison file.\n");
        }
    }
    for (MODIFYform* c = com->modifies; c != nullptr; c = c->next) {
        if (c->matched != 1) {
            bits |= et_missing_run;
            cx.print("Warning : modify number %d ", c->number);
            cx.print("is not present in reference file.\n");
        }
    }
    return bits;
}

int dp_compare_all(context& cx, MODIFYform* ref, MODIFYform* com) {
    cx.headerPrinted.fill(0);
    cx.print("\n");
    int bits = 0;
    if (ref->inop != nullptr || com->inop != nullptr) {
        bits |= inop_compare(cx, ref->inop, com->inop);
    }
    if (ref->intr != nullptr || com->intr != nullptr) {
        bits |= intr_compare(cx, ref->intr, com->intr, et_intr);
    }
    if (ref->inpss != nullptr || com->inpss != nullptr) {
        bits |= intr_compare(cx, ref->inpss, com->inpss, et_inpss);
    }
    if (ref->indc != nullptr || com->indc != nullptr) {
        bits |= indc_compare(cx, ref->indc, com->indc);
    }
    if (ref->tr_force != nullptr || com->tr_force != nullptr) {
        bits |= force_compare(cx, ref->tr_force, com->tr_force);
    }
    if (ref->pss_force != nullptr || com->pss_force != nullptr) {
        bits |= force_compare(cx, ref->pss_force, com->pss_force);
    }
    if (ref->op != nullptr || com->op != nullptr) {
        bits |= op_compare(cx, ref->op, com->op);
    }
    if (ref->waveforms != nullptr || com->waveforms != nullptr) {
        bits |= wform_compare(cx, ref->waveforms, com->waveforms);
    }
    if (ref->pz != nullptr || com->pz != nullptr) {
        bits |= pzform_compare(cx, ref->pz, com->pz);
    }
    if (cx.glNANflag != 0) {
        bits |= et_not_a_number;
    }
    return bits;
}

} // namespace punchcmp
