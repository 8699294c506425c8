// Why a scan stopped or failed, worded: the neutral words are those the checker's messages and
// JSON have always given (scripts read them), the French ones hold no English.

#include "report/problem_text.h"

#include <gtest/gtest.h>

#include <string>

namespace report {
namespace {

using engine::ConversionStatus;
using engine::GlobalFailure;
using engine::ScanProblem;
using engine::ScanStatus;
using engine::SystemError;
using engine::SystemErrorKind;
using ui_text::Language;

// One row of the neutral-wording table, with a name that SCOPED_TRACE shows when the row fails.
struct ProblemCase
{
    const char* Name;
    // Built with designated initialisers, so members not named in a row keep their defaults: no
    // path, no target, no system error and no Global reason.
    ScanProblem Problem;
    std::string Neutral;
};

// One row for each scan status, and for each Global reason. The expected strings are the exact
// neutral words that messages and JSON carry.
TEST(ProblemTextTest, EveryStatusInTheNeutralWords)
{
    // Code 5 is only payload here. The neutral words name the kind ("input/output error") and
    // never the number for a kind the program tells apart.
    const SystemError io{SystemErrorKind::InputOutput, 5};
    // The pairs of rows "read, with the cause" and "read, without a cause", and "Global section,
    // no reason" and the four reasons, show that a missing error or reason drops the part after
    // the colon instead of leaving an empty one.
    const ProblemCase cases[] = {
        {"complete", {}, ""},
        {"sequence number",
         {.Status = ScanStatus::SequenceNumberOutOfRange, .Line = 3},
         "sequence number out of range"},
        {"entity type",
         {.Status = ScanStatus::EntityTypeOutOfRange, .Line = 3},
         "entity type number out of range"},
        {"negative entity type",
         {.Status = ScanStatus::NegativeEntityType, .Line = 3},
         "negative entity type number"},
        {"Global section, no reason",
         {.Status = ScanStatus::GlobalSectionUnreadable},
         "the Global section cannot be read"},
        {"Global section, delimiter",
         {.Status = ScanStatus::GlobalSectionUnreadable,
          .Global = GlobalFailure::DelimiterDeclarationOutOfRange},
         "parameter delimiter declaration out of range in the Global section"},
        {"Global section, H",
         {.Status = ScanStatus::GlobalSectionUnreadable,
          .Global = GlobalFailure::LetterBeyondLimit},
         "Hollerith letter H beyond position 32767 in the Global section"},
        {"Global section, count",
         {.Status = ScanStatus::GlobalSectionUnreadable, .Global = GlobalFailure::CountOutOfRange},
         "Hollerith count out of range in the Global section"},
        {"Global section, string",
         {.Status = ScanStatus::GlobalSectionUnreadable,
          .Global = GlobalFailure::StringBeyondLimit},
         "Hollerith string runs beyond position 32767 in the Global section"},
        {"read, with the cause",
         {.Status = ScanStatus::ReadFailed, .Line = 9, .Error = io},
         "cannot read the file: input/output error"},
        {"read, without a cause",
         {.Status = ScanStatus::ReadFailed, .Line = 9},
         "cannot read the file"},
        {"copy written",
         {.Status = ScanStatus::CopyWriteFailed, .Line = 9, .Error = io},
         "cannot write the mended copy: input/output error"},
        {"examine",
         {.Status = ScanStatus::CannotExamine, .Path = "a.igs", .Error = io},
         "cannot examine a.igs: input/output error"},
        {"follow a link",
         {.Status = ScanStatus::CannotFollowLink, .Path = "l.igs", .Error = io},
         "cannot examine l.igs: cannot follow the link: input/output error"},
        {"link without a name",
         {.Status = ScanStatus::LinkWithoutName, .Path = "l.igs"},
         "cannot examine l.igs: the link does not lead to an ordinary file by a name of its own"},
        {"open",
         {.Status = ScanStatus::CannotOpenInput, .Path = "a.igs", .Error = io},
         "cannot open a.igs for reading: input/output error"},
        {"copy name taken",
         {.Status = ScanStatus::CopyNameTaken, .Path = "a_Modi.igs"},
         "cannot write the mended copy a_Modi.igs: something other than an ordinary file has "
         "that name (a link or a folder); it was left alone"},
        {"create the copy",
         {.Status = ScanStatus::CannotCreateCopy, .Path = "a_Modi.igs", .Error = io},
         "cannot create the mended copy a_Modi.igs: input/output error"},
        {"finish the copy",
         {.Status = ScanStatus::CannotFinishCopy, .Path = "a_Modi.igs", .Error = io},
         "cannot write the mended copy a_Modi.igs: input/output error"},
        {"publish the copy",
         {.Status = ScanStatus::CannotPublishCopy, .Path = "a_Modi.igs", .Error = io},
         "cannot give the mended copy its name a_Modi.igs: input/output error"},
        {"remove the copy",
         {.Status = ScanStatus::CannotRemoveCopy, .Path = "a_Modi.igs", .Error = io},
         "cannot delete the mended copy a_Modi.igs: input/output error"},
        {"rename to the backup",
         {.Status = ScanStatus::CannotRenameToBackup,
          .Path = "a.igs",
          .Target = "a.back",
          .Error = io},
         "cannot rename a.igs to a.back: input/output error"},
        {"rename the copy",
         {.Status = ScanStatus::CannotRenameCopyToInput,
          .Path = "a_Modi.igs",
          .Target = "a.igs",
          .Error = io},
         "cannot rename a_Modi.igs to a.igs: input/output error"},
        {"locked",
         {.Status = ScanStatus::InputLocked, .Path = "a.igs"},
         "a.igs is being checked by another process"},
        {"changed",
         {.Status = ScanStatus::InputChanged, .Path = "a.igs"},
         "a.igs changed while it was checked"},
        {"conversion",
         {.Status = ScanStatus::ConversionFailed,
          .Path = "a.igs~!",
          .Error = io,
          .Conversion = ConversionStatus::CannotWrite},
         "the line-end conversion failed: cannot write a.igs~!: input/output error"},
        {"resources", {.Status = ScanStatus::OutOfResources}, "the analysis ran out of resources"},
    };
    // Runs every row even after a failure, so one run reports every wrong wording.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ProblemText(c.Problem, TableOf(Language::Neutral)), c.Neutral);
    }
}

// One row per conversion status: what ConversionText is given and the neutral words it must
// return.
struct ConversionCase
{
    ConversionStatus Status;
    std::string Path;
    SystemError Error;
    std::string Neutral;
};

// Converted and NothingToConvert must give empty text. Every failure gives the words that
// ProblemText puts after "the line-end conversion failed: ", as the "conversion" row of the table
// above shows with CannotWrite.
TEST(ProblemTextTest, EveryConversionFailureInTheNeutralWords)
{
    // Same payload as above; the code is never shown for InputOutput.
    const SystemError io{SystemErrorKind::InputOutput, 5};
    // The first four failure rows carry no path and the wording names no file. Rows with a path
    // show it where the failure happened: the input, or the temporary "a.igs~!".
    const ConversionCase cases[] = {
        {ConversionStatus::Converted, "", {}, ""},
        {ConversionStatus::NothingToConvert, "", {}, ""},
        {ConversionStatus::NoSuchFile, "", {}, "no such file"},
        {ConversionStatus::NotOrdinaryFile, "", {}, "not an ordinary file"},
        {ConversionStatus::CannotExamineFile, "", io,
         "cannot examine the file: input/output error"},
        {ConversionStatus::InputLocked, "a.igs", {}, "a.igs is being checked by another process"},
        {ConversionStatus::CannotFollowLink, "l.igs", io,
         "cannot follow the link: input/output error"},
        {ConversionStatus::CannotExamine, "a.igs", io, "cannot examine a.igs: input/output error"},
        {ConversionStatus::TargetNotOrdinary, "a.igs", {}, "a.igs is not an ordinary file"},
        {ConversionStatus::CannotOpen, "a.igs", io,
         "cannot open a.igs for reading: input/output error"},
        {ConversionStatus::CannotRead, "a.igs", io, "cannot read a.igs: input/output error"},
        {ConversionStatus::TemporaryInTheWay,
         "a.igs~!",
         {},
         "cannot convert the line ends: a.igs~! is in the way (not an ordinary file)"},
        {ConversionStatus::CannotRemoveStale, "a.igs~!", io,
         "cannot delete the stale a.igs~!: input/output error"},
        {ConversionStatus::CannotCreateTemporary, "a.igs~!", io,
         "cannot create a.igs~!: input/output error"},
        {ConversionStatus::CannotWrite, "a.igs~!", io, "cannot write a.igs~!: input/output error"},
        {ConversionStatus::InputChanged, "a.igs", {}, "a.igs changed while it was converted"},
        {ConversionStatus::CannotReplace, "a.igs", io,
         "cannot replace a.igs by its converted form: input/output error"},
    };
    // Traced by the expected text, since rows have no separate name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Neutral);
        EXPECT_EQ(ConversionText(c.Status, c.Path, c.Error, TableOf(Language::Neutral)), c.Neutral);
    }
}

// The French words of every status are French: none is the neutral text, and the file names
// stand in them as they do in the neutral words.
TEST(ProblemTextTest, FrenchWordsForEveryStatus)
{
    // Counts through the enum's underlying values from the first failure to the last, so every
    // status declared between them is checked, including ones no table above lists. Complete lies
    // outside the range and stays out, because it has no words.
    for (int value = static_cast<int>(ScanStatus::SequenceNumberOutOfRange);
         value <= static_cast<int>(ScanStatus::OutOfResources); ++value) {
        // Each value in the range is cast back to a status. This relies on the statuses between
        // the two ends having consecutive numbers.
        const auto status = static_cast<ScanStatus>(value);
        // The status code, e.g. "input-locked", names the failing status in the trace.
        SCOPED_TRACE(std::string(engine::StatusCode(status)));
        // Path, target and a conversion status are filled for every status, so that statuses which
        // show a file or a conversion failure have something to print. No system error is set, so
        // none of the French text comes from an error wording.
        const ScanProblem problem{.Status = status,
                                  .Path = "a.igs",
                                  .Target = "a.back",
                                  .Conversion = ConversionStatus::CannotReplace};
        const std::string neutral = ProblemText(problem, TableOf(Language::Neutral));
        const std::string french = ProblemText(problem, TableOf(Language::French));
        // Both non-empty and unlike the neutral text: a status that fell back to its code or to
        // the neutral words would fail here.
        EXPECT_FALSE(french.empty());
        EXPECT_NE(french, neutral);
        // A French text must show the file name exactly when the neutral one does, so a
        // translation cannot drop or add the path.
        EXPECT_EQ(french.find("a.igs") != std::string::npos,
                  neutral.find("a.igs") != std::string::npos);
    }
    // One full French sentence with a system error, which pins the separator " : " and the
    // NameTaken wording. The expected bytes are spelled as escapes.
    EXPECT_EQ(
        ProblemText({.Status = ScanStatus::CannotRenameToBackup,
                     .Path = "a.igs",
                     .Target = "a.back",
                     .Error = {SystemErrorKind::NameTaken, 17}},
                    TableOf(Language::French)),
        "impossible de renommer a.igs en a.back : un fichier de ce nom existe d\xC3\xA9j\xC3\xA0");
}

// What the system answered, in the words the checker has always used on each platform (POSIX
// and Windows name some failures differently), and in French; a code the program does not tell
// apart by its number.
TEST(ProblemTextTest, EverySystemErrorInBothLanguages)
{
    // One row per system error kind with its neutral words. The Other row shows its number, taken
    // from the 1234 that every row is given.
    const std::pair<SystemErrorKind, const char*> kinds[] = {
        {SystemErrorKind::NoSuchFileOrFolder, "no such file or folder"},
        {SystemErrorKind::NoSuchFile, "no such file"},
        {SystemErrorKind::NoSuchFolder, "no such folder"},
        {SystemErrorKind::NoSuchDrive, "no such drive"},
        {SystemErrorKind::PermissionDenied, "permission denied"},
        {SystemErrorKind::NotPermitted, "operation not permitted"},
        {SystemErrorKind::IsFolder, "is a folder"},
        {SystemErrorKind::PathPartNotFolder, "a part of the path is not a folder"},
        {SystemErrorKind::NotAFolder, "not a folder"},
        {SystemErrorKind::NoSpace, "no space left on the device"},
        {SystemErrorKind::QuotaExceeded, "disk quota exceeded"},
        {SystemErrorKind::NameTaken, "a file of that name already exists"},
        {SystemErrorKind::InputOutput, "input/output error"},
        {SystemErrorKind::ReadOnlyFileSystem, "read-only file system"},
        {SystemErrorKind::WriteProtected, "the medium is write-protected"},
        {SystemErrorKind::NameTooLong, "name too long"},
        {SystemErrorKind::InvalidName, "invalid file name"},
        {SystemErrorKind::TooManyOpenFiles, "too many open files"},
        {SystemErrorKind::Busy, "device or resource busy"},
        {SystemErrorKind::InUse, "the file is in use by another program"},
        {SystemErrorKind::RangeLocked, "a part of the file is locked by another program"},
        {SystemErrorKind::NotSameFileSystem, "not on the same file system"},
        {SystemErrorKind::NotSameDrive, "not on the same drive"},
        {SystemErrorKind::TooManyLinks, "too many symbolic links"},
        {SystemErrorKind::FileTooLarge, "file too large"},
        {SystemErrorKind::NoLocks, "no locks available"},
        {SystemErrorKind::DeviceNotReady, "the device is not ready"},
        {SystemErrorKind::NetworkPathNotFound, "network path not found"},
        {SystemErrorKind::NetworkNameGone, "the network name is no longer available"},
        {SystemErrorKind::NotOrdinaryFile, "not an ordinary file"},
        {SystemErrorKind::ForwardOnly, "the file can only be read from its start"},
        {SystemErrorKind::Other, "system error 1234"},
    };
    // The table's size must equal Other's number, so adding a kind ahead of Other without a row
    // here stops the build.
    static_assert(std::size(kinds) == static_cast<std::size_t>(SystemErrorKind::Other));
    for (const auto& [kind, neutral] : kinds) {
        SCOPED_TRACE(neutral);
        // Every kind gets code 1234; only Other shows it in its text.
        const SystemError error{kind, 1234};
        EXPECT_EQ(SystemErrorText(error, TableOf(Language::Neutral)), neutral);
        // French must exist and differ from the neutral words for every kind, Other included.
        const std::string french = SystemErrorText(error, TableOf(Language::French));
        EXPECT_FALSE(french.empty());
        EXPECT_NE(french, neutral);
    }
    // Other with code 5 in French: the number comes from the error, not from the table.
    EXPECT_EQ(SystemErrorText({SystemErrorKind::Other, 5}, TableOf(Language::French)),
              "erreur syst\xC3\xA8me 5");
    // A default-constructed error has no kind to name and gives empty text, which is how callers
    // tell "no cause".
    EXPECT_EQ(SystemErrorText({}, TableOf(Language::Neutral)), "");
}

// Names are read through the decoder handed in; a table that lacks a text gives the code.
TEST(ProblemTextTest, NamesThroughTheDecoderAndCodesForMissingTexts)
{
    // Upper-cases ASCII letters only and leaves other bytes as they are. The expected "A.IGS" can
    // only come from this decoder, which proves ProblemText reads the path through it.
    const NameText upper = [](std::string_view name) {
        std::string text(name);
        for (char& c : text)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        return text;
    };
    EXPECT_EQ(ProblemText({.Status = ScanStatus::InputLocked, .Path = "a.igs"},
                          TableOf(Language::Neutral), upper),
              "A.IGS is being checked by another process");
    // A lookup that has no text for any number, as a damaged table would.
    const TextLookup empty = [](std::int32_t) { return std::optional<std::string>(); };
    // With no sentence to fill, the status's own code is the whole text and the path does not
    // appear.
    EXPECT_EQ(ProblemText({.Status = ScanStatus::InputLocked, .Path = "a.igs"}, empty),
              "input-locked");
}

} // namespace
} // namespace report
