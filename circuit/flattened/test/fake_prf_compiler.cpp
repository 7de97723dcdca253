// A stand-in for the S-parameter compiler in the fitting-cache tests. It appends its argument
// list to the file named by FAKE_PRF_COMPILER_LOG (one argument a line, then "--end--") and
// acts as "--mode" says:
//   ok      writes an empty fitting-results record to the "--output prf://<path>" file, exit 0
//   bad     writes bytes that are not a results record there, exit 0
//   nofile  writes nothing, exit 0
//   fail    writes nothing, exit 1
#include <prfapi/fitting_results.h>

#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (char const* log = std::getenv("FAKE_PRF_COMPILER_LOG")) {
        std::ofstream out(log, std::ios::app);
        for (int i = 0; i < argc; ++i)
            out << argv[i] << '\n';
        out << "--end--\n";
    }
    std::string mode = "ok";
    std::string output;
    std::string const scheme = "prf://";
    for (int i = 1; i + 1 < argc; ++i) {
        std::string const name = argv[i];
        if (name == "--mode")
            mode = argv[i + 1];
        else if (name == "--output" && std::string(argv[i + 1]).rfind(scheme, 0) == 0)
            output = std::string(argv[i + 1]).substr(scheme.size());
    }
    if (mode == "fail")
        return 1;
    if (mode == "nofile")
        return 0;
    if (output.empty())
        return 2;
    if (mode == "bad") {
        std::ofstream(output, std::ios::binary) << "not a results record";
        return 0;
    }
    return prfapi::fitting_results().write_result_file(output) ? 0 : 3;
}
