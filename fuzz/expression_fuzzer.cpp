// The expression parser and compiler with derivatives on: the input is the expression text in
// the dialect its first byte chooses. Every name is made an independent variable, so the
// derivative rules of each operation and function are compiled and evaluated too.
#include <granite/params/expression.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    auto const dialect = static_cast<std::int32_t>(data[0] % 5);
    std::string const text(reinterpret_cast<char const*>(data + 1), size - 1);
    try {
        granite::expression e;
        e.language = static_cast<granite::expression::et_language>(dialect);
        e.set_expstr(text);
        for (auto const& name : e.get_param_names(false, granite::expression::param::evNormal)) {
            (void)e.mark_param_independent(name);
        }
        e.enable_derivatives();
        e.eval_all();
    } catch (granite::invalid_expression const&) {
        // Reported and refused: a syntax, compile or evaluation error.
    }
    return 0;
}
