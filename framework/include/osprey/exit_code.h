// The table of exit codes and their meanings. The framework owns 0 to 4; applications add
// their own from 20 up.
#pragma once

#include "osprey/export.h"

#include <map>
#include <ostream>
#include <string>

namespace osprey {

class OSPREY_API exit_code {
public:
    enum et_code {
        success = 0,      // "Successful execution."
        command_line = 1, // "Error processing command line options."
        invalid_helptopic = 2,
        no_helptopics = 3,
        no_main = 4,
        unexpected_error = 5, // an exception escaped the main routine or a plug-in init
    };

    static exit_code& instance();
    static void shutdown();

    // Sets or replaces a meaning; codes below 20 throw invalid_exit_code.
    void set_meaning(int code, std::string const& text);
    // The meaning, or "" when the code has none.
    [[nodiscard]] std::string get_meaning(int code) const;
    [[nodiscard]] bool has_meaning(int code) const { return codes_.count(code) != 0; }
    [[nodiscard]] std::map<int, std::string> const& get_codes() const { return codes_; }

    // One line per code: the number, a blank and the meaning.
    void print(std::ostream& os) const;
    void print(std::ostream& os, int code) const;

private:
    exit_code();
    std::map<int, std::string> codes_;
};

} // namespace osprey
