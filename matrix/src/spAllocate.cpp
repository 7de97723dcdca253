// Frame creation and destruction, the element and fill-in pools, and the small queries.
#include "spCompact.h"

#include <cstdio>
#include <cstring>

namespace voltaic::matrix::sparse_detail {

void fatal(const char* file, int line, const char* reason, bool assertion) {
    std::fflush(stdout);
    std::fprintf(stderr, "sparse: internal error detected in file `%s' at line %d.\n", file, line);
    if (reason != nullptr) {
        if (assertion)
            std::fprintf(stderr, "    assertion `%s' failed.\n", reason);
        else
            std::fprintf(stderr, "    %s.\n", reason);
    }
    std::fflush(stderr);
    std::abort();
}

void release_work_vectors(MatrixFrame* frame) {
    release(frame->RowCount);
    release(frame->ColCount);
    release(frame->MarkowitzProduct);
    release(frame->RealDirect);
    release(frame->ComplexDirect);
    release(frame->Scratch);
    release(frame->ScatterValues);
    release(frame->ScatterIndex);
    frame->WorkVectorsReady = 0;
    frame->Partitioned = 0;
}

namespace {

constexpr int csRecordsPerBlock = 32; // entry 0 of each record block records the block itself
constexpr int csElementsPerBlock = 31;

// Enters a block into the frame's list of owned blocks. On failure the frame's Error becomes
// 5 and the block is freed (unless it is the frame itself, which the caller frees).
bool record_block(MatrixFrame* frame, void* block) {
    if (frame->BlockSlotsLeft == 0) {
        auto* records = static_cast<spAllocationRecord*>(
            std::calloc(csRecordsPerBlock, sizeof(spAllocationRecord)));
        if (records == nullptr) {
            frame->Error = spNO_MEMORY;
            if (block != frame)
                std::free(block);
            return false;
        }
        // Record 0 holds the record block itself; the others are handed out in order, each
        // pointing to the one before, so that the list stays newest-first.
        records[0].Block = records;
        records[0].Next = frame->BlockList;
        frame->BlockList = &records[0];
        frame->BlockSlotsLeft = csRecordsPerBlock - 1;
    }
    // The free records of the newest block sit right after the current list head.
    spAllocationRecord* record = frame->BlockList + 1;
    record->Block = block;
    record->Next = frame->BlockList;
    frame->BlockList = record;
    --frame->BlockSlotsLeft;
    return true;
}

// The records are not zeroed here: each is zeroed as it is handed out (spcGetElement,
// spcGetFillin), or has every field set by the taker (take_fillins), and nothing reads a
// record before. Zeroing the first pools (ten records a row) was most of a frame's creation,
// and touched every page of records a frame built from stamps never hands out.
MatrixElement* new_element_block(MatrixFrame* frame, int count) {
    auto* block = static_cast<MatrixElement*>(
        std::malloc(static_cast<size_t>(count > 0 ? count : 1) * sizeof(MatrixElement)));
    if (block == nullptr) {
        frame->Error = spNO_MEMORY;
        return nullptr;
    }
    if (!record_block(frame, block))
        return nullptr;
    return block;
}

} // namespace

MatrixElement* take_records(MatrixFrame* frame, int count) {
    return new_element_block(frame, count);
}

bool keep_records(MatrixFrame* frame, MatrixElement* block) {
    return record_block(frame, block);
}

bool take_fillins(MatrixFrame* frame, int count, MatrixElement** out) {
    // What the current block and the blocks after it (left from a classic strip) still hold.
    long available = frame->FillinsLeft;
    for (spFillinListNode* node = frame->LastFillinBlock->Next; node != nullptr; node = node->Next)
        available += node->Count;
    if (available < count) {
        const int more = static_cast<int>(count - available);
        MatrixElement* block = new_element_block(frame, more);
        if (block == nullptr)
            return false;
        auto* node = static_cast<spFillinListNode*>(std::calloc(1, sizeof(spFillinListNode)));
        if (node == nullptr) {
            frame->Error = spNO_MEMORY;
            return false;
        }
        if (!record_block(frame, node))
            return false;
        node->Block = block;
        node->Count = more;
        node->Next = nullptr;
        spFillinListNode* last = frame->LastFillinBlock;
        while (last->Next != nullptr)
            last = last->Next;
        last->Next = node;
    }
    for (int k = 0; k < count; ++k) {
        if (frame->FillinsLeft == 0) {
            spFillinListNode* node = frame->LastFillinBlock->Next;
            frame->LastFillinBlock = node;
            frame->NextFillin = node->Block;
            frame->FillinsLeft = node->Count;
        }
        out[k] = frame->NextFillin++;
        --frame->FillinsLeft;
    }
    return true;
}

MatrixFrame* create_frame(int size, int complex, int* error, int translate, int element_pool,
                          int fillin_pool) {
    *error = spOKAY;
    SP_CHECK(size >= 0, "Invalid size");
    int capacity = size > 6 ? size : 6;

    auto* frame = static_cast<MatrixFrame*>(std::calloc(1, sizeof(MatrixFrame)));
    if (frame == nullptr) {
        *error = spNO_MEMORY;
        return nullptr;
    }
    frame->ValidMark = csValidMark;
    frame->IsComplex = complex ? 1 : 0;
    frame->WasComplex = frame->IsComplex;
    frame->Translating = translate;
    frame->Capacity = capacity;
    frame->ExtCapacity = capacity;
    frame->Size = size;
    frame->LargestExternal = size;
    frame->OrderingNeeded = 1;
    frame->RelativeThreshold = 0.001;
    frame->AbsoluteThreshold = 0.0;
    frame->EliminationLimit = -1;
    frame->MaxLowerRowCount = -1;

    // The frame is the first block of its own list, so that spDestroy frees it last.
    frame->BlockList = nullptr;
    frame->BlockSlotsLeft = 0;
    if (!record_block(frame, frame)) {
        std::free(frame);
        *error = spNO_MEMORY;
        return nullptr;
    }

    frame->Diagonal = static_cast<MatrixElement**>(
        std::calloc(static_cast<size_t>(capacity) + 1, sizeof(MatrixElement*)));
    frame->ColumnHead = static_cast<MatrixElement**>(
        std::calloc(static_cast<size_t>(capacity) + 1, sizeof(MatrixElement*)));
    frame->RowHead = static_cast<MatrixElement**>(
        std::calloc(static_cast<size_t>(capacity) + 1, sizeof(MatrixElement*)));
    frame->IntToExtRow = allocate<int>(capacity + 1);
    frame->IntToExtCol = allocate<int>(capacity + 1);
    // The external maps exist whatever the translation flag, so that every operation that
    // reads them finds them; they stay -1 until something is translated.
    frame->ExtToIntRow = allocate<int>(capacity + 1);
    frame->ExtToIntCol = allocate<int>(capacity + 1);
    if (!frame->Diagonal || !frame->ColumnHead || !frame->RowHead || !frame->IntToExtRow ||
        !frame->IntToExtCol || !frame->ExtToIntRow || !frame->ExtToIntCol) {
        spDestroy(frame);
        *error = spNO_MEMORY;
        return nullptr;
    }
    for (int i = 0; i <= capacity; ++i) {
        frame->IntToExtRow[i] = i;
        frame->IntToExtCol[i] = i;
        frame->ExtToIntRow[i] = -1;
        frame->ExtToIntCol[i] = -1;
    }
    frame->ExtToIntRow[0] = 0;
    frame->ExtToIntCol[0] = 0;

    // Initial pools.
    element_pool = element_pool > 0 ? element_pool : 0;
    fillin_pool = fillin_pool > 0 ? fillin_pool : 0;
    frame->NextElement = new_element_block(frame, element_pool);
    frame->ElementsLeft = frame->NextElement ? element_pool : 0;
    frame->NextFillin = frame->NextElement ? new_element_block(frame, fillin_pool) : nullptr;
    frame->FillinsLeft = frame->NextFillin ? fillin_pool : 0;
    if (frame->NextFillin != nullptr) {
        auto* node = static_cast<spFillinListNode*>(std::calloc(1, sizeof(spFillinListNode)));
        if (node != nullptr && record_block(frame, node)) {
            node->Block = frame->NextFillin;
            node->Count = fillin_pool;
            node->Next = nullptr;
            frame->FillinBlocks = node;
            frame->LastFillinBlock = node;
        }
    }
    if (frame->NextElement == nullptr || frame->NextFillin == nullptr ||
        frame->FillinBlocks == nullptr) {
        spDestroy(frame);
        *error = spNO_MEMORY;
        return nullptr;
    }
    frame->Error = spOKAY;
    return frame;
}

} // namespace voltaic::matrix::sparse_detail

using namespace voltaic::matrix::sparse_detail;

extern "C" {

MatrixFrame* spCreate(int size, int complex, int* error, int translate) {
    const int capacity = size > 6 ? size : 6;
    return create_frame(size, complex, error, translate, 6 * capacity, 4 * capacity);
}

void spDestroy(MatrixFrame* frame) {
    SP_CHECK_VALID(frame);
    release(frame->IntToExtCol);
    release(frame->IntToExtRow);
    release(frame->ExtToIntCol);
    release(frame->ExtToIntRow);
    std::free(frame->Diagonal);
    std::free(frame->RowHead);
    std::free(frame->ColumnHead);
    release_work_vectors(frame);
    compact_invalidate(frame);
    release(frame->FallbackSteps);
    frame->ValidMark = 0;

    // Free every recorded block, newest first. A record block is freed when its own record 0
    // is reached, which is the last of its records in list order; the frame is the oldest.
    spAllocationRecord* record = frame->BlockList;
    while (record != nullptr) {
        spAllocationRecord* next = record->Next;
        std::free(record->Block);
        record = next;
    }
}

MatrixElement* spcGetElement(MatrixFrame* frame) {
    if (frame->ElementsLeft == 0) {
        MatrixElement* block = new_element_block(frame, csElementsPerBlock);
        if (block == nullptr)
            return nullptr;
        frame->NextElement = block;
        frame->ElementsLeft = csElementsPerBlock;
    }
    MatrixElement* element = frame->NextElement++;
    --frame->ElementsLeft;
    std::memset(static_cast<void*>(element), 0, sizeof(MatrixElement));
    return element;
}

MatrixElement* spcGetFillin(MatrixFrame* frame) {
    if (frame->FillinsLeft == 0) {
        spFillinListNode* node = frame->LastFillinBlock->Next;
        if (node != nullptr) {
            // Blocks left over from before a classic strip are handed out again.
            frame->LastFillinBlock = node;
        } else {
            MatrixElement* block = new_element_block(frame, csElementsPerBlock);
            if (block == nullptr)
                return nullptr;
            node = static_cast<spFillinListNode*>(std::calloc(1, sizeof(spFillinListNode)));
            if (node == nullptr) {
                frame->Error = spNO_MEMORY;
                return nullptr;
            }
            if (!record_block(frame, node))
                return nullptr;
            node->Block = block;
            node->Count = csElementsPerBlock;
            node->Next = nullptr;
            frame->LastFillinBlock->Next = node;
            frame->LastFillinBlock = node;
        }
        frame->NextFillin = node->Block;
        frame->FillinsLeft = node->Count;
    }
    MatrixElement* fillin = frame->NextFillin++;
    --frame->FillinsLeft;
    std::memset(static_cast<void*>(fillin), 0, sizeof(MatrixElement));
    fillin->IsFillin = 1;
    return fillin;
}

int spErrorState(MatrixFrame* frame) {
    if (frame == nullptr)
        return spNO_MEMORY;
    SP_CHECK_VALID(frame);
    return frame->Error;
}

void spWhereSingular(MatrixFrame* frame, int* row, int* col) {
    SP_CHECK_VALID(frame);
    if (frame->Error == spSINGULAR || frame->Error == spZERO_DIAG) {
        *row = frame->SingularRow;
        *col = frame->SingularCol;
    } else {
        *row = 0;
        *col = 0;
    }
}

int spGetSize(MatrixFrame* frame, int external) {
    SP_CHECK_VALID(frame);
    if (frame->Translating && external)
        return frame->LargestExternal;
    return frame->Size;
}

void spSetReal(MatrixFrame* frame) {
    SP_CHECK_VALID(frame);
    frame->IsComplex = 0;
}

void spSetComplex(MatrixFrame* frame) {
    SP_CHECK_VALID(frame);
    frame->IsComplex = 1;
}

int spFillinCount(MatrixFrame* frame) {
    SP_CHECK_VALID(frame);
    return frame->Fillins;
}

int spElementCount(MatrixFrame* frame) {
    SP_CHECK_VALID(frame);
    return frame->Elements;
}

int spSubstitutedPivots(MatrixFrame* frame, int* rows, int* cols, int capacity) {
    SP_CHECK_VALID(frame);
    if (frame->FallbackSteps == nullptr)
        return 0;
    int count = 0;
    const int last =
        frame->Size < frame->FallbackStepsLength - 1 ? frame->Size : frame->FallbackStepsLength - 1;
    for (int k = 1; k <= last; ++k) {
        if ((frame->FallbackSteps[k] & 2) == 0)
            continue;
        if (count < capacity) {
            if (rows != nullptr)
                rows[count] = frame->IntToExtRow[k];
            if (cols != nullptr)
                cols[count] = frame->IntToExtCol[k];
        }
        ++count;
    }
    return count;
}

} // extern "C"
