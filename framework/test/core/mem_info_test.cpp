#include "osprey/mem_info.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

TEST(mem_info, sizes_add_up_through_the_tree_and_copies_are_deep) {
    osprey::mem_info root("circuit");
    root.add_size(100);
    root.get_member("devices").size += 40;
    root.get_member("devices").get_member("resistors").add_size(2);
    root.get_member("nodes").add_size(8);
    EXPECT_EQ(&root.get_member("devices"), &root.get_member("devices")); // found, not created again
    EXPECT_EQ(root.get_size(), 150u);
    EXPECT_EQ(root.get_member("devices").get_size(), 42u);

    osprey::mem_info copy(root);
    copy.get_member("devices").get_member("resistors").add_size(1000);
    EXPECT_EQ(root.get_size(), 150u);
    EXPECT_EQ(copy.get_size(), 1150u);
}

TEST(mem_info, report_depth_limits_the_levels_printed) {
    osprey::mem_info root("top");
    root.get_member("a").get_member("b").add_size(5);
    auto lines = [&](int depth) {
        std::ostringstream os;
        root.generate_report(os, depth);
        int n = 0;
        for (char c : os.str())
            n += c == '\n';
        return n;
    };
    EXPECT_EQ(lines(1), 1); // only the top node
    EXPECT_EQ(lines(2), 2);
    EXPECT_EQ(lines(-1), 3); // the whole tree
    std::ostringstream os;
    root.generate_report(os, 1);
    EXPECT_NE(os.str().find("5  top"), std::string::npos) << os.str();
}

// The figure agrees with the kernel's own count of the machine's memory (MemTotal, in kB, is
// what the kernel keeps after its reserved pages, so it is a little below the physical size).
TEST(mem_info, physical_memory_is_the_machines) {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kb = 0;
    while (meminfo >> key) {
        if (key == "MemTotal:") {
            meminfo >> kb;
            break;
        }
    }
    ASSERT_GT(kb, 0u);
    double const bytes = static_cast<double>(osprey::mem_info::physical_memory());
    double const total = static_cast<double>(kb) * 1024.0;
    EXPECT_GE(bytes, total);
    EXPECT_LT(bytes, 1.1 * total);
}
