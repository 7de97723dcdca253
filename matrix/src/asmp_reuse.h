// Private: the factors of the last full factorisation of a static-pattern core, kept beside
// the values they were made from. A linear circuit at a constant step loads the same matrix at
// every Newton iteration; when the loaded values equal the kept ones bit for bit, the kept
// factors are the ones the factorisation would make again, and copying them back costs a pass
// over the values instead of the elimination.
#pragma once

#include "voltaic/matrix/asmp_core.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace voltaic::matrix::asmp_detail {

class factor_reuse {
public:
    // Forgets what is kept (a new pattern or a freed core).
    void reset();
    // True when the core's loaded values equal the kept ones and floor is the kept floor: the
    // kept factors are then back in the core and small_pivot holds the kept flag. Otherwise the
    // loaded values are kept (the caller factors them and calls keep_factors) and false.
    // After many misses in a row only every few calls look (a nonlinear circuit rarely repeats).
    // With spread (a thread region open on the caller, a core factored in its home ranges) the
    // passes over the values go in the region's home ranges, where the values are in cache.
    bool restore(sASMPmatrix* core, double floor, bool& small_pivot, bool spread = false);
    // Keeps the core's factors, made from the values the last restore kept.
    void keep_factors(const sASMPmatrix* core, bool small_pivot, bool spread = false);
    [[nodiscard]] std::uint64_t get_mem_usage() const;

private:
    std::vector<double> loaded;   // the values the kept factors were made from
    std::vector<double> factored; // those factors
    std::size_t length = 0;       // value slots of the core they belong to (0: nothing kept)
    double kept_floor = 0.0;
    bool kept_small_pivot = false;
    bool pending = false; // loaded holds values whose factors are not kept yet
    unsigned misses = 0;  // misses in a row
    unsigned skipped = 0; // calls not looked at since the last look
};

} // namespace voltaic::matrix::asmp_detail
