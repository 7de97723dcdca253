// A simulation controller for the run tests: it records what the runner and the reader hand to
// the main thread (codes, status texts, analyses, signals, drawn points, finalisations) and
// gives each published signal the next waveform index.
#pragma once

#include "lumenta/abstract_simulator.h"

#include <host/platform/main_dispatcher.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lumenta_test {

// Chart requests are answered with a null chart or the index -1, so nothing here draws. What a
// test can look at is the public record below, filled by OutputMessage and HandleSimDataMessage.
// No method empties that record, so results of several runs pile up in one object; use a fresh
// instance where runs are compared.
class recording_simulator : public lumenta::TAbstractSimulator {
public:
    explicit recording_simulator(host::platform::main_dispatcher& d)
        : lumenta::TAbstractSimulator(d) {}

    // Drops the integer argument and keeps class and text. The using-declaration after it is
    // needed because this override would otherwise hide the base class's other OutputMessage
    // overloads from callers holding a recording_simulator.
    void OutputMessage(lumenta::TMessageClass c, std::string const& m, int) override {
        messages.emplace_back(c, m);
    }
    using lumenta::TAbstractSimulator::OutputMessage;
    // Deliberately empty: finalisations are counted when code 40 arrives, so a direct call here
    // leaves the count unchanged.
    void FinaliseSimulation() override {}
    std::shared_ptr<host::sdk::IChart>
    SimView_ChartCreate(std::string const&, host::sdk::TSimViewChartType, int) override {
        return nullptr;
    }
    void SimView_ChartFormatXAxis(std::shared_ptr<host::sdk::IChart> const&, std::string const&,
                                  std::string const&, host::sdk::TSimViewGridType, double,
                                  double) override {}
    void SimView_ChartFormatYAxis(std::shared_ptr<host::sdk::IChart> const&, std::string const&,
                                  std::string const&) override {}
    void SimViewChartUpdate(std::shared_ptr<host::sdk::IChart> const&) override {}
    void SimViewSetActiveChart(std::shared_ptr<host::sdk::IChart> const&) override {}
    void SimViewSetChartTitle(std::shared_ptr<host::sdk::IChart> const&,
                              std::string const&) override {}
    int SimViewNewWaveform(std::shared_ptr<host::sdk::IChart> const&, std::string const&,
                           std::string const&, bool, bool, bool, std::string const&) override {
        // Indices that tests rely on are handed out under code 30 below, not by this chart call.
        return -1;
    }
    int SimViewNewPoleZeroRoot(std::shared_ptr<host::sdk::IChart> const&, std::string const&,
                               std::string const&, double, double, host::sdk::TSimViewPZType,
                               std::string const&) override {
        return -1;
    }
    void SimViewNewDataPoint(std::shared_ptr<host::sdk::IChart> const&, int, double, double, double,
                             double) override {}
    void SimViewSetWaveHint(std::shared_ptr<host::sdk::IChart> const&, int,
                            std::string const&) override {}
    int SimViewGetWaveformIndex(std::shared_ptr<host::sdk::IChart> const&,
                                std::string const&) override {
        return -1;
    }
    void SimViewSetFourierFlag(std::shared_ptr<host::sdk::IChart> const&, bool) override {}
    void SimViewDataComplete() override {}
    std::shared_ptr<host::sdk::IChart> GetCurrentChart() override { return nullptr; }

    struct point {
        int wave;
        double x, re, im;
    };

    // Copies out of HandOff whatever the code announces. The copy must happen during the call,
    // because the sender may refill the same hand-off for the next message.
    void HandleSimDataMessage(unsigned message, int code) override {
        if (message != csSimDataMessage) {
            return;
        }
        // Recorded ahead of the switch, so a code without a case of its own, such as 60, can still
        // be found by a test.
        codes.push_back(code);
        switch (code) {
        case 10:
            for (std::int32_t i = 0; i < HandOff.Points.Count(); ++i) {
                auto const& r = HandOff.Points.At(i);
                points.push_back({r.WaveIndex, r.X, r.Re, r.Im});
            }
            // Keeps the high-water mark of the reserved point storage over all deliveries, not the
            // latest value.
            max_reserved = std::max(max_reserved, HandOff.Points.Reserved());
            break;
        case 20: {
            std::lock_guard lock(HandOff.Lock);
            analyses.push_back(HandOff.Analysis);
            break;
        }
        case 30: {
            std::lock_guard lock(HandOff.Lock);
            HandOff.WaveIndices.clear();
            for (auto const& n : HandOff.NodeNames) {
                // The size is read before the name is added, so each index equals the signal's
                // position in signals. With two signals already recorded, two new names get 2 and
                // 3, and wave(2) then finds the points of the first of them.
                HandOff.WaveIndices.push_back(static_cast<int>(signals.size()));
                signals.push_back(n);
            }
            // Units line up with signals by position as long as each message brings as many units
            // as names.
            units.insert(units.end(), HandOff.NodeUnits.begin(), HandOff.NodeUnits.end());
            complex = HandOff.Complex;
            break;
        }
        case 40:
            ++finalisations;
            // Taken at this moment, so a later change of the result does not alter what the test
            // compares.
            result_at_finalisation = SimulationResult();
            break;
        case 50:
            progress.push_back(HandOff.PercentPending);
            break;
        // The status is copied first and then reset to an empty text of class Info, all under the
        // lock. Without the reset, the next delivery could show the old text or class again.
        case 70: {
            std::lock_guard lock(HandOff.Lock);
            statuses.emplace_back(HandOff.PendingClass, HandOff.PendingStatus);
            HandOff.PendingStatus.clear();
            HandOff.PendingClass = lumenta::eMessage_Info;
            break;
        }
        default:
            break;
        }
    }

    [[nodiscard]] std::vector<std::string> status_texts() const {
        std::vector<std::string> t;
        for (auto const& s : statuses) {
            t.push_back(s.second);
        }
        return t;
    }
    // Filters by index and keeps arrival order; an index without points gives an empty vector.
    [[nodiscard]] std::vector<point> wave(int index) const {
        std::vector<point> w;
        for (auto const& p : points) {
            if (p.wave == index) {
                w.push_back(p);
            }
        }
        return w;
    }

    std::vector<int> codes;
    std::vector<std::pair<lumenta::TMessageClass, std::string>> statuses;
    std::vector<std::pair<lumenta::TMessageClass, std::string>> messages;
    std::vector<lumenta::TAnalysisDescription> analyses;
    std::vector<std::string> signals;
    std::vector<std::string> units;
    bool complex = false;
    std::vector<point> points;
    std::vector<int> progress;
    int finalisations = 0;
    // Starts as a failure, so a run that never finalises cannot look successful. A test expecting
    // eSimFail should also check the finalisations count.
    lumenta::TSimulationResult result_at_finalisation = lumenta::eSimFail;
    std::size_t max_reserved = 0;
};

} // namespace lumenta_test
