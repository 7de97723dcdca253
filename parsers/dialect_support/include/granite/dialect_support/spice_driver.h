// What the drivers of the PSpice-family dialects (PSpice, IsSpice) hold beyond every dialect's
// driver: the names of the piecewise-linear blocks of a waveform, and the switch that makes the
// scanner read the words after an element's pins as keywords.
#pragma once

#include "granite/dialect_support/dialect_driver.h"

#include <string>
#include <vector>

namespace granite_parser_implementation {

class spice_driver : public dialect_driver {
public:
    using dialect_driver::dialect_driver;
    ~spice_driver() override;

    // The words after an element's pins are keywords (true) or names (false), from the next
    // token on; without a scanner (outside a parse) nothing changes.
    virtual void set_keyword_mode(bool on) = 0;

    // ---- Names of the piecewise-linear blocks ----------------------------------------------
    // A waveform's data is one flat list: each block is named by the path of the blocks it is
    // in ("r0b0" at the top, "r0b0_r1b1" for the first REPEAT, ...), each point by its block
    // and its number there ("r0b0_t000" and "r0b0_v000" for the first).
    //
    // A new waveform: the top block, no repetition, block or point counted.
    void prepare_pwl_stack();
    // A REPEAT opens a block inside the current one.
    void enter_pwl_repeat();
    // An ENDREPEAT closes it.
    void leave_pwl_repeat();
    // A finished list of points: a new block name, which no later name of the waveform uses.
    void new_pwl_data_block();
    void new_pwl_data_point();
    // The point number with at least three digits.
    [[nodiscard]] std::string get_pwl_data_point_num() const;
    [[nodiscard]] std::string get_pwl_tname() const;
    [[nodiscard]] std::string get_pwl_vname() const;
    [[nodiscard]] std::string get_pwl_repeat_name() const;

private:
    std::vector<std::string> pwl_names_;
    int pwl_repeat_ = 0;
    int pwl_point_ = 0;
    int pwl_block_ = 0;
};

} // namespace granite_parser_implementation
