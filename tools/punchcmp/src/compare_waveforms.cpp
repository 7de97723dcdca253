// Waveform comparisons: point by point for sweeps (with the phase rule) and for DC sweeps and
// measure results (with the unit checks), by area for transient and PSS waveforms, and
// coefficient by coefficient for Fourier results.
#include "compare.h"

#include "context.h"
#include "pairing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace punchcmp {

namespace {

// The most divisions of the area comparison, and its bins (divisions plus two).
constexpr int csMaxDivisions = 1000;
// The highest bin written is ndiv + 1, so 1000 divisions need the indices 0 to 1001.
constexpr int csBins = csMaxDivisions + 2;

// The state of one pass over a modify pair's waveforms.
struct wform_pass {
    // Built once per call of wform_compare and shared by all methods. The matched marks live in
    // the waveforms themselves, not here.
    context& cx;
    Wform* ref;
    Wform* com;
    counterpart_index<Wform> counterparts;
    std::array<bool, csAnalysisCount> present{}; // either list holds a waveform of the index
};

// A reference waveform's counterpart, both marked matched; null when there is none.
Wform* pair_of(wform_pass& p, Wform* r) {
    // Name and type must both agree, so waveforms of the same name from two analyses are not mixed
    // up. The marks set here are what end_section later relies on to tell which waveforms had no
    // counterpart.
    Wform* c = p.counterparts.find(r->name, r->type);
    if (c != nullptr) {
        r->matched = 1;
        c->matched = 1;
    }
    return c;
}

int find_missing_wforms(context& cx, Wform* ref, Wform* com, int index) {
    // The lists hold waveforms of all analyses mixed together, so the filter limits the report to
    // the section being closed.
    auto of_index = [index](Wform const& w) { return w.type == index; };
    return report_unmatched(cx, ref, index, "comparison", of_index) +
           report_unmatched(cx, com, index, "reference", of_index);
}

// The end of a method's section: the waveforms without counterpart and the summary.
int end_section(wform_pass& p, int index, int failing, int bits) {
    // May run only after the pairing loop of this index has finished; before that, waveforms still
    // to be paired would be reported as missing.
    int const missing = find_missing_wforms(p.cx, p.ref, p.com, index);
    print_dp_summary(p.cx, failing, missing, into_string(index));
    if (failing > 0) {
        bits |= et_failed;
    }
    if (missing > 0) {
        bits |= et_missing_signal;
    }
    return bits;
}

// An angle in degrees brought into [-180, 180].
double wrap_degrees(double v) {
    // Infinities and not-a-number values are passed through, so that they reach the tolerance test
    // instead of becoming an ordinary angle.
    if (!std::isfinite(v)) {
        return v;
    }
    // fmod leaves a value strictly between -360 and 360 with the sign of v, so one turn at most is
    // added or taken away below: 350 becomes -10, and 540 becomes 180.
    v = std::fmod(v, 360.0);
    while (v < -180.0) {
        v += 360.0;
    }
    while (v > 180.0) {
        v -= 360.0;
    }
    return v;
}

// The shorter way round the circle, never more than 180 for finite angles: 179 and -179 are 358
// apart after wrapping, which gives 2.
double phase_difference(double a, double b) {
    double const e = std::fabs(wrap_degrees(a) - wrap_degrees(b));
    // For finite angles the first branch catches just -180 against 180, which gives 0. It also
    // keeps an infinite difference infinite; the minimum in the other branch would turn it into
    // minus infinity.
    return e >= 360.0 ? e - 360.0 : std::min(e, 360.0 - e);
}

// Failing points of a waveform pair compared position by position.
struct point_stats {
    int failing = 0;
    int compared = 0;
    double max_d = 0.0;
    double max_r = 0.0;
};

// A largest value that stays "not a number" once one was met.
void keep_largest(double& largest, double v) {
    // An ordinary comparison with "not a number" is false, so without the two isnan tests such a
    // value would never be stored, or its place in the report would be lost to a later number.
    if (!std::isnan(largest) && (std::isnan(v) || v > largest)) {
        largest = v;
    }
}

// Points are paired by their position; their x values are not looked at. Where the lengths differ
// the surplus is left out, and the callers deal with the difference in numpts themselves.
point_stats test_points(context& cx, Wform const* r, Wform const* c, bool phase) {
    point_stats s;
    int const n = std::min(r->numpts, c->numpts);
    for (int i = 0; i < n; ++i) {
        double const yr = r->points[i].y;
        double const yc = c->points[i].y;
        double const d = phase ? phase_difference(yr, yc) : std::fabs(yr - yc);
        double const rel = relative_error(d, yr);
        ++s.compared;
        // Each point is judged at its own level, taken from its two values, unlike the later tests
        // of the maxima, which use glAbstol.
        if (test_error_thresholds(cx, value_level(yr, yc), d, rel) != 0) {
            ++s.failing;
            // The maxima are taken over the failing points alone, and separately, so the two may
            // come from different points and their printed product need not belong to either.
            keep_largest(s.max_d, d);
            keep_largest(s.max_r, rel);
        }
    }
    return s;
}

// The y-unit checks of the DC, area and Fourier methods (bit 32 each).
int yunits_check(context& cx, Wform const* r, Wform const* c, int index) {
    if (r->yunits != nullptr && c->yunits == nullptr) {
        print_dp_header(cx, index);
        cx.print("YUNITS for signal %s is missing in comparison file.\n", r->name);
        return et_units;
    }
    // c->yunits cannot be null here: that case has returned above.
    if (r->yunits != nullptr && std::strcmp(r->yunits, c->yunits) != 0) {
        print_dp_header(cx, index);
        cx.print("YUNITS for signal %s is different.\n", r->name);
        cx.print("  Reference file : %s,", r->yunits);
        cx.print("  Comparison file: %s\n\n", c->yunits);
        return et_units;
    }
    if (r->yunits == nullptr && c->yunits != nullptr) {
        print_dp_header(cx, index);
        cx.print("YUNITS for signal %s not present in reference file.\n", r->name);
        return et_units;
    }
    return 0;
}

// The unit checks of the DC and Fourier methods: x units (whose "different" lines differ between
// the two), then y units.
int units_check(context& cx, Wform const* r, Wform const* c, int index) {
    int bits = 0;
    // The branches exclude one another, and strcmp is reached with both units present. Units
    // absent from both files agree and print nothing.
    if (r->xunits != nullptr && c->xunits != nullptr && std::strcmp(r->xunits, c->xunits) != 0) {
        print_dp_header(cx, index);
        if (index == et_four) {
            cx.print("XUNITS for signal %s is different.\n", r->name);
        } else {
            cx.print("XUNITS for %s signal %s is different.\n", into_string(index), r->name);
        }
        cx.print("  Reference file : %s,", r->xunits);
        cx.print(index == et_four ? "  Comparison file: %s\n\n" : "  Comparison file: %s\n",
                 c->xunits);
        bits |= et_units;
    } else if (r->xunits != nullptr && c->xunits == nullptr) {
        print_dp_header(cx, index);
        cx.print("XUNITS for signal %s is missing in comparison file.\n", r->name);
        bits |= et_units;
    } else if (r->xunits == nullptr && c->xunits != nullptr) {
        print_dp_header(cx, index);
        cx.print("XUNITS for signal %s not present in reference file.\n", r->name);
        bits |= et_units;
    }
    return bits | yunits_check(cx, r, c, index);
}

// The frame of every method: each reference waveform of the index with its counterpart goes
// to compare_pair, which adds its finding bits and returns how many failures the pair counts;
// then the section ends. A method whose index neither list holds prints nothing.
template <class ComparePair> int each_pair(wform_pass& p, int index, ComparePair compare_pair) {
    // present is indexed without a range check, so index must lie between 0 and csAnalysisCount -
    // 1. If just the comparison list holds the index, the loop below finds nothing and end_section
    // reports those waveforms.
    if (!p.present[index]) {
        return 0;
    }
    int failing = 0;
    int bits = 0;
    for (Wform* r = p.ref; r != nullptr; r = r->next) {
        if (r->type != index) {
            continue;
        }
        // A reference waveform without counterpart is skipped here without being marked, which
        // leaves it for end_section to count.
        if (Wform* c = pair_of(p, r)) {
            failing += compare_pair(r, c, bits);
        }
    }
    return end_section(p, index, failing, bits);
}

// The area is signed: a segment running backwards in x gives the opposite sign. From (0, 2) to (4,
// 6) it is (4 * 0.5 + 2) * 4 = 16, and the way back gives -16.
double trapezoid(double x0, double y0, double x1, double y1) {
    return ((y1 - y0) * 0.5 + y0) * (x1 - x0);
}

int ac_compare(wform_pass& p, int index) {
    context& cx = p.cx;
    return each_pair(p, index, [&](Wform* r, Wform* c, int&) {
        // The phase rule depends on the reference file's unit alone, in any letter case. Without
        // it, 179 and -179 degrees would count as 358 apart.
        bool const phase = r->yunits != nullptr && strcasecmp(r->yunits, "DEGREES") == 0;
        point_stats const s = test_points(cx, r, c, phase);
        if (r->numpts < c->numpts) {
            cx.print(" ERROR1.\n");
        } else if (c->numpts < r->numpts) {
            cx.print(" ERROR2.\n");
        }
        if (s.failing == 0) {
            return 0;
        }
        char const* marker = nullptr;
        // Run for its marker; the result is dropped because the pair has already failed. It has to
        // come after test_points, whose own tests overwrite the marker buffer in the context.
        test_error_thresholds(cx, cx.glAbstol, s.max_d, s.max_r, &marker);
        print_dp_header(cx, index);
        int const width = std::max(static_cast<int>(cx.glMaxSigLen) + 3, 15);
        int const count_width = s.compared % 10 + 1;
        cx.print("%-*s", width, r->name);
        cx.print("%*d/%-*d    %9.3e  (%9.3e)  [%9.3e] %s\n", count_width, s.failing, count_width,
                 s.compared, s.max_d, s.max_r, s.max_d * s.max_r, marker);
        // A waveform counts once in the summary, however many of its points failed.
        return 1;
    });
}

int dc_compare(wform_pass& p, int index) {
    context& cx = p.cx;
    return each_pair(p, index, [&](Wform* r, Wform* c, int& bits) {
        // A non-zero desert turns the unit checks off here and in the area and Fourier methods;
        // the values are compared either way.
        if (cx.desert == 0) {
            bits |= units_check(cx, r, c, index);
        }
        point_stats const s = test_points(cx, r, c, false);
        if (s.failing > 0) {
            char const* marker = nullptr;
            test_error_thresholds(cx, cx.glAbstol, s.max_d, s.max_r, &marker);
            print_dp_header(cx, index);
            cx.print("%-*s", static_cast<int>(cx.glMaxSigLen) + 8, r->name);
            cx.print("%d/%d     %9.3e  (%9.3e)  [%9.3e] %s\n", s.failing, s.compared, s.max_d,
                     s.max_r, s.max_d * s.max_r, marker);
        }
        if (r->numpts != c->numpts) {
            bool const ref_longer = r->numpts > c->numpts;
            cx.print("%d points missing for signal %s in %s file.\n",
                     ref_longer ? r->numpts - c->numpts : c->numpts - r->numpts, r->name,
                     ref_longer ? "comparison" : "reference");
        }
        // A difference in length fails the pair even if every shared point passed. The two reasons
        // together still count as one failure.
        return s.failing > 0 || r->numpts != c->numpts ? 1 : 0;
    });
}

void area_line(context& cx, int index, char const* name, double d, double r, char const* marker) {
    print_dp_header(cx, index);
    cx.print("%-*s %9.3e (%9.3e) [%9.3e] %s\n", static_cast<int>(cx.glMaxSigLen) + 3, name, d, r,
             d * r, marker);
}

// The bins of the alternative integration (debug value 32): stored division by division, the
// area of a partial last division left out, and no step backwards passed over.
void intline_old(Wform const* w, double* bins, double step, int ndiv) {
    PT const* p = w->points;
    double xo = p[0].x;
    double yo = p[0].y;
    double accumulated = 0.0;
    int j = 1;
    for (int i = 1; i < w->numpts; ++i) {
        double const x = p[i].x;
        double const y = p[i].y;
        // A repeated x encloses no area, and the slope below would divide by zero.
        if (x == xo) {
            continue;
        }
        if (x < j * step) {
            accumulated += trapezoid(xo, yo, x, y);
        } else {
            double const slope = (y - yo) / (x - xo);
            double xj = j * step;
            double yj = (xj - xo) * slope + yo;
            // The crossing of the first boundary closes the running bin. With step 2 and points at
            // x = 0, 3 and 5, bin 1 gets the area from 0 to 2, the part from 2 to 3 is carried
            // over, and the next point completes bin 2 up to 4.
            bins[j] = accumulated + trapezoid(xo, yo, xj, yj);
            ++j;
            // A long segment can span several divisions; each of them gets a slice of the same
            // straight line. The limit on j keeps the writes within the ndiv + 2 entries.
            while (x >= j * step && j <= ndiv + 1) {
                double const xk = j * step;
                double const yk = (xk - xo) * slope + yo;
                bins[j] = trapezoid(xj, yj, xk, yk);
                xj = xk;
                yj = yk;
                ++j;
            }
            // The rest of the segment beyond the last boundary crossed starts the next bin. It is
            // stored once a later point crosses that bin's end.
            accumulated = trapezoid(xj, yj, x, y);
        }
        xo = x;
        yo = y;
    }
}

// The area comparison of one pair with two points or more; whether it failed.
bool compare_areas(context& cx, int index, Wform const* r, Wform const* c) {
    // Two fixed sets of bins serve every pair: no allocation per waveform.
    std::array<double, csBins> ref_bins{};
    std::array<double, csBins> com_bins{};
    int const maxpts = std::max(r->numpts, c->numpts);
    // One division fewer than the longer waveform has points, and at most 1000: 5 points give 4
    // divisions, 5000 give 1000. The caller passes at least two points on each side, so ndiv is at
    // least 1 and the division below is defined.
    int const ndiv = std::min(maxpts, csMaxDivisions + 1) - 1;
    // Both waveforms use one step, derived from the larger end, so that a bin number means the
    // same stretch of x in both. With ends at 8 and 6 and 4 divisions, the step is 2.
    double const step = std::max(r->xmax, c->xmax) / ndiv;
    if (cx.debug & 8) {
        cx.print("maxpts = %d  ndiv = %d\n", maxpts, ndiv);
    }
    bool placed = intline(cx, r, ref_bins.data(), step, ndiv);
    if (cx.debug & 8) {
        cx.print("\n\n beginning matching waveform integration.....\n");
    }
    // The second integration is skipped once the first was refused, since the pair is then
    // reported as failed in any case.
    placed = placed && intline(cx, c, com_bins.data(), step, ndiv);
    if (!placed) {
        print_dp_header(cx, index);
        cx.print("Signal %s cannot be compared by area: x values that are not numbers, lie "
                 "before 0 or end at or below 0.\n",
                 r->name);
        // There are no areas to test, so the line carries fixed errors of 1 and a fixed marker,
        // and the pair fails without a tolerance test.
        area_line(cx, index, r->name, 1.0, 1.0, " <=A=R= ! ! ! ! ! ! !");
        return true;
    }
    double sum = 0.0;
    double difference = 0.0;
    for (int k = 0; k < ndiv; ++k) {
        // Differences are taken bin by bin before summing, so a surplus in one stretch cannot
        // cancel a deficit in another. Reference bins 3 and 1 against 2 and 2 have equal totals,
        // yet give a difference of 2, a sum of 4 and a relative error of 0.5.
        double const dif = std::fabs(com_bins[k] - ref_bins[k]);
        sum += std::fabs(ref_bins[k]);
        difference += dif;
        if (cx.debug & 8) {
            cx.print("%d dif=%g ref=%g val=%g\n", k, dif, ref_bins[k], com_bins[k]);
        }
    }
    double const rel = relative_error(difference, sum);
    char const* marker = nullptr;
    if (test_error_thresholds(cx, cx.glAbstol, difference, rel, &marker) == 0) {
        return false;
    }
    area_line(cx, index, r->name, difference, rel, marker);
    return true;
}

int tr_compare(wform_pass& p, int index) {
    context& cx = p.cx;
    return each_pair(p, index, [&](Wform* r, Wform* c, int& bits) {
        if (cx.desert == 0) {
            bits |= yunits_check(cx, r, c, index);
        }
        // An area needs at least one segment, hence two points on each side. Two single points are
        // compared directly below, and every other combination fails without a test.
        if (r->numpts >= 2 && c->numpts >= 2) {
            return compare_areas(cx, index, r, c) ? 1 : 0;
        }
        if (r->numpts == 1 && c->numpts == 1) {
            PT const& a = r->points[0];
            PT const& b = c->points[0];
            char const* marker = nullptr;
            double d = std::fabs(a.y - b.y);
            double rel = relative_error(d, a.y);
            bool failed = test_error_thresholds(cx, value_level(a.y, b.y), d, rel, &marker) != 0;
            // The x values are tested when the y values have passed, so d, rel and marker describe
            // whichever test failed first.
            if (!failed) {
                d = std::fabs(a.x - b.x);
                rel = relative_error(d, a.x);
                failed = test_error_thresholds(cx, value_level(a.x, b.x), d, rel, &marker) != 0;
            }
            if (failed) {
                area_line(cx, index, r->name, d, rel, marker);
            }
            return failed ? 1 : 0;
        }
        // One point against several, or a waveform without points on either side, ends here and
        // counts as a failure.
        area_line(cx, index, r->name, 1.0, 1.0, " <=A=R= ! ! ! ! ! ! !");
        return 1;
    });
}

int four_compare(wform_pass& p) {
    context& cx = p.cx;
    int const index = et_four;
    int const width = static_cast<int>(cx.glMaxSigLen) + 3;
    return each_pair(p, index, [&](Wform* r, Wform* c, int& bits) {
        std::size_t const length = std::strlen(r->name);
        // The suffix has 14 characters; testing the length first keeps the pointer from moving
        // before the start of a shorter name. Here the name, not the unit, selects the phase rule.
        bool const phase =
            length >= 14 && std::strcmp(r->name + length - 14, ".PHASE.FOURIER") == 0;
        if (cx.desert == 0) {
            bits |= units_check(cx, r, c, index);
        }
        if (r->numpts != c->numpts) {
            print_dp_header(cx, index);
            cx.print("Wrong number of coefficients for signal %s.\n", r->name);
            cx.print("  Reference file : %d,", r->numpts);
            cx.print("  Comparison file: %d\n\n", c->numpts);
            bits |= et_missing_analysis; // the surplus is not compared
        }
        int failing = 0;
        int const n = std::min(r->numpts, c->numpts);
        for (int i = 0; i < n; ++i) {
            double const yr = r->points[i].y;
            double const yc = c->points[i].y;
            double const d = phase ? phase_difference(yr, yc) : std::fabs(yr - yc);
            double const rel = relative_error(d, yr);
            char const* marker = nullptr;
            // Each coefficient is judged and printed on its own, at the level glAbstol.
            if (test_error_thresholds(cx, cx.glAbstol, d, rel, &marker) != 0) {
                print_dp_header(cx, index);
                cx.print("%-*s %2d   ", width, r->name, i + 1);
                cx.print("%9.3e  %9.3e (%9.3e) [%9.3e] %s\n", r->points[i].x, d, rel, rel * d,
                         marker);
                ++failing;
            }
        }
        // The number of failed coefficients, not 1 per waveform, so the Fourier summary counts
        // coefficients.
        return failing;
    });
}

} // namespace

// Areas are added to whatever bins 1 to ndiv + 1 already hold, as just bin 0 is cleared here; the
// caller must pass the others zeroed. All points are checked before any area is added, so a
// refusal leaves no partial result.
bool intline(context& cx, Wform const* w, double* bins, double step, int ndiv) {
    bins[0] = 0.0;
    if (w->numpts < 2) {
        return true;
    }
    // Every point must fall into a bin: truncation toward zero puts x in (-step, 0) into the
    // first division, and the last division's end into bin ndiv + 1.
    if (!(step > 0.0) || !std::isfinite(step)) {
        return false;
    }
    PT const* p = w->points;
    for (int i = 0; i < w->numpts; ++i) {
        double const q = p[i].x / step;
        // Again a negation, to catch a quotient that is not a number. With step 2 and 4 divisions,
        // x = 8 gives 4 and is accepted, while x = 10 gives 5 and is refused.
        if (!(q > -1.0 && q < ndiv + 1.0)) {
            return false;
        }
    }
    if (cx.debug & 32) {
        intline_old(w, bins, step, ndiv);
        return true;
    }
    bool const trace = (cx.debug & 16) != 0;
    double xo = p[0].x;
    double yo = p[0].y;
    for (int i = 1; i < w->numpts; ++i) {
        double const x = p[i].x;
        double const y = p[i].y;
        // The divisions in which the segment starts and ends decide its treatment: equal, it goes
        // whole into one bin; rising, it is cut at each boundary. Falling, xo and yo keep the last
        // accepted point, and the next segment starts from there.
        int const left = static_cast<int>(xo / step);
        int const right = static_cast<int>(x / step);
        if (left == right) {
            double const area = trapezoid(xo, yo, x, y);
            // A small step backwards inside one division lands here too, and its negative area is
            // taken off the bin.
            bins[left + 1] += area;
            if (trace) {
                cx.print("area = %g,  xold = %g,  x = %g,  yold = %g,  y = %g, index = %d\n", area,
                         xo, x, yo, y, left + 1);
            }
            xo = x;
            yo = y;
        } else if (left < right) {
            // left < right means x is greater than xo, so the divisor is not 0. The slope stays
            // valid while xo and yo move along, because each cut point lies on the same line.
            double const slope = (y - yo) / (x - xo);
            // With step 2, a segment from x = 1 to x = 5 has left 0 and right 2: bin 1 gets 1 to
            // 2, bin 2 gets 2 to 4, and the rest from 4 to 5 goes into bin 3 after the loop.
            for (int j = left + 1; j <= right; ++j) {
                double const xj = j * step;
                double const yj = (xj - xo) * slope + yo;
                double const area = trapezoid(xo, yo, xj, yj);
                bins[j] += area;
                if (trace) {
                    cx.print("i = %d,  left_index = %d,  right_index = %d\n", j, left + 1,
                             right + 1);
                    cx.print("%s = %g,  xold = %g,  xmid = %g,  yold = %g,  ymid = %g,  index = "
                             "%d\n",
                             j == right ? "leftarea" : "a", area, xo, xj, yo, yj, j);
                }
                xo = xj;
                yo = yj;
            }
            double const area = trapezoid(xo, yo, x, y);
            // If x lies exactly on a boundary this remainder has no width and adds 0.
            bins[right + 1] += area;
            if (trace) {
                cx.print("rightarea = %g,  xmid = %g,  x = %g,  ymid = %g,  y = %g,  index = %d\n",
                         area, xo, x, yo, y, right + 1);
            }
            xo = x;
            yo = y;
        }
        // left > right: the curve went back across a boundary; the point is passed over.
    }
    return true;
}

int wform_compare(context& cx, Wform* ref, Wform* com) {
    wform_pass p{
        cx, ref, com, counterpart_index<Wform>(com, [](Wform const& w) { return w.type; }), {}};
    // Both lists are scanned, so that an analysis found in just one file still opens its section
    // and has its waveforms reported as missing. A type outside the table is ignored, which keeps
    // the write within present.
    for (Wform const* w : {ref, com}) {
        for (; w != nullptr; w = w->next) {
            if (w->type >= 0 && w->type < csAnalysisCount) {
                p.present[w->type] = true;
            }
        }
    }
    int bits = 0;
    // The order of these calls is the order of the sections in the report. Each method handles its
    // own index alone, so the findings can simply be combined.
    bits |= tr_compare(p, et_tr);
    bits |= tr_compare(p, et_pss);
    bits |= ac_compare(p, et_pac);
    bits |= ac_compare(p, et_pxf);
    bits |= ac_compare(p, et_pnoise);
    bits |= dc_compare(p, et_mr);
    bits |= four_compare(p);
    bits |= dc_compare(p, et_dc);
    bits |= ac_compare(p, et_ac);
    bits |= ac_compare(p, et_noise);
    bits |= ac_compare(p, et_disto);
    bits |= ac_compare(p, et_xf);
    bits |= ac_compare(p, et_stb);
    return bits;
}

} // namespace punchcmp
