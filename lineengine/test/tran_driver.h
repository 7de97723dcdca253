// An engine-level driver for the transient element through the C interface: both ends of a line
// terminated conductor by conductor with resistors to grounded sources (references grounded),
// stepped with a fixed step. Per step it calls trlxTranStep with the voltages of the last
// accepted point, reads the stamps and sources, and solves each end's (S + G) V = G Vs + J.
#pragma once

#include "trlx/trlx.h"

#include <functional>
#include <vector>

namespace trlx_test {

struct LineDriver {
    using Source = std::function<double(int conductor, double time)>;

    // data must have a transient element; it is created by start().
    LineDriver(TrlxData* data, int conductors, std::vector<double> nearResistance,
               std::vector<double> farResistance, Source nearSource, Source farSource);

    // Creates the transient element from the current end voltages (zero unless set).
    void start();
    // One accepted time point t = lastTime + h.
    void step(double h);

    TrlxData* data;
    int n;
    std::vector<double> nearResistance, farResistance;
    Source nearSource, farSource;
    double time = 0.0;
    std::vector<double> nearVoltages, farVoltages; // n + 1 each, the reference last (0)
};

// The 0 -> 1 V ramp between 1 ns and 2 ns.
double ramp(double t);

} // namespace trlx_test
