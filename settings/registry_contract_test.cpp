/*
 * Runs one contract against each backend an instantiation supplies, and every test starts from a
 * sandbox key that does not exist yet. The first tests drive RegistryBackend directly: the
 * statuses of open and create, the size-then-data query, round trips of type and bytes,
 * case-insensitive names, path separators, and unset or closed handles. The later tests go through
 * the layer's operations and check both what they answer and the raw bytes they leave behind.
 * Handle closes each key at the end of its scope, so a failed assertion leaves no key open.
 */
#include "registry_contract_test.h"

#include "test_support.h"

#include "settings/registry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace settings::testing {
namespace {

// A handle closed at the end of the test, whatever happens.
class Handle
{
  public:
    // Keeps a reference, so the backend must outlive the Handle; here it lives in the fixture's
    // sandbox for the whole test.
    explicit Handle(RegistryBackend& registry) : m_registry(registry) {}
    // Also runs when the open failed and the handle is still kNoKey; backends answer that with a
    // status instead of failing, as UnsetOrClosedHandlesFailHarmlessly checks.
    ~Handle() { m_registry.CloseKey(m_key); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // Passed as the out-parameter of OpenKey and CreateKey, which overwrite it even when they
    // fail.
    KeyHandle& Ref() { return m_key; }
    KeyHandle Get() const { return m_key; }

  private:
    RegistryBackend& m_registry;
    KeyHandle m_key = kNoKey;
};

struct RawValue
{
    ValueType type = kRegNone;
    std::vector<std::uint8_t> data;
};

// Reads a value the way the layer does: its size first, then a buffer of exactly that size.
Status ReadRaw(RegistryBackend& registry, KeyHandle key, const std::string& name, RawValue& out)
{
    // A query with nullptr data and size 0 asks only for the length. The contract wants kSuccess
    // here rather than kMoreData, so any other status ends the read.
    std::uint32_t size = 0;
    Status status = registry.QueryValue(key, name, &out.type, nullptr, size);
    if (status != kSuccess)
        return status;
    // The 0xCC filler makes a byte the backend left unwritten show up as a mismatch instead of as
    // a plausible zero.
    out.data.assign(size, 0xCC);
    status = registry.QueryValue(key, name, nullptr, out.data.data(), size);
    // Trimmed to the length the second query reported, in case it wrote fewer bytes than the first
    // one announced.
    out.data.resize(size);
    return status;
}

TEST_P(RegistryContract, OpenOfMissingKeyGivesStatus2AndNoHandle)
{
    Handle key(Registry());
    // A non-zero value beforehand shows that a failed open clears the out-handle rather than
    // leaving it alone.
    key.Ref() = 12345;
    EXPECT_EQ(Registry().OpenKey(Root(), Key("missing"), key.Ref()), kFileNotFound);
    EXPECT_EQ(key.Get(), kNoKey);
}

TEST_P(RegistryContract, CreateMakesEveryMissingKeyAboveIt)
{
    Handle created(Registry());
    ASSERT_EQ(Registry().CreateKey(Root(), Key("a\\b\\c"), created.Ref()), kSuccess);
    EXPECT_NE(created.Get(), kNoKey);
    // The empty path stands for the base itself, since Key with an empty sub returns base
    // unchanged, so every level from the base down must now exist.
    for (const char* path : {"", "a", "a\\b", "a\\b\\c"}) {
        SCOPED_TRACE(path);
        Handle opened(Registry());
        EXPECT_EQ(Registry().OpenKey(Root(), Key(path), opened.Ref()), kSuccess);
        EXPECT_NE(opened.Get(), kNoKey);
    }
}

TEST_P(RegistryContract, CreateOfExistingKeyOpensIt)
{
    Handle first(Registry());
    ASSERT_EQ(Registry().CreateKey(Root(), Key("k"), first.Ref()), kSuccess);
    const auto data = Bytes("one", true);
    // Size 4 is the three letters and their NUL.
    ASSERT_EQ(Registry().SetValue(first.Get(), "v", kRegSz, data.data(), 4), kSuccess);

    Handle second(Registry());
    ASSERT_EQ(Registry().CreateKey(Root(), Key("k"), second.Ref()), kSuccess);
    RawValue value;
    // Reading through the second handle proves the existing key was opened with its value, not
    // replaced by an empty one.
    ASSERT_EQ(ReadRaw(Registry(), second.Get(), "v", value), kSuccess);
    EXPECT_EQ(value.data, data);
}

TEST_P(RegistryContract, QueryOfMissingValueGivesStatus2)
{
    Handle key(Registry());
    ASSERT_EQ(Registry().CreateKey(Root(), Key(), key.Ref()), kSuccess);
    std::uint32_t size = 0;
    EXPECT_EQ(Registry().QueryValue(key.Get(), "absent", nullptr, nullptr, size), kFileNotFound);
}

struct RoundTrip
{
    const char* name;
    ValueType type;
    std::vector<std::uint8_t> data;
};

TEST_P(RegistryContract, ValuesComeBackWithTheirTypeSizeAndBytes)
{
    // A 2000-byte text, far over the layer's 1024-byte reading limit, checks that the backend
    // itself stores and returns it whole.
    std::vector<std::uint8_t> long_text(2000, 'x');
    long_text.back() = 0;
    const RoundTrip cases[] = {
        {"text with its NUL", kRegSz, Bytes("True", true)},
        {"empty text", kRegSz, Bytes("", true)},
        {"text with quote and backslash", kRegSz, Bytes("a\"b\\c", true)},
        {"text of 2000 bytes", kRegSz, long_text},
        {"expandable text", kRegExpandSz, Bytes("%TEMP%\\x", true)},
        {"binary", kRegBinary, {1, 171, 0}},
        {"empty binary", kRegBinary, {}},
        {"number", kRegDword, {7, 0, 0, 0}},
        {"negative number", kRegDword, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"text list", kRegMultiSz, Bytes(std::string("a\0b\0\0", 5))},
        {"64-bit number", 11, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    Handle key(Registry());
    ASSERT_EQ(Registry().CreateKey(Root(), Key(), key.Ref()), kSuccess);
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses its own value name, so earlier cases stay in the key untouched.
        ASSERT_EQ(Registry().SetValue(key.Get(), c.name, c.type, c.data.data(),
                                      static_cast<std::uint32_t>(c.data.size())),
                  kSuccess);
        RawValue value;
        ASSERT_EQ(ReadRaw(Registry(), key.Get(), c.name, value), kSuccess);
        // The type comes back as stored, including one the layer never converts.
        EXPECT_EQ(value.type, c.type);
        EXPECT_EQ(value.data, c.data);
    }
}

TEST_P(RegistryContract, SmallBufferGivesStatus234AndTheSizeNeeded)
{
    Handle key(Registry());
    ASSERT_EQ(Registry().CreateKey(Root(), Key(), key.Ref()), kSuccess);
    const auto data = Bytes("12345", true);
    ASSERT_EQ(Registry().SetValue(key.Get(), "v", kRegSz, data.data(), 6), kSuccess);

    std::uint8_t buffer[6] = {};
    // One byte short of the 6 stored gives kMoreData, and size reports the 6 needed rather than
    // the 5 that fit.
    std::uint32_t size = 5;
    ValueType type = kRegNone;
    EXPECT_EQ(Registry().QueryValue(key.Get(), "v", &type, buffer, size), kMoreData);
    EXPECT_EQ(size, 6u);
    size = 6;
    EXPECT_EQ(Registry().QueryValue(key.Get(), "v", &type, buffer, size), kSuccess);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(type, kRegSz);
}

TEST_P(RegistryContract, SetReplacesValueAndType)
{
    Handle key(Registry());
    ASSERT_EQ(Registry().CreateKey(Root(), Key(), key.Ref()), kSuccess);
    const auto text = Bytes(",", true);
    const std::uint8_t number[4] = {1, 0, 0, 0};
    ASSERT_EQ(Registry().SetValue(key.Get(), "v", kRegSz, text.data(), 2), kSuccess);
    // The second set replaces both type and bytes: a 2-byte text becomes a 4-byte number.
    ASSERT_EQ(Registry().SetValue(key.Get(), "v", kRegDword, number, 4), kSuccess);
    RawValue value;
    ASSERT_EQ(ReadRaw(Registry(), key.Get(), "v", value), kSuccess);
    EXPECT_EQ(value.type, kRegDword);
    EXPECT_EQ(value.data, std::vector<std::uint8_t>(number, number + 4));
}

TEST_P(RegistryContract, KeyAndValueNamesIgnoreCase)
{
    Handle created(Registry());
    ASSERT_EQ(Registry().CreateKey(Root(), Key("Mixed Case"), created.Ref()), kSuccess);
    const auto data = Bytes("x", true);
    ASSERT_EQ(Registry().SetValue(created.Get(), "ValueName", kRegSz, data.data(), 2), kSuccess);

    Handle opened(Registry());
    // An upper-case key path and a lower-case value name still find what was written in mixed
    // case.
    ASSERT_EQ(Registry().OpenKey(Root(), Key("MIXED CASE"), opened.Ref()), kSuccess);
    RawValue value;
    EXPECT_EQ(ReadRaw(Registry(), opened.Get(), "valuename", value), kSuccess);
}

TEST_P(RegistryContract, EmptyValueNameIsTheKeysDefaultValue)
{
    Handle key(Registry());
    ASSERT_EQ(Registry().CreateKey(Root(), Key(), key.Ref()), kSuccess);
    const auto data = Bytes("default", true);
    // Size 8 is the seven letters and the NUL.
    ASSERT_EQ(Registry().SetValue(key.Get(), "", kRegSz, data.data(), 8), kSuccess);
    RawValue value;
    ASSERT_EQ(ReadRaw(Registry(), key.Get(), "", value), kSuccess);
    EXPECT_EQ(value.data, data);
}

TEST_P(RegistryContract, KeyPathSeparatorsAndNames)
{
    Handle created(Registry());
    ASSERT_EQ(Registry().CreateKey(Root(), Key("with/slash"), created.Ref()), kSuccess);
    Handle spaced(Registry());
    ASSERT_EQ(Registry().CreateKey(Root(), Key("Brevantix V1.00\\ Settings "), spaced.Ref()),
              kSuccess);
    Handle doubled(Registry());
    // The C++ literal holds two backslashes, and the table below shows that they create x and then
    // y inside it.
    ASSERT_EQ(Registry().CreateKey(Root(), Key("x\\\\y"), doubled.Ref()), kSuccess);

    struct Case
    {
        const char* path;
        Status status;
    };
    // Each path is opened from scratch. A success shows how the creations above split their names,
    // and kFileNotFound shows that no key of that name exists. A failed open of with shows that
    // the slash did not split.
    const Case cases[] = {
        {"with/slash", kSuccess}, // a slash is part of a key's name
        {"with", kFileNotFound},
        {"with\\slash", kFileNotFound},
        {"Brevantix V1.00\\ Settings ", kSuccess},
        {"Brevantix V1.00\\Settings", kFileNotFound}, // blanks are part of names too
        {"x\\y", kSuccess},                           // a doubled backslash separates once
        {"x\\\\y\\", kSuccess},                       // so does a final one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Handle opened(Registry());
        EXPECT_EQ(Registry().OpenKey(Root(), Key(c.path), opened.Ref()), c.status);
    }
}

TEST_P(RegistryContract, PathStartingWithBackslashIsRefused)
{
    Handle key(Registry());
    // A leading backslash must fail and leave the handle at kNoKey.
    EXPECT_NE(Registry().CreateKey(Root(), "\\" + Key(), key.Ref()), kSuccess);
    EXPECT_EQ(key.Get(), kNoKey);
    Handle opened(Registry());
    EXPECT_NE(Registry().OpenKey(Root(), Key(), opened.Ref()), kSuccess) << "nothing was created";
}

TEST_P(RegistryContract, UnsetOrClosedHandlesFailHarmlessly)
{
    std::uint32_t size = 0;
    const std::uint8_t data[1] = {0};
    EXPECT_EQ(Registry().QueryValue(kNoKey, "v", nullptr, nullptr, size), kInvalidHandle);
    EXPECT_EQ(Registry().SetValue(kNoKey, "v", kRegSz, data, 1), kInvalidHandle);
    // Its status goes unchecked, because closing kNoKey only has to return without harm.
    Registry().CloseKey(kNoKey);

    KeyHandle key = kNoKey;
    ASSERT_EQ(Registry().CreateKey(Root(), Key(), key), kSuccess);
    EXPECT_EQ(Registry().CloseKey(key), kSuccess);
    // A closed handle must no longer reach the key; which status it gives is left to the backend.
    EXPECT_NE(Registry().QueryValue(key, "v", nullptr, nullptr, size), kSuccess);
}

TEST_P(RegistryContract, ValuesOfOtherKeysStayApart)
{
    Handle a(Registry());
    Handle b(Registry());
    ASSERT_EQ(Registry().CreateKey(Root(), Key("a"), a.Ref()), kSuccess);
    // The child is created under a while a's handle is still open. The same value name in both
    // keys must keep separate data.
    ASSERT_EQ(Registry().CreateKey(Root(), Key("a\\b"), b.Ref()), kSuccess);
    const auto one = Bytes("1", true);
    const auto two = Bytes("2", true);
    ASSERT_EQ(Registry().SetValue(a.Get(), "v", kRegSz, one.data(), 2), kSuccess);
    ASSERT_EQ(Registry().SetValue(b.Get(), "v", kRegSz, two.data(), 2), kSuccess);
    RawValue value;
    ASSERT_EQ(ReadRaw(Registry(), a.Get(), "v", value), kSuccess);
    EXPECT_EQ(value.data, one);
    ASSERT_EQ(ReadRaw(Registry(), b.Get(), "v", value), kSuccess);
    EXPECT_EQ(value.data, two);
}

// The layer's operations over the backend.

TEST_P(RegistryContract, WriteSettingThenReadSetting)
{
    // WriteSetting stores under Key() joined with the app and section names, as the open of
    // App\Section below confirms, and writes REG_SZ with its NUL.
    EXPECT_TRUE(WriteSetting(Registry(), "App", "Section", "Name", "True", Root(), Key()));
    EXPECT_EQ(ReadSetting(Registry(), "App", "Section", "Name", "dflt", Root(), Key()),
              RegistryValue::Text("True"));

    Handle key(Registry());
    ASSERT_EQ(Registry().OpenKey(Root(), Key("App\\Section"), key.Ref()), kSuccess);
    RawValue value;
    ASSERT_EQ(ReadRaw(Registry(), key.Get(), "Name", value), kSuccess);
    EXPECT_EQ(value.type, kRegSz);
    EXPECT_EQ(value.data, Bytes("True", true));
}

TEST_P(RegistryContract, ReadSettingOfMissingKeyGivesDefaultAndCreatesNothing)
{
    EXPECT_EQ(ReadSetting(Registry(), "App", "Section", "Name", "dflt", Root(), Key()),
              RegistryValue::Text("dflt"));
    Handle key(Registry());
    // The base key is still missing, so reading created no part of the path.
    EXPECT_EQ(Registry().OpenKey(Root(), Key(), key.Ref()), kFileNotFound);
}

TEST_P(RegistryContract, QueryValueDataConvertsBinaryAndNumbers)
{
    Handle key(Registry());
    ASSERT_EQ(Registry().CreateKey(Root(), Key(), key.Ref()), kSuccess);
    const std::uint8_t binary[3] = {1, 171, 0};
    // -7 goes in through SetValueData and must come back through QueryValueData as the same signed
    // number, with type kRegDword.
    ASSERT_EQ(SetValueData(Registry(), key.Get(), "n", kRegDword, RegistryValue::Number(-7)),
              kSuccess);
    ASSERT_EQ(Registry().SetValue(key.Get(), "b", kRegBinary, binary, 3), kSuccess);

    RegistryValue value;
    ValueType type = kRegNone;
    EXPECT_EQ(QueryValueData(Registry(), key.Get(), "n", value, type), kSuccess);
    EXPECT_EQ(value, RegistryValue::Number(-7));
    EXPECT_EQ(type, kRegDword);
    EXPECT_EQ(QueryValueData(Registry(), key.Get(), "b", value, type), kSuccess);
    // Binary reads back as upper-case hex pairs separated by single spaces: 1, 171, 0 gives 01 AB
    // 00.
    EXPECT_EQ(value, RegistryValue::Text("01 AB 00"));
    EXPECT_EQ(type, kRegBinary);
    EXPECT_EQ(QueryValueData(Registry(), key.Get(), "missing", value, type), kFileNotFound);
    // A missing value replaces the earlier result with empty text.
    EXPECT_EQ(value, RegistryValue::Text(""));
}

TEST_P(RegistryContract, ReadValueTextReadsAtMost1024Bytes)
{
    Handle key(Registry());
    ASSERT_EQ(Registry().CreateKey(Root(), Key(), key.Ref()), kSuccess);
    const std::string fits(1023, 'f');    // 1024 bytes with its NUL
    const std::string tooLong(2000, 'l'); // 2001 bytes
    ASSERT_EQ(SetValueData(Registry(), key.Get(), "fits", kRegSz, RegistryValue::Text(fits)),
              kSuccess);
    ASSERT_EQ(SetValueData(Registry(), key.Get(), "long", kRegSz, RegistryValue::Text(tooLong)),
              kSuccess);
    ASSERT_EQ(SetValueData(Registry(), key.Get(), "point", kRegSz, RegistryValue::Text(".")),
              kSuccess);

    std::string text = "before";
    // 1023 letters plus the NUL is exactly 1024 bytes and reads. The 2001 bytes fail and empty the
    // caller's text instead of truncating it.
    EXPECT_TRUE(ReadValueText(Registry(), Root(), Key(), "fits", text));
    EXPECT_EQ(text, fits);
    text = "before";
    EXPECT_FALSE(ReadValueText(Registry(), Root(), Key(), "long", text));
    EXPECT_EQ(text, "");
    EXPECT_TRUE(ReadValueText(Registry(), Root(), Key(), "point", text));
    EXPECT_EQ(text, ".");
    text = "before";
    // A missing key also answers false and empties the text.
    EXPECT_FALSE(ReadValueText(Registry(), Root(), Key("missing"), "point", text));
    EXPECT_EQ(text, "");
}

TEST_P(RegistryContract, CreateKeyValueCreatesTheKeyAndShowsNothing)
{
    RecordingSink sink;
    // CreateKeyValue must create the International key, which doesn't exist yet, before it writes
    // into it.
    CreateKeyValue(Registry(), sink, Root(), Key("International"), "sDecimal", kRegSz,
                   RegistryValue::Text("."));
    EXPECT_TRUE(sink.messages.empty());
    std::string text;
    EXPECT_TRUE(ReadValueText(Registry(), Root(), Key("International"), "sDecimal", text));
    EXPECT_EQ(text, ".");
}

TEST_P(RegistryContract, CreateKeyValueOnKeyThatCantBeWrittenShowsStatus5)
{
    {
        // Created and closed in an inner scope, so the base exists for denyWrites and this test
        // holds no handle to it when writes are refused.
        Handle key(Registry());
        ASSERT_EQ(Registry().CreateKey(Root(), Key(), key.Ref()), kSuccess);
    }
    if (!Sandbox().denyWrites)
        GTEST_SKIP() << "this backend can't refuse writes";
    Sandbox().denyWrites();

    RecordingSink sink;
    CreateKeyValue(Registry(), sink, Root(), Key(), "sDecimal", kRegSz, RegistryValue::Text("."));
    ASSERT_EQ(sink.messages.size(), 1u);
    // The native registry already refuses to open the key with the rights the layer asks for; the
    // file store opens it and refuses the write.
    const std::string lines = "\r\n\r\nClef : " + Key() + "\\sDecimal\r\n\r\nCode d'erreur : 5";
    const std::string& text = sink.messages[0].text;
    EXPECT_TRUE(text == "ERREUR DE CREATION DE CLEF" + lines ||
                text == "ERREUR D'ECRITURE DE CLEF" + lines)
        << text;
    EXPECT_EQ(sink.messages[0].caption, "Erreur d'écriture de la Base des registres");
    EXPECT_EQ(sink.messages[0].icon, MessageIcon::Error);
}

} // namespace
} // namespace settings::testing
