#include "granite/ast/info.h"

namespace granite::parser {

// Out of line, so that the vtable lives in one library.
info::~info() = default;

} // namespace granite::parser
