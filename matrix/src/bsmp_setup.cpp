#include "voltaic/matrix/bsmp.h"

#include "static_pattern_fill.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace voltaic::matrix {

void bsmp::setup(sASMPmatrix* core) {
  const int n = frame->Size;
  if (!frame->RowsLinked) spcLinkRows(frame);
  int slot = 1;
  for (int i = 1; i <= n; ++i) {
    core->ASMProwHead[i] = slot;
    for (const MatrixElement* e = frame->RowHead[i]; e != nullptr; e = e->NextInRow, ++slot) {
      core->ASMProwNumber[slot] = e->Row;
      core->ASMPcolNumber[slot] = e->Col;
      core->ASMPvalue[slot] = e->Real;
      if (e->Row == e->Col) core->ASMPdiagPtr[i] = slot;
    }
  }
  core->ASMProwHead[n + 1] = slot;
  link_columns(core, n);
  for (int i = 1; i <= n; ++i) {
    // The maps hold external numbers up to n + 1 only.
    const int largest = std::max(frame->IntToExtRow[i], frame->IntToExtCol[i]);
    if (largest > n + 1)
      throw std::out_of_range("voltaic::matrix::bsmp::setup: external number " + std::to_string(largest) +
                              " beyond the " + std::to_string(n) + " unknowns of the static-pattern core");
    core->ASMProwMapOut[i] = frame->IntToExtRow[i];
    core->ASMPcolMapOut[i] = frame->IntToExtCol[i];
    core->ASMProwMapIn[frame->IntToExtRow[i]] = i;
    core->ASMPcolMapIn[frame->IntToExtCol[i]] = i;
  }
}

}  // namespace voltaic::matrix
