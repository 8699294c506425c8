/*
 * Tests the two messages and the status line against the real string table in the neutral and
 * French languages, comparing whole strings. A lookup built on ui_text::LoadText serves the texts,
 * and lookups that withhold one number check that a missing text empties the result. Names go in
 * either as they stand or through Latin1ToUtf8, so the expected outputs show which parts of a path
 * pass through the decoder.
 */
#include "report/analysis_messages.h"
#include "ui_text/texts.h"

#include <gtest/gtest.h>

namespace report {
namespace {

using ui_text::Language;

// Wraps one language's table as a TextLookup. The language is captured by value, so the lookup
// stays usable after this returns.
TextLookup Table(Language language)
{
    return [language](std::int32_t number) { return ui_text::LoadText(number, language); };
}

// File names from the system, Latin-1 here, read through the name decoder handed in.
std::string Latin1Names(std::string_view name)
{
    // Each byte of 0x80 or above becomes two bytes, e.g. 0xE8 gives 0xC3 0xA8. That is why the
    // expected texts hold two bytes where the paths hold one.
    return Latin1ToUtf8(name);
}

// The whole message in the user's language: what failed is worded there too, with the file's
// name read through the name decoder; no English stands in the French message.
TEST(AnalysisMessagesTest, WholeMessagesInBothLanguages)
{
    // The path holds one byte above 0x7F, so a message that showed it undecoded would not match
    // the expected two-byte form.
    const std::string path = "/data/pi\xE8"
                             "ce.igs";
    // The failure's own path is expected decoded too, because ProblemText receives the same name
    // decoder.
    const engine::ScanProblem failure{.Status = engine::ScanStatus::CannotCreateCopy,
                                      .Path = "/data/pi\xE8"
                                              "ce_Modi.igs"};
    struct Case
    {
        Language TextLanguage;
        std::string ScanFailure;
        std::string NotAFile;
    };
    // Expected messages in full: CR LF between lines, and in the failure message an empty line
    // before the advice.
    const Case cases[] = {
        {Language::Neutral,
         "The analysis of /data/pi\xC3\xA8"
         "ce.igs did not go ahead:\r\n"
         "cannot create the mended copy /data/pi\xC3\xA8"
         "ce_Modi.igs.\r\n\r\nCheck that the file and its folder can be read and written.",
         "/data/pi\xC3\xA8"
         "ce.igs is not a file that can be analysed.\r\n"
         "Give the path of an IGES file (.igs or .iges)."},
        {Language::French,
         "L'analyse de /data/pi\xC3\xA8"
         "ce.igs n'a pas pu se faire :\r\n"
         "impossible de cr\xC3\xA9"
         "er la copie corrig\xC3\xA9"
         "e /data/pi\xC3\xA8"
         "ce_Modi.igs.\r\n\r\nV\xC3\xA9rifiez que le fichier et son dossier peuvent \xC3\xAAtre "
         "lus et \xC3\xA9"
         "crits.",
         "/data/pi\xC3\xA8"
         "ce.igs n'est pas un fichier qui peut \xC3\xAAtre analys\xC3\xA9.\r\n"
         "Indiquez le chemin d'un fichier IGES (.igs ou .iges)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.TextLanguage == Language::French ? "French" : "neutral");
        const TextLookup table = Table(c.TextLanguage);
        EXPECT_EQ(ScanFailureMessage(path, failure, table, Latin1Names), c.ScanFailure);
        EXPECT_EQ(NotAFileMessage(path, table, Latin1Names), c.NotAFile);
    }
}

// Withholds each of the four message texts in turn and checks which of the two messages is lost.
TEST(AnalysisMessagesTest, NothingWhenATextIsMissing)
{
    for (const std::int32_t missing : {9100, 9101, 9102, 9103}) {
        SCOPED_TRACE(missing);
        const TextLookup table = [missing](std::int32_t number) -> std::optional<std::string> {
            if (number == missing)
                return std::nullopt;
            return ui_text::LoadText(number, Language::Neutral);
        };
        // Texts 9100 and 9101 belong to the failure message, and 9102 and 9103 to the not-a-file
        // message. Withholding one must empty only its own message.
        const bool failureTexts = missing <= 9101;
        // Any status serves here; the check is only whether a message comes back.
        const engine::ScanProblem failure{.Status = engine::ScanStatus::InputLocked,
                                          .Path = "a.igs"};
        EXPECT_EQ(ScanFailureMessage("a.igs", failure, table, NameAsItStands).has_value(),
                  !failureTexts);
        EXPECT_EQ(NotAFileMessage("a.igs", table, NameAsItStands).has_value(), failureTexts);
    }
}

// A path in the platform's own form: "/parts/name" or "\\parts\\name".
std::string NativePath(const std::string& folder, const std::string& name)
{
#ifdef _WIN32
    const char separator = '\\';
#else
    const char separator = '/';
#endif
    // The leading separator makes the status line cut the file name at the platform's own
    // separator, e.g. "\parts\bracket.igs" on Windows must still show "bracket.igs".
    return separator + folder + separator + name;
}

// A status whose scan went ahead, with the copy and the backup in the same folder. Each case
// changes only what it tests.
AnalysisStatus Status(engine::CopyFate fate, std::int32_t errors)
{
    AnalysisStatus status;
    status.Path = NativePath("parts", "bracket.igs");
    status.WentAhead = true;
    status.ErrorTotal = errors;
    status.Fate = fate;
    status.CopyPath = NativePath("parts", "bracket_Modi.igs");
    status.BackupPath = NativePath("parts", "bracket.back");
    return status;
}

TEST(StatusLineTest, EachFateOfTheCopyInBothLanguages)
{
    using engine::CopyFate;
    struct Case
    {
        const char* Name;
        AnalysisStatus Status;
        std::string Neutral;
        std::string French;
    };
    // Variants for the optional parts: a stop line, structure errors, both with a replaced copy,
    // structure errors alone with a deleted copy, and repairs.
    AnalysisStatus stopped = Status(CopyFate::Kept, 1);
    stopped.StoppedAtLine = 12;
    AnalysisStatus structure = Status(CopyFate::Kept, 2);
    structure.StructureErrors = 3;
    AnalysisStatus both = Status(CopyFate::Replaced, 2);
    both.StructureErrors = 1;
    both.StoppedAtLine = 7;
    // Errors of the structure only: no copy is kept, and the file is not called sound.
    AnalysisStatus structureOnly = Status(CopyFate::Deleted, 0);
    // With a Deleted copy and structure errors, kCopyWouldNotMend takes the place of the "file is
    // sound" wording.
    structureOnly.StructureErrors = 50;
    AnalysisStatus repaired = Status(CopyFate::Kept, 0);
    repaired.StructureErrors = 2;
    repaired.Repairs = 4;
    // WentAhead keeps its default of false, so only the not-a-file sentence is expected, with the
    // path whole.
    AnalysisStatus folder;
    folder.Path = "/parts/old"; // told whole, as given
    folder.ErrorTotal = 4;      // left from an earlier analysis: not told
    // Each expected line keeps one order: errors, structure errors, stop line, the copy's fate,
    // then repairs.
    const Case cases[] = {
        {"kept", Status(CopyFate::Kept, 2),
         "bracket.igs: 2 error(s) found, mended copy kept as bracket_Modi.igs",
         "bracket.igs : 2 erreur(s) trouv\xC3\xA9"
         "e(s), copie corrig\xC3\xA9"
         "e gard\xC3\xA9"
         "e sous bracket_Modi.igs"},
        {"swapped in", Status(CopyFate::Replaced, 1),
         "bracket.igs: 1 error(s) found, mended copy put in its place, original kept as "
         "bracket.back",
         "bracket.igs : 1 erreur(s) trouv\xC3\xA9"
         "e(s), copie corrig\xC3\xA9"
         "e mise \xC3\xA0 sa place, original gard\xC3\xA9 sous bracket.back"},
        {"sound", Status(CopyFate::Deleted, 0),
         "bracket.igs: 0 error(s) found, no mended copy: the file is sound",
         "bracket.igs : 0 erreur(s) trouv\xC3\xA9"
         "e(s), pas de copie corrig\xC3\xA9"
         "e : le fichier est sain"},
        {"structure errors only", structureOnly,
         "bracket.igs: 0 error(s) found, 50 structure error(s), no mended copy: a copy would "
         "not mend these errors",
         "bracket.igs : 0 erreur(s) trouv\xC3\xA9"
         "e(s), 50 erreur(s) de structure, pas de copie corrig\xC3\xA9"
         "e : une copie ne corrigerait pas ces erreurs"},
        {"not written", Status(CopyFate::NotWritten, 2),
         "bracket.igs: 2 error(s) found, mended copy not written",
         "bracket.igs : 2 erreur(s) trouv\xC3\xA9"
         "e(s), copie corrig\xC3\xA9"
         "e non \xC3\xA9"
         "crite"},
        {"stopped early", stopped,
         "bracket.igs: 1 error(s) found, analysis stopped at line 12, mended copy kept as "
         "bracket_Modi.igs",
         "bracket.igs : 1 erreur(s) trouv\xC3\xA9"
         "e(s), analyse arr\xC3\xAAt\xC3\xA9"
         "e \xC3\xA0 la ligne 12, copie corrig\xC3\xA9"
         "e gard\xC3\xA9"
         "e sous bracket_Modi.igs"},
        {"structure errors", structure,
         "bracket.igs: 2 error(s) found, 3 structure error(s), mended copy kept as "
         "bracket_Modi.igs",
         "bracket.igs : 2 erreur(s) trouv\xC3\xA9"
         "e(s), 3 erreur(s) de structure, copie corrig\xC3\xA9"
         "e gard\xC3\xA9"
         "e sous bracket_Modi.igs"},
        {"everything", both,
         "bracket.igs: 2 error(s) found, 1 structure error(s), analysis stopped at line 7, "
         "mended copy put in its place, original kept as bracket.back",
         "bracket.igs : 2 erreur(s) trouv\xC3\xA9"
         "e(s), 1 erreur(s) de structure, analyse arr\xC3\xAAt\xC3\xA9"
         "e \xC3\xA0 la ligne 7, copie corrig\xC3\xA9"
         "e mise \xC3\xA0 sa place, original gard\xC3\xA9 sous bracket.back"},
        {"repaired", repaired,
         "bracket.igs: 0 error(s) found, 2 structure error(s), mended copy kept as "
         "bracket_Modi.igs, 4 repair(s) in the mended copy",
         "bracket.igs : 0 erreur(s) trouv\xC3\xA9"
         "e(s), 2 erreur(s) de structure, copie corrig\xC3\xA9"
         "e gard\xC3\xA9"
         "e sous bracket_Modi.igs, 4 r\xC3\xA9paration(s) dans la copie corrig\xC3\xA9"
         "e"},
        {"no ordinary file", folder, "/parts/old is not a file that can be analysed.",
         "/parts/old n'est pas un fichier qui peut \xC3\xAAtre analys\xC3\xA9."},
    };
    // Every case is checked in both languages, with names passed as they stand.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(StatusLine(c.Status, Table(Language::Neutral), NameAsItStands), c.Neutral);
        EXPECT_EQ(StatusLine(c.Status, Table(Language::French), NameAsItStands), c.French);
    }
}

// Both the file's name and the copy's name are expected decoded. Their folder, also non-ASCII, is
// expected to be dropped.
TEST(StatusLineTest, NamesGoThroughTheDecoder)
{
    AnalysisStatus status = Status(engine::CopyFate::Kept, 1);
    status.Path = NativePath("d\xE9p\xF4t", "pi\xE8"
                                            "ce.igs");
    status.CopyPath = NativePath("d\xE9p\xF4t", "pi\xE8"
                                                "ce_Modi.igs");
    EXPECT_EQ(StatusLine(status, Table(Language::Neutral), Latin1Names),
              "pi\xC3\xA8"
              "ce.igs: 1 error(s) found, mended copy kept as pi\xC3\xA8"
              "ce_Modi.igs");
}

// Texts 9104 to 9107 are the ones this status uses, so withholding any one of them must empty the
// whole line.
TEST(StatusLineTest, NothingWhenATextIsMissing)
{
    AnalysisStatus everything = Status(engine::CopyFate::Kept, 1);
    everything.StoppedAtLine = 3;
    everything.StructureErrors = 2;
    for (const std::int32_t missing : {9104, 9105, 9106, 9107}) {
        SCOPED_TRACE(missing);
        const TextLookup table = [missing](std::int32_t number) -> std::optional<std::string> {
            if (number == missing)
                return std::nullopt;
            return ui_text::LoadText(number, Language::Neutral);
        };
        EXPECT_EQ(StatusLine(everything, table, NameAsItStands), std::nullopt);
    }
}

} // namespace
} // namespace report
