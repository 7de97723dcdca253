/*
 * Lets blocks collect output at the same time while their texts are printed one block after
 * another, in order of creation. Each insertion into a block_stream becomes one item, which a live
 * block prints directly and a waiting block stores. Finishing the head of pending_ makes the next
 * block print its stored items and go live. Locks nest in the order scheduler, block, print, and
 * new code must keep that order to avoid a deadlock.
 */
#include "osprey/output/scheduler.h"

namespace osprey::output {

// ---- block_stream --------------------------------------------------------------------------

namespace impl {

void block_stream::emit() {
    owner_.add_stream_item(type_, buffer_.str());
    // str() only replaces the text; clear() is also needed to reset the error state, or a failed
    // insertion would silence the later ones.
    buffer_.str(std::string());
    buffer_.clear();
}

block_stream& block_stream::operator<<(std::string const& text) {
    buffer_ << text;
    emit();
    return *this;
}

block_stream& block_stream::operator<<(char const* text) {
    buffer_ << (text != nullptr ? text : "");
    emit();
    return *this;
}

block_stream& block_stream::operator<<(double value) {
    buffer_ << value; // default stream format: 6 significant digits, %g notation
    emit();
    return *this;
}

block_stream& block_stream::operator<<(std::int32_t value) {
    buffer_ << value;
    emit();
    return *this;
}

block_stream& block_stream::operator<<(std::ostream& (*manipulator)(std::ostream&)) {
    buffer_ << manipulator;
    emit();
    return *this;
}

} // namespace impl

// ---- block ---------------------------------------------------------------------------------

void block::add_stream_item(int type, std::string text) {
    // Held across the print, so a direct print cannot overtake stored items that flush_locked is
    // still writing.
    std::lock_guard<std::mutex> guard(lock_);
    if (live_) {
        owner_.print(type, text);
        return;
    }
    item* slot = items_.append();
    slot->type = type;
    slot->text = std::move(text);
}

void block::finish() {
    owner_.finish(*this);
}

bool block::is_finished() const {
    std::lock_guard<std::mutex> guard(lock_);
    return finished_;
}

void block::flush_locked() {
    for (auto const& it : items_)
        owner_.print(it.type, it.text);
    items_.clear();
}

// ---- scheduler -----------------------------------------------------------------------------

scheduler::scheduler(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

scheduler::~scheduler() {
    std::lock_guard<std::mutex> guard(lock_);
    // Blocks still waiting here were not handed on by finish, so their stored text is printed now,
    // in creation order.
    for (block* b : pending_) {
        std::lock_guard<std::mutex> block_guard(b->lock_);
        b->flush_locked();
        b->live_ = true;
    }
    pending_.clear();
    std::lock_guard<std::mutex> print_guard(print_lock_);
    out_.flush();
    err_.flush();
}

block* scheduler::create_block() {
    std::lock_guard<std::mutex> guard(lock_);
    blocks_.push_back(std::unique_ptr<block>(new block(*this)));
    block* b = blocks_.back().get();
    if (pending_.empty())
        b->live_ = true; // nothing before it: it prints at once
    pending_.push_back(b);
    return b;
}

void scheduler::print(int type, std::string const& text) {
    std::lock_guard<std::mutex> guard(print_lock_);
    std::ostream& os = type == block::csStderr ? err_ : out_;
    os << text;
    // Error text is flushed at once, while normal output waits for a finish or the destructor.
    if (type == block::csStderr)
        os.flush();
}

void scheduler::finish(block& b) {
    std::lock_guard<std::mutex> guard(lock_);
    {
        // This guard ends before the loop, which may lock the same block again as head; std::mutex
        // is not recursive.
        std::lock_guard<std::mutex> block_guard(b.lock_);
        b.finished_ = true;
    }
    // Hand the head on while it is finished: each next block prints what it kept and goes live.
    while (!pending_.empty()) {
        block* head = pending_.front();
        std::lock_guard<std::mutex> block_guard(head->lock_);
        if (!head->live_) {
            head->flush_locked();
            head->live_ = true;
        }
        if (!head->finished_)
            break;
        // Only the pointer is removed: blocks_ still owns the block, so the guard can unlock its
        // mutex afterwards.
        pending_.pop_front();
    }
    std::lock_guard<std::mutex> print_guard(print_lock_);
    out_.flush();
}

} // namespace osprey::output
