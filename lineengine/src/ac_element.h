// The AC line element: per analysis frequency the complex admittance stamp over the line's
// 2n + 2 terminals (the DC element's order and pattern, filled with Y11 and Y12 at that
// frequency), and the terminal currents for complex terminal voltages under the last stamp.
#pragma once

#include "trlx_data.h"

#include <vector>

namespace trlx {

struct AcTlElement {
    explicit AcTlElement(LineModel& model);

    int conductors;
    int size;         // 2n + 2
    LineModel* model; // the line data's, not owned
    std::vector<Complex> stampValues;
    std::vector<Complex*> stamp;   // size rows; zero until the first stamp query
    std::vector<Complex> currents; // empty until the first current query
    ComplexMatrix selfAdmittance;
    ComplexMatrix transferAdmittance;
};

// (Re)builds the AC element of line data that has a model.
void createAcTlElement(TrlxData* data);
// Computes the stamp at frequency (Hz) and hands out its row pointers (the same ones on every
// query). A decomposition that fails leaves a stamp of NaN, never stale values.
void getAcTrlxStamp(Complex*** stamp, TrlxData* data, double frequency);
// currents = last stamp x voltages; the array is the element's.
void getAcTrlxCurrent(TrlxData* data, Complex const* voltages, Complex** currents);
void deleteAcTlElement(TrlxData* data);

} // namespace trlx
