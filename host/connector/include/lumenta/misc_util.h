// Small helpers of every connector unit: the processor facts and the processor-count rule of
// simulator runs, text files with CR LF lines, moving a file over another, and the check of
// the free-text parameters of an analysis statement.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumenta::MiscUtil {

[[nodiscard]] bool IsCpuidAvailable();
// Long mode from CPUID leaf 0x80000001; false when the extended leaves are missing.
[[nodiscard]] bool HasLongMode();
[[nodiscard]] bool Is64BitProcessor();

// The logical processors the system reports.
[[nodiscard]] int GetProcessorCount();
// 1 on machines of fewer than three processors, else 2.
[[nodiscard]] int GetDefaultCpuCount(int processors = GetProcessorCount());
// The processor count of a run for the requested count: 1 for 1; the default count for 2 and
// more; for 0 and less -1 (the simulator chooses) when "LMSE_AUTO_NUMCPUS" is TRUE, YES or 1
// in any case, else the default count. Only a result above 0 is passed to the simulator.
[[nodiscard]] int GetSimulatorCpuCount(int requested, int processors = GetProcessorCount());

// Creates the file or empties it; raises io_error when it cannot.
void ClearTextFile(std::string const& file_name);
// Appends the line and CR LF to an existing file; raises io_error when the file is missing or
// cannot be written.
void AppendLineToFile(std::string const& file_name, std::string_view line);
// Moves the source over the destination: false, with nothing changed, when the source is
// missing. The destination is replaced in one step (a rename), so a failed move keeps it;
// across file systems the source is copied beside the destination first. Raises io_error when
// the move or copy fails.
[[nodiscard]] bool MoveFileReplacing(std::string const& source, std::string const& destination);

// The parameter names the analysis statement accepts (".DC", ".AC", ".OP", ".TRAN",
// ".OPTIONS", in any case), upper case in list order; empty for any other keyword.
[[nodiscard]] std::vector<std::string> GetAllowedParameterNames(std::string_view keyword);
// Checks the free text of an analysis statement's additional-parameters box (the keyword, then
// "name=value" pairs and flags, continuation lines starting "+ "): true when every parameter
// is allowed. normalized_text is the text rebuilt with single blanks (always set; after a
// failure it ends with the part not yet examined); error_message says what failed.
[[nodiscard]] bool CheckOptionsText(std::string_view text, std::string_view keyword,
                                    std::string& error_message, std::string& normalized_text);

} // namespace lumenta::MiscUtil
