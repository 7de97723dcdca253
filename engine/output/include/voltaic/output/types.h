// The small enumerations of the output records: signal kinds, value types of result columns
// and the task kinds the task events announce.
#pragma once

#include <cstdint>

namespace voltaic::output {

// The kind of a signal, carried by every result header and device output variable. The
// measurement engine and the assertions use further values for their own results.
enum et_signal_type : std::int32_t {
    evNodeVoltage = 0, // also node projections and initial node voltages
    evNodeCharge = 1,
    evDeviceParameter = 2, // also initial device parameters
    evDevicePinCurrent = 3,
    evDevicePower = 4,
    evDeviceModelParameter = 5,
    evDeviceInstanceParameter = 6,
    evDeviceNoiseVoltage = 7,
    evDeviceNoiseCurrent = 8,
    evSubcircuitParameter = 9, // a parameter of a subcircuit instance
    evMeasureWaveform = 10,
    evMeasurePoint = 11,
    evAnalysisParameter = 12,
    evGlobalParameter = 13,
    evUnparsedSignal = 14,           // a measure reference still to be parsed at top level
    evUnparsedDeviceSignal = 15,     // one still to be parsed in a device scope (device, text)
    evUnparsedSubcircuitSignal = 16, // one still to be parsed in a subcircuit instance's scope
    evHierPinCurrent = 17,           // a subcircuit instance's pin current
    evHierPower = 18,                // a subcircuit instance's power
    evAnalysisResult = 20,
    evUnknownSignal = 21, // a freshly made result header or signal
};

// The value type of a result column.
enum et_value_type : std::int32_t {
    evNoValue = 0,
    evReal = 1,
    evInteger = 2,
    evText = 3,
    evComplex = 4,
};

// The value type of a device output variable's return type: 1, 2 real; 3, 4 integer; 5, 6 text;
// 7, 8 complex; anything else none.
[[nodiscard]] constexpr et_value_type value_type_of_return_type(std::uint32_t return_type) {
    switch (return_type) {
    case 1:
    case 2:
        return evReal;
    case 3:
    case 4:
        return evInteger;
    case 5:
    case 6:
        return evText;
    case 7:
    case 8:
        return evComplex;
    default:
        return evNoValue;
    }
}

// The kind of a task announced by "output::task_begin"; only kinds below 3 are announced.
enum et_task_type : std::int32_t {
    evBaseTask = 0,        // the main task ("base", "Base level netlist")
    evChangeTask = 1,      // one change block
    evMonteCarloTask = 2,  // one Monte Carlo run
    evNestedSweepTask = 3, // one point of a nested sweep (a child task)
    evTpunchTask = 4,      // the small-signal analyses at transient punch points (a child task)
};

} // namespace voltaic::output
