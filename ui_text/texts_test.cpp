#include "ui_text/string_table.h"
#include "ui_text/texts.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace ui_text {

void PrintTo(const MissingText& missing, std::ostream* out)
{
    *out << Describe(missing);
}

namespace {

// Every number the table holds, written out from the table's layout: the menus and captions, the
// dialogs, options and messages, the analysis display, the error labels (1009 for a scan that
// stopped early), the entity names 2000 to 2516, the findings (3000 to 3036 one per code, the
// title and node texts 3100 to 3103, the other cases of some codes 3110 to 3147, the codes'
// labels 3200 to 3236, the entity prefixes 9140 and 9141), the system messages, the desktop
// program's messages and status bar (9100 on), the words for why a scan stopped or failed and why a
// conversion failed (9200 to 9229, 9230 to 9240), and for what the system answered (9250 to 9280).
std::vector<std::int32_t> ExpectedNumbers()
{
    std::vector<std::int32_t> numbers;
    const auto add = [&numbers](std::int32_t first, std::int32_t last) {
        for (auto n = first; n <= last; ++n)
            numbers.push_back(n);
    };
    add(1, 2);
    add(100, 105);
    add(120, 122);
    add(140, 140);
    add(201, 203);
    add(300, 300);
    add(303, 303);
    add(320, 327);
    add(400, 402);
    add(501, 502);
    add(600, 608);
    add(700, 728);
    add(801, 802);
    add(999, 1009);
    add(1999, 2516);
    add(3000, 3036);
    add(3100, 3104);
    add(3110, 3147);
    add(3170, 3170);
    add(3200, 3236);
    // The repairs' messages, for the codes that have repairs, then their other cases.
    for (const std::int32_t n : {3301, 3308, 3310, 3311, 3312, 3314, 3315, 3316, 3317, 3318, 3322})
        add(n, n);
    add(3400, 3402);
    add(9000, 9010);
    add(9100, 9126);
    add(9130, 9131);
    add(9140, 9141);
    add(9170, 9187);
    add(9200, 9229);
    add(9230, 9240);
    add(9250, 9280);
    return numbers;
}

TEST(StringTable, HoldsTheSameNumbersInBothLanguages)
{
    const auto expected = ExpectedNumbers();
    // 607 numbers, the stopped-scan label 1009, 76 finding texts, the option to repair (326,
    // 327), the repairs' title and 14 messages, the desktop program's texts 9100 to 9126 and
    // 9130 and 9131, the desktop program's later texts 9170 to 9187, 41 words for stops and
    // failures and 31 for the system's answers; the entity checks' 13 codes (a text and a label
    // each), 13 other cases and 2 entity prefixes (9140, 9141); the no-line-ends notice's text and
    // label.
    ASSERT_EQ(expected.size(), 863u);

    std::vector<std::int32_t> numbers;
    for (const auto& entry : StringTable()) {
        numbers.push_back(entry.Number);
        SCOPED_TRACE(testing::Message() << "text " << entry.Number);
        EXPECT_FALSE(entry.Neutral.empty());
        EXPECT_FALSE(entry.French.empty());
    }
    EXPECT_EQ(numbers, expected); // in rising order, which the lookup relies on

    for (const auto number : expected) {
        SCOPED_TRACE(testing::Message() << "text " << number);
        EXPECT_TRUE(LoadText(number, Language::Neutral).has_value());
        EXPECT_TRUE(LoadText(number, Language::French).has_value());
    }
}

// The number of characters of a valid UTF-8 text; nothing when it is not valid UTF-8 or holds a
// control character.
std::optional<std::size_t> CountCharacters(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        if (lead >= 0x20 && lead < 0x7f)
            length = 1;
        else if (lead >= 0xc2 && lead <= 0xdf)
            length = 2;
        else if (lead >= 0xe0 && lead <= 0xef)
            length = 3;
        else if (lead >= 0xf0 && lead <= 0xf4)
            length = 4;
        else
            return std::nullopt;
        if (i + length > text.size())
            return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80)
                return std::nullopt;
        }
        i += length;
    }
    return count;
}

// The interface texts fit their controls in 66 characters. The findings' messages (3000 to
// 3999) name lines, fields and the values that would mend them, and are shown in a tree and a
// terminal, where a longer line scrolls: up to 120. The words for why a scan stopped or failed
// (9200 to 9299) stand inside a message box's text, a tree's line or the checker's messages on
// stderr, which wrap or scroll: up to 140.
TEST(StringTable, TextsAreSingleUtf8LinesOfBoundedLength)
{
    for (const auto& entry : StringTable()) {
        const bool finding = entry.Number >= 3000 && entry.Number <= 3999;
        const bool problem = entry.Number >= 9200 && entry.Number <= 9299;
        for (const auto text : {entry.Neutral, entry.French}) {
            SCOPED_TRACE(testing::Message() << "text " << entry.Number << " \"" << text << "\"");
            const auto count = CountCharacters(text);
            ASSERT_TRUE(count.has_value());
            EXPECT_LE(*count, problem ? 140u : finding ? 120u : 66u);
        }
    }
}

struct ExactText
{
    std::int32_t number;
    std::string neutral;
    std::string french;
};

TEST(LoadText, KeepsOddTextsExactly)
{
    const ExactText cases[] = {
        {1, "Neutre", "Français"},
        {121, "&Options", "&Voir Options"},
        {140, "&About", "&A Propos"},
        {202, "Text File  (*.txt)|*.txt", "Fichier texte (*.txt)|*.txt"},
        {203, "IGS (*.igs)|*.igs|IGES (*.iges)|*.iges", "IGS (*.igs)|*.igs|IGES (*.iges)|*.iges"},
        {321, "Close automaticaly the program after the anlayse/conversion",
         "Ferme le programme automatiquement aprés analyse/conversion"},
        {324, "Convertir Fichier Unix au format Dos", "Convertir Fichier Unix au format Dos"},
        {325, "Convert the Unix File to a Dos Format (recommanded)",
         "Convertir les fichier au format Unix vers format DOS ( recommandé)"},
        {401, "Information ..", "Information ..."},
        {402, "Error(s) Found", "Erreur(s) trouvée(s)"},
        {709, "Number of significant digits  in single precision mode",
         "Number of significant digits  in single precision mode"},
        {718, "Date & time", "Date & time"},
        {722, "Author's organization", "Author's organization"},
        {725, "Date and time ", "Date and time "},
        {802, "La commande à lancer n'a pas été renseignée!!!",
         "La commande à lancer n'a pas été renseignée!!!"},
        {999, "No error detected", "Aucune erreur détectée"},
        {1000, "Error detected", "Erreur détectée"},
        {1003, "Line longer than 80 Characteres", "Ligne avec + de 80 charactères"},
        {1006, "Entity type unknow", "Type entité inconnue"},
        {1009, "Analysis stopped before the end of the file",
         "Analyse arrêtée avant la fin du fichier"},
        {1999, "Entities", "Entités"},
        {2000, "Null inconnue", "Null/inconnue"},
        {2001, "Unknow", "Inconnue"},
        {2144, "Trimmed (Parametric Surface)", "Trimmed (Parametric Surface)"},
        {2418, "Nodal Load/Constraint", "Nodal Load/Constraint"},
        {2516, "Unknow", "Inconnue"},
        {9002, "Il n'existe pas de variable d'environnement : ", "No environnement variable :  "},
        // The decimal-separator message in the user's language (the only one of 9001 to 9010
        // that is shown).
        {9006, "Error your decimal character must be a point",
         "Erreur le charactère de la décimal n'est pas un point"},
        {9010, "Fichier Brevantix.pdf  inexistant", "Brevantix.pdf not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "text " << c.number);
        EXPECT_EQ(LoadText(c.number, Language::Neutral), c.neutral);
        EXPECT_EQ(LoadText(c.number, Language::French), c.french);
    }
}

TEST(LoadText, MissingNumberIsReportedNotEmpty)
{
    const std::int32_t missing[] = {
        std::numeric_limits<std::int32_t>::min(),
        -1,
        0,
        3,
        99,
        106,
        200,
        204,
        1010,
        1998,
        2517,
        2999,
        3037,
        3099,
        3105,
        3109,
        3148,
        3199,
        3237,
        3300,
        3403,
        8999,
        9011,
        std::numeric_limits<std::int32_t>::max(),
    };
    for (const auto number : missing) {
        SCOPED_TRACE(testing::Message() << "text " << number);
        EXPECT_EQ(LoadText(number, Language::Neutral), std::nullopt);
        EXPECT_EQ(LoadText(number, Language::French), std::nullopt);
    }
    EXPECT_EQ(Describe(MissingText{2517}), "text 2517 is missing from the string table");
}

#ifndef _WIN32
// Sets an environment variable for one scope and puts back what was there.
class ScopedEnv
{
  public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        ::setenv(name, value, 1);
    }
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(LoadText, WithoutLanguageFollowsTheEnvironmentOnEveryCall)
{
    const ScopedEnv messages("LC_MESSAGES", "");
    const ScopedEnv lang("LANG", "en_US.UTF-8");
    {
        const ScopedEnv all("LC_ALL", "fr_FR.UTF-8");
        EXPECT_EQ(LoadText(1), "Français");
    }
    {
        const ScopedEnv all("LC_ALL", "C");
        EXPECT_EQ(LoadText(1), "Neutre");
    }
    EXPECT_EQ(LoadText(3), std::nullopt);
}
#endif

engine::AnalysisState StateWithCounts()
{
    engine::AnalysisState state;
    for (auto& cell : state.ErrorTally) {
        cell.Found = 7;
        cell.Corrected = 3;
    }
    return state;
}

TEST(FillAnalysisNames, SetsEveryLabelAndNameFromTheTable)
{
    struct Case
    {
        Language language;
        std::string totalLabel;
        std::string slot3Label;
        std::string slot9Label;
        std::string type0Name;
        std::string fillerName;
    };
    const Case cases[] = {
        {Language::Neutral, "Error detected", "Line longer than 80 Characteres",
         "Analysis stopped before the end of the file", "Null inconnue", "Unknow"},
        {Language::French, "Erreur détectée", "Ligne avec + de 80 charactères",
         "Analyse arrêtée avant la fin du fichier", "Null/inconnue", "Inconnue"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language == Language::French ? "French" : "Neutral");
        auto state = StateWithCounts();
        EXPECT_EQ(FillAnalysisNames(state, c.language), std::nullopt);

        EXPECT_EQ(state.Tally(engine::ErrorSlot::Total).Label, c.totalLabel);
        EXPECT_EQ(state.Tally(engine::ErrorSlot::LineTooLong).Label, c.slot3Label);
        EXPECT_EQ(state.Tally(engine::ErrorSlot::ScanStopped).Label, c.slot9Label);
        for (std::size_t slot = 0; slot < state.ErrorTally.size(); ++slot) {
            SCOPED_TRACE(testing::Message() << "slot " << slot);
            EXPECT_EQ(state.ErrorTally[slot].Label,
                      LoadText(1000 + static_cast<std::int32_t>(slot), c.language));
            EXPECT_EQ(state.ErrorTally[slot].Found, 7);
            EXPECT_EQ(state.ErrorTally[slot].Corrected, 3);
        }

        EXPECT_EQ(state.EntityNames[0], c.type0Name);
        EXPECT_EQ(state.EntityNames[101], c.fillerName);
        EXPECT_EQ(state.EntityNames[110], "Line");
        EXPECT_EQ(state.EntityNames[514], "Shell");
        for (std::size_t type = 0; type < state.EntityNames.size(); ++type) {
            SCOPED_TRACE(testing::Message() << "entity type " << type);
            EXPECT_EQ(state.EntityNames[type],
                      LoadText(2000 + static_cast<std::int32_t>(type), c.language));
        }
    }
}

TEST(FillAnalysisNames, LaterFillReplacesEarlierLanguage)
{
    engine::AnalysisState state;
    ASSERT_EQ(FillAnalysisNames(state, Language::French), std::nullopt);
    ASSERT_EQ(FillAnalysisNames(state, Language::Neutral), std::nullopt);
    EXPECT_EQ(state.Tally(engine::ErrorSlot::CommaDecimal).Label, "Comma as decimal separator");
    EXPECT_EQ(state.EntityNames[0], "Null inconnue");
}

TEST(FillAnalysisNames, StopsAtTheFirstMissingTextKeepingWhatWasSet)
{
    struct Case
    {
        std::int32_t missing;
        std::size_t labelsSet;
        std::size_t namesSet;
    };
    const Case cases[] = {
        {1000, 0, 0}, {1004, 4, 0}, {1009, 9, 0}, {2000, 10, 0}, {2300, 10, 300}, {2514, 10, 514},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "missing text " << c.missing);
        const TextSource source = [&c](std::int32_t number) -> std::optional<std::string> {
            if (number == c.missing)
                return std::nullopt;
            return "text " + std::to_string(number);
        };
        engine::AnalysisState state;
        EXPECT_EQ(FillAnalysisNames(state, source), MissingText{c.missing});
        for (std::size_t slot = 0; slot < state.ErrorTally.size(); ++slot) {
            EXPECT_EQ(state.ErrorTally[slot].Label.empty(), slot >= c.labelsSet) << "slot " << slot;
        }
        for (std::size_t type = 0; type < state.EntityNames.size(); ++type) {
            EXPECT_EQ(state.EntityNames[type].empty(), type >= c.namesSet)
                << "entity type " << type;
        }
    }
}

} // namespace
} // namespace ui_text
