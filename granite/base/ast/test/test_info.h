// A location for tests that counts its live instances, so tests can see what a node deletes.
#pragma once

#include "granite/ast/info.h"

#include <string>

namespace granite::ast::testing {

class test_info : public granite::parser::info {
public:
    explicit test_info(std::string text) : text_(std::move(text)) { ++csLive; }
    test_info(test_info const& other) : granite::parser::info(other), text_(other.text_) {
        ++csLive;
    }
    test_info& operator=(test_info const&) = delete;
    ~test_info() override { --csLive; }

    [[nodiscard]] std::string format_info() const override { return text_; }
    [[nodiscard]] granite::parser::info* copy() const override { return new test_info(*this); }

    static inline int csLive = 0;

private:
    std::string text_;
};

} // namespace granite::ast::testing
