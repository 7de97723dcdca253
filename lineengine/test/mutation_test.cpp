// Seeded mutations of the RLGC and table fixtures through the creators and, where a line
// results, its DC and AC elements: every input ends in a message or in a usable line, never in
// a crash, a sanitizer report or a leak.
#include "ac_element.h"
#include "dc_element.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace {

using namespace trlx_test;

// Binary mode keeps line ends as they are in the file. A file that does not open gives an empty
// string, not an error.
std::string slurp(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Works on its own copy, so the seed text stays intact for later rounds. The one to four edits
// build on each other, and an early one may leave the text empty for the next.
std::string mutate(std::string text, std::mt19937& random) {
    static char const alphabet[] = "0123456789.eE+-*{}[]();, \n\txnai";
    int const edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
        // An empty text would mean a modulo by zero. Position 0 is still valid there for the
        // insert and resize cases.
        std::size_t const at = text.empty() ? 0 : random() % text.size();
        switch (random() % 5) {
        case 0:
            if (!text.empty()) {
                // The - 1 keeps the terminating NUL of the array out of the draw.
                text[at] = alphabet[random() % (sizeof alphabet - 1)];
            }
            break;
        case 1:
            text.insert(at, 1, alphabet[random() % (sizeof alphabet - 1)]);
            break;
        case 2:
            if (!text.empty()) {
                // Removes one to eight characters; erase stops at the end of the text if fewer
                // remain.
                text.erase(at, 1 + random() % 8);
            }
            break;
        case 3:
            // Repeats up to 23 characters in place. substr returns a copy, so inserting into the
            // same string is well defined.
            text.insert(at, text.substr(at, random() % 24));
            break;
        default:
            text.resize(at);
            break;
        }
    }
    return text;
}

// Builds the elements of a line that was created without a message and queries them.
void exercise(TrlxData* data) {
    // A failed ASSERT leaves only this function; the calling loop goes on to its next input.
    ASSERT_TRUE(data->model);
    // Each end of the line has one terminal per conductor and one for the reference, so two
    // conductors give 6.
    int const size = 2 * data->conductors + 2;
    trlx::createDcTlElement(data);
    std::vector<double> v(static_cast<std::size_t>(size), 1.0);
    // One terminal differs from the rest, so the line sees a voltage and not just a common level.
    v[0] = 2.0;
    double* currents = nullptr;
    trlx::getDcTrlxCurrent(data, v.data(), &currents);
    trlx::createAcTlElement(data);
    trlx::Complex** stamp = nullptr;
    // The frequency is passed only here, so the stamp is requested before the AC current, whose
    // call takes none.
    trlx::getAcTrlxStamp(&stamp, data, 1e6);
    std::vector<trlx::Complex> cv(static_cast<std::size_t>(size), 1.0);
    trlx::Complex* ac = nullptr;
    trlx::getAcTrlxCurrent(data, cv.data(), &ac);
    double** capacitance = nullptr;
    trlx::getTrlxCapacitance(data, &capacitance);
}

TEST(Mutation, RlgcFilesEndInMessagesOrLines) {
    std::vector<std::string> const seeds = {
        slurp(fixture("coupled.rlgc")), slurp(fixture("coupled_lossless.rlgc")),
        slurp(fixture("single_lossy.rlgc")), slurp(fixture("single_lossless.rlgc"))};
    // The generator's sequence is fixed by the standard, so a failing round comes back on every
    // run.
    std::mt19937 random(96);
    int lines = 0;
    for (int k = 0; k < 5000; ++k) {
        std::string const& seed = seeds[static_cast<std::size_t>(k) % seeds.size()];
        std::string const path = writeScratch("mutant.rlgc", mutate(seed, random));
        // Drawn independently of the seed, so many rounds also meet a conductor count that
        // disagrees with the file.
        int const n = 1 + static_cast<int>(random() % 3);
        char* message = nullptr;
        TrlxData* raw = nullptr;
        trlx::createTrlxData(&message, &raw, n, 0.5 + static_cast<double>(k % 3), path.c_str(),
                             0.0);
        DataHandle const data(raw);
        ASSERT_NE(data, nullptr);
        if (message == nullptr) {
            ++lines;
            exercise(data.get());
        } else {
            // The message points into the data object, so it lives only as long as the handle and
            // must not be freed here.
            EXPECT_EQ(message, data->message);
            EXPECT_NE(message[0], '\0');
        }
    }
    EXPECT_GT(lines, 100); // the mutations leave many inputs valid
}

TEST(Mutation, TableFilesEndInMessagesOrLines) {
    std::vector<std::string> const seeds = {slurp(fixture("coupled.tbl")),
                                            slurp(fixture("single_strict.tbl"))};
    std::mt19937 random(97);
    int lines = 0;
    for (int k = 0; k < 5000; ++k) {
        std::string const& seed = seeds[static_cast<std::size_t>(k) % seeds.size()];
        std::string const path = writeScratch("mutant.tbl", mutate(seed, random));
        int const n = 1 + static_cast<int>(random() % 2);
        char* message = nullptr;
        TrlxData* raw = nullptr;
        // The flag and the seed index both follow the parity of k: the coupled fixture runs with 0
        // and the single one with 1. A third seed would change that pairing.
        trlx::createTrlxDataTableFile(&message, &raw, n, 1.0, path.c_str(), static_cast<int>(k % 2),
                                      0.0);
        if (raw == nullptr) {
            ASSERT_NE(message, nullptr); // a read failure: the allocated copy
            // No data object exists to own this text, so the caller releases it.
            std::free(message);
            continue;
        }
        DataHandle const data(raw);
        if (message == nullptr) {
            ++lines;
            exercise(data.get());
        }
    }
    EXPECT_GT(lines, 100);
}

} // namespace
