/*
 * Checks that text written to blocks reaches the streams in the order the blocks were created,
 * whatever the order of writing. The first unfinished block writes straight through, later ones
 * keep their text, and finishing the head passes the turn on. Destroying the scheduler prints what
 * is still held, so some cases close an inner scope before they read the streams.
 */
#include "osprey/output/scheduler.h"

#include <gtest/gtest.h>

#include <tbb/parallel_for.h>

#include <sstream>

using osprey::output::block;
using osprey::output::scheduler;

TEST(output_scheduler, later_blocks_wait_for_earlier_ones) {
    std::ostringstream out, err;
    {
        scheduler s(out, err);
        block* a = s.create_block();
        block* b = s.create_block();
        block* c = s.create_block();
        c->add_stream_item(block::csStdout, "c1 ");
        b->add_stream_item(block::csStdout, "b1 ");
        EXPECT_EQ(out.str(), "") << "nothing before the head prints";
        a->add_stream_item(block::csStdout, "a1 ");
        EXPECT_EQ(out.str(), "a1 ") << "the live head prints at once";
        c->finish();
        EXPECT_EQ(out.str(), "a1 ") << "a finished later block still waits";
        a->add_stream_item(block::csStderr, "a-err ");
        EXPECT_EQ(err.str(), "a-err ");
        a->finish();
        EXPECT_EQ(out.str(), "a1 b1 ") << "the next block takes over and prints what it kept";
        b->add_stream_item(block::csStdout, "b2 ");
        EXPECT_EQ(out.str(), "a1 b1 b2 ");
        b->finish();
        EXPECT_EQ(out.str(), "a1 b1 b2 c1 ") << "finished blocks behind print in turn";
        EXPECT_TRUE(c->is_finished());
    }
}

TEST(output_scheduler, destruction_prints_what_is_still_held) {
    std::ostringstream out, err;
    {
        scheduler s(out, err);
        block* a = s.create_block();
        block* b = s.create_block();
        // Block a is not finished, so b does not become the head; only the destructor can print
        // this text.
        b->add_stream_item(block::csStdout, "late");
        (void)a;
    }
    EXPECT_EQ(out.str(), "late") << "no output is lost";
}

TEST(output_scheduler, block_stream_items_and_number_format) {
    std::ostringstream out, err;
    scheduler s(out, err);
    block* a = s.create_block();
    a->out() << "x=" << 1.5 << " " << 123456789.0 << " " << 0.0001234 << " " << std::int32_t{-7}
             << std::endl;
    a->err() << "warn" << std::endl;
    // Doubles appear with six significant digits, as a default ostream prints them: 123456789.0 is
    // rounded to 1.23457e+08, while 0.0001234 stays in fixed form.
    EXPECT_EQ(out.str(), "x=1.5 1.23457e+08 0.0001234 -7\n");
    EXPECT_EQ(err.str(), "warn\n");
}

TEST(output_scheduler, parallel_blocks_print_in_creation_order) {
    std::ostringstream out, err;
    {
        scheduler s(out, err);
        std::vector<block*> blocks;
        // One thread creates the blocks, which fixes the expected order before the tasks run in
        // any order.
        for (int i = 0; i < 200; ++i)
            blocks.push_back(s.create_block());
        ::tbb::parallel_for(0, 200, [&](int i) {
            // Five separate writes give other tasks the chance to come between them; a block's own
            // pieces must still print together.
            for (int k = 0; k < 5; ++k)
                blocks[static_cast<std::size_t>(i)]->out() << std::int32_t{i} << ",";
            blocks[static_cast<std::size_t>(i)]->finish();
        });
    }
    std::ostringstream expected;
    for (int i = 0; i < 200; ++i)
        for (int k = 0; k < 5; ++k)
            expected << i << ",";
    EXPECT_EQ(out.str(), expected.str());
}
