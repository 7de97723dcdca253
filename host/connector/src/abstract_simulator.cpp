/*
 * Carries messages, result points and calls from a simulator run to the host. SendSimData passes
 * through Synchronize to the dispatcher, which runs HandleSimDataMessage with the code; PostStatus
 * first leaves its text in HandOff and then signals the same way. TPointBuffer stores points in
 * chunks of csChunk records, so growth adds a chunk and leaves the stored points where they are.
 */
#include "lumenta/abstract_simulator.h"

#include <host/platform/main_dispatcher.h>

#include <cassert>

namespace lumenta {

std::string MessageClassText(TMessageClass message_class) {
    switch (message_class) {
    case eMessage_Error:
        return "[Error]";
    case eMessage_SyntaxError:
        return "[Syntax Error]";
    case eMessage_FatalError:
        return "[Fatal Error]";
    case eMessage_Warning:
        return "[Warning]";
    case eMessage_Hint:
        return "[Hint]";
    case eMessage_Info:
        break;
    }
    return "[Info]";
}

// LogInfo in main_voltaic.cpp writes "[Info]" and 73 itself, so a change to the Info case here or
// in MessageClassText must be repeated there.
int MessageClassImage(TMessageClass message_class) {
    switch (message_class) {
    case eMessage_Error:
    case eMessage_SyntaxError:
    case eMessage_FatalError:
        return 74;
    case eMessage_Hint:
        return 72;
    case eMessage_Warning:
    case eMessage_Info:
        break;
    }
    return 73;
}

void TPointBuffer::Add(TPointRecord const& record) {
    std::size_t const chunk = static_cast<std::size_t>(count_) / csChunk;
    // True when the last chunk is full or none exists yet: with count_ equal to csChunk the index
    // is 1 and a second chunk is added. After Clear the index is 0 and the kept chunk is reused.
    if (chunk == chunks_.size()) {
        chunks_.emplace_back();
        chunks_.back().reserve(csChunk);
    }
    chunks_[chunk].push_back(record);
    ++count_;
}

TPointRecord const& TPointBuffer::At(std::int32_t index) const {
    assert(index >= 0 && index < count_ && "point index inside the buffer");
    auto const i = static_cast<std::size_t>(index);
    return chunks_[i / csChunk][i % csChunk];
}

void TPointBuffer::Clear() {
    // Keeps one empty chunk with its memory for the next run and gives back the others.
    if (chunks_.size() > 1) {
        chunks_.resize(1);
        chunks_.front().shrink_to_fit();
        chunks_.front().reserve(csChunk);
    }
    if (!chunks_.empty()) {
        chunks_.front().clear();
    }
    count_ = 0;
}

std::size_t TPointBuffer::Reserved() const {
    std::size_t n = 0;
    for (auto const& c : chunks_) {
        n += c.capacity();
    }
    return n;
}

TAbstractSimulator::TAbstractSimulator(host::platform::main_dispatcher& dispatcher)
    : dispatcher_(dispatcher) {}

bool TAbstractSimulator::Synchronize(std::function<void()> call) {
    return dispatcher_.post_and_wait(std::move(call));
}

bool TAbstractSimulator::SendSimData(int code) {
    return Synchronize([this, code] { HandleSimDataMessage(csSimDataMessage, code); });
}

void TAbstractSimulator::PostStatus(std::string const& text) {
    {
        // The lock ends before SendSimData, which waits for the handler; a handler that takes the
        // same lock would otherwise never finish.
        std::lock_guard lock(HandOff.Lock);
        HandOff.PendingStatus = text;
    }
    SendSimData(70);
}

void TAbstractSimulator::OutputMessage(TMessageClass message_class, std::string const& format,
                                       std::vector<std::string> const& args, int line_number) {
    std::string text;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // Only %s and %d are placeholders, and both insert the next argument as text. "%s at %d"
        // with the single argument "R1" gives "R1 at "; surplus arguments are ignored, and
        // inserted text is not scanned again.
        if (format[i] == '%' && i + 1 < format.size() &&
            (format[i + 1] == 's' || format[i + 1] == 'd')) {
            if (next < args.size()) {
                text += args[next];
            }
            ++next;
            ++i;
        } else {
            text += format[i];
        }
    }
    OutputMessage(message_class, text, line_number);
}

} // namespace lumenta
