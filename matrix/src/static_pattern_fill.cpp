#include "static_pattern_fill.h"

namespace voltaic::matrix {

void link_columns(sASMPmatrix* core, int rows) {
    for (int c = 1; c <= rows; ++c)
        core->ASMPcolHead[c] = 0;
    // Last row first, so that pushing onto the chains leaves them in increasing row order.
    for (int i = rows; i >= 1; --i)
        for (int k = core->ASMProwHead[i + 1] - 1; k >= core->ASMProwHead[i]; --k) {
            const int c = core->ASMPcolNumber[k];
            core->ASMPcolNext[k] = core->ASMPcolHead[c];
            core->ASMPcolHead[c] = k;
        }
}

} // namespace voltaic::matrix
