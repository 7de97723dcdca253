// The process-wide accuracy presets: per transient accuracy level (1 tightest, 4 the default,
// 7 loosest) the numeric, integer and text settings the transient analysis takes for what its
// statement leaves out, and three general presets of four tolerances each.
//
//   auto* a = accuracy_settings::instance();      // built and filled on first use
//   a->get_transient_opt(4, accuracy_settings::evTranReltol);   // 0.001
//   a->report_settings();                          // both tables on standard output
//   accuracy_settings::shutdown();                 // the next instance() builds a fresh one
//
// instance() takes no lock: the simulation thread calls it first.
#pragma once

#include "voltaic/base/export.h"

#include <cstdint>
#include <map>
#include <string>

namespace voltaic::analysis {

class VOLTAIC_SOLVER_API accuracy_settings {
public:
    enum et_tran_double_opt : std::int32_t {
        evTranReltol = 0,
        evTranVabstol = 1,
        evTranIabstol = 2,
        evTranLteratio = 3,
        evTranLterelratioScale = 4,
        evTranLatencyratio = 5,
        evTranMultirateratio = 6,
        evTranTminscale = 7,
        evTranLtemin = 8,
        evTranLtemax = 9,
        evTranKcltol = 10,
    };
    enum et_tran_int_opt : std::int32_t { evTranTurbo = 0, evTranMaxiters = 1 };
    enum et_tran_string_opt : std::int32_t {
        evTranRelref = 0,
        evTranLtecheck = 2,
        evTranOptstep = 3
    };
    enum et_gen_double_opt : std::int32_t {
        evGenReltol = 0,
        evGenVabstol = 1,
        evGenIabstol = 2,
        evGenKcltol = 3
    };
    enum et_gen_int_opt : std::int32_t {};
    enum et_gen_string_opt : std::int32_t {};

    // Names (setting -> printed name) and values (key -> setting -> value), both in order.
    template <class Key, class Setting, class Value> class storage {
    public:
        void set_name(Setting s, std::string const& name) { names[s] = name; }
        void set_value(Key const& key, Setting s, Value const& value) { values[key][s] = value; }
        // Throws the int 1 when the key or the setting is missing.
        [[nodiscard]] Value const& get_value(Key const& key, Setting s) const {
            auto const k = values.find(key);
            if (k == values.end())
                throw 1;
            auto const v = k->second.find(s);
            if (v == k->second.end())
                throw 1;
            return v->second;
        }

        std::map<Setting, std::string> names;
        std::map<Key, std::map<Setting, Value>> values;
    };

    static accuracy_settings* instance();
    static void shutdown();

    accuracy_settings() = default;
    accuracy_settings(accuracy_settings const&) = delete;
    accuracy_settings& operator=(accuracy_settings const&) = delete;
    ~accuracy_settings() = default;

    void populate();
    void set_transient_opt_name(et_tran_double_opt s, std::string const& name);
    void set_transient_accuracy(std::uint64_t level, double reltol, double vabstol, double iabstol,
                                double kcltol, double lteratio, double lterelratio_scale,
                                double latencyratio, double multirateratio, double ltemin,
                                double ltemax, double tminscale, std::int32_t turbo,
                                std::int32_t maxiters, std::string const& relref,
                                std::string const& ltecheck, std::string const& optstep);
    void set_general_accuracy(std::string const& preset, double reltol, double vabstol,
                              double iabstol, double kcltol);

    // 0 (or the empty text) when the level or the setting is missing.
    [[nodiscard]] double get_transient_opt(std::uint64_t level, et_tran_double_opt s) const;
    [[nodiscard]] std::string get_transient_opt(std::uint64_t level, et_tran_string_opt s) const;
    // Throws the int 1 when missing; the transient parameters take 0 then.
    [[nodiscard]] std::int32_t get_transient_int_opt(std::uint64_t level, et_tran_int_opt s) const;

    // The transient table for levels 1..7 and the general table for the three presets.
    void report_settings() const;

    storage<std::uint64_t, et_tran_double_opt, double> tran_doubles;
    storage<std::uint64_t, et_tran_int_opt, std::int32_t> tran_ints;
    storage<std::uint64_t, et_tran_string_opt, std::string> tran_strings;
    storage<std::string, et_gen_double_opt, double> gen_doubles;
    storage<std::string, et_gen_int_opt, std::int32_t> gen_ints;
    storage<std::string, et_gen_string_opt, std::string> gen_strings;

    static accuracy_settings* csInstance;
    static bool csCreatedInstance;
};

} // namespace voltaic::analysis
