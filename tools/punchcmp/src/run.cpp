/*
 * Drives one run of the comparer, from the environment and the command line to the grade that
 * becomes the exit code. run reads the environment, then run_steps parses the arguments and either
 * indexes one punch file or reads and compares two, ORing finding bits into a status that run
 * owns. A result of 0 from run_steps is the exit code at once, while -1 sends the status through
 * masked, which drops bits, and graded, which prints the verdict. Exceptions bypass the masks and
 * go straight to graded. Settings and files travel in the shared context, so the whole command
 * line is parsed before a file is read.
 */
#include "run.h"

#include "compare.h"
#include "context.h"
#include "fatal.h"
#include "listings.h"
#include "reader.h"

#include "pch/dp_buffer.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

namespace punchcmp {

namespace {

struct grade {
    char const* name;
    char const* meaning;
};

// The index is the grade that grade_of returns, so the order must match its results: graded and
// printHelp both look names up by that number.
constexpr grade csGrades[] = {{"PASS", "No significant differences found."},
                              {"FAIL_I", "Informational."},
                              {"FAIL_PV", "Possible Violation."},
                              {"FAIL_V", "Violation."},
                              {"FAIL_PSV", "Possible Severe Violation."},
                              {"FAIL_SV", "Severe Violation."}};

// The meanings of the status bits, bit 1 first, as the exit-code texts word them.
constexpr char const* csBitMeanings[] = {
    "One or more signals violated specified tolerances.",
    "Problems encountered opening or reading punch file(s).",
    "Missing and/or additional signals found.",
    "Missing and/or additional reruns/modifies found.",
    "Missing and/or additional analysis types found.",
    "One or more signals have different X-unit, Y-unit, or temperature values.",
    "The two punch files have different file formats.",
    "Bad command line arguments were specified.",
    "One or more signals contain undefined numeric values (nan)."};

// Entry i describes the bit 1 << i, in the same order as csBitMeanings. The loops that print this
// table run to 9, so a new bit needs an entry in both tables and a new loop limit.
constexpr char const* csBitIndications[] = {
    "one or more signals violated specified tolerances",
    "problems were encountered opening or reading punch file(s)",
    "missing and/or additional signals found",
    "missing and/or additional reruns/modifies found",
    "missing and/or additional analysis types found",
    "X-unit, Y-unit, or temperature differences found",
    "the two punch files have different file formats",
    "bad command line arguments were specified",
    "one or more signals contain (nan) values"};

// These are the findings that -desert forgives, whatever the exit masks say. Tolerance violations,
// file problems and undefined values are not among them and still count.
constexpr int csDesertMask =
    et_missing_signal | et_missing_run | et_missing_analysis | et_units | et_formats;

// Text without a leading number gives 0, and trailing text is dropped, so "12abc" gives 12. Values
// outside the range of int are clamped to its ends instead of wrapping.
int to_int(char const* text) {
    long const v = std::strtol(text, nullptr, 10);
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

// Case matters here, unlike in the strcasecmp tests of run_steps, which take "-aonly" as well as
// "-Aonly".
bool is(char const* text, char const* word) {
    return std::strcmp(text, word) == 0;
}

// The grade line and the exit code of a status after the masks.
int graded(context& cx, int status) {
    // The printed status and the returned grade are different numbers: a masked status of 4 prints
    // "FAIL_PV  (exit status = 4)", but the function returns 2.
    int const g = grade_of(status);
    if (g == 0) {
        cx.print("\n Comparison result:  PASS\n\n");
        return 0;
    }
    cx.print("\n Comparison result:  %s", csGrades[g].name);
    cx.print("  (exit status = %d)\n\n", status);
    return g;
}

// Keeps the bits that pem selects and nem does not, then grades them. The negative mask wins where
// both name a bit. With nem = 36 and a pem that has bit 1 set, status 37 (1 + 4 + 32) becomes 1.
int masked(context& cx, int status) {
    // debug is a set of bit flags: 4 traces the masks here and 2 lists the files in run_steps, so
    // a value of 6 turns on both.
    if (cx.debug & 4) {
        cx.print(" exit status before masks = %d\n", status);
        cx.print("    pem = %d, nem = %d\n", cx.pem, cx.nem);
    }
    int final_status = status & cx.pem & ~cx.nem;
    // This comes after the masks, so a pem that asks for one of the forgiven bits cannot bring it
    // back under -desert.
    if (cx.desert != 0) {
        final_status &= ~csDesertMask;
        if (cx.debug & 4) {
            cx.print("    desert nem = %d\n", csDesertMask);
        }
    }
    return graded(cx, final_status);
}

// The steps after the environment: a result of -1 means the command line has been read and
// the run goes on to the masks with status.
int run_steps(context& cx, int argc, char const* const* argv, int& status) {
    char const* program = argc > 0 ? argv[0] : "punchcmp";
    // Records the error but lets parsing go on, so one run can report several options without a
    // value. The status is tested only after the loop.
    auto missing_value = [&](char const* option) {
        cx.print("No value given for option \"%s\".\n", option);
        status |= et_bad_arguments;
    };
    for (int i = 1; i < argc; ++i) {
        char const* a = argv[i];
        bool const has_value = i + 1 < argc;
        // The first argument without a dash is the reference file and the second the comparison
        // file, wherever they stand among the options. From the third on they are reported and
        // dropped without setting a status bit.
        if (a[0] != '-') {
            if (cx.ref_file == nullptr) {
                cx.ref_file = dp_PF_alloc(cx, a);
            } else if (cx.com_file == nullptr) {
                cx.com_file = dp_PF_alloc(cx, a);
            } else {
                cx.print("Unknown option: \"%s\" - ignored.\n", a);
            }
            continue;
        }
        // Only the letter after the dash picks the case, which is how "-a", "-abs" and "-abstol"
        // come to mean the same. For a lone "-" this letter is the terminating null, which lands
        // in the default case.
        switch (a[1]) {
        case 'A':
        case 'a':
            // The three mode words must be tested before the value branch, or "-Aonly" would
            // swallow the next argument as an absolute tolerance.
            if (strcasecmp(a, "-Aonly") == 0) {
                cx.glAonly = 1;
            } else if (strcasecmp(a, "-AorR") == 0) {
                cx.glAorR = 1;
            } else if (strcasecmp(a, "-AandR") == 0) {
                cx.glAandR = 1;
            } else if (has_value) {
                cx.glAbstol = std::strtod(argv[++i], nullptr);
            } else {
                missing_value(a);
            }
            break;
        case 'R':
        case 'r':
            if (is(a, "-Ronly")) {
                cx.glRonly = 1;
            } else if (has_value) {
                cx.glReltol = std::strtod(argv[++i], nullptr);
            } else {
                missing_value(a);
            }
            break;
        case 'd':
            // "-desert" must be matched in full first, because other words that start with "-d"
            // set the debug flags from the next argument.
            if (is(a, "-desert")) {
                cx.desert = 1;
            } else if (has_value) {
                cx.debug = to_int(argv[++i]);
            } else {
                missing_value(a);
            }
            break;
        case 'e':
            // "-exitcode" has two forms: as the sole argument it prints the whole table, just like
            // "-exitcodes", and with a value it explains that value. Both return 0 at once, so the
            // arguments after them are not looked at.
            if (is(a, "-exitcodes") || (is(a, "-exitcode") && argc == 2)) {
                printExitCodes(cx);
                return 0;
            }
            if (is(a, "-exitcode")) {
                if (!has_value) {
                    missing_value(a);
                    break;
                }
                printExitCode(cx, to_int(argv[i + 1]));
                return 0;
            }
            cx.print("Unknown option: \"%s\" - ignored.\n", a);
            break;
        case 'h':
            printHelp(cx, program);
            return 0;
        case 'i':
            // Any option starting with "-i" turns on the index mode, and the three longer words
            // set a flag of their own besides. The conditionals keep a flag that an earlier option
            // has set, so "-indexscript -indexvorla" leaves both on.
            cx.pch_index = 1;
            cx.indexscript = is(a, "-indexscript") ? 1 : cx.indexscript;
            cx.indexvorla = is(a, "-indexvorla") ? 1 : cx.indexvorla;
            cx.indexrdinp = is(a, "-indexrdinp") ? 1 : cx.indexrdinp;
            break;
        case 'n':
        case 'p':
            // A later mask replaces an earlier one and is not merged with it: "-nem 4 -nem 32"
            // leaves 32, so ignoring both findings takes "-nem 36".
            if (is(a, "-nem") || is(a, "-pem")) {
                // Alone, the option asks for the explanation; last among others it lacks its
                // value, and a run that compared nothing must not pass.
                if (has_value) {
                    (a[1] == 'n' ? cx.nem : cx.pem) = to_int(argv[++i]);
                } else if (argc == 2) {
                    printExitMaskUsage(cx);
                    return 0;
                } else {
                    missing_value(a);
                }
                break;
            }
            cx.print("Unknown option: \"%s\" - ignored.\n", a);
            break;
        default:
            cx.print("Unknown option: \"%s\" - ignored.\n", a);
            break;
        }
    }

    // Parsing stores 1 in a mode flag however often its option appears, so repeating "-Aonly"
    // still counts as one mode, while "-Aonly -Ronly" adds up to 2 and is refused.
    int const modes = cx.glAonly + cx.glRonly + cx.glAorR + cx.glAandR;
    if (modes == 0) {
        cx.glDefaultChecking = 1;
    } else if (modes > 1) {
        cx.print("\nToo many tolerance control options specified.\n");
        cx.print("Only one of the following is allowed: -Aonly, -Ronly, -AorR, -AandR\n\n");
        status |= et_bad_arguments;
    }
    // Argument errors end the run here, before a file is read, and the status goes on to the masks
    // and the grade.
    if (status & et_bad_arguments) {
        return -1;
    }

    // The three special index modes leave out the banner, so their output does not start with it.
    if (cx.indexscript == 0 && cx.indexvorla == 0 && cx.indexrdinp == 0) {
        cx.print("\n***** punchcmp, version %s *****\n\n", csVersion);
    }

    // Index mode needs just the first file name; a second one is not used. It ends inside this
    // block, before the comparison.
    if (cx.pch_index != 0) {
        if (cx.ref_file == nullptr) {
            cx.print("No punch file to index\n");
            cx.print("Usage: punchcmp -index punch_file\n");
            status |= et_file_problem;
            return -1;
        }
        if (cx.indexvorla == 0 && cx.indexrdinp == 0) {
            cx.print("\n  Adding punch index table\n\n");
        }
        int const result = readfile(cx, cx.ref_file);
        if (cx.indexrdinp == 0) {
            cx.print("\n");
        }
        // A successful index run returns 0 directly, so no masks are applied and no comparison
        // result line is printed.
        if (result == 0) {
            return 0;
        }
        status |= et_file_problem;
        return -1;
    }

    if (cx.ref_file == nullptr || cx.com_file == nullptr) {
        cx.print(cx.ref_file == nullptr ? "Missing both punch files\n"
                                        : "Missing the second punch file\n");
        cx.print("\nUsage: punchcmp punch_file1 punch_file2\n");
        status |= et_file_problem;
        return -1;
    }
    struct side {
        PF* pf;
        char const* what;
    } const sides[] = {{cx.ref_file, "reference"}, {cx.com_file, "comparison"}};
    // The reference file is read first, so a result of -2 for it means that the comparison file is
    // not read at all.
    for (auto const& s : sides) {
        cx.print("Reading %s file (%s) ...\n", s.what, s.pf->name);
        int const result = readfile(cx, s.pf);
        if (result == 0) {
            print_signal_totals(cx);
            continue;
        }
        // What was read is compared, but a file read in part (or not at all) must not pass.
        status |= et_file_problem;
        // -2 gives up the comparison, whereas other nonzero results only mark the status and let
        // the run go on with what was read.
        if (result == -2) {
            return -1;
        }
    }
    cx.print("Done reading the punch files\n\n");
    // Both files are converted, and before the listings and dp_rerun, so that names are matched in
    // one common form and the debug listings show the names that are compared.
    if (cx.desert != 0) {
        convert_signal_names(cx.ref_file);
        convert_signal_names(cx.com_file);
    }
    if (cx.debug & 2) {
        cx.print("Reference ");
        print_all(cx, cx.ref_file);
        cx.print("Comparison ");
        print_all(cx, cx.com_file);
    }
    cx.print("Absolute error threshold = %9.3e\n", cx.glAbstol);
    cx.print("Relative error threshold = %9.3e\n", cx.glReltol);
    // ORed in, not assigned, so that a file problem noted while reading survives the comparison.
    status |= dp_rerun(cx, cx.ref_file, cx.com_file);
    int const ref_format = cx.ref_file->format;
    int const com_format = cx.com_file->format;
    // A file that mixes formats counts as a file problem, not as a format difference. -desert
    // therefore does not forgive it, although it forgives two files that each use a different
    // format.
    if (ref_format == et_mixed_formats) {
        status |= et_file_problem;
        cx.print("\nThe reference file DOES NOT use a consistent data format\n\n");
    }
    if (com_format == et_mixed_formats) {
        status |= et_file_problem;
        cx.print("\nThe comparison file DOES NOT use a consistent data format\n\n");
    }
    // The formats are compared only when each file is consistent in itself, since a mixed file has
    // no single format to compare and has been reported above.
    if (ref_format != com_format && ref_format != et_mixed_formats &&
        com_format != et_mixed_formats) {
        status |= et_formats;
        cx.print("\nThese punch files DO NOT have the same data format\n\n");
    }
    return -1;
}

} // namespace

// The tests run in order and the first match decides, so the result is not the highest grade among
// the bits. By the printed bit values, status 5 (tolerances and missing signals) gives 2, not 3.
// Reordering the tests changes the exit codes of runs with several findings.
int grade_of(int status) {
    if (status == 0) {
        return 0;
    }
    if (status & et_not_a_number) {
        return 5;
    }
    if (status & (et_units | et_formats)) {
        return 1;
    }
    if (status & et_missing_signal) {
        return 2;
    }
    if (status & et_failed) {
        return 3;
    }
    if (status & (et_missing_run | et_missing_analysis)) {
        return 4;
    }
    // Reached when none of the bits tested above is set, which leaves file problems and bad
    // arguments.
    return 5;
}

int run(context& cx, int argc, char const* const* argv) {
    // Read before the command line, so that a -d option overrides the environment.
    if (char const* d = std::getenv("PUNCHCMP_DEBUG")) {
        cx.debug = to_int(d);
    }
    // This is a static member shared by the whole process, so it is set back to 1 for each run
    // before the environment may change it.
    pch_comparer::reverse_bytes = 1;
    if (char const* r = std::getenv("VOLTAIC3_REVERSE_BYTES")) {
        pch_comparer::reverse_bytes = to_int(r);
    }
    // Declared outside the try block so that bits collected before an exception still reach the
    // final grade.
    int status = 0;
    // A fatal_exit is caught silently because the allocation helpers print their message before
    // throwing it. Neither handler applies the exit masks, so a -nem that hides file problems
    // cannot hide an aborted run. Findings of a dp_rerun that throws are lost, as they are ORed in
    // only when it returns.
    try {
        int const result = run_steps(cx, argc, argv, status);
        if (result >= 0) {
            return result;
        }
        return masked(cx, status);
    } catch (std::bad_alloc const&) {
        cx.print("Could not allocate memory");
        cx.print("Error: %s\n", "Out of main memory (heap/data); run aborted");
    } catch (fatal_exit const&) {
    }
    // A file that could not be read to its end must never look nearly passing.
    return graded(cx, status | et_file_problem);
}

// Takes the bit status that graded prints in parentheses, not the grade from 0 to 5 that the
// program returns. For 37 it lists the texts for 1, 4 and 32, and for 0 just the heading.
void printExitCode(context& cx, int status) {
    cx.print("\nInterpretation of exit status code: %d\n", status);
    // The text for undefined values is printed ahead of the others, which is why the loop below
    // stops at 8 entries.
    if (status & et_not_a_number) {
        cx.print("     %s\n", csBitMeanings[8]);
    }
    for (int bit = 0; bit < 8; ++bit) {
        if (status & (1 << bit)) {
            cx.print("     %s\n", csBitMeanings[bit]);
        }
    }
    cx.print("\n");
}

// The grade table is fixed text that repeats the rules of grade_of, so a change there has to be
// made here too. The 512 codes are the combinations of nine bits.
void printExitCodes(context& cx) {
    cx.print("\n === EXIT STATUS CODES ===\n\n");
    cx.print(" There are 512 possible exit status codes in nine error categories.\n");
    cx.print(" Each category is independently set using a specific bit in the exit status.\n");
    cx.print(" The final exit grade from punchcmp is determined by which bits get set during\n");
    cx.print(" the comparison:\n\n");
    for (int bit = 0; bit < 9; ++bit) {
        cx.print("    bit %d: indicates %s.\n", bit + 1, csBitIndications[bit]);
    }
    cx.print("\n");
    cx.print("\nThe final exit grade that punchcmp returns is determined as follows:\n");
    cx.print("     Exit Grade         Bits set after exit masks applied\n");
    cx.print("    =============      ===================================\n");
    cx.print("     0 = PASS           no bits set\n");
    cx.print("     1 = FAIL_I         bit 6 and/or bit 7 set\n");
    cx.print("     2 = FAIL_PV        bit 3 set\n");
    cx.print("     3 = FAIL_V         bit 1 set\n");
    cx.print("     4 = FAIL_PSV       bit 4 and/or bit 5 set\n");
    cx.print("     5 = FAIL_SV        bit 2 and/or bit 8 and/or bit 9 set\n");
    cx.print("\n");
}

// The printed values are the ones to add up for a mask: entry 2 shows 1 << 2 = 4 and entry 5 shows
// 1 << 5 = 32, which give the 36 of the example.
void printExitMaskUsage(context& cx) {
    cx.print("\n === Using Exit Masks ===\n\n");
    cx.print(" -nem <val>  sets the negative exit mask to the specified value.\n");
    cx.print("             Use this to specify the error codes you do NOT want to see.\n\n");
    cx.print(" -pem <val>  sets the positive exit mask to the specified value.\n");
    cx.print("             Use this to specify the error codes you DO want to see.\n\n");
    cx.print(" Numerical value of exit codes:\n");
    for (int bit = 0; bit < 9; ++bit) {
        cx.print("%6d  : indicates %s.\n", 1 << bit, csBitIndications[bit]);
    }
    cx.print("\n");
    cx.print(" Examples:\n");
    cx.print("     -pem 1  : Tells punchcmp to ONLY show errors where common signals violated\n");
    cx.print("               specified tolerances.\n");
    cx.print("     -nem 36 : Tells punchcmp NOT to show errors due to missing or extra signals "
             "present,\n");
    cx.print("               or errors due to X-unit, Y-unit, or Temperature differences. (4 + 32 "
             "= 36)\n\n");
    cx.print(" NOTE: The exit masks influence the final grade that punchcmp gives\n");
    cx.print("       when exiting.  The exit masks may not affect the categories\n");
    cx.print("       that are checked and error messages will still be reported in\n");
    cx.print("       the transcript even if they are being masked.\n");
    cx.print("\n");
}

void printHelp(context& cx, char const* program) {
    cx.print("\nUsage: %s [<options>] <filename1> <filename2>\n\n", program);
    cx.print("  <filename1>          path to golden punch file to compare against.\n");
    cx.print("  <filename2>          path to regression punch file that needs to be checked.\n");
    cx.print("\nOptions:\n\n");
    // The two defaults are literals here and are not read from the context, so they must be kept
    // in step with the tolerances a run starts with.
    cx.print("  -a[bstol] <val>      Sets absolute tolerance to val.  (Default: %g)\n", 1e-12);
    cx.print("  -r[eltol] <val>      Sets relative tolerance to val.  (Default: %g)\n", 0.01);
    cx.print("  -Aonly               Fail only if absolute tolerance is exceeded.\n");
    cx.print("  -Ronly               Fail only if relative tolerance is exceeded.\n");
    cx.print("  -AorR                Fail if absolute tolerance is exceeded (as -Aonly: a "
             "relative excess alone passes).\n");
    cx.print("  -AandR               Fail only if both absolute and relative tolerance is "
             "exceeded.\n");
    cx.print("\n");
    cx.print("  -i[ndex]             Add new punch index table to specified punch file.\n");
    cx.print("\n");
    cx.print("  -exitcodes           Print possible exit code values and meanings.\n");
    cx.print("  -exitcode <val>      Print the meaning of the specified exit code.\n");
    cx.print("\n");
    cx.print("  -nem <val>           Set the negative exit mask to the specified value.\n");
    cx.print("  -pem <val>           Set the positive exit mask to the specified value.\n");
    cx.print("                       (Use -nem or -pem with no other arguments for explanation "
             "of exit masks.)\n");
    cx.print("\n");
    cx.print("  -desert              Special option for comparing spice3 and volt4 punch "
             "files:\n");
    for (char const* line :
         {"Case is ignored in signal names.", "Missing and/or additional signals are ignored.",
          "X-unit and Y-unit differences are ignored.",
          "Simulation temperature differences are ignored.",
          "File format differences are ignored."}) {
        // The empty string padded to 27 columns indents these lines to sit under the -desert text.
        cx.print("%27s+ %s\n", "", line);
    }
    cx.print("\n");
    cx.print("  -help                Print this usage information.\n");
    cx.print("  -d <val>             Set internal debug flag to specified value.\n");
    cx.print("\nExit Grades:\n\n");
    for (int g = 0; g < 6; ++g) {
        cx.print("     %d = %-14s%s\n", g, csGrades[g].name, csGrades[g].meaning);
    }
    cx.print("\n");
}

} // namespace punchcmp
