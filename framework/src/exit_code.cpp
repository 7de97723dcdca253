/*
 * Maps process exit codes to explanatory text and prints them, singly or as a table. One shared
 * instance is made on first use with the framework's codes 0 to 5, and programs add their own. The
 * mutex covers making and deleting the instance, not access to its table.
 */
#include "osprey/exit_code.h"

#include "osprey/exceptions.h"

#include <iomanip>
#include <mutex>

namespace osprey {

namespace {
std::mutex lock;
exit_code* csInstance = nullptr;
} // namespace

exit_code::exit_code() {
    codes_ = {{0, "Successful execution."},
              {1, "Error processing command line options."},
              {2, "Invalid --helptopic requested."},
              {3, "No --helptopics defined."},
              {4, "No main routine specified by a plugin."},
              // Ours: a run that ends through an error nobody handled still gets a defined code.
              {5, "Unexpected error: an exception reached the framework."}};
}

exit_code& exit_code::instance() {
    std::lock_guard g(lock);
    if (!csInstance)
        csInstance = new exit_code();
    return *csInstance;
}

// References from instance() dangle afterwards; a later instance() starts again with the built-in
// codes only.
void exit_code::shutdown() {
    std::lock_guard g(lock);
    delete csInstance;
    csInstance = nullptr;
}

void exit_code::set_meaning(int code, std::string const& text) {
    // Codes below 20, negative ones included, are reserved: 19 throws, 20 is stored. Setting a
    // code again replaces its text.
    if (code < 20)
        throw invalid_exit_code(code);
    codes_[code] = text;
}

std::string exit_code::get_meaning(int code) const {
    auto it = codes_.find(code);
    // An unknown code gives empty text, not an error.
    return it == codes_.end() ? std::string() : it->second;
}

void exit_code::print(std::ostream& os) const {
    for (auto const& [c, t] : codes_)
        os << std::setw(3) << c << "  " << t << '\n';
}

void exit_code::print(std::ostream& os, int code) const {
    os << std::setw(3) << code << "  " << get_meaning(code) << '\n';
}

} // namespace osprey
