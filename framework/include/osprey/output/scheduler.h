// Ordered output blocks: output produced inside parallel work prints in the order the blocks
// were created, whatever the timing of the threads.
//
//   osprey::output::scheduler sched;                 // prints on std::cout / std::cerr
//   osprey::output::block* b = sched.create_block(); // one block per task, in task order
//   b->out() << "value " << 1.5 << std::endl;        // from the task's thread
//   b->finish();
//
// The first unfinished block (the live head) prints each item as it arrives; later blocks keep
// their items until every earlier block is finished, then print them at once. A block is
// written by one thread at a time. Destroying the scheduler prints whatever is still held, in
// block order, so no output is lost.
#pragma once

#include "osprey/chunk_list.h"
#include "osprey/export.h"

#include <cstdint>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>

namespace osprey::output {

class block;
class scheduler;

namespace impl {

// A stream whose every insertion becomes one item of its block: a text, a double (6
// significant digits, fixed or exponent notation as %g chooses), an int32 or a manipulator
// such as std::endl.
class OSPREY_API block_stream {
public:
    block_stream(block& owner, int type) : owner_(owner), type_(type) {}
    block_stream(block_stream const&) = delete;
    block_stream& operator=(block_stream const&) = delete;

    block_stream& operator<<(std::string const& text);
    block_stream& operator<<(char const* text);
    block_stream& operator<<(double value);
    block_stream& operator<<(std::int32_t value);
    block_stream& operator<<(std::ostream& (*manipulator)(std::ostream&));

private:
    void emit();

    block& owner_;
    int type_;
    std::ostringstream buffer_;
};

} // namespace impl

class OSPREY_API block {
public:
    static constexpr int csStdout = 0;
    static constexpr int csStderr = 1;

    block(block const&) = delete;
    block& operator=(block const&) = delete;

    [[nodiscard]] impl::block_stream& out() { return out_; }
    [[nodiscard]] impl::block_stream& err() { return err_; }

    // Adds one item (type 0 standard output, 1 standard error): printed at once when this is
    // the live head, else kept until it is.
    void add_stream_item(int type, std::string text);
    // Marks the block done; the following blocks may then print.
    void finish();
    [[nodiscard]] bool is_finished() const;

private:
    friend class scheduler;
    struct item {
        int type = 0;
        std::string text;
    };

    explicit block(scheduler& owner)
        : owner_(owner), out_(*this, csStdout), err_(*this, csStderr) {}
    void flush_locked(); // prints and drops the kept items; the block's lock is held

    scheduler& owner_;
    impl::block_stream out_;
    impl::block_stream err_;
    mutable std::mutex lock_;
    chunk_list<item> items_{64};
    bool live_ = false;
    bool finished_ = false;
};

class OSPREY_API scheduler {
public:
    explicit scheduler(std::ostream& out = std::cout, std::ostream& err = std::cerr);
    scheduler(scheduler const&) = delete;
    scheduler& operator=(scheduler const&) = delete;
    ~scheduler();

    // A new block after all earlier ones; owned by the scheduler.
    block* create_block();

private:
    friend class block;
    void print(int type, std::string const& text);
    void finish(block& b);

    // Locks are taken in the order: lock_, a block's lock, print_lock_.
    std::ostream& out_;
    std::ostream& err_;
    std::mutex lock_;                           // the order of blocks
    std::mutex print_lock_;                     // the streams
    std::deque<std::unique_ptr<block>> blocks_; // every block, in creation order
    std::deque<block*> pending_;                // the live head and the blocks after it
};

} // namespace osprey::output
