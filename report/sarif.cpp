/*
 * Turns one file check at a time into pieces of a SARIF log. The caller concatenates them in
 * order: SarifHead, then the SarifResults of each file (with "," between non-empty pieces), then
 * SarifTail, which carries the SarifNotification strings gathered along the way. The head leaves
 * the run's "results" array open and the tail closes it along with every enclosing bracket. So the
 * pieces make valid JSON only when all are written, in that order. Locations share one encoding of
 * paths through PathUri, and levels share one mapping of severities through LevelOf.
 */
#include "report/sarif.h"

#include "ui_text/finding_text.h"

#include <nlohmann/json.hpp>
#include <sstream>

namespace report {

namespace {

using Json = nlohmann::ordered_json;

// The schema address written as the log's "$schema" member, before the version and the run.
constexpr const char* kSchema =
    "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/sarif-schema-2.1.0.json";

// Compact text with no indentation, non-ASCII left as it is, and invalid UTF-8 replaced rather
// than thrown on. A wording or file name with stray bytes still gives a log instead of an
// exception.
std::string Dump(const Json& j)
{
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Maps a severity to a SARIF level. Notice, and any value the switch does not name, falls through
// to "note".
const char* LevelOf(engine::Severity severity)
{
    switch (severity) {
    case engine::Severity::Error:
        return "error";
    case engine::Severity::Warning:
        return "warning";
    case engine::Severity::Notice:
        break;
    }
    return "note";
}

// A fresh object per call; SarifResults builds one per file and copies it into each result.
Json ArtifactLocation(const std::string& path)
{
    Json location = Json::object();
    location["uri"] = PathUri(path);
    return location;
}

} // namespace

// Walks the path byte by byte. Unreserved bytes and "/" are kept, and every other byte becomes "%"
// plus two upper-case hex digits.
std::string PathUri(const std::string& path)
{
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = path;
#ifdef _WIN32
    for (char& c : text) {
        if (c == '\\')
            c = '/';
    }
    // After the backslashes turn into slashes, a colon in the second place marks a drive.
    // "C:\vault\a b.igs" becomes "C:/vault/a b.igs" and counts as absolute.
    const bool absolute = text.size() >= 2 && text[1] == ':';
#else
    const bool absolute = !text.empty() && text.front() == '/';
#endif
    // Only absolute paths get a scheme; a relative one stays a relative reference, so
    // "parts/a.igs" is left unchanged.
    std::string uri = absolute ? "file://" : "";
#ifdef _WIN32
    if (absolute)
        uri += '/';
#endif
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The unreserved set of URI syntax, plus "/" so that the path separators survive.
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~' || c == '/';
#ifdef _WIN32
        // The drive's colon stays as it is ("file:///C:/parts/a.igs").
        if (absolute && i == 1) {
            // Skips the encoding below for the drive's colon only. Every other colon is still
            // percent-encoded.
            uri += ':';
            continue;
        }
#endif
        if (unreserved) {
            uri += static_cast<char>(c);
        } else {
            // The high and low nibbles pick the hex digits: a blank, 0x20, gives "%20", and the
            // byte 0xFF gives "%FF".
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0xFu];
        }
    }
    // A relative path whose first part holds a colon would read as a scheme: "./" keeps it a
    // path.
    if (!absolute && text.find(':') != std::string::npos && text.find(':') < text.find('/'))
        uri = "./" + uri;
    // For "c:d/a.igs" the colon comes before the first "/", so the result is "./c%3Ad/a.igs". With
    // no "/" at all, find gives npos and any colon triggers the prefix.
    return uri;
}

// Builds the tool and its rules as JSON, then writes the outer frame by hand so the log can stop
// inside the open results array.
std::string SarifHead(const std::string& version, const std::string& language,
                      const TextLookup& texts)
{
    Json rules = Json::array();
    // One rule per code, in code order, so a result's "ruleIndex" from IndexOf points at the rule
    // whose "id" is the same code.
    for (std::size_t index = 0; index < engine::kFindingCodeCount; ++index) {
        const auto code = static_cast<engine::FindingCode>(index);
        const std::string name(engine::CodeName(code));
        Json rule = Json::object();
        rule["id"] = name;
        Json text = Json::object();
        text["text"] =
            TextOr(texts, ui_text::kFirstCodeLabelText + static_cast<std::int32_t>(index), name);
        rule["shortDescription"] = std::move(text);
        Json configuration = Json::object();
        configuration["level"] = LevelOf(engine::SeverityOf(code));
        rule["defaultConfiguration"] = std::move(configuration);
        rules.push_back(std::move(rule));
    }
    Json driver = Json::object();
    driver["name"] = "brevantix-check";
    driver["version"] = version;
    driver["rules"] = std::move(rules);
    Json tool = Json::object();
    tool["driver"] = std::move(driver);
    // Written up to the results, which follow file by file.
    std::string head = "{\"$schema\":" + Dump(kSchema) + ",\"version\":\"2.1.0\",\"runs\":[{";
    head += "\"tool\":" + Dump(tool);
    head += ",\"language\":" + Dump(language);
    // Columns count characters, each byte of a card being one (Latin-1).
    head += ",\"columnKind\":\"unicodeCodePoints\"";
    // Left open: each file's results and the tail's "]" follow.
    head += ",\"results\":[";
    return head;
}

// Gives nothing when the check holds no result, so a file that could not be analysed adds no
// results, only a notification.
std::string SarifResults(const FileCheck& check, const FindingWording& wording)
{
    std::string out;
    if (!check.Outcome.Result)
        return out;
    // Built once per file and copied into every result's location.
    const Json artifact = ArtifactLocation(check.Path);
    check.Outcome.Findings.ForEach([&](const engine::Finding& finding) {
        Json result = Json::object();
        result["ruleId"] = std::string(engine::CodeName(finding.Code));
        result["ruleIndex"] = engine::IndexOf(finding.Code);
        result["level"] = LevelOf(engine::SeverityOf(finding.Code));
        Json message = Json::object();
        // Without a wording function, the message is the code's name.
        message["text"] = wording ? wording(finding) : std::string(engine::CodeName(finding.Code));
        result["message"] = std::move(message);
        Json physical = Json::object();
        physical["artifactLocation"] = artifact;
        if (finding.Line > 0) {
            Json region = Json::object();
            region["startLine"] = finding.Line;
            if (finding.Column > 0)
                region["startColumn"] = finding.Column;
            physical["region"] = std::move(region);
        }
        Json location = Json::object();
        location["physicalLocation"] = std::move(physical);
        result["locations"] = Json::array({std::move(location)});
        // A comma goes only between results, so the caller must add its own comma between the
        // pieces of two files.
        if (!out.empty())
            out += ',';
        out += Dump(result);
    });
    return out;
}

std::string SarifNotification(const FileCheck& check)
{
    // Files that are sound or faulty were checked to the end and give an empty string. The caller
    // is expected to leave such empty strings out of the list given to SarifTail.
    if (check.Status != Verdict::NotAnalysed && check.Status != Verdict::Failed)
        return {};
    Json notification = Json::object();
    notification["level"] = "error";
    Json message = Json::object();
    // With no failure text, the path alone becomes the message, so the notification's "text" is
    // never empty for a named file.
    message["text"] = check.Failure.empty() ? check.Path : check.Failure;
    notification["message"] = std::move(message);
    Json physical = Json::object();
    physical["artifactLocation"] = ArtifactLocation(check.Path);
    Json location = Json::object();
    location["physicalLocation"] = std::move(physical);
    notification["locations"] = Json::array({std::move(location)});
    Json properties = Json::object();
    properties["status"] = VerdictName(check.Status);
    notification["properties"] = std::move(properties);
    return Dump(notification);
}

std::string SarifTail(int exitCode, const std::vector<std::string>& notifications,
                      const std::string& properties)
{
    // The "]" closes the results array that SarifHead left open. Exit codes 0 and 1 count as a
    // successful run, and 2 and above do not.
    std::string tail = "],\"invocations\":[{\"exitCode\":" + std::to_string(exitCode) +
                       ",\"executionSuccessful\":" + (exitCode < 2 ? "true" : "false") +
                       ",\"toolExecutionNotifications\":[";
    for (std::size_t i = 0; i < notifications.size(); ++i) {
        if (i > 0)
            tail += ',';
        tail += notifications[i];
    }
    // Closes the notifications array and the invocation, then the invocations array.
    tail += "]}]";
    if (!properties.empty())
        tail += ",\"properties\":" + properties;
    // Closes the run object, the "runs" array and the log object, in that order.
    tail += "}]}\n";
    return tail;
}

} // namespace report
