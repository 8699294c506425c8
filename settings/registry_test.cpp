/*
 * Checks the layer's helpers on their own, each against a fresh FakeRegistry. Its status fields
 * are set to make a chosen step fail, and its OpenHandles count shows whether every opened key was
 * closed again. JoinKeyPath, QueryValueData, SetValueData and ReadValueText are driven by tables
 * of inputs with their expected results. ReadSetting, WriteSetting and CreateKeyValue are followed
 * through failing opens, creations and writes, and RealRootHandle through known and unknown roots.
 * Messages meant for the user are read back from RecordingSink as text, caption and icon.
 */
#include "test_support.h"

#include "settings/registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace settings::testing {
namespace {

constexpr RootKey kHkcu = kHkeyCurrentUser;

// parts always holds four entries because JoinKeyPath takes four; an empty entry is a part to
// skip.
struct JoinCase
{
    const char* name;
    const char* parts[4];
    const char* joined;
};

class JoinKeyPathTest : public ::testing::TestWithParam<JoinCase>
{
};

TEST_P(JoinKeyPathTest, Joins)
{
    const JoinCase& c = GetParam();
    EXPECT_EQ(JoinKeyPath(c.parts[0], c.parts[1], c.parts[2], c.parts[3]), c.joined);
}

// In DoubledBackslashesCollapse the literal holds a, four backslashes and b, and they become a
// single separator. EndsStay shows that one backslash at either end is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, JoinKeyPathTest,
    ::testing::Values(
        JoinCase{"Settings",
                 {"SOFTWARE", "Brevantix V1.00", "Settings", ""},
                 "SOFTWARE\\Brevantix V1.00\\Settings"},
        JoinCase{"EmptyPartsSkipped", {"SOFTWARE", "", "Settings", ""}, "SOFTWARE\\Settings"},
        JoinCase{"AllEmpty", {"", "", "", ""}, ""},
        JoinCase{"EmptyFirstPart", {"", "A", "", "B"}, "A\\B"},
        JoinCase{"TrailingBackslashNotDoubled", {"SOFTWARE\\", "App", "", ""}, "SOFTWARE\\App"},
        JoinCase{"DoubledBackslashesCollapse", {"a\\\\\\\\b", "c", "", ""}, "a\\b\\c"},
        JoinCase{"SlashesBecomeBackslashes", {"a/b", "c/d", "", ""}, "a\\b\\c\\d"},
        JoinCase{"EndsStay", {"\\a", "b\\", "", ""}, "\\a\\b\\"},
        // Slashes are turned after the doubled backslashes were collapsed.
        JoinCase{"SlashBesideBackslash", {"a/\\b", "", "", ""}, "a\\\\b"},
        JoinCase{
            "SpacesAndNonAscii", {"Control Panel", "caf\xE9", "", ""}, "Control Panel\\caf\xE9"}),
    CaseName());

struct QueryCase
{
    const char* name;
    ValueType type;
    std::vector<std::uint8_t> data;
    Status status;
    RegistryValue value;
};

class QueryValueDataTest : public ::testing::TestWithParam<QueryCase>
{
};

TEST_P(QueryValueDataTest, Converts)
{
    const QueryCase& c = GetParam();
    FakeRegistry registry;
    registry.Put(kHkcu, "K", "v", c.type, c.data);
    KeyHandle key = kNoKey;
    ASSERT_EQ(registry.OpenKey(kHkcu, "K", key), kSuccess);
    // value and type start at values no case expects, so each case proves that both are written,
    // even on failure.
    RegistryValue value = RegistryValue::Number(99);
    ValueType type = 1234;
    EXPECT_EQ(QueryValueData(registry, key, "v", value, type), c.status);
    EXPECT_EQ(value, c.value);
    // The stored type is reported even when the conversion fails with kMoreData or kUnhandledType.
    EXPECT_EQ(type, c.type);
    registry.CloseKey(key);
}

// Numbers are four little-endian bytes read as signed, so FE FF FF FF is -2 and FF FF FF 7F is the
// largest. Five bytes for a number are refused with kMoreData rather than read in part. A text
// without a final NUL keeps its last byte, so only a trailing NUL is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueryValueDataTest,
    ::testing::Values(
        QueryCase{"Text", kRegSz, Bytes("True", true), kSuccess, RegistryValue::Text("True")},
        QueryCase{"OnlyNul", kRegSz, Bytes("", true), kSuccess, RegistryValue::Text("")},
        QueryCase{"NoData", kRegSz, {}, kSuccess, RegistryValue::Text("")},
        QueryCase{"TextWithoutNulKeepsLastByte", kRegSz, Bytes("ab"), kSuccess,
                  RegistryValue::Text("ab")},
        QueryCase{"ExpandableNotExpanded", kRegExpandSz, Bytes("%PATH%", true), kSuccess,
                  RegistryValue::Text("%PATH%")},
        QueryCase{"Binary", kRegBinary, {1, 171, 0}, kSuccess, RegistryValue::Text("01 AB 00")},
        QueryCase{"BinaryOneByte", kRegBinary, {0x0F}, kSuccess, RegistryValue::Text("0F")},
        QueryCase{"BinaryEmpty", kRegBinary, {}, kSuccess, RegistryValue::Text("")},
        QueryCase{"Number", kRegDword, {7, 0, 0, 0}, kSuccess, RegistryValue::Number(7)},
        QueryCase{"NegativeNumber",
                  kRegDword,
                  {0xFE, 0xFF, 0xFF, 0xFF},
                  kSuccess,
                  RegistryValue::Number(-2)},
        QueryCase{"LargestNumber",
                  kRegDword,
                  {0xFF, 0xFF, 0xFF, 0x7F},
                  kSuccess,
                  RegistryValue::Number(2147483647)},
        QueryCase{"NumberTooLong", kRegDword, {1, 0, 0, 0, 0}, kMoreData, RegistryValue::Text("")},
        QueryCase{"BigEndianNotHandled",
                  kRegDwordBigEndian,
                  {0, 0, 0, 7},
                  kUnhandledType,
                  RegistryValue::Text("")},
        QueryCase{"TextListNotHandled", kRegMultiSz, Bytes("a", true), kUnhandledType,
                  RegistryValue::Text("")}),
    CaseName());

TEST(QueryValueData, FailedQueriesLeaveTheValueEmptyText)
{
    FakeRegistry registry;
    registry.PutText(kHkcu, "K", "v", "x");
    RegistryValue value = RegistryValue::Number(1);
    ValueType type = 0;
    // An unset handle fails before any lookup and still resets the value to empty text.
    EXPECT_EQ(QueryValueData(registry, kNoKey, "v", value, type), kInvalidHandle);
    EXPECT_EQ(value, RegistryValue::Text(""));

    KeyHandle key = kNoKey;
    ASSERT_EQ(registry.OpenKey(kHkcu, "K", key), kSuccess);
    EXPECT_EQ(QueryValueData(registry, key, "other", value, type), kFileNotFound);
    EXPECT_EQ(value, RegistryValue::Text(""));

    // The size was read, the data was not: a text becomes empty, a number stays the empty text.
    registry.dataQueryStatus = kMoreData;
    EXPECT_EQ(QueryValueData(registry, key, "v", value, type), kMoreData);
    EXPECT_EQ(value, RegistryValue());
    // Put after dataQueryStatus was set, so the number's data query fails the same way.
    registry.Put(kHkcu, "K", "n", kRegDword, {1, 0, 0, 0});
    EXPECT_EQ(QueryValueData(registry, key, "n", value, type), kMoreData);
    EXPECT_EQ(value, RegistryValue::Text(""));
    registry.CloseKey(key);
}

TEST(ReadSetting, GivesTheStoredValueOrTheDefault)
{
    FakeRegistry registry;
    const std::string path = "SOFTWARE\\App\\Sec";
    registry.PutText(kHkcu, path, "text", "False");
    registry.PutText(kHkcu, path, "nul", "");
    registry.Put(kHkcu, path, "number", kRegDword, {7, 0, 0, 0});
    registry.Put(kHkcu, path, "zero", kRegDword, {0, 0, 0, 0});
    registry.Put(kHkcu, path, "other", kRegMultiSz, Bytes("a", true));

    struct Case
    {
        const char* name;
        RegistryValue value;
    };
    // A stored empty text and a type the layer doesn't convert both give the default, while a
    // stored zero is a number like any other.
    const Case cases[] = {
        {"text", RegistryValue::Text("False")}, {"nul", RegistryValue::Text("dflt")},
        {"number", RegistryValue::Number(7)},   {"zero", RegistryValue::Number(0)},
        {"other", RegistryValue::Text("dflt")}, {"missing", RegistryValue::Text("dflt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The layer opens SOFTWARE joined with App and Sec, which is the path the values were put
        // under.
        EXPECT_EQ(ReadSetting(registry, "App", "Sec", c.name, "dflt", kHkcu, "SOFTWARE"), c.value);
        // Checked inside the loop so that a leaked handle is tied to the case SCOPED_TRACE names.
        EXPECT_EQ(registry.OpenHandles(), 0);
    }
}

TEST(ReadSetting, FailingOpenGivesDefaultAndLeavesNoKeyOpen)
{
    FakeRegistry registry;
    registry.PutText(kHkcu, "SOFTWARE\\App\\Sec", "v", "True");
    registry.openStatus = kAccessDenied;
    // The value exists, but a refused open still yields the default.
    EXPECT_EQ(ReadSetting(registry, "App", "Sec", "v", "", kHkcu, "SOFTWARE"),
              RegistryValue::Text(""));
    EXPECT_EQ(registry.OpenHandles(), 0);
}

TEST(WriteSetting, StoresTextWithItsNulAndAlwaysAnswersTrue)
{
    FakeRegistry registry;
    // An empty text is still stored as one byte, its NUL.
    EXPECT_TRUE(WriteSetting(registry, "App", "Sec", "empty", "", kHkcu, "SOFTWARE"));
    EXPECT_TRUE(WriteSetting(registry, "App", "Sec", "on", "True", kHkcu, "SOFTWARE"));
    const auto empty = registry.Get(kHkcu, "SOFTWARE\\App\\Sec", "empty");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->type, kRegSz);
    EXPECT_EQ(empty->data, Bytes("", true)); // size 1
    EXPECT_EQ(registry.Get(kHkcu, "SOFTWARE\\App\\Sec", "on")->data, Bytes("True", true));

    // Neither a refused creation nor a refused write changes the answer, and after both the stored
    // value is still the earlier True.
    registry.createStatus = kAccessDenied;
    EXPECT_TRUE(WriteSetting(registry, "App", "Sec", "on", "False", kHkcu, "SOFTWARE"));
    registry.createStatus = kSuccess;
    registry.setStatus = kAccessDenied;
    EXPECT_TRUE(WriteSetting(registry, "App", "Sec", "on", "False", kHkcu, "SOFTWARE"));
    EXPECT_EQ(registry.Get(kHkcu, "SOFTWARE\\App\\Sec", "on")->data, Bytes("True", true));
    EXPECT_EQ(registry.OpenHandles(), 0);
}

TEST(SetValueData, WritesByType)
{
    struct Case
    {
        const char* name;
        ValueType type;
        RegistryValue value;
        Status status;
        std::optional<std::vector<std::uint8_t>> stored;
    };
    // In decimal text as number, 258 is 0x102 and is stored little-endian as 02 01 00 00. A word
    // that isn't a number is refused with kInvalidData. A binary type answers kSuccess without
    // writing anything.
    const Case cases[] = {
        {"text", kRegSz, RegistryValue::Text("."), kSuccess, Bytes(".", true)},
        {"expandable", kRegExpandSz, RegistryValue::Text("%X%"), kSuccess, Bytes("%X%", true)},
        {"number as text", kRegSz, RegistryValue::Number(-5), kSuccess, Bytes("-5", true)},
        {"empty as text", kRegSz, RegistryValue(), kSuccess, Bytes("", true)},
        {"number", kRegDword, RegistryValue::Number(-2), kSuccess,
         std::vector<std::uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}},
        {"decimal text as number", kRegDword, RegistryValue::Text("258"), kSuccess,
         std::vector<std::uint8_t>{2, 1, 0, 0}},
        {"word as number", kRegDword, RegistryValue::Text("True"), kInvalidData, std::nullopt},
        {"binary not written", kRegBinary, RegistryValue::Text("01"), kSuccess, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRegistry registry;
        KeyHandle key = kNoKey;
        ASSERT_EQ(registry.CreateKey(kHkcu, "K", key), kSuccess);
        EXPECT_EQ(SetValueData(registry, key, "v", c.type, c.value), c.status);
        const auto stored = registry.Get(kHkcu, "K", "v");
        // Compared first so that a case expecting nothing stored fails here, before stored is
        // dereferenced.
        ASSERT_EQ(stored.has_value(), c.stored.has_value());
        if (stored) {
            EXPECT_EQ(stored->type, c.type);
            EXPECT_EQ(stored->data, *c.stored);
        }
    }
}

TEST(SetValueData, PassesThePlatformStatusOn)
{
    FakeRegistry registry;
    KeyHandle key = kNoKey;
    ASSERT_EQ(registry.CreateKey(kHkcu, "K", key), kSuccess);
    registry.setStatus = kAccessDenied;
    EXPECT_EQ(SetValueData(registry, key, "v", kRegSz, RegistryValue::Text("x")), kAccessDenied);
    // kNoKey reports kInvalidHandle, the backend's own status for an unset handle.
    EXPECT_EQ(SetValueData(registry, kNoKey, "v", kRegSz, RegistryValue::Text("x")),
              kInvalidHandle);
}

TEST(ReadValueText, ReadsByType)
{
    struct Case
    {
        const char* name;
        ValueType type;
        std::vector<std::uint8_t> data;
        bool read;
        std::string text;
    };
    // Texts read up to 1024 bytes including the NUL, and one more byte fails with empty text.
    // Numbers become &h and upper-case hex of the unsigned bytes: 0x2E gives &h2E, and -1 gives
    // &hFFFFFFFF. Expandable text and binary answer true but leave the caller's text as it was.
    const Case cases[] = {
        {"point", kRegSz, Bytes(".", true), true, "."},
        {"comma", kRegSz, Bytes(",", true), true, ","},
        {"no NUL at the end", kRegSz, Bytes(". "), true, ". "},
        {"no data", kRegSz, {}, true, ""},
        {"1024 bytes", kRegSz, Bytes(std::string(1023, 'a'), true), true, std::string(1023, 'a')},
        {"1025 bytes", kRegSz, Bytes(std::string(1024, 'a'), true), false, ""},
        {"2000 bytes", kRegSz, Bytes(std::string(2000, 'a')), false, ""},
        {"number", kRegDword, {0x2E, 0, 0, 0}, true, "&h2E"},
        {"negative number", kRegDword, {0xFF, 0xFF, 0xFF, 0xFF}, true, "&hFFFFFFFF"},
        {"expandable text left as passed", kRegExpandSz, Bytes(".", true), true, "caller's"},
        {"binary left as passed", kRegBinary, {0x2E}, true, "caller's"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRegistry registry;
        registry.Put(kHkcu, "Control Panel\\International", "sDecimal", c.type, c.data);
        std::string text = "caller's";
        EXPECT_EQ(ReadValueText(registry, kHkcu, "Control Panel\\International", "sDecimal", text),
                  c.read);
        EXPECT_EQ(text, c.text);
        // Every read closes the key it opened, whatever the type.
        EXPECT_EQ(registry.OpenHandles(), 0);
    }
}

TEST(ReadValueText, MissingKeyOrValueGivesFalseAndEmptyText)
{
    FakeRegistry registry;
    registry.PutText(kHkcu, "K", "v", ".");
    std::string text = "x";
    EXPECT_FALSE(ReadValueText(registry, kHkcu, "Missing", "v", text));
    EXPECT_EQ(text, "");
    text = "x";
    EXPECT_FALSE(ReadValueText(registry, kHkcu, "K", "other", text));
    EXPECT_EQ(text, "");
    EXPECT_EQ(registry.OpenHandles(), 0);
}

TEST(CreateKeyValue, ShowsOneMessageForTheFirstFailure)
{
    struct Case
    {
        const char* name;
        Status create;
        Status set;
        std::string message; // empty: none
    };
    // The message names the key path and value name joined by a backslash, then the status of the
    // first failed step. When creation fails, a later write failure is not reported.
    const Case cases[] = {
        {"success", kSuccess, kSuccess, ""},
        {"creation refused", kAccessDenied, kSuccess,
         "ERREUR DE CREATION DE CLEF\r\n\r\nClef : Control Panel\\International\\sDecimal"
         "\r\n\r\nCode d'erreur : 5"},
        {"creation first", kAccessDenied, kInvalidData,
         "ERREUR DE CREATION DE CLEF\r\n\r\nClef : Control Panel\\International\\sDecimal"
         "\r\n\r\nCode d'erreur : 5"},
        {"write refused", kSuccess, 1021,
         "ERREUR D'ECRITURE DE CLEF\r\n\r\nClef : Control Panel\\International\\sDecimal"
         "\r\n\r\nCode d'erreur : 1021"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRegistry registry;
        registry.createStatus = c.create;
        registry.setStatus = c.set;
        RecordingSink sink;
        CreateKeyValue(registry, sink, kHkcu, "Control Panel\\International", "sDecimal", kRegSz,
                       RegistryValue::Text("."));
        EXPECT_EQ(registry.setCalls, 1) << "the write is tried even after a failed creation";
        EXPECT_EQ(registry.OpenHandles(), 0);
        if (c.message.empty()) {
            EXPECT_TRUE(sink.messages.empty());
            // On success the value is stored with its NUL.
            EXPECT_EQ(registry.Get(kHkcu, "Control Panel\\International", "sDecimal")->data,
                      Bytes(".", true));
            continue;
        }
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0].text, c.message);
        EXPECT_EQ(sink.messages[0].caption, "Erreur d'écriture de la Base des registres");
        EXPECT_EQ(sink.messages[0].icon, MessageIcon::Error);
    }
}

TEST(CreateKeyValue, WritesOnlyTextsAndNumbers)
{
    FakeRegistry registry;
    RecordingSink sink;
    CreateKeyValue(registry, sink, kHkcu, "K", "n", kRegDword, RegistryValue::Number(7));
    CreateKeyValue(registry, sink, kHkcu, "K", "e", kRegExpandSz, RegistryValue::Text("x"));
    EXPECT_EQ(registry.Get(kHkcu, "K", "n")->data, (std::vector<std::uint8_t>{7, 0, 0, 0}));
    // For an expandable text the key is still created, but no value is written and no message is
    // shown.
    EXPECT_FALSE(registry.Get(kHkcu, "K", "e"));
    EXPECT_TRUE(registry.HasKey(kHkcu, "K"));
    EXPECT_TRUE(sink.messages.empty());
}

TEST(RealRootHandle, KnowsThreeRootsAndNamesAnyOther)
{
    for (RootKey root : {kHkeyUsers, kHkeyCurrentUser, kHkeyLocalMachine}) {
        RecordingSink sink;
        // Each known root comes back unchanged without a message.
        EXPECT_EQ(RealRootHandle(sink, root), root);
        EXPECT_TRUE(sink.messages.empty());
    }
    RecordingSink sink;
    // Any other root is still returned as given, after one message that names it by its number and
    // shows no icon.
    EXPECT_EQ(RealRootHandle(sink, kHkeyClassesRoot), kHkeyClassesRoot);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].text, "HandleReel : clef non prévue : -2147483648");
    EXPECT_EQ(sink.messages[0].caption, "Brevantix");
    EXPECT_EQ(sink.messages[0].icon, MessageIcon::None);
}

TEST(CreateKeyValue, UnknownRootIsNamedThenUsed)
{
    FakeRegistry registry;
    RecordingSink sink;
    // Root 42 is not one of the three known roots, yet after the message the value is written
    // under it.
    CreateKeyValue(registry, sink, 42, "K", "v", kRegSz, RegistryValue::Text("x"));
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].text, "HandleReel : clef non prévue : 42");
    EXPECT_TRUE(registry.Get(42, "K", "v"));
}

} // namespace
} // namespace settings::testing
