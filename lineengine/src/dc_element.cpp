/*
 * Builds the zero-frequency stamp of a line from its model's stored admittance blocks and
 * multiplies it by terminal voltages on request. The line data owns the element, so it must be
 * created before either query, and the pointers both queries hand out aim into its storage.
 */
#include "dc_element.h"

#include <cassert>

namespace trlx {

DcTlElement::DcTlElement(int conductors_, RealMatrix const& self, RealMatrix const& transfer)
    : conductors(conductors_), size(2 * conductors_ + 2),
      stampValues(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), 0.0),
      stamp(static_cast<std::size_t>(size)) {
    // The row pointers aim into stampValues, which must therefore keep its size: for n = 2, size
    // is 6 and row 3 starts at value 18.
    for (int i = 0; i < size; ++i) {
        stamp[static_cast<std::size_t>(i)] =
            stampValues.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(size);
    }
    fillTwoPortStamp(stamp.data(), conductors, self, transfer);
}

void createDcTlElement(TrlxData* data) {
    assert(data->model && "DC element of line data without a model");
    // The old element goes first, so a throw while the new one is built leaves none.
    data->dcElement.reset();
    LineModel const& model = *data->model;
    data->dcElement = std::make_unique<DcTlElement>(
        model.dcSelfAdmittance.rows(), model.dcSelfAdmittance, model.dcTransferAdmittance);
}

void getDcTrlxStamp(double*** stamp, TrlxData* data) {
    assert(data->dcElement && "DC stamp without a DC element");
    *stamp = data->dcElement->stamp.data();
}

void getDcTrlxCurrent(TrlxData* data, double const* voltages, double** currents) {
    assert(data->dcElement && "DC currents without a DC element");
    DcTlElement& e = *data->dcElement;
    if (e.currents.empty()) {
        e.currents.assign(static_cast<std::size_t>(e.size), 0.0);
    }
    for (int i = 0; i < e.size; ++i) {
        double sum = 0.0;
        for (int j = 0; j < e.size; ++j) {
            sum += e.stamp[static_cast<std::size_t>(i)][j] * voltages[j];
        }
        e.currents[static_cast<std::size_t>(i)] = sum;
    }
    *currents = e.currents.data();
}

void deleteDcTlElement(TrlxData* data) {
    data->dcElement.reset();
}

} // namespace trlx
