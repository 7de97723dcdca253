// The line engine's file readers on an arbitrary file: as an RLGC file and as a table file, for
// the conductor count its first digit names; what they accept goes through the DC and AC
// elements.
#include "fuzz_support.h"

#include "ac_element.h"
#include "dc_element.h"
#include "trlx_data.h"

#include <cstdlib>
#include <vector>

namespace {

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
    }
    trlx::deleteTrlxData(line);
    return 0;
}
