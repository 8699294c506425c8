/*
 * Tests how RegFile reads and writes registry export text. Each test either parses text with
 * RegFile::Parse or builds a file with SetValue and AddKey, then checks FindValue, HasKey, the
 * line counters or the exact output of Serialize. The checks cover lookups in a hand-written file,
 * byte-for-byte round trips, minimal rewrites, where new lines go, how each value type is encoded,
 * and reading cut-off files.
 */
#include "test_support.h"

#include "settings/reg_file.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

namespace settings::testing {
namespace {

constexpr RootKey kHkcu = kHkeyCurrentUser;

// Splits a backslash path into its parts. A failed split fails the test but still returns the
// parts it produced, so the check that follows still runs.
KeyPath Path(std::string_view path)
{
    KeyPath parts;
    EXPECT_EQ(SplitKeyPath(path, parts), kSuccess);
    return parts;
}

// A REG_SZ value whose data ends in one NUL, which is how a quoted string in the file reads back.
// The trailing 00 in the "text with line end" case below shows this.
StoredValue Text(const std::string& text)
{
    return {kRegSz, Bytes(text, true)};
}

// A file as a person might write it: odd spacing, tabs, CR LF line ends, comments, upper-case
// keywords, a lower-case root, a hex list over lines with odd indentation, and no final line end.
const std::string kHandWritten = "\xEF\xBB\xBFREGEDIT4\r\n"
                                 "; written by hand\r\n"
                                 "\r\n"
                                 "  [hkey_current_user\\Software\\Hand]   \r\n"
                                 "\"spaced\"   =   \"a value\"  \r\n"
                                 "\t\"tabbed\"=\t\"x\"\r\n"
                                 "\"number\"=DWORD: 0000002a\r\n"
                                 "\"short number\"=dword:7\r\n"
                                 "@=\"default\"\r\n"
                                 "\"escaped \\\"name\\\"\"=\"C:\\\\dir\\\\\"\r\n"
                                 "\"lone backslash\"=\"a\\b\"\r\n"
                                 "\"bytes\"=HEX: 01 , AB,\t00\r\n"
                                 "\"wrapped\"=hex(2):25,00,\\\r\n"
                                 "      54,00,\\\r\n"
                                 "  00,00\r\n"
                                 "\"empty\"=hex:\r\n"
                                 "\"typed\"=hex(b):01,02,03,04,05,06,07,08\r\n"
                                 "\"deleted\"=-\r\n"
                                 "not a value at all\r\n"
                                 "\"unterminated\"=\"abc\r\n"
                                 "[HKEY_CLASSES_ROOT\\.igs]\r\n"
                                 "@=\"not ours\"\r\n"
                                 "[HKEY_CURRENT_USER\\Software\\Hand\\Sub]\r\n"
                                 "\"last\"=\"no line end\"";

TEST(RegFile, HandWrittenFileReads)
{
    const RegFile file = RegFile::Parse(kHandWritten);
    const KeyPath hand = Path("Software\\Hand");
    struct Case
    {
        const char* name;
        std::optional<StoredValue> value;
    };
    // Lookups ignore case, so "TABBED" finds "tabbed". Dword digits become a little-endian number:
    // 0000002a gives 2A 00 00 00, and the lone digit 7 is accepted. The three hex(2) lines join
    // into one value, and hex(b) keeps type 11. Neither "=-" nor an unterminated quote gives a
    // value.
    const Case cases[] = {
        {"spaced", Text("a value")},
        {"TABBED", Text("x")},
        {"number", StoredValue{kRegDword, {0x2A, 0, 0, 0}}},
        {"short number", StoredValue{kRegDword, {7, 0, 0, 0}}},
        {"", Text("default")},
        {"escaped \"name\"", Text("C:\\dir\\")},
        {"lone backslash", Text("a\\b")},
        {"bytes", StoredValue{kRegBinary, {1, 0xAB, 0}}},
        {"wrapped", StoredValue{kRegExpandSz, {0x25, 0, 0x54, 0, 0, 0}}},
        {"empty", StoredValue{kRegBinary, {}}},
        {"typed", StoredValue{11, {1, 2, 3, 4, 5, 6, 7, 8}}},
        {"deleted", std::nullopt},
        {"unterminated", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(file.FindValue(kHkcu, hand, c.name), c.value);
    }
    // The final line has no line end and still reads.
    EXPECT_EQ(file.FindValue(kHkcu, Path("Software\\Hand\\Sub"), "last"), Text("no line end"));
    // A parent of a key that holds values counts as present, matched without regard to case.
    EXPECT_TRUE(file.HasKey(kHkcu, Path("software")));
    // The .igs section is under another root, so nothing of it shows under the current user.
    EXPECT_FALSE(file.HasKey(kHkcu, Path(".igs")));
    EXPECT_FALSE(file.HasKey(kHkeyLocalMachine, Path("Software")));
    EXPECT_EQ(file.UnknownLineCount(),
              5u); // deleted, not a value, unterminated, the .igs key and its value
}

TEST(RegFile, UnchangedFileComesOutByteForByte)
{
    // The fixed seed gives the same 3000 random bytes on every run. Like the other texts,
    // including the lone trailing CR, they must come out unchanged.
    std::mt19937 random(7);
    std::string binary(3000, '\0');
    for (char& c : binary)
        c = static_cast<char>(random());
    const std::string texts[] = {
        kHandWritten,
        "REGEDIT4\n\n[HKEY_USERS\\x]\n\"a\"=\"b\"\n",
        "\n\n\r\n\r",
        binary,
    };
    for (const std::string& text : texts)
        EXPECT_EQ(RegFile::Parse(text).Serialize(), text);
}

TEST(RegFile, ChangingAValueRewritesOnlyItsLines)
{
    RegFile file = RegFile::Parse(kHandWritten);
    // Path and value name match without regard to case. Only the three lines of the wrapped hex
    // value become one quoted line; the CR LF ends and the missing final line end stay as they
    // were.
    ASSERT_EQ(file.SetValue(kHkcu, Path("SOFTWARE\\HAND"), "Wrapped", Text("new")), kSuccess);
    std::string expected = kHandWritten;
    const std::string old = "\"wrapped\"=hex(2):25,00,\\\r\n      54,00,\\\r\n  00,00\r\n";
    expected.replace(expected.find(old), old.size(), "\"wrapped\"=\"new\"\r\n"); // its own case
    EXPECT_EQ(file.Serialize(), expected);
}

TEST(RegFile, NewValueFollowsTheKeysLastValue)
{
    RegFile file = RegFile::Parse("REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n\"x\"=\"1\"\n; about B\n"
                                  "[HKEY_CURRENT_USER\\B]\n\"y\"=\"2\"");
    // The new value goes right after A's last value line, so it lands before "; about B". B's
    // unterminated last line gets a line end before "w" is appended. The unknown key C\D becomes a
    // new section at the end, after a blank line.
    ASSERT_EQ(file.SetValue(kHkcu, Path("A"), "z", {kRegDword, {1, 0, 0, 0}}), kSuccess);
    ASSERT_EQ(file.SetValue(kHkcu, Path("B"), "w", Text("3")), kSuccess);
    ASSERT_EQ(file.SetValue(kHkcu, Path("C\\D"), "v", {kRegBinary, {0xFF}}), kSuccess);
    // AddKey does nothing for A, or for C, which exists as a parent of C\D. For E it appends an
    // empty section.
    file.AddKey(kHkcu, Path("A"));
    file.AddKey(kHkcu, Path("C")); // exists through C\D
    file.AddKey(kHkcu, Path("E"));
    EXPECT_EQ(file.Serialize(), "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n\"x\"=\"1\"\n"
                                "\"z\"=dword:00000001\n; about B\n"
                                "[HKEY_CURRENT_USER\\B]\n\"y\"=\"2\"\n\"w\"=\"3\"\n\n"
                                "[HKEY_CURRENT_USER\\C\\D]\n\"v\"=hex:ff\n\n"
                                "[HKEY_CURRENT_USER\\E]\n");
}

TEST(RegFile, NewFileStartsWithTheFormatLine)
{
    RegFile file;
    // An empty file gains the REGEDIT4 line and a blank line first. The empty path writes the bare
    // root, and the empty name is written as @.
    ASSERT_EQ(file.SetValue(kHkcu, {}, "", Text("root default")), kSuccess);
    EXPECT_EQ(file.Serialize(), "REGEDIT4\n\n[HKEY_CURRENT_USER]\n@=\"root default\"\n");
}

TEST(RegFile, EveryValueWrittenReadsBack)
{
    // Counts 0 to 255 and then 0 to 43, long enough to need continuation lines.
    std::vector<std::uint8_t> many(300);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<std::uint8_t>(i);
    const struct
    {
        const char* name;
        StoredValue value;
        const char* line; // the first line written, after the name
    } cases[] = {
        {"text", Text("a \"quoted\" C:\\path"), "=\"a \\\"quoted\\\" C:\\\\path\""},
        {"empty text", Text(""), "=\"\""},
        {"text without NUL", {kRegSz, Bytes("abc")}, "=hex(1):61,62,63"},
        {"no data", {kRegSz, {}}, "=hex(1):"},
        {"text with line end", {kRegSz, Bytes("a\r\nb", true)}, "=hex(1):61,0d,0a,62,00"},
        {"text with NUL inside",
         {kRegSz, Bytes(std::string("a\0b", 3), true)},
         "=hex(1):61,00,62,00"},
        {"non-ASCII", Text("caf\xE9"), "=\"caf\xE9\""},
        {"number", {kRegDword, {0x78, 0x56, 0x34, 0x12}}, "=dword:12345678"},
        {"short number", {kRegDword, {1, 2}}, "=hex(4):01,02"},
        {"binary",
         {kRegBinary, many},
         "=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,\\"},
        {"big type", {0x12345678, {1}}, "=hex(12345678):01"},
    };
    // Data a quoted string can't hold falls back to hex(1): no NUL, no data, a line end or an
    // inner NUL. A two-byte dword falls back to hex(4). Every output line must stay within 80
    // characters and parse back with no unknown lines.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegFile file;
        ASSERT_EQ(file.SetValue(kHkcu, Path("K"), c.name, c.value), kSuccess);
        const std::string text = file.Serialize();
        const std::string first = "\"" + std::string(c.name) + "\"" + c.line + "\n";
        EXPECT_NE(text.find(first), std::string::npos) << text;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            EXPECT_LE(line.size(), 80u);
        const RegFile again = RegFile::Parse(text);
        EXPECT_EQ(again.FindValue(kHkcu, Path("K"), c.name), c.value);
        EXPECT_EQ(again.UnknownLineCount(), 0u);
    }
}

TEST(RegFile, LaterOfTwoEqualValuesHoldsAndAWriteLeavesOne)
{
    // K and k name one key, and V is the same value as v, so the later "2" is read. The line
    // "v"=broken names the value but holds none.
    RegFile file = RegFile::Parse("[HKEY_CURRENT_USER\\K]\n\"v\"=\"1\"\n[HKEY_CURRENT_USER\\k]\n"
                                  "\"V\"=\"2\"\n\"v\"=broken\n\"w\"=\"x\"\n");
    EXPECT_EQ(file.FindValue(kHkcu, Path("K"), "v"), Text("2"));
    ASSERT_EQ(file.SetValue(kHkcu, Path("K"), "v", Text("3")), kSuccess);
    EXPECT_EQ(file.FindValue(kHkcu, Path("K"), "v"), Text("3"));
    // The last line that names the value takes it; the others go.
    EXPECT_EQ(file.Serialize(), "[HKEY_CURRENT_USER\\K]\n[HKEY_CURRENT_USER\\k]\n\"v\"=\"3\"\n"
                                "\"w\"=\"x\"\n");
}

TEST(RegFile, ValuesOutsideOurKeysAreText)
{
    // No value counts here. The first comes before any section, the second is in a section that
    // deletes its key, and the third follows a header missing its closing bracket.
    const RegFile file =
        RegFile::Parse("\"before\"=\"any key\"\n[-HKEY_CURRENT_USER\\K]\n"
                       "\"v\"=\"deleted key\"\n[HKEY_CURRENT_USER\\K\n\"w\"=\"1\"\n");
    EXPECT_EQ(file.UnderstoodValueCount(), 0u);
    EXPECT_FALSE(file.HasKey(kHkcu, Path("K")));
}

TEST(RegFile, NamesTheFileCantHoldAreRefused)
{
    RegFile file;
    // A line end can't appear in a value name or a key path, and a path can't start with a
    // backslash. Doubled and trailing backslashes only drop the empty parts.
    EXPECT_EQ(file.SetValue(kHkcu, Path("K"), "a\nb", Text("x")), kInvalidParameter);
    KeyPath parts;
    EXPECT_EQ(SplitKeyPath("a\nb", parts), kBadPathname);
    EXPECT_EQ(SplitKeyPath("\\a", parts), kBadPathname);
    EXPECT_EQ(SplitKeyPath("a\\\\b\\", parts), kSuccess);
    EXPECT_EQ(parts, (KeyPath{"a", "b"}));
}

TEST(RegFile, EveryCutOfAFileReadsWithoutLoss)
{
    // Whatever the point where a file was cut, reading it keeps every byte, and every value whose
    // lines were complete still reads.
    RegFile whole;
    whole.SetValue(kHkcu, Path("A"), "text", Text("some text"));
    whole.SetValue(kHkcu, Path("A"), "bytes", {kRegBinary, std::vector<std::uint8_t>(40, 0x5A)});
    whole.SetValue(kHkcu, Path("B"), "n", {kRegDword, {9, 0, 0, 0}});
    const std::string text = whole.Serialize();
    // Every prefix is tried, from the empty string to the whole text, so cuts fall inside the
    // header, a section line, a quoted string and the hex list.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        SCOPED_TRACE(cut);
        const std::string part = text.substr(0, cut);
        const RegFile file = RegFile::Parse(part);
        EXPECT_EQ(file.Serialize(), part);
        if (part.find("\"some text\"\n") != std::string::npos) {
            EXPECT_EQ(file.FindValue(kHkcu, Path("A"), "text"), Text("some text"));
        }
        // The dword line is written last, so a cut just after its line end leaves all three values
        // complete.
        if (part.ends_with("dword:00000009\n")) {
            EXPECT_EQ(file.UnderstoodValueCount(), 3u);
        }
    }
}

} // namespace
} // namespace settings::testing
