// Prepares a model card of one device type once its parameters are extracted (derived values,
// checks). Registered per model type by the device plug-ins; the card calls it at the end of
// its parameter extraction.
#pragma once

#include "granite/circuit/flattened/export.h"

namespace granite::circuit {

class model;

class GRANITE_CIRCUIT_FLATTENED_API model_preprocessor {
public:
    model_preprocessor() = default;
    model_preprocessor(model_preprocessor const&) = delete;
    model_preprocessor& operator=(model_preprocessor const&) = delete;
    virtual ~model_preprocessor();

    // True when the card is usable. May keep per-model data in the card's extra data.
    virtual bool operator()(model& card) const = 0;
};

} // namespace granite::circuit
