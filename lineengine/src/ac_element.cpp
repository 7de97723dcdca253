/*
 * Computes, for one frequency at a time, the complex admittance matrix over a line's terminals and
 * multiplies it by terminal voltages to get currents. The element has to be created first; a stamp
 * query then overwrites the matrix, and a current query uses whatever the last stamp query left
 * there. Both results live in buffers of the element, so the pointers handed out end with it.
 */
#include "ac_element.h"

#include "dc_element.h"
#include "frequency_response.h"
#include "linear_algebra.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace trlx {

AcTlElement::AcTlElement(LineModel& model_)
    : conductors(model_.conductors), size(2 * model_.conductors + 2), model(&model_),
      stampValues(static_cast<std::size_t>(size) * static_cast<std::size_t>(size)),
      stamp(static_cast<std::size_t>(size)), selfAdmittance(conductors, conductors),
      transferAdmittance(conductors, conductors) {
    // The row pointers point into one contiguous block, so stampValues must not be resized after
    // this. With n = 2 the size is 6 and row 1 starts at value 6.
    for (int i = 0; i < size; ++i) {
        stamp[static_cast<std::size_t>(i)] =
            stampValues.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(size);
    }
}

void createAcTlElement(TrlxData* data) {
    assert(data->model && "AC element of line data without a model");
    data->acElement.reset();
    data->acElement = std::make_unique<AcTlElement>(*data->model);
}

void getAcTrlxStamp(Complex*** stamp, TrlxData* data, double frequency) {
    assert(data->acElement && "AC stamp without an AC element");
    AcTlElement& e = *data->acElement;
    double const omega = 6.283185307179586 * frequency;
    std::fill(e.stampValues.begin(), e.stampValues.end(), Complex(0.0, 0.0));
    try {
        acTwoPortAdmittance(*e.model, e.selfAdmittance, e.transferAdmittance, omega);
        fillTwoPortStamp(e.stamp.data(), e.conductors, e.selfAdmittance, e.transferAdmittance);
    } catch (lapack_failure const&) {
        double const nan = std::numeric_limits<double>::quiet_NaN();
        std::fill(e.stampValues.begin(), e.stampValues.end(), Complex(nan, nan));
    }
    *stamp = e.stamp.data();
}

void getAcTrlxCurrent(TrlxData* data, Complex const* voltages, Complex** currents) {
    assert(data->acElement && "AC currents without an AC element");
    AcTlElement& e = *data->acElement;
    // Sized once, since the terminal count is fixed; later queries overwrite the same array.
    if (e.currents.empty()) {
        e.currents.assign(static_cast<std::size_t>(e.size), Complex(0.0, 0.0));
    }
    // Needs 2n + 2 voltages in the stamp's terminal order.
    for (int i = 0; i < e.size; ++i) {
        Complex sum(0.0, 0.0);
        for (int j = 0; j < e.size; ++j) {
            sum += multiplyScalar(e.stamp[static_cast<std::size_t>(i)][j], voltages[j]);
        }
        e.currents[static_cast<std::size_t>(i)] = sum;
    }
    *currents = e.currents.data();
}

void deleteAcTlElement(TrlxData* data) {
    data->acElement.reset();
}

} // namespace trlx
