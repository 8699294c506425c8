#pragma once

// The findings of a run as one SARIF 2.1.0 log (the standard form of static analysis results
// that editors and CI servers show): the tool with one rule per finding code, one result per
// kept finding with the file, line and column, and the files that could not be checked as
// notifications of the tool's run. The log is written in three parts, so that a run over many
// files never holds the whole log: the head, the results of each file as they come, the tail.

#include "report/output.h"
#include "report/texts.h"

#include <string>
#include <vector>

namespace report {

// The head of the log, up to the opening of the run's "results" array: "$schema", "version",
// and the run's tool ("brevantix-check", `version`) with its rules, one per finding code in the
// order of the codes (so that a result's "ruleIndex" is its code's index): the code as "id", its
// label of the user's language (from `texts`) as "shortDescription", its severity as
// "defaultConfiguration.level" ("error", "warning", "note"). `language` is the run's language
// tag ("en", "fr").
std::string SarifHead(const std::string& version, const std::string& language,
                      const TextLookup& texts);

// The results of one file's kept findings, in file order, separated by ",", without brackets
// (empty when there are none): "ruleId", "ruleIndex", "level", the worded "message", and the
// location: the file as a URI reference, the line and, when it helps, the column (a finding
// about the whole file, line 0, has no region).
std::string SarifResults(const FileCheck& check, const FindingWording& wording);

// The notification of a file that could not be checked to its end ("not-analysed" or
// "failed"): level "error", its `Failure` as the message, the file as its location, its status
// under "properties". Empty for a sound or faulty file.
std::string SarifNotification(const FileCheck& check);

// The end of the log after the results: the invocation with `exitCode`, "executionSuccessful"
// (every file could be checked: an exit status below 2) and the notifications, then the run's
// "properties" when `properties` (a JSON object's text) is not empty. Ends with "\n".
std::string SarifTail(int exitCode, const std::vector<std::string>& notifications,
                      const std::string& properties = {});

// A path as a URI reference: a relative path percent-encoded as it stands ("parts/a%20b.igs"),
// an absolute one as a "file" URI ("file:///srv/vault/a.igs"). Every byte but the unreserved
// characters and "/" is percent-encoded, so a name that is not UTF-8 keeps its bytes.
std::string PathUri(const std::string& path);

} // namespace report
