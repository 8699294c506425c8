#pragma once

// Why a scan stopped or failed, and why a line-end conversion failed, in words: the values the
// engine keeps (engine/problem.h) told from the string table in one language, one line each.

#include "engine/record/problem.h"
#include "report/texts.h"

#include <string>

namespace report {

// The problem in the language of `texts`: what failed, on which file, and what the system said
// ("cannot rename a.igs to a.back: a file of that name already exists", "negative entity type
// number"). Empty for `Complete`. A text the table lacks is replaced by the status's code. The
// names of files are read through `names`.
std::string ProblemText(const engine::ScanProblem& problem, const TextLookup& texts,
                        const NameText& names = NameAsItStands);

// What the system answered, in the language of `texts` ("permission denied"; "system error 5"
// for a code the program does not tell apart). Empty for none.
std::string SystemErrorText(const engine::SystemError& error, const TextLookup& texts);

// The failure of a line-end conversion alone ("cannot create a.igs~!: no space left on the
// device"), as ProblemText gives it after "the line-end conversion failed: ". `path` and
// `error` are those of the conversion's result. Empty when it did not fail.
std::string ConversionText(engine::ConversionStatus status, const std::string& path,
                           const engine::SystemError& error, const TextLookup& texts,
                           const NameText& names = NameAsItStands);

} // namespace report
