// The solution set's record in the restart store.
#include "voltaic/circuit/results.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/circuit/save_restore.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace voltaic::solver {

namespace {

char const* const csRecord = "_results_";

} // namespace

bool results::save(save_restore& store) const {
    // Built at its final size and moved into the store: at 100 000 equations the record is
    // 4.8 MB, and a stream's doubling buffer and the copies out of it stood at the end of the
    // run, beside everything else, at three times that.
    std::string rec;
    rec.reserve(8 * (2 + csRecordLevels + 2 * csRecordLevels * (1 + size)));
    save_restore::append_word(rec, size);
    save_restore::append_word(rec, csRecordLevels);
    for (std::uint64_t k = 0; k < csRecordLevels; ++k)
        save_restore::append_double(rec, steps ? steps[k] : 0.0);
    // Levels the set lacks are written as zeros (a zero double is eight zero bytes).
    auto vector = [&](double* const* v, std::uint64_t k) {
        save_restore::append_word(rec, size);
        double const* p = k < levels && v != nullptr ? v[k] : nullptr;
        if (p != nullptr)
            save_restore::append_doubles(rec, p, size);
        else
            rec.append(8 * size, '\0');
    };
    for (std::uint64_t k = 0; k < csRecordLevels; ++k)
        vector(solutions, k);
    for (std::uint64_t k = 0; k < csRecordLevels; ++k)
        vector(charges, k);
    if (!store.set_data(csRecord, std::move(rec))) {
        glError.do_named_packet("RESTART-2", "results");
        return false;
    }
    return true;
}

bool results::restore(save_restore& store) {
    auto misfit = [] {
        glError.do_named_packet("RESTART-1", "results");
        return false;
    };
    auto it = store.data.find(csRecord);
    std::istringstream rec(it == store.data.end() ? std::string() : it->second);
    std::uint64_t n = 0;
    if (!save_restore::read_word(rec, n) || n != size)
        return misfit();
    // A set of fewer levels, or without its vectors, has nowhere to put the record.
    if (levels < csRecordLevels || (size > 0 && memory == nullptr))
        return misfit();

    // Each vector is read aside and stored only when its count fits.
    std::vector<double> buffer(std::max(size, csRecordLevels));
    auto take = [&](double* dest, std::uint64_t expected) {
        std::uint64_t count = 0;
        if (!save_restore::restore_dbl_vector(rec, buffer.data(), count, expected) ||
            count != expected)
            return false;
        std::copy_n(buffer.data(), expected, dest);
        return true;
    };
    if (!take(steps, csRecordLevels))
        return misfit();
    for (std::uint64_t k = 0; k < csRecordLevels; ++k)
        if (!take(solutions[k], size))
            return misfit();
    for (std::uint64_t k = 0; k < csRecordLevels; ++k)
        if (!take(charges[k], size))
            return misfit();
    return true;
}

} // namespace voltaic::solver
