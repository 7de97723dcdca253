// The analysis of every netlist line a component's template gives, before it is written: by the
// line's element letter it records the design's device names, output variables, sweep
// parameters, sources and source frequencies in the run's netlist information, registers the
// models the lines use in the run's model manager, and inlines the points of piecewise-linear
// sources read from a file.
//
// Recipe: make one analysis per run on the generator's TNetlistRun and model registrations,
// then call
// ProcessNetlistLines with each component's evaluated lines in both passes; the information is
// gathered in the initialisation pass only, the lines are rewritten in both.
#pragma once

#include "lumenta/netlist/netlist_template.h"
#include "lumenta/netlist/netlist_writer.h"

#include <istream>
#include <string>
#include <string_view>

namespace host::sdk {
class IComponentImplementation;
}

namespace lumenta {

class TModelRegistrations;
class TNetlistRun;

class TNetlistLineAnalysis {
public:
    TNetlistLineAnalysis(TNetlistRun& ARun, TModelRegistrations& ARegistrations)
        : fRun(ARun), fRegistrations(ARegistrations) {}

    // Analyses each line in order and stores back the lines that changed.
    void ProcessNetlistLines(TTemplateStrings& ALines,
                             host::sdk::IComponentImplementation const* AImplementation);
    // One line; ALines is the whole list it came from (a subcircuit call looks for a definition
    // among them). Empty lines and lines not starting with an element letter are left alone.
    void ProcessNetlistLine(std::string& ALine,
                            host::sdk::IComponentImplementation const* AImplementation,
                            TTemplateStrings const& ALines);
    // The rest of a source line after its name and two nodes: counts an AC source with a
    // non-zero (or brace expression) magnitude and registers the transient function's
    // frequency.
    void ScanSourceLine(std::string ARest);
    // Widens the run's frequency range by x (hertz); nothing for x not above 0.
    void RegisterFrequency(double x);
    // Replaces "PWL(FILE=name)" by the points the file holds; a missing file keeps
    // "FILE=<full name>" and reports "could not locate PWL data file: <full name>". The
    // implementation (which may be absent) names the part messages go to.
    void ExpandPwlFile(std::string& ALine,
                       host::sdk::IComponentImplementation const* AImplementation);

private:
    void Report(et_netlist_message AClass,
                host::sdk::IComponentImplementation const* AImplementation,
                std::string const& AText);

    TNetlistRun& fRun;
    TModelRegistrations& fRegistrations;
};

// The data of a piecewise-linear source file as one line of points: each line trimmed, a
// leading "+" dropped, lines starting with "*" or ";" and empty lines skipped, a ";" comment
// cut off, the rest joined by single blanks. Any bytes are accepted.
[[nodiscard]] std::string ReadPwlData(std::istream& AFile);

// Removes the next token from the front of the text and returns it. Tokens are separated by
// tabs, blanks, "(", ")", "," and "="; the blanks after the token go too, and the commas and
// equals signs among them when ASkipCommaAndEquals is set.
[[nodiscard]] std::string ReadToken(std::string& AText, bool ASkipCommaAndEquals);
// The same from the end of the text.
[[nodiscard]] std::string ReadLastToken(std::string& AText, bool ASkipCommaAndEquals);

// Whether a resistor's template is a potentiometer: its prefix starts with "R" and the
// template holds the two lines @"DESIGNATOR"A and \n@"DESIGNATOR"B. ASpicePrefix is the
// implementation's "Spice Prefix" and ATemplate its "Netlist" as the generator reads them
// (U+017D already written as "||").
[[nodiscard]] bool IsPotentiometerImplementation(std::string_view ASpicePrefix,
                                                 std::string_view ATemplate);
// The stricter form the template evaluation uses: the implementation's own prefix, the
// upper-cased template starting with @"DESIGNATOR"A and a blank, and holding
// \n@"DESIGNATOR"B and a blank later on.
[[nodiscard]] bool IsPotentiometerTemplate(std::string_view AOwnSpicePrefix,
                                           std::string_view ATemplate);
// The two tests on an implementation: its "Spice Prefix" and "Netlist" (its own, else its
// part's), and for the template form its own "Spice Prefix"; false without an implementation.
[[nodiscard]] bool
IsPotentiometerImplementation(host::sdk::IComponentImplementation const* AImplementation);
[[nodiscard]] bool
IsPotentiometerTemplate(host::sdk::IComponentImplementation const* AImplementation,
                        std::string_view ATemplate);

} // namespace lumenta
