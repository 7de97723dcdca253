// One device-model check: the values that go into the device and those it produced
// (`parameters`), the expected values (`golden`, or a golden file per set of them), named
// expressions for the device's scope, the tolerances and the outcome of the last comparison.
//
//   voltaic::test t("r1");
//   t.add_parameters("r=1k");
//   t.add_golden("temp=27 g=1m");
//   t.parameters["g"] = produced;   // after the device call
//   t.run();                        // one line per value on standard output; t.failed
//
// Pair lines are "name=value" repeated, blanks or "=" between the fields; names are lower-cased
// and values read as the framework reads numbers ("1d-3", "1k"). A golden file holds one such
// line per golden set.
#pragma once

#include "voltaic/testing/export.h"

#include <list>
#include <map>
#include <string>
#include <utility>

namespace voltaic {

class VOLTAIC_TESTING_API test {
public:
    // Where the golden values come from.
    enum et_golden_state { evGoldenLoaded = 0, evGoldenFiles = 1, evGoldenNone = 2 };

    test() = default;
    explicit test(std::string test_name) : name(std::move(test_name)) {}
    ~test();
    test(test const&) = default;
    test& operator=(test const&) = default;

    // Store the line's pairs; an odd field count raises std::out_of_range after the earlier
    // pairs are stored, a value that is no number the framework's conversion error.
    void add_parameters(std::string line);
    // The same into `golden`; the golden state becomes loaded once every pair is stored.
    void add_golden(std::string line);

    // Appends the file's lines (line feeds dropped; a last line feed gives one empty line).
    // False with "Error! Cannot open file <path>" when it cannot be read.
    bool read_file(std::string const& path, std::list<std::string>& lines);

    // The three-band rule; prints why a pair does not match.
    bool is_value_match(double golden_value, double found);

    // Compares every produced value with its golden value; sets `failed`.
    void run();

    std::string name;
    std::list<std::string> golden_files;
    std::map<std::string, double> parameters;
    std::map<std::string, double> golden;
    std::map<std::string, std::string> expressions;
    bool failed = false;
    double abs_tol = 1e-9;
    double rel_tol = 1e-4;
    int golden_state = evGoldenNone;
};

} // namespace voltaic
