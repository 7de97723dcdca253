#include <osprey/output/named_formats.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The walker's message must be in the shipped catalogue with both of its arguments.
TEST(catalogue, has_the_walker_message) {
    osprey::output::named_formats formats;
    ASSERT_GT(formats.load_file(std::string(OSPREY_BUILD_ROOT) + "/messages/granite_ast.msg"), 0);
    ASSERT_TRUE(formats.has("PARSER-13"));
    std::string const text = formats.lookup("PARSER-13");
    EXPECT_NE(text.find("%1%"), std::string::npos);
    EXPECT_NE(text.find("%2%"), std::string::npos);
}

} // namespace
