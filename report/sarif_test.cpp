// The parts of the SARIF log that the schema test over whole runs can't tell apart: how a path
// becomes a URI reference, and what a file's results and notification hold.

#include "report/sarif.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace report {
namespace {

// Each row pairs a path with the URI reference it must give. Rows for the colon-first path and
// absolute paths differ by platform, since only Windows reads "c:" as a drive.
TEST(SarifUri, PathsBecomeUriReferences)
{
    struct Case
    {
        const char* Name;
        std::string Path;
        std::string Uri;
    };
    // The cases cover kept bytes, a blank, "%" and "#" (which would otherwise start an escape or a
    // fragment), control bytes, non-UTF-8 and UTF-8 bytes, and a colon before or after the first
    // "/".
    const Case cases[] = {
        {"relative stays relative", "parts/a.igs", "parts/a.igs"},
        {"unreserved characters as they are", "A-z_0.9~/b.IGES", "A-z_0.9~/b.IGES"},
        {"blank", "a b.igs", "a%20b.igs"},
        {"percent and hash", "100%#1.igs", "100%25%231.igs"},
        {"line end", "new\nline.igs", "new%0Aline.igs"},
        {"bytes that are not UTF-8", "\xff\xfe.igs", "%FF%FE.igs"},
        {"UTF-8 by its bytes", "\xc3\xa9.igs", "%C3%A9.igs"},
        {"a colon after the first part", "d/c:a.igs", "d/c%3Aa.igs"},
#ifndef _WIN32
        {"a colon in the first part would read as a scheme", "c:d/a.igs", "./c%3Ad/a.igs"},
        {"absolute as a file URI", "/srv/vault/a b.igs", "file:///srv/vault/a%20b.igs"},
#else
        {"absolute as a file URI", "C:\\vault\\a b.igs", "file:///C:/vault/a%20b.igs"},
#endif
    };
    // Each row runs, and a failing one is named by its Name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(PathUri(c.Path), c.Uri);
    }
}

// Joins head, results and tail the way a run would, then parses the text, so a bracket left open
// or closed twice fails the parse.
TEST(SarifLog, HeadAndTailMakeOneLogWithTheNotifications)
{
    // A table with no texts, so every rule's description falls back to its code.
    const TextLookup none = [](std::int32_t) { return std::optional<std::string>(); };
    FileCheck missing;
    missing.Path = "gone.igs";
    missing.Status = Verdict::NotAnalysed;
    missing.Failure = "gone.igs: no such ordinary file";
    FileCheck sound;
    sound.Status = Verdict::Sound;
    EXPECT_EQ(SarifNotification(sound), "");
    // The not-analysed file has no result, so its SarifResults is empty and adds nothing between
    // the head's "[" and the tail's "]".
    const std::string log = SarifHead("1.2.3", "fr", none) + SarifResults(missing, {}) +
                            SarifTail(2, {SarifNotification(missing)}, R"({"a":1})");
    const auto j = nlohmann::json::parse(log);
    const auto& run = j["runs"][0];
    EXPECT_EQ(j["version"], "2.1.0");
    EXPECT_EQ(run["language"], "fr");
    EXPECT_EQ(run["tool"]["driver"]["rules"].size(), engine::kFindingCodeCount);
    // The third code in code order; the rule's index matches its code's place.
    EXPECT_EQ(run["tool"]["driver"]["rules"][2]["id"], "line-too-long");
    EXPECT_EQ(run["tool"]["driver"]["rules"][2]["shortDescription"]["text"], "line-too-long")
        << "the code stands in for a label the table lacks";
    // The results array, opened by the head and closed by the tail, stays valid when empty.
    EXPECT_TRUE(run["results"].empty());
    const auto& invocation = run["invocations"][0];
    EXPECT_EQ(invocation["exitCode"], 2);
    EXPECT_EQ(invocation["executionSuccessful"], false);
    const auto& notification = invocation["toolExecutionNotifications"][0];
    EXPECT_EQ(notification["message"]["text"], "gone.igs: no such ordinary file");
    EXPECT_EQ(notification["locations"][0]["physicalLocation"]["artifactLocation"]["uri"],
              "gone.igs");
    EXPECT_EQ(notification["properties"]["status"], "not-analysed");
    EXPECT_EQ(run["properties"]["a"], 1);
}

} // namespace
} // namespace report
