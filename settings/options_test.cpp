/*
 * Tests the option procedures against FakeRegistry from the test support, reading its counters
 * (createCalls, setCalls, OpenHandles) to see what each procedure did to the store. One
 * table-driven suite fixes which stored values convert to an option and which give nothing. The
 * others check loading, saving in table order, passing over refused writes, and moving values to
 * and from the check boxes.
 */
#include "test_support.h"

#include "settings/options.h"

#include <gtest/gtest.h>

#include <string>

namespace settings::testing {
namespace {

// The key below HKEY_CURRENT_USER, made of kSettingsBase, kSettingsApplication and
// kSettingsSection joined by backslashes; the reads and checks here must name the same key the
// procedures use.
const std::string kKey = "SOFTWARE\\Brevantix V1.00\\Settings";

// One conversion: `name` labels the case, `value` is handed to ConvertOptionValue, and `option` is
// the expected answer, nullopt where the value must not convert.
struct ConversionCase
{
    const char* name;
    RegistryValue value;
    std::optional<bool> option;
};

class ConvertOptionValueTest : public ::testing::TestWithParam<ConversionCase>
{
};

TEST_P(ConvertOptionValueTest, Converts)
{
    EXPECT_EQ(ConvertOptionValue(GetParam().value), GetParam().option);
}

// Text is accepted as either word in any case or as a decimal number, and a Number by being zero
// or not. Blanks are allowed only around a number, so "True " gives nothing, as do a comma for the
// point, a lone sign and a second point.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertOptionValueTest,
    ::testing::Values(ConversionCase{"True", RegistryValue::Text("True"), true},
                      ConversionCase{"TrueInCapitals", RegistryValue::Text("TRUE"), true},
                      ConversionCase{"TrueInSmallLetters", RegistryValue::Text("true"), true},
                      ConversionCase{"False", RegistryValue::Text("False"), false},
                      ConversionCase{"FalseMixed", RegistryValue::Text("fAlSe"), false},
                      ConversionCase{"One", RegistryValue::Text("1"), true},
                      ConversionCase{"MinusOne", RegistryValue::Text("-1"), true},
                      ConversionCase{"Zero", RegistryValue::Text("0"), false},
                      ConversionCase{"ZeroPointZero", RegistryValue::Text("0.0"), false},
                      ConversionCase{"Fraction", RegistryValue::Text("0.5"), true},
                      ConversionCase{"Blanks", RegistryValue::Text(" 2 "), true},
                      ConversionCase{"NumberOne", RegistryValue::Number(1), true},
                      ConversionCase{"NumberZero", RegistryValue::Number(0), false},
                      ConversionCase{"NumberNegative", RegistryValue::Number(-1), true},
                      ConversionCase{"Empty", RegistryValue::Text(""), std::nullopt},
                      ConversionCase{"Nothing", RegistryValue(), std::nullopt},
                      ConversionCase{"OtherWord", RegistryValue::Text("Yes"), std::nullopt},
                      ConversionCase{"TrueWithBlank", RegistryValue::Text("True "), std::nullopt},
                      ConversionCase{"DecimalComma", RegistryValue::Text("0,5"), std::nullopt},
                      ConversionCase{"SignOnly", RegistryValue::Text("-"), std::nullopt},
                      ConversionCase{"TwoPoints", RegistryValue::Text("1.2.3"), std::nullopt}),
    CaseName());

// With nothing stored, loading leaves the defaults, must not create the key (no create call at
// all) and must close every handle it opened.
TEST(LoadOptions, FirstRunLeavesAllOffAndCreatesNothing)
{
    FakeRegistry registry;
    Options options;
    LoadOptions(registry, options);
    EXPECT_EQ(options, Options{});
    EXPECT_FALSE(registry.HasKey(kHkeyCurrentUser, kKey));
    EXPECT_EQ(registry.createCalls, 0);
    EXPECT_EQ(registry.OpenHandles(), 0);
}

TEST(LoadOptions, ConvertsEachValueOnItsOwn)
{
    FakeRegistry registry;
    registry.PutText(kHkeyCurrentUser, kKey, "FermetureAutomatique", "TRUE");
    registry.PutText(kHkeyCurrentUser, kKey, "CopieFile", "maybe"); // keeps its value
    // REG_DWORD data is four bytes, lowest first, so {1, 0, 0, 0} is the number 1.
    registry.Put(kHkeyCurrentUser, kKey, "Conversion_Automatique_Unix", kRegDword, {1, 0, 0, 0});
    registry.PutText(kHkeyCurrentUser, kKey, "RepairStructure", "1");
    Options options;
    // Set before loading so that the unconvertible "maybe" shows the option keeping its value.
    options.OptCopyFile = true;
    LoadOptions(registry, options);
    EXPECT_TRUE(options.OptAutoClose);
    EXPECT_TRUE(options.OptCopyFile);
    EXPECT_TRUE(options.OptConvertUnix);
    EXPECT_TRUE(options.OptRepairStructure);

    // Each off form ("0", "false" in small letters, the number 0) must turn an option that is on
    // back off.
    registry.PutText(kHkeyCurrentUser, kKey, "FermetureAutomatique", "0");
    registry.PutText(kHkeyCurrentUser, kKey, "CopieFile", "false");
    registry.Put(kHkeyCurrentUser, kKey, "Conversion_Automatique_Unix", kRegDword, {0, 0, 0, 0});
    registry.PutText(kHkeyCurrentUser, kKey, "RepairStructure", "0");
    LoadOptions(registry, options);
    EXPECT_EQ(options, Options{});
}

// The program's three options as "True" or "False", the option to repair as "1" or "0".
TEST(SaveOptions, WritesEachAsTextInTableOrder)
{
    FakeRegistry registry;
    Options options;
    options.OptCopyFile = true;
    options.OptRepairStructure = true;
    SaveOptions(registry, options);
    // One write per table entry, off options included.
    EXPECT_EQ(registry.setCalls, 4);
    const struct
    {
        const char* name;
        const char* text;
    } expected[] = {
        {"FermetureAutomatique", "False"},
        {"CopieFile", "True"},
        {"Conversion_Automatique_Unix", "False"},
        {"RepairStructure", "1"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        const auto value = registry.Get(kHkeyCurrentUser, kKey, e.name);
        ASSERT_TRUE(value);
        EXPECT_EQ(value->type, kRegSz);
        EXPECT_EQ(value->data, Bytes(e.text, true)); // "True" 5 bytes, "False" 6
    }
    EXPECT_EQ(registry.OpenHandles(), 0);

    // What was saved loads back as the same options, so the on and off texts of each entry convert
    // both ways.
    Options loaded;
    LoadOptions(registry, loaded);
    EXPECT_EQ(loaded, options);
}

TEST(SaveOptions, RefusedWritesAreIgnored)
{
    FakeRegistry registry;
    // Every write is refused; SaveOptions must still try all four and store nothing, and its
    // answer is not checked here.
    registry.setStatus = kAccessDenied;
    Options options;
    options.OptAutoClose = true;
    SaveOptions(registry, options);
    EXPECT_EQ(registry.setCalls, 4) << "a failed value does not stop the next";
    EXPECT_FALSE(registry.Get(kHkeyCurrentUser, kKey, "FermetureAutomatique"));
}

// Boxes carry 1 for on and 0 for off outward; inward, only 0 turns an option off.
TEST(OptionBoxes, CarryTheOptionsBothWays)
{
    Options options;
    options.OptConvertUnix = true;
    EXPECT_EQ(OptionBoxValues(options), (std::array<int, kOptionCount>{0, 0, 1, 0}));
    TakeOptionBoxValues(options, {1, 2, 0, 1}); // a grey box (2) is not unchecked
    EXPECT_TRUE(options.OptAutoClose);
    EXPECT_TRUE(options.OptCopyFile);
    EXPECT_FALSE(options.OptConvertUnix);
    EXPECT_TRUE(options.OptRepairStructure);
}

} // namespace
} // namespace settings::testing
