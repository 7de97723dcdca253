// Token dumps of the native scanner: "name" or "name text" per token, the name as the grammar
// writes it (quotes removed), until the end of the input.
#pragma once

#include <granite/dialect_testing/token_dump.h>

#include <string>
#include <vector>

namespace voltaic3_testing {

using dialect_testing::scan_options;

[[nodiscard]] std::vector<std::string> token_dump(std::string const& text,
                                                  scan_options options = {});

// The same, joined by "; " for compact expectations.
[[nodiscard]] std::string tokens(std::string const& text, scan_options options = {});

} // namespace voltaic3_testing
