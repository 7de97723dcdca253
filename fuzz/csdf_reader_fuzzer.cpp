// The live CSDF reader of the schematic-host connector: the input is a CSDF file as the
// simulator writes it while the reader follows it. The first byte chooses where the file is cut
// into two reads; every point handed over must carry a waveform index the main thread gave.
#include <lumenta/abstract_simulator.h>
#include <lumenta/process_csd.h>

#include <host/platform/main_dispatcher.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

namespace sdk = host::sdk;

// Answers the reader's callbacks without a host: charts are null, index requests give -1 and
// output is dropped. Only HandleSimDataMessage does work: it gives out waveform indexes and checks
// that points come back with no others.
class counting_simulator : public lumenta::TAbstractSimulator {
public:
    using lumenta::TAbstractSimulator::TAbstractSimulator;
    void OutputMessage(lumenta::TMessageClass, std::string const&, int) override {}
    void FinaliseSimulation() override {}
    std::shared_ptr<sdk::IChart> SimView_ChartCreate(std::string const&, sdk::TSimViewChartType,
                                                     int) override {
        return nullptr;
    }
    void SimView_ChartFormatXAxis(std::shared_ptr<sdk::IChart> const&, std::string const&,
                                  std::string const&, sdk::TSimViewGridType, double,
                                  double) override {}
    void SimView_ChartFormatYAxis(std::shared_ptr<sdk::IChart> const&, std::string const&,
                                  std::string const&) override {}
    void SimViewChartUpdate(std::shared_ptr<sdk::IChart> const&) override {}
    void SimViewSetActiveChart(std::shared_ptr<sdk::IChart> const&) override {}
    void SimViewSetChartTitle(std::shared_ptr<sdk::IChart> const&, std::string const&) override {}
    int SimViewNewWaveform(std::shared_ptr<sdk::IChart> const&, std::string const&,
                           std::string const&, bool, bool, bool, std::string const&) override {
        return -1;
    }
    int SimViewNewPoleZeroRoot(std::shared_ptr<sdk::IChart> const&, std::string const&,
                               std::string const&, double, double, sdk::TSimViewPZType,
                               std::string const&) override {
        return -1;
    }
    void SimViewNewDataPoint(std::shared_ptr<sdk::IChart> const&, int, double, double, double,
                             double) override {}
    void SimViewSetWaveHint(std::shared_ptr<sdk::IChart> const&, int, std::string const&) override {
    }
    int SimViewGetWaveformIndex(std::shared_ptr<sdk::IChart> const&, std::string const&) override {
        return -1;
    }
    void SimViewSetFourierFlag(std::shared_ptr<sdk::IChart> const&, bool) override {}
    void SimViewDataComplete() override {}
    std::shared_ptr<sdk::IChart> GetCurrentChart() override { return nullptr; }
    // The data travels in HandOff and the code says which part to handle: 30 asks for an index per
    // node name, 10 delivers points. Other codes are ignored.
    void HandleSimDataMessage(unsigned, int code) override {
        if (code == 30) {
            // Cleared first, so that after each such message the list is as long as NodeNames and
            // an index stands at the position of its name.
            HandOff.WaveIndices.clear();
            for (std::size_t i = 0; i < HandOff.NodeNames.size(); ++i) {
                // Numbering goes on across messages: three names get 0 to 2, and two names in a
                // later message get 3 and 4.
                HandOff.WaveIndices.push_back(waves++);
            }
        } else if (code == 10) {
            for (std::int32_t i = 0; i < HandOff.Points.Count(); ++i) {
                int const w = HandOff.Points.At(i).WaveIndex;
                // The count is one past the last index given: after five names 0 to 4 pass, while
                // -1 or 5 aborts, which the fuzzer records as a crash. Indexes from earlier
                // messages stay acceptable.
                if (w < 0 || w >= waves) {
                    std::abort();
                }
            }
        }
    }
    // Never reset; each input starts from 0 because it gets a simulator of its own.
    int waves = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // A view into the fuzzer's buffer past the choosing byte; an input of one byte gives an empty
    // text.
    std::string_view const text(reinterpret_cast<char const*>(data) + 1, size - 1);
    // Scales the byte to the text length: 0 leaves the first read empty, 255 the second, and 128
    // with 100 bytes cuts at 12800 / 255 = 50. The result never exceeds the length, so substr
    // cannot throw.
    std::size_t const cut = data[0] * text.size() / 255;
    host::platform::main_dispatcher main;
    // Each object is handed to the next one's constructor, so this order also makes the reader go
    // first on destruction and the dispatcher last.
    counting_simulator sim(main);
    lumenta::TProcessCsd reader(sim, "unused.csd");
    // Both parts go to the same reader, so a cut inside a line or a number tests what it carries
    // from one read to the next.
    reader.ProcessText(text.substr(0, cut));
    reader.ProcessText(text.substr(cut));
    return 0;
}
