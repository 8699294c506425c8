#pragma once

// One file's report as the console checker prints it for that file alone, made in one place for
// both programs: the verdict and the failure of a scan's outcome, the JSON line and the text
// tree; and the desktop program's message when a report could not be saved.

#include "engine/io/whole_file.h"
#include "engine/scan/scan.h"
#include "report/output.h"
#include "report/texts.h"

#include <optional>
#include <string>

namespace report {

// What became of the file: NotAnalysed without a record or without a copy name (nothing was
// read), Failed when the scan passed a failure on after the reading or stopped early, Faulty
// with a fault of the tally or an error finding (with `strict`, a warning finding too; notices
// never count), Sound otherwise.
Verdict VerdictOf(const FileCheck& check, bool strict);

// Why a file is neither sound nor faulty, in the neutral wording (scripts read it), the path
// first: "a.igs: no such ordinary file", "a.igs:12: the scan stopped early: ...". Empty for a
// sound or faulty file.
std::string FailureOf(const FileCheck& check);

// The same in the language of `texts`, for the user's eyes (the console checker's stderr).
std::string FailureOf(const FileCheck& check, const TextLookup& texts);

// The check of the file `path` from its scan's `outcome`, with the analysis state after that
// scan (the tally, its labels and the entity names in the user's language); verdict and failure
// as above.
FileCheck CheckOfScan(std::string path, engine::ScanOutcome outcome,
                      const engine::AnalysisState& state, bool strict = false);

// The two forms of a file's report.
enum class ReportForm
{
    Json, // brevantix-check --json
    Text, // brevantix-check
};

// Whether the text form shows a tree: the file was read (a record and a copy name). A file that
// was not read has no tree, only its message.
bool HasAnalysisTree(const FileCheck& check);

// What brevantix-check prints on its output for this file alone, in the language of `texts`:
// the JSON line with the findings worded, then "\n"; or the analysis tree, every node expanded
// (LayOutTree), empty when the file was not read.
std::string ReportOf(const FileCheck& check, ReportForm form, const TextLookup& texts);

// The message when a report could not be saved as `path`: "The report could not be saved as
// PATH:", what failed with the system's answer (ProblemText's words: "cannot create PATH:
// permission denied") and a full stop, an empty line, then what to check. Lines are separated
// by CR LF. Nothing when the table lacks one of the texts, or when `result` is no failure.
std::optional<std::string> SaveFailureMessage(const std::string& path,
                                              const engine::WholeFileResult& result,
                                              const TextLookup& loadText,
                                              const NameText& nameText = NameAsItStands);

} // namespace report
