// Throughput of the expression scanner alone and of scanner plus grammar, over distinct texts
// (each text is parsed once, as the parse cache does in a run).
#include "expression_scanner.h"

#include "granite/params/expression_impl/expression_driver.h"
#include "granite/params/expression_impl/node.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Netlist-like texts: parameters, scale suffixes, calls, conditionals and node functions.
std::vector<std::string> make_texts(std::size_t n, bool is_long) {
    std::vector<std::string> texts;
    texts.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::string const k = std::to_string(i);
        // The index goes into the names, so no two texts are alike: i = 7 gives
        // w7*sin(2*m_pi*f7*time)+2.5k*(r7-c7)/max(l7,3n).
        std::string t = "w" + k + "*sin(2*m_pi*f" + k + "*time)+2.5k*(r" + k + "-c" + k +
                        ")/max(l" + k + ",3n)";
        if (is_long) {
            t += "+(v(out" + k + ",in)>vth?i(m" + k + ",d)*limit(g" + k + ",0,1):8'hff)**2+pwr(x" +
                 k + ",0.5)*exp(-t" + k + "/tau)+{a" + k + "}(b)c+'b1011*db(vm(n" + k + "))";
        }
        texts.push_back(std::move(t));
    }
    return texts;
}

void scan_distinct_texts(benchmark::State& state) {
    auto const texts = make_texts(4096, state.range(0) != 0);
    // Kept across iterations so that each takes the next text; after 4096 of them the remainder
    // starts again at the first.
    std::size_t i = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string const& text = texts[i++ % texts.size()];
        // The scanner is given this stream's address, so the stream is declared first and outlives
        // it. Both are built for each text, and their set-up is in the measured time.
        std::istringstream in(text);
        granite_expression_impl::expression_scanner scanner(&in);
        scanner.start_with_voltaic3();
        granite_expression_impl::location loc;
        granite_expression_impl::expression_parser::value_type value;
        int tokens = 0;
        int t;
        while ((t = scanner.lex(&value, &loc)) != 0) {
            // No grammar runs here to take over the text, so the loop frees it for these codes. As
            // value is reused from token to token, another code may leave an old pointer in it,
            // which must not be deleted twice. The bounds have to follow the grammar's token
            // numbering.
            if ((t >= 279 && t <= 283) || t >= 289) {
                delete value.text;
            }
            ++tokens;
        }
        benchmark::DoNotOptimize(tokens);
        bytes += text.size();
    }
    // One item is one text, not one token, so the rate compares directly with that of
    // parse_distinct_texts.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void parse_distinct_texts(benchmark::State& state) {
    auto const texts = make_texts(4096, state.range(0) != 0);
    std::size_t i = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string const& text = texts[i++ % texts.size()];
        // Declared before the driver that points to it, so it is destroyed last; freeing the tree
        // is timed too.
        granite::expression_impl::node root;
        granite_expression_impl::expression_driver driver(&root);
        bool const ok = driver.parse(text);
        benchmark::DoNotOptimize(ok);
        bytes += text.size();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

} // namespace

BENCHMARK(scan_distinct_texts)->Arg(0)->Arg(1)->ArgName("long");
BENCHMARK(parse_distinct_texts)->Arg(0)->Arg(1)->ArgName("long");
