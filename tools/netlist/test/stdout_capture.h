// What the code under test writes on std::cout while a capture lives.
#pragma once

#include <iostream>
#include <sstream>
#include <string>

namespace netlist_testing {

class stdout_capture {
public:
    stdout_capture() : saved_(std::cout.rdbuf(text_.rdbuf())) {}
    stdout_capture(stdout_capture const&) = delete;
    stdout_capture& operator=(stdout_capture const&) = delete;
    ~stdout_capture() { std::cout.rdbuf(saved_); }

    [[nodiscard]] std::string str() const { return text_.str(); }

private:
    std::ostringstream text_;
    std::streambuf* saved_;
};

} // namespace netlist_testing
