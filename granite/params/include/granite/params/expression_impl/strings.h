// Number texts the expression library writes into generated expression texts. Each unit that
// includes this header keeps its own copy.
#pragma once

#include <string>

namespace granite::expression_impl {

static std::string const ZEROSTR = "0.0";
static std::string const ONESTR = "1.0";
static std::string const MINUSONESTR = "-1.0";
static std::string const NULLSTR;

} // namespace granite::expression_impl
