// Runs the scan over every file of the corpus of real IGES files from many CAD systems and
// checks what must hold for any file.

#include "engine/io/line_ends.h"
#include "engine/scan/scan.h"
#include "engine/testing/fault_variants.h"
#include "engine/testing/test_support.h"
#include "testing/golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

namespace engine {
namespace {

using testing::CorpusFiles;

namespace fs = std::filesystem;
using testing::Exists;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// A file without CR and with an LF is read with LF line ends.
bool ReadAtLineFeeds(const std::string& bytes)
{
    return bytes.find('\r') == std::string::npos && bytes.find('\n') != std::string::npos;
}

// The bytes as the scan reads them: a file of one line of 80-column cards, each ending in a
// section letter and a readable number, gets CR LF after each card (and loses its own last line
// end); any other file stays as it is.
std::string AsRead(const std::string& bytes)
{
    std::string cards = bytes;
    for (const std::string_view end : {"\r\n", "\r", "\n"}) {
        if (cards.ends_with(end)) {
            cards.resize(cards.size() - end.size());
            break;
        }
    }
    if (cards.empty() || cards.size() % 80 != 0 || cards.find_first_of("\r\n") != cards.npos)
        return bytes;
    std::string lines;
    for (std::size_t at = 0; at < cards.size(); at += 80) {
        const std::string_view card(cards.data() + at, 80);
        std::string_view number = card.substr(73);
        const std::size_t first = number.find_first_not_of(' ');
        if (std::string_view("SGDPT").find(card[72]) == std::string_view::npos ||
            first == number.npos)
            return bytes;
        number = number.substr(first, number.find_last_not_of(' ') - first + 1);
        if (number.find_first_not_of("0123456789") != number.npos)
            return bytes;
        lines.append(card);
        lines += "\r\n";
    }
    return lines;
}

// Lines as the scan reads them: ended by CR or CR LF (by LF in a file without CR), a last line
// without an end included.
std::int64_t CountLines(const std::string& bytes)
{
    std::int64_t lines = 0;
    bool open = false;
    const char lineEnd = ReadAtLineFeeds(bytes) ? '\n' : '\r';
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == lineEnd) {
            ++lines;
            open = false;
            if (lineEnd == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            open = true;
        }
    }
    return lines + (open ? 1 : 0);
}

// What a plain reading of the lines, one at a time, finds: the counts by section letter, the
// long lines, and the first line whose sequence number can't be read.
struct Reference
{
    std::int64_t letters[5] = {};
    std::int32_t longLines = 0;
    std::uint32_t badSequenceAt = 0;
};

Reference ReadPlainly(const std::string& bytes)
{
    Reference ref;
    std::size_t start = 0;
    std::uint32_t number = 0;
    const char lineEnd = ReadAtLineFeeds(bytes) ? '\n' : '\r';
    while (start < bytes.size()) {
        std::size_t end = bytes.find(lineEnd, start);
        const std::size_t next =
            end == std::string::npos                                                ? bytes.size()
            : (lineEnd == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ? end + 2
                                                                                    : end + 1;
        if (end == std::string::npos)
            end = bytes.size();
        const std::string_view line(bytes.data() + start, end - start);
        ++number;
        ref.longLines += line.size() > 80;
        const auto card = SplitCardLine(line);
        if (!card) {
            ref.badSequenceAt = number;
            break;
        }
        const auto at =
            std::string_view("SGDPT").find(card->Letter.empty() ? '?' : card->Letter[0]);
        if (at != std::string_view::npos) {
            ++ref.letters[at];
        } else if (line.size() > 73 && line.size() != 80 && line[line.size() - 9] == ' ') {
            // A letter a few columns off column 73, blanks before it: read as the line's letter.
            const auto shifted = std::string_view("SGDPT").find(line[line.size() - 8]);
            if (shifted != std::string_view::npos)
                ++ref.letters[shifted];
        }
        start = next;
    }
    return ref;
}

void CheckInvariants(const std::string& path, bool replace)
{
    const std::string before = ReadBytes(path);
    AnalysisState state;
    const auto outcome = ScanIgesFile(path, state, testing::Options(replace));
    ASSERT_TRUE(outcome.Result) << StatusCode(outcome.Problem.Status);
    const auto& r = *outcome.Result;

    // However the file falls into pieces when read, its lines read as a plain reading finds them.
    const Reference ref = ReadPlainly(AsRead(before));
    if (r.Stop.Status == ScanStatus::SequenceNumberOutOfRange) {
        EXPECT_EQ(r.StoppedAtLine, ref.badSequenceAt);
    }
    if (r.StoppedAtLine == 0) {
        EXPECT_EQ(ref.badSequenceAt, 0u);
        EXPECT_EQ(r.SLineCount, ref.letters[0]);
        EXPECT_EQ(r.GLineCount, ref.letters[1]);
        EXPECT_EQ(r.DLineCount, ref.letters[2]);
        EXPECT_EQ(r.PLineCount, ref.letters[3]);
        EXPECT_EQ(r.TLineCount, ref.letters[4]);
        EXPECT_EQ(state.Tally(ErrorSlot::LineTooLong).Found, ref.longLines);
    }

    int sum = 0;
    for (int slot = 1; slot < kErrorSlotCount; ++slot)
        sum += state.ErrorTally[static_cast<std::size_t>(slot)].Found;
    EXPECT_EQ(state.ErrorTotal(), sum);

    if (r.StoppedAtLine == 0) {
        const std::int64_t counted = std::int64_t{r.SLineCount} + r.GLineCount + r.DLineCount +
                                     r.PLineCount + r.TLineCount +
                                     state.Tally(ErrorSlot::MissingLine).Found;
        EXPECT_EQ(counted, CountLines(AsRead(before)));
    }

    const std::string copyPath = outcome.CopyPath;
    if (state.ErrorTotal() == 0) {
        EXPECT_FALSE(Exists(copyPath));
        EXPECT_EQ(ReadBytes(path), before);
        return;
    }
    std::string copy;
    if (replace && r.StoppedAtLine == 0) {
        EXPECT_EQ(outcome.Fate, CopyFate::Replaced);
        EXPECT_FALSE(Exists(copyPath));
        EXPECT_EQ(ReadBytes(outcome.BackupPath), before);
        copy = ReadBytes(path);
    } else {
        EXPECT_EQ(outcome.Fate, CopyFate::Kept);
        EXPECT_EQ(ReadBytes(path), before);
        copy = ReadBytes(copyPath);
    }

    // Every line of the copy is a whole card: 80 columns for numbers of up to 7 digits.
    std::size_t start = 0;
    std::int64_t copyLines = 0;
    while (start < copy.size()) {
        const std::size_t end = copy.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "the copy ends without CR LF";
        const std::string_view line(copy.data() + start, end - start);
        const std::string_view number = line.substr(std::min<std::size_t>(73, line.size()));
        const bool sevenDigits =
            number.size() == 7 &&
            std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (sevenDigits) {
            EXPECT_EQ(line.size(), 80u);
        }
        ++copyLines;
        start = end + 2;
    }
    if (r.StoppedAtLine == 0) {
        // The lines with a section letter, and the short records, which the copy keeps as cards.
        std::int64_t shortRecords = 0;
        for (const Finding& f : outcome.Findings.Kept(FindingCode::NoSectionLetter))
            shortRecords += f.Detail == FindingDetail::ShortRecord;
        // (Told apart by their findings, when all of them are kept.)
        if (outcome.Findings.Count(FindingCode::NoSectionLetter) <=
            outcome.Findings.KeptPerCode()) {
            EXPECT_EQ(copyLines, std::int64_t{r.SLineCount} + r.GLineCount + r.DLineCount +
                                     r.PLineCount + r.TLineCount + shortRecords);
        }
    }
}

TEST(CorpusTest, OnlyTheFilesListedAsNotIgesAreCalledSo)
{
    const auto notIges = testing::CorpusFilesThatAreNotIges();
    if (notIges.empty())
        GTEST_SKIP() << "no corpus of real IGES files beside the repository";
    for (const auto& [list, listedNotIges] : {std::pair{CorpusFiles(), false}, {notIges, true}}) {
        for (const auto& file : list) {
            for (const bool strict : {false, true}) {
                SCOPED_TRACE(file.filename().string() + (strict ? " strict line ends" : ""));
                ScanOptions options;
                options.WriteCopy = false;
                options.StrictLineEnds = strict;
                AnalysisState state;
                const ScanOutcome outcome = ScanIgesFile(file.string(), state, options);
                EXPECT_EQ(outcome.Problem.Status == ScanStatus::NotIges, listedNotIges);
                EXPECT_EQ(outcome.Result.has_value(), !listedNotIges);
            }
        }
    }
}

TEST(CorpusTest, EveryRealFileKeepsTheScansInvariants)
{
    const auto files = CorpusFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus of real IGES files beside the repository";
    for (const auto& file : files) {
        for (const bool convert : {false, true}) {
            for (const bool replace : {false, true}) {
                SCOPED_TRACE(file.filename().string() + (convert ? " converted" : "") +
                             (replace ? " replaced" : ""));
                TempDir dir;
                const std::string path = dir / file.filename().string();
                WriteBytes(path, ReadBytes(file.string()));
                if (convert)
                    ConvertUnixToDos(path);
                CheckInvariants(path, replace);
            }
        }
    }
}

TEST(CorpusTest, UnixFilesReadAsTheirConvertedForm)
{
    // A file with LF line ends is read in place as if it had been converted: the same record
    // (but for its line ends), the same tally and the same mended copy; the file is untouched.
    const auto files = CorpusFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus of real IGES files beside the repository";
    int unixFiles = 0;
    for (const auto& file : files) {
        const std::string bytes = ReadBytes(file.string());
        if (!ReadAtLineFeeds(bytes))
            continue;
        ++unixFiles;
        SCOPED_TRACE(file.filename().string());
        TempDir dir;
        const std::string asIs = dir / "as_is.igs";
        const std::string converted = dir / "converted.igs";
        WriteBytes(asIs, bytes);
        WriteBytes(converted, bytes);
        ASSERT_EQ(ConvertUnixToDos(converted), 1);

        AnalysisState stateAsIs;
        AnalysisState stateConverted;
        const auto a = ScanIgesFile(asIs, stateAsIs);
        const auto b = ScanIgesFile(converted, stateConverted);
        ASSERT_TRUE(a.Result && b.Result);
        EXPECT_EQ(a.Result->LineEnds, "LF");
        EXPECT_EQ(b.Result->LineEnds, "CRLF");
        AnalysisResult ra = *a.Result;
        AnalysisResult rb = *b.Result;
        ra.LineEnds = rb.LineEnds;
        ra.FileName = rb.FileName;
        ra.FullPath = rb.FullPath;
        EXPECT_TRUE(ra == rb);
        for (std::size_t slot = 0; slot < stateAsIs.ErrorTally.size(); ++slot) {
            EXPECT_EQ(stateAsIs.ErrorTally[slot].Found, stateConverted.ErrorTally[slot].Found);
            EXPECT_EQ(stateAsIs.ErrorTally[slot].Corrected,
                      stateConverted.ErrorTally[slot].Corrected);
        }
        for (std::size_t index = 0; index < kFindingCodeCount; ++index) {
            const auto code = static_cast<FindingCode>(index);
            if (code != FindingCode::LfLineEnds) {
                EXPECT_EQ(a.Findings.Count(code), b.Findings.Count(code)) << CodeName(code);
            }
        }
        // Cards without line ends but after the last are read as cards, and say so instead.
        EXPECT_EQ(a.Findings.Count(FindingCode::LfLineEnds),
                  a.Findings.Count(FindingCode::NoLineEnds) == 1 ? 0u : 1u);
        EXPECT_EQ(ReadBytes(asIs), bytes);
        if (stateAsIs.ErrorTotal() > 0) {
            EXPECT_EQ(ReadBytes(a.CopyPath), ReadBytes(b.CopyPath));
        }
    }
    EXPECT_GT(unixFiles, 0);
}

// Whether every line of the file with a section letter, and every short record (a line of fewer
// than 73 columns ending in a letter and a sequence number), has its columns 1-72 in the copy,
// in file order: a short record's data padded to 72 columns; a P line's data with its decimal
// commas, which the copy mends, made points.
::testing::AssertionResult KeepsEveryRecord(const std::string& file, const std::string& copy)
{
    std::vector<std::string> expected;
    for (const std::string& line : testing::SplitFileLines(file)) {
        const char letter = line.size() > 72 ? line[72] : '\0';
        if (letter != '\0' && std::string_view("SGDPT").find(letter) != std::string_view::npos) {
            expected.push_back(line.substr(0, 72));
        } else if (line.size() >= 8 && line.size() <= 72 &&
                   std::string_view("SGDPT").find(line[line.size() - 8]) !=
                       std::string_view::npos &&
                   line.find_last_not_of("0123456789 ") == line.size() - 8 && line.back() != ' ') {
            std::string data = line.substr(0, line.size() - 8);
            // A P record's back pointer, the 7 characters before its letter, goes to columns
            // 66-72.
            if (line[line.size() - 8] == 'P' && data.size() >= 7 && data.size() <= 71)
                data = std::string(data, 0, data.size() - 7).append(65 - (data.size() - 7), ' ') +
                       data.substr(data.size() - 7);
            data.resize(72, ' ');
            expected.push_back(data);
        }
    }
    const auto same = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i] != b[i] && !(a[i] == ',' && b[i] == '.'))
                return false;
        }
        return true;
    };
    std::size_t next = 0;
    for (const std::string& line : testing::SplitFileLines(copy)) {
        if (next < expected.size() && same(expected[next], std::string_view(line).substr(0, 72)))
            ++next;
    }
    if (next == expected.size())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the copy lacks record " << next + 1 << " of "
                                         << expected.size() << ": \"" << expected[next] << "\"";
}

// Two real files end their Global section with "23HMIL-PRF-28000B0,CLASS 1;", a string holding
// the parameter delimiter: exactly 26 parameters, no decimal commas. The B-spline lines of their
// copies keep their delimiters, and with the replace option a file without faults is left as it
// is.
TEST(CorpusTest, LastGlobalStringHoldingADelimiterLeavesTheDataAlone)
{
    const auto files = CorpusFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus of real IGES files beside the repository";
    int seen = 0;
    for (const auto& file : files) {
        const std::string name = file.filename().string();
        if (name != "pygeo_bwb_shortrec.igs" && name != "pygeo_wing_blank_tseq.igs")
            continue;
        ++seen;
        SCOPED_TRACE(name);
        const std::string bytes = ReadBytes(file.string());
        TempDir dir;
        const std::string path = dir / name;
        WriteBytes(path, bytes);
        AnalysisState state;
        const auto outcome = ScanIgesFile(path, state, testing::Options(true));
        ASSERT_TRUE(outcome.Result) << StatusCode(outcome.Problem.Status);
        EXPECT_EQ(outcome.Result->GlobalInfo.ApplicationProtocol, "MIL-PRF-28000B0,CLASS 1");
        EXPECT_FALSE(state.CommaDecimals);
        EXPECT_EQ(state.Tally(ErrorSlot::GlobalParameterCount).Found, 0);
        EXPECT_EQ(outcome.Findings.Count(FindingCode::CommaDecimal), 0u);
        EXPECT_EQ(outcome.Findings.Count(FindingCode::GlobalParameterCount), 0u);
        if (state.ErrorTotal() == 0) {
            EXPECT_EQ(outcome.Fate, CopyFate::Deleted);
            EXPECT_EQ(ReadBytes(path), bytes);
            continue;
        }
        // The copy took the file's name.
        ASSERT_EQ(outcome.Fate, CopyFate::Replaced);
        EXPECT_TRUE(KeepsEveryRecord(bytes, ReadBytes(path)));
    }
    EXPECT_EQ(seen, 2);
}

// Whether the scan finds no fault in the file: nothing in the tally, no error finding.
bool IsSound(const std::string& path)
{
    AnalysisState state;
    ScanOptions options;
    options.WriteCopy = false;
    const auto outcome = ScanIgesFile(path, state, options);
    return outcome.Result && state.ErrorTotal() == 0 && !outcome.Findings.HasError();
}

// Faults made by hand in the sound real files, one kind at a time: the scan notices each.
TEST(CorpusTest, FaultsMadeByHandAreNoticed)
{
    const auto files = CorpusFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus of real IGES files beside the repository";
    int sound = 0;
    int made = 0;
    for (const auto& file : files) {
        if (!IsSound(file.string()))
            continue;
        ++sound;
        const std::string bytes = ReadBytes(file.string());
        for (const testing::FaultKind kind : testing::kFaultKinds) {
            const std::string faulty = testing::MakeFault(bytes, kind);
            if (faulty.empty())
                continue;
            ++made;
            SCOPED_TRACE(file.filename().string() + " " + std::string(testing::FaultName(kind)));
            TempDir dir;
            WriteBytes(dir / "f.igs", faulty);
            AnalysisState state;
            ScanOptions options;
            options.WriteCopy = false;
            const auto outcome = ScanIgesFile(dir / "f.igs", state, options);
            ASSERT_TRUE(outcome.Result);
            EXPECT_TRUE(state.ErrorTotal() > 0 || outcome.Findings.HasError() ||
                        outcome.Findings.Count(FindingCode::ControlCharacter) > 0);
        }
        // The sound file's mended form is its own lines as cards.
        EXPECT_EQ(testing::SplitFileLines(testing::MendedForm(bytes)).size(),
                  testing::SplitFileLines(bytes).size());
    }
    std::cout << sound << " sound files, " << made << " faulty variants\n";
    EXPECT_GT(sound, 0);
}

// The copy is never worse than the file: whatever it mends, it keeps every record, short records
// (written without their padding) included.
TEST(CorpusTest, CopyKeepsEveryRecordOfEveryRealFile)
{
    const auto files = CorpusFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus of real IGES files beside the repository";
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::string bytes = ReadBytes(file.string());
        TempDir dir;
        const std::string path = dir / "f.igs";
        WriteBytes(path, bytes);
        AnalysisState state;
        const auto outcome = ScanIgesFile(path, state);
        ASSERT_TRUE(outcome.Result);
        if (outcome.Result->StoppedAtLine != 0 || outcome.Fate != CopyFate::Kept)
            continue;
        EXPECT_TRUE(KeepsEveryRecord(bytes, ReadBytes(outcome.CopyPath)));
    }
}

// What a scan leaves: its outcome, the tally, and the copy's bytes when it kept one.
struct ScanTrace
{
    ScanStatus Status = ScanStatus::Complete;
    CopyFate Fate = CopyFate::NotWritten;
    std::optional<AnalysisResult> Record;
    std::vector<std::pair<std::int32_t, std::int32_t>> Tally;
    std::vector<Finding> Findings;
    std::string Copy;

    bool operator==(const ScanTrace&) const = default;
};

ScanTrace TraceScan(const std::string& bytes, bool fromTheStart, bool replace)
{
    TempDir dir;
    const std::string path = dir / "f.igs";
    WriteBytes(path, bytes);
    AnalysisState state;
    ScanOptions options;
    options.CopyFromTheStart = fromTheStart;
    options.OptCopyFile = replace;
    const auto outcome = ScanIgesFile(path, state, options);
    ScanTrace trace{
        outcome.Problem.Status, outcome.Fate, outcome.Result, {}, outcome.Findings.All(), {}};
    for (const auto& cell : state.ErrorTally)
        trace.Tally.emplace_back(cell.Found, cell.Corrected);
    if (outcome.Fate == CopyFate::Kept)
        trace.Copy = ReadBytes(outcome.CopyPath);
    if (outcome.Fate == CopyFate::Replaced)
        trace.Copy = ReadBytes(path) + "|" + ReadBytes(outcome.BackupPath);
    if (trace.Record) {
        // The names are those of the folder each run had.
        trace.Record->FullPath.clear();
    }
    return trace;
}

// The copy started at the first fault (the file read again from its start) is the copy written
// from the first line: the same bytes, fate, record, tally and findings, for every real file as
// it is, with a line too long at its first, a middle and its last line, stopped in the middle,
// with LF line ends, and with a late CR.
TEST(CorpusTest, CopyStartedAtTheFirstFaultIsTheCopyFromTheStart)
{
    const auto files = CorpusFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus of real IGES files beside the repository";
    const auto longLine = [](std::string bytes, double where) {
        std::size_t at = static_cast<std::size_t>(static_cast<double>(bytes.size()) * where);
        at = bytes.find_first_of("\r\n", at);
        return at == std::string::npos ? bytes : bytes.insert(at, "  ");
    };
    const auto lineFeeds = [](std::string bytes) {
        std::erase(bytes, '\r');
        return bytes;
    };
    int compared = 0;
    int stops = 0;
    for (const auto& file : files) {
        const std::string bytes = ReadBytes(file.string());
        std::string stopped = bytes;
        // A sequence number beyond seven digits in the middle stops the reading there.
        if (const auto at = stopped.find("\r\n", stopped.size() / 2);
            at != std::string::npos && at >= 8)
            stopped.replace(at - 7, 7, "99999999999");
        std::string lateCr = lineFeeds(bytes);
        if (const auto at = lateCr.rfind('\n', lateCr.size() - 2); at != std::string::npos)
            lateCr.insert(at, "\r");
        const std::pair<const char*, std::string> variants[] = {
            {"as it is", bytes},
            {"first line too long", longLine(bytes, 0)},
            {"middle line too long", longLine(bytes, 0.5)},
            {"last line too long", longLine(bytes, 0.999)},
            {"stopped in the middle", stopped},
            {"LF line ends, middle line too long", longLine(lineFeeds(bytes), 0.5)},
            {"late CR", lateCr},
        };
        for (const auto& [name, variant] : variants) {
            SCOPED_TRACE(file.filename().string() + ", " + name);
            const bool replace = compared % 3 == 0;
            const ScanTrace trace = TraceScan(variant, false, replace);
            EXPECT_TRUE(trace == TraceScan(variant, true, replace));
            stops += trace.Record && trace.Record->StoppedAtLine != 0;
            ++compared;
        }
    }
    EXPECT_GT(compared, 0);
    EXPECT_GT(stops, 0);
}

// hpme2d_disc.igs, written by a 2D translator, is 245 cards of 80 columns in one line of 19,600
// characters with an LF after the last: it is read as those cards (read as written, it is one
// overlong line). The repaired copy of the file with two of its P cards swapped has the cards
// one a line with CR LF, in their order.
TEST(CorpusTest, CardsWithoutLineEndsOfARealFile)
{
    const auto files = CorpusFiles();
    const auto file = std::find_if(files.begin(), files.end(), [](const auto& path) {
        return path.filename() == "hpme2d_disc.igs";
    });
    if (file == files.end())
        GTEST_SKIP() << "no hpme2d_disc.igs in the corpus beside the repository";
    const std::string bytes = ReadBytes(file->string());
    ASSERT_EQ(bytes.size(), 19'601u);
    ASSERT_EQ(bytes.find('\r'), std::string::npos);
    ASSERT_EQ(bytes.find('\n'), 19'600u);
    for (const bool strict : {false, true}) {
        SCOPED_TRACE(strict ? "strict line ends" : "line ends as found");
        TempDir dir;
        const std::string path = dir / "hpme2d_disc.igs";
        WriteBytes(path, bytes);
        ScanOptions options;
        options.StrictLineEnds = strict;
        AnalysisState state;
        const ScanOutcome outcome = ScanIgesFile(path, state, options);
        ASSERT_TRUE(outcome.Result);
        const AnalysisResult& r = *outcome.Result;
        EXPECT_EQ(r.LineEnds, "LF");
        EXPECT_EQ(outcome.Findings.Count(FindingCode::NoLineEnds), strict ? 0u : 1u);
        EXPECT_EQ(outcome.Findings.Count(FindingCode::LfLineEnds), 0u);
        EXPECT_EQ(outcome.Findings.Count(FindingCode::LineTooLong), strict ? 1u : 0u);
        EXPECT_EQ(std::int64_t{r.SLineCount} + r.GLineCount + r.DLineCount + r.PLineCount +
                      r.TLineCount,
                  strict ? 1 : 245);
    }

    // The last two cards before the T card are P cards.
    std::string swapped = bytes;
    ASSERT_EQ(swapped[242 * 80 + 72], 'P');
    ASSERT_EQ(swapped[243 * 80 + 72], 'P');
    std::swap_ranges(swapped.begin() + 242 * 80, swapped.begin() + 243 * 80,
                     swapped.begin() + 243 * 80);
    TempDir dir;
    const std::string path = dir / "hpme2d_disc.igs";
    WriteBytes(path, swapped);
    ScanOptions options;
    options.Repair = true;
    AnalysisState state;
    const ScanOutcome outcome = ScanIgesFile(path, state, options);
    ASSERT_TRUE(outcome.Result);
    EXPECT_EQ(outcome.Findings.Count(FindingCode::NoLineEnds), 1u);
    EXPECT_EQ(outcome.Repairs.Count(FindingCode::SequenceNumber), 1u);
    ASSERT_EQ(outcome.Fate, CopyFate::Kept);
    const std::string copy = ReadBytes(outcome.CopyPath);
    ASSERT_EQ(copy.size(), 245u * 82);
    for (std::size_t card = 0; card < 245; ++card) {
        SCOPED_TRACE("card " + std::to_string(card + 1));
        EXPECT_EQ(copy.substr(card * 82, 73), bytes.substr(card * 80, 73));
        EXPECT_EQ(copy.substr(card * 82 + 80, 2), "\r\n");
    }
}

TEST(CorpusTest, FindingsOfEveryRealFileAreStable)
{
    // One line per file, "name: code=count ...", against a golden summary. To make it anew after
    // a deliberate change: BREVANTIX_UPDATE_GOLDEN=1 engine_tests --gtest_filter=CorpusTest.*
    const auto files = CorpusFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus of real IGES files beside the repository";
    std::string summary;
    for (const auto& file : files) {
        AnalysisState state;
        ScanOptions options;
        options.WriteCopy = false;
        const auto outcome = ScanIgesFile(file.string(), state, options);
        ASSERT_TRUE(outcome.Result) << StatusCode(outcome.Problem.Status);
        summary += file.filename().string() + ":";
        for (std::size_t index = 0; index < kFindingCodeCount; ++index) {
            const auto code = static_cast<FindingCode>(index);
            if (const auto n = outcome.Findings.Count(code); n > 0)
                summary += " " + std::string(CodeName(code)) + "=" + std::to_string(n);
        }
        summary += "\n";
    }
    const std::string golden = std::string(BREVANTIX_FIXTURE_DIR) + "/corpus_findings.txt";
    if (std::getenv("BREVANTIX_UPDATE_GOLDEN")) {
        WriteBytes(golden, summary);
        GTEST_SKIP() << "wrote " << golden;
    }
    const std::string difference = testing_support::TextDifference(ReadBytes(golden), summary);
    EXPECT_TRUE(difference.empty()) << difference;
}

} // namespace
} // namespace engine
