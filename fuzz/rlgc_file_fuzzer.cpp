// The line engine's file readers on an arbitrary file: as an RLGC file and as a table file, for
// the conductor count its first digit names; what they accept goes through the DC, AC and
// transient elements, and what they refuse through the transient exports, which must ignore it.
#include "fuzz_support.h"

#include "ac_element.h"
#include "dc_element.h"
#include "trlx/trlx.h"
#include "trlx_data.h"

#include <cstdlib>
#include <vector>

namespace {

// A few steps of the transient element through the C interface (a no-op for refused data).
void transient(TrlxData* line) {
    int const n = line->conductors >= 1 && line->conductors <= 4 ? line->conductors : 1;
    std::vector<double> nearV(static_cast<std::size_t>(n) + 1, 0.0);
    std::vector<double> farV(static_cast<std::size_t>(n) + 1, 0.0);
    nearV[0] = 1.0;
    ::createTranTlElement(line, nearV.data(), farV.data());
    for (int k = 1; k <= 8; ++k) {
        ::trlxTranStep(line, k * 1e-11, 1e-11, nearV.data(), farV.data(), k == 5 ? 1 : 0);
        double** nearStamp = nullptr;
        double** farStamp = nullptr;
        double* nearSource = nullptr;
        double* farSource = nullptr;
        ::getTranTrlxStamp(&nearStamp, &farStamp, &nearSource, &farSource, line);
        double* nearI = nullptr;
        double* farI = nullptr;
        ::getTranTrlxCurrent(line, &nearI, &farI, nearV.data(), farV.data());
    }
    double delay = 0.0;
    ::getMinDelay(&delay, line);
    ::deleteTranTlElement(line);
}

void exercise(TrlxData* line) {
    int const size = 2 * line->conductors + 2;
    trlx::createDcTlElement(line);
    std::vector<double> v(static_cast<std::size_t>(size), 1.0);
    v[0] = 2.0;
    double* currents = nullptr;
    trlx::getDcTrlxCurrent(line, v.data(), &currents);
    trlx::createAcTlElement(line);
    trlx::Complex** stamp = nullptr;
    trlx::getAcTrlxStamp(&stamp, line, 1e7);
    std::vector<trlx::Complex> cv(static_cast<std::size_t>(size), 1.0);
    trlx::Complex* ac = nullptr;
    trlx::getAcTrlxCurrent(line, cv.data(), &ac);
    double** capacitance = nullptr;
    trlx::getTrlxCapacitance(line, &capacitance);
    transient(line);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    int conductors = 1;
    for (std::size_t k = 0; k < size; ++k) {
        if (data[k] >= '1' && data[k] <= '4') {
            conductors = data[k] - '0';
            break;
        }
    }
    std::string const path = osprey_fuzz::input_file(data, size, "input.rlgc");
    char* message = nullptr;
    TrlxData* line = nullptr;
    trlx::createTrlxData(&message, &line, conductors, 1.0, path.c_str(), 0.0);
    if (message == nullptr) {
        exercise(line);
    } else {
        transient(line);
    }
    trlx::deleteTrlxData(line);
    line = nullptr;
    trlx::createTrlxDataTableFile(&message, &line, conductors, 1.0, path.c_str(),
                                  static_cast<int>(size % 2), 0.0);
    if (line == nullptr) {
        std::free(message); // a read failure hands out an allocated copy
        return 0;
    }
    if (message == nullptr) {
        exercise(line);
    } else {
        transient(line);
    }
    trlx::deleteTrlxData(line);
    return 0;
}
