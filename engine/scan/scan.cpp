#include "engine/scan/scan.h"

#include "engine/base/card_fields.h"
#include "engine/base/numbers.h"
#include "engine/base/text.h"
#include "engine/io/input_lock.h"
#include "engine/io/temporary_files.h"
#include "engine/record/findings.h"
#include "engine/scan/copy_writer.h"
#include "engine/scan/placed_repair.h"
#include "engine/scan/read_ahead.h"
#include "engine/scan/repaired_copy.h"
#include "engine/scan/scanner.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

namespace {

using card::kDataColumns;
using card::kLetterOffset;
using card::kSequenceOffset;

constexpr std::uint64_t kProgressEvery = 8u << 20;

} // namespace

std::optional<CardLine> SplitCardLine(std::string_view line)
{
    CardLine card;
    card.DataPart = line.substr(0, kDataColumns);
    if (line.size() > kLetterOffset)
        card.Letter = line.substr(kLetterOffset, 1);
    const auto sequence = RoundHalfEven(
        line.size() > kSequenceOffset ? LeadingNumber(line.substr(kSequenceOffset)) : 0.0,
        IntWidth::Bits32);
    if (!sequence)
        return std::nullopt;
    card.SequenceNumber = *sequence;
    return card;
}

bool ScanWentAhead(const ScanOutcome& outcome)
{
    return outcome.Result.has_value() && !outcome.CopyPath.empty();
}

std::string MendedCopyPath(std::string_view path)
{
    return std::string(CopyStemOfPath(path)) + "_Modi.igs";
}

std::string BackupPath(std::string_view path)
{
    return std::string(CopyStemOfPath(path)) + ".back";
}

namespace {

// The lines with a section letter in column 73 counted so far.
std::int64_t SectionLineCount(const AnalysisResult& result)
{
    return std::int64_t{result.SLineCount} + result.GLineCount + result.DLineCount +
           result.PLineCount + result.TLineCount;
}

// Whether the file's first 64 kB (its first piece holds them) show it to be binary: they hold a
// byte that no text holds (a control character other than TAB, LF, VT, FF, CR and the ^Z that
// DOS programs put at a file's end), and none of their lines, ended at CR or LF, has a section
// letter in column 73. Every real IGES file has such a line in its first 64 kB.
bool LooksBinary(const char* piece, std::size_t size)
{
    constexpr std::size_t kLooked = 64 * 1024;
    const std::string_view head(piece, std::min(size, kLooked));
    const bool textBytesOnly = std::none_of(head.begin(), head.end(), [](char byte) {
        const auto c = static_cast<unsigned char>(byte);
        return c < 0x20 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r' &&
               c != 0x1A;
    });
    if (textBytesOnly)
        return false;
    constexpr std::size_t kLetter = card::kLetterOffset; // column 73
    for (std::size_t start = 0; start < head.size();) {
        std::size_t end = head.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = head.size();
        // A card, or a record without its padding (its letter 8 columns from its end).
        const std::size_t length = end - start;
        const std::size_t letter = length > kLetter ? kLetter : length >= 8 ? length - 8 : length;
        if (letter < length && card::SectionIndex(head[start + letter]) != std::string_view::npos)
            return false;
        start = end + 1;
    }
    return true;
}

// A file of one line (no CR and no LF, or one line end after its last byte) whose every 80
// columns end in a section letter and a readable sequence number is a deck of cards written
// without line ends (as some systems write them): it is read as 80-column cards, each piece
// handed to the scan with CR LF after each card. The cutter checks every card as it goes;
// when one is not a card, or a line end stands elsewhere than at the very end, the file is read
// again as written.
class CardCutter
{
  public:
    // Whether a file of `total` bytes whose first piece is `piece` may be cards.
    // Whether a file of `total` bytes whose first piece is `piece` may be cards: no line end in
    // the piece but in the file's last two bytes.
    static bool MayBeCards(std::uint64_t total, const char* piece, std::size_t size)
    {
        if (total < kCardColumns || total % kCardColumns > 2 || size < kCardColumns)
            return false;
        const void* cr = std::memchr(piece, '\r', size);
        const void* lf = std::memchr(piece, '\n', size);
        const auto atEnd = [&](const void* at) {
            return !at ||
                   static_cast<std::uint64_t>(static_cast<const char*>(at) - piece) + 2 >= total;
        };
        return atEnd(cr) && atEnd(lf);
    }

    // Cuts the next piece into cards, each followed by CR LF (Data and Size); `remaining`: the
    // bytes of the file after the piece. False when the piece shows that the file is not cards.
    bool Cut(const char* data, std::size_t size, std::uint64_t remaining)
    {
        const char* const cr = static_cast<const char*>(std::memchr(data, '\r', size));
        const char* const lf = static_cast<const char*>(std::memchr(data, '\n', size));
        const char* end = data + size;
        if (m_crAtEnd) {
            // The LF of a CR LF after the last card, in a piece of its own.
            m_finalEnd = "CRLF";
            m_size = 0;
            return remaining == 0 && std::string_view(data, size) == "\n";
        }
        if (cr || lf) {
            // A line end only after the last card: CR LF, CR or LF, the file's last bytes (a
            // CR LF may fall across two pieces).
            const char* at = cr && lf ? std::min(cr, lf) : cr ? cr : lf;
            const std::string_view rest(at, static_cast<std::size_t>(end - at));
            m_crAtEnd = remaining == 1 && rest == "\r";
            if (!m_crAtEnd && (remaining != 0 || (rest != "\r\n" && rest != "\r" && rest != "\n")))
                return false;
            m_finalEnd = rest == "\r\n" ? "CRLF" : rest == "\r" ? "CR" : "LF";
            end = at;
        }
        m_out.resize(size + 2 * (size / kCardColumns + 2));
        char* out = m_out.data();
        while (data < end) {
            const std::size_t take =
                std::min(kCardColumns - m_column, static_cast<std::size_t>(end - data));
            std::memcpy(m_card + m_column, data, take);
            std::memcpy(out, data, take);
            out += take;
            data += take;
            m_column += take;
            if (m_column == kCardColumns) {
                if (!IsCard())
                    return false;
                *out++ = '\r';
                *out++ = '\n';
                m_column = 0;
            }
        }
        m_size = static_cast<std::size_t>(out - m_out.data());
        return remaining != 0 || m_column == 0;
    }

    const char* Data() const { return m_out.data(); }
    std::size_t Size() const { return m_size; }
    // The file's line ends as the record gives them: "none", or the kind of the one after the
    // last card.
    std::string LineEnds() const { return m_finalEnd; }

  private:
    // A section letter in column 73 and a number in columns 74 to 80: digits with blanks
    // before and after them allowed.
    bool IsCard() const
    {
        if (card::SectionIndex(m_card[kLetterOffset]) == std::string_view::npos)
            return false;
        std::string_view number(m_card + kSequenceOffset, kCardColumns - kSequenceOffset);
        const std::size_t first = number.find_first_not_of(' ');
        if (first == std::string_view::npos)
            return false;
        number = number.substr(first, number.find_last_not_of(' ') - first + 1);
        return std::all_of(number.begin(), number.end(),
                           [](char c) { return c >= '0' && c <= '9'; });
    }

    std::vector<char> m_out;
    std::size_t m_size = 0;
    char m_card[kCardColumns] = {};
    std::size_t m_column = 0; // of the card being cut
    std::string m_finalEnd = "none";
    bool m_crAtEnd = false; // a CR ended the piece before the file's last byte
};

// The end of a scan that passes a failure on: the outcome says what and carries no record.
ScanOutcome& PassOn(ScanOutcome& outcome, ScanStatus status, const std::string& path,
                    SystemError cause, const std::string& target = {})
{
    outcome.Problem = ScanProblem{status, 0, path, target, cause};
    return outcome;
}

// One scan of one file, in the steps ScanIgesFile takes: find the file (a link followed) and
// lock it, open it (and its copy, when it is written from the start), read it (again from its
// start when a late CR shows that its lines end at CR, or when the first fault shows that the
// copy is needed), make sure it did not change meanwhile, end the checks, repair the copy, end
// the copy (none or deleted for a sound file, kept under its name otherwise), record a stop,
// and swap the copy in. A step that ends the scan answers false; the outcome then says why.
class FileScan
{
  public:
    FileScan(const std::string& path, AnalysisState& state, const ScanOptions& options)
        : m_disk(options.FileSystem ? *options.FileSystem : SystemDisk()), m_path(path),
          m_state(state), m_options(options), m_paramDelimiter(state.ParamDelimiter),
          m_recordDelimiter(state.RecordDelimiter)
    {
        m_start.ParamDelimiter = m_paramDelimiter;
        m_start.RecordDelimiter = m_recordDelimiter;
    }

    ScanOutcome Run()
    {
        if (!FindInput() || !OpenInputAndCopy() || !ReadFile() || !InputUnchanged() || !IsIges())
            return std::move(m_outcome);
        FinishChecks();
        Repair();
        if (!DropCopyOfSoundFile() || !KeepCopy())
            return std::move(m_outcome);
        RecordStop();
        if (m_options.Progress)
            m_options.Progress(m_done, m_total);
        if (m_copy && !SwapCopyIn())
            return std::move(m_outcome);
        KeepRecord();
        TellCopyNotCreated();
        return std::move(m_outcome);
    }

  private:
    enum class PassEnd
    {
        Done,      // the file was read to its end, or the reading stopped
        Again,     // a CR came after lines that ended at LF: the file is read again
        StartCopy, // the copy is needed: the file is read again with it
        NotIges,   // the first piece is binary and holds no line with a section letter
        Cancelled, // the caller asked the scan to stop
    };

    bool FindInput();
    bool FollowLink();
    bool OpenInputAndCopy();
    bool ReadFile();
    PassEnd ReadPass();
    PassEnd ReadRestAfterStop();
    bool StartAgain(bool withCopy);
    bool CreateCopy();
    // Whether the copy is wanted but not started yet, and the file as read so far needs one.
    bool CopyNeeded() const
    {
        return m_copyLater && !m_copy &&
               (m_state.ErrorTotal() != 0 || m_stop.Status != ScanStatus::Complete);
    }
    bool InputUnchanged();
    bool IsIges();
    bool NotIgesFile();
    bool CancelledScan();
    void FinishChecks();
    void Repair();
    PlacedRepair PlaceAndRepair(FindingList& repairs);
    void RepairStoppedScan();
    void RepairAgain();
    void TakeRepairedCopy(std::unique_ptr<DiskWriter> repairedCopy, TemporaryName& repairedName);
    bool DropCopyOfSoundFile();
    bool KeepCopy();
    void RecordStop();
    bool SwapCopyIn();
    void KeepRecord();
    void TellCopyNotCreated();

    // How the lines of the file as read end, for the repair's reading of it.
    LineRule InputLineRule() const
    {
        return m_cardEnds       ? LineRule::Cards
               : m_lineFeedEnds ? LineRule::LineFeed
                                : LineRule::CarriageReturn;
    }
    // The state as the scan found it, with the record of a file not read yet.
    void ResetState();
    void RemoveTemporary();
    // The end of the scan for a failure passed on: the outcome carries no record.
    bool PassOn(ScanStatus status, const std::string& name, SystemError cause,
                const std::string& target = {})
    {
        ::engine::PassOn(m_outcome, status, name, cause, target);
        return false;
    }
    // A failure passed on after the reading keeps the record and the findings, as it keeps
    // the tally: the user still learns what the file holds, and what failed.
    bool PassOnAfterReading(ScanStatus status, const std::string& name, SystemError cause,
                            const std::string& target = {})
    {
        RecordStop();
        KeepRecord();
        return PassOn(status, name, cause, target);
    }
    // The reading ended well, but the copy could not be written whole.
    void CopyWriteFailed()
    {
        m_reading = false;
        m_stop = ScanProblem{ScanStatus::CopyWriteFailed,
                             std::max<std::uint64_t>(m_scanner->LinesRead(), 1),
                             {},
                             {},
                             m_error};
    }

    Disk& m_disk;
    const std::string& m_path;
    AnalysisState& m_state;
    const ScanOptions& m_options;
    const std::string m_paramDelimiter;
    const std::string m_recordDelimiter;
    AnalysisState m_start; // the delimiters the scan started with, for the repaired copy
    ScanOutcome m_outcome;
    SystemError m_error;

    // Two runs never work on one file at once: the caller's lock holds (it may have converted
    // the file first), or the scan takes one of its own.
    InputLock m_ownLock;
    InputLock* m_lock = &m_ownLock;
    std::string m_file; // the file read: the path, or the file its link names
    PathFacts m_before; // the file as it was before the reading
    AnalysisResult m_result;
    std::unique_ptr<DiskReader> m_input;
    TemporaryName m_temporary;
    std::unique_ptr<DiskWriter> m_copy;
    std::optional<CopyWriter> m_writer;
    std::optional<FindingList> m_findings;
    std::optional<FindingList> m_repairs;
    RepairPlan m_plan;
    std::optional<Scanner> m_scanner;
    std::optional<ReadAhead> m_reader;

    std::uint64_t m_total = 0;   // the input's size
    std::uint64_t m_done = 0;    // bytes read
    ScanProblem m_stop;          // why the reading stopped, Complete when it did not
    bool m_copyLater = false;    // the copy is wanted, from the first fault on
    bool m_decided = false;      // whether the line ends are known (CR seen, or strict)
    bool m_lineFeedEnds = false; // lines end at LF (no CR seen so far)
    bool m_cardEnds = false;     // no line ends: the file is read as 80-column cards
    bool m_notCards = false;     // the file proved not to be cards: read again as written
    std::optional<CardCutter> m_cutter;
    bool m_reading = false;  // the file was read to its end and the copy is whole
    bool m_repaired = false; // the copy is the repaired one
    bool m_stopRecorded = false;
    // The copy could not be created: the analysis went on without it, as without `WriteCopy`,
    // and the failure is told after it.
    std::optional<ScanProblem> m_copyNotCreated;
};

bool FileScan::FindInput()
{
    if (m_path.empty()) {
        m_outcome.Result.emplace();
        return false;
    }
    switch (m_disk.Examine(m_path, true, m_error).Kind) {
    case PathKind::OrdinaryFile:
        break;
    case PathKind::Missing:
    case PathKind::NotOrdinary:
        m_outcome.Result.emplace();
        return false;
    case PathKind::Unexaminable:
        return PassOn(ScanStatus::CannotExamine, m_path, m_error);
    }
    if (m_options.Lock) {
        m_lock = m_options.Lock;
    } else {
        const LockMode mode =
            m_options.WriteCopy && m_options.OptCopyFile ? LockMode::Exclusive : LockMode::Shared;
        if (m_ownLock.Acquire(m_disk, m_path, mode, m_options.LockWait) == InputLock::Result::Busy)
            return PassOn(ScanStatus::InputLocked, m_path, {});
    }
    return FollowLink();
}

// A link is followed: the file it names is read, and its copy, its backup and the swap are
// beside that file, in its own folder and under its own stem. The link stays a link.
bool FileScan::FollowLink()
{
    m_file = m_path;
    m_before = m_disk.Examine(m_path, false, m_error);
    if (m_before.IsLink) {
        m_file = m_disk.ResolveLinks(m_path, m_error);
        if (m_file.empty())
            return PassOn(ScanStatus::CannotFollowLink, m_path, m_error);
        const PathFacts named = m_disk.Examine(m_path, true, m_error);
        m_before = m_disk.Examine(m_file, false, m_error);
        // A link to a file without a name of its own (one deleted while open, say) is refused.
        if (m_before.Kind != PathKind::OrdinaryFile || m_before.IsLink ||
            m_before.Device != named.Device || m_before.Inode != named.Inode)
            return PassOn(ScanStatus::LinkWithoutName, m_path, {});
    } else if (m_before.Kind == PathKind::Unexaminable) {
        return PassOn(ScanStatus::CannotExamine, m_path, m_error);
    } else if (m_before.Kind != PathKind::OrdinaryFile) {
        return PassOn(ScanStatus::InputChanged, m_path, {});
    }
    return true;
}

void FileScan::ResetState()
{
    for (auto& cell : m_state.ErrorTally) {
        cell.Found = 0;
        cell.Corrected = 0;
    }
    m_state.CommaDecimals = false;
    m_state.ParamDelimiter = m_paramDelimiter;
    m_state.RecordDelimiter = m_recordDelimiter;
    m_result = AnalysisResult{};
    m_result.FileName = std::string(FileNameOfPath(m_path));
    m_result.FullPath = m_path;
}

void FileScan::RemoveTemporary()
{
    SystemError ignored;
    m_disk.Remove(m_temporary.Path(), ignored);
    m_temporary.Reset();
}

// The copy is written as a new file under a name of its own and takes the copy's name only
// when it is complete, so that nothing of that name is ever written through. A stale copy (an
// ordinary file) is replaced then; anything else of that name stops the scan here. The copy
// takes the input's permission bits and owner: it may take the input's name, and a copy beside
// a private file is as private.
bool FileScan::OpenInputAndCopy()
{
    ResetState();
    m_outcome.CopyPath = MendedCopyPath(m_file);
    m_outcome.BackupPath = BackupPath(m_file);
    m_input = m_disk.OpenForReading(m_file, m_error);
    if (!m_input)
        return PassOn(ScanStatus::CannotOpenInput, m_path, m_error);
    m_total = m_input->Size();
    if (!m_options.WriteCopy)
        return true;
    const PathFacts existing = m_disk.Examine(m_outcome.CopyPath, false, m_error);
    if (existing.Kind == PathKind::NotOrdinary)
        return PassOn(ScanStatus::CopyNameTaken, m_outcome.CopyPath, {});
    if (existing.Kind == PathKind::Unexaminable)
        return PassOn(ScanStatus::CannotCreateCopy, m_outcome.CopyPath, m_error);
    m_copyLater = !m_options.CopyFromTheStart;
    return m_copyLater || CreateCopy();
}

// The analysis needs no copy: when it cannot be created (a read-only disk, say), the file is
// still read and checked as without one, and the failure is told at the end.
bool FileScan::CreateCopy()
{
    m_copy = CreateTemporaryBeside(m_disk, m_outcome.CopyPath, m_temporary, m_error, &m_before);
    if (!m_copy) {
        m_copyLater = false;
        m_copyNotCreated =
            ScanProblem{ScanStatus::CannotCreateCopy, 0, m_outcome.CopyPath, {}, m_error};
    }
    return true;
}

// Reading a file whose first piece shows no CR, lines end at LF; should a CR come later, the
// file is read again from its start with lines ending at CR.
bool FileScan::ReadFile()
{
    m_decided = m_options.StrictLineEnds;
    for (PassEnd end = ReadPass(); end != PassEnd::Done; end = ReadPass()) {
        if (end == PassEnd::NotIges)
            return NotIgesFile();
        if (end == PassEnd::Cancelled)
            return CancelledScan();
        if (!StartAgain(end == PassEnd::StartCopy))
            return false;
    }
    m_reader.reset();
    m_input.reset();
    return true;
}

FileScan::PassEnd FileScan::ReadPass()
{
    if (m_copy)
        m_writer.emplace(*m_copy, m_total);
    m_findings.emplace(m_options.MaxFindings);
    m_repairs.emplace(m_options.MaxFindings);
    m_scanner.emplace(m_state, m_result, m_writer ? &*m_writer : nullptr, *m_findings);
    if (m_options.EntityChecks)
        m_scanner->EnableEntityChecks();
    m_plan = RepairPlan{};
    if (m_options.Repair)
        m_scanner->PlanRepairs(m_plan, *m_repairs);
    m_reader.emplace(*m_input, m_total);
    m_done = 0;
    m_stop = ScanProblem{};
    std::uint64_t nextProgress = kProgressEvery;
    for (;;) {
        const char* piece = nullptr;
        const std::ptrdiff_t n = m_reader->Next(piece, m_error);
        if (n < 0) {
            // The line being read when the read failed is the one after the last whole line.
            m_stop =
                ScanProblem{ScanStatus::ReadFailed, m_scanner->LinesRead() + 1, {}, {}, m_error};
            // A copy not started is not started for a file that cannot be read.
            return PassEnd::Done;
        }
        if (n == 0) {
            if (m_cardEnds && m_done < m_total) {
                // The file was cut short meanwhile: it is read again (and found changed).
                m_notCards = true;
                return PassEnd::Again;
            }
            if (!m_scanner->Finish())
                m_stop = m_scanner->Problem();
            return CopyNeeded() ? PassEnd::StartCopy : PassEnd::Done;
        }
        if (m_options.Stop && m_options.Stop->load(std::memory_order_relaxed))
            return PassEnd::Cancelled;
        const auto size = static_cast<std::size_t>(n);
        if (!m_decided && !m_lineFeedEnds && !m_cardEnds) {
            // The first piece: a file that may be cards without line ends is read so until a
            // piece shows otherwise; with a CR in it the file is read as written; without, lines
            // end at LF, and the scanner looks out for a CR in the lines that follow.
            if (!m_notCards && CardCutter::MayBeCards(m_total, piece, size)) {
                m_cardEnds = true;
                m_cutter.emplace();
            } else if (std::memchr(piece, '\r', size)) {
                m_decided = true;
            } else {
                m_lineFeedEnds = true;
                m_scanner->EndLinesAtLineFeed(true);
                m_scanner->WatchForCarriageReturn();
            }
        }
        const bool firstPiece = m_done == 0;
        m_done += static_cast<std::uint64_t>(n);
        if (firstPiece && LooksBinary(piece, size))
            return PassEnd::NotIges;
        const char* fed = piece;
        std::size_t fedSize = size;
        if (m_cardEnds) {
            if (!m_cutter->Cut(piece, size, m_total - std::min(m_done, m_total))) {
                m_notCards = true;
                return PassEnd::Again;
            }
            fed = m_cutter->Data();
            fedSize = m_cutter->Size();
        }
        if (!m_scanner->Feed(fed, fedSize)) {
            if (m_scanner->CarriageReturnSeen()) {
                // Lines that already ended at LF are read again, as written.
                m_decided = true;
                return PassEnd::Again;
            }
            m_stop = m_scanner->Problem();
            // The lines before the stop go to the copy.
            if (CopyNeeded())
                return PassEnd::StartCopy;
            return ReadRestAfterStop();
        }
        if (CopyNeeded())
            return PassEnd::StartCopy;
        if (m_options.Progress && m_done >= nextProgress) {
            m_options.Progress(m_done, m_total);
            nextProgress = m_done + kProgressEvery;
        }
    }
}

// The rest of a file whose reading stopped only tells its line ends; a CR in a file read with
// LF line ends has it read again as written.
FileScan::PassEnd FileScan::ReadRestAfterStop()
{
    std::size_t restSize = 0;
    const char* rest = m_scanner->RestAfterStop(restSize);
    if (m_cardEnds) {
        // The rest of the piece is cards already; the pieces after it must be cards too.
        const char* piece = nullptr;
        for (std::ptrdiff_t read = 0; (read = m_reader->Next(piece, m_error)) > 0;) {
            m_done += static_cast<std::uint64_t>(read);
            if (!m_cutter->Cut(piece, static_cast<std::size_t>(read),
                               m_total - std::min(m_done, m_total))) {
                m_notCards = true;
                return PassEnd::Again;
            }
        }
        return PassEnd::Done;
    }
    if (!m_decided && m_lineFeedEnds && std::memchr(rest, '\r', restSize)) {
        m_decided = true;
        return PassEnd::Again;
    }
    m_scanner->CountLineEnds(rest, restSize);
    const char* piece = nullptr;
    for (std::ptrdiff_t read = 0; (read = m_reader->Next(piece, m_error)) > 0;) {
        const auto more = static_cast<std::size_t>(read);
        if (!m_decided && std::memchr(piece, '\r', more)) {
            m_decided = true;
            return m_lineFeedEnds ? PassEnd::Again : PassEnd::Done;
        }
        m_scanner->CountLineEnds(piece, more);
        m_done += static_cast<std::uint64_t>(read);
    }
    return PassEnd::Done;
}

// Everything starts afresh: the record, the tally, the copy and the reading; `withCopy` starts
// a copy that was not started yet.
bool FileScan::StartAgain(bool withCopy)
{
    m_reader.reset();
    m_scanner.reset();
    m_writer.reset();
    m_lineFeedEnds = false;
    m_cardEnds = false;
    m_cutter.reset();
    ResetState();
    m_input = m_disk.OpenForReading(m_file, m_error);
    if (!m_input) {
        m_copy.reset();
        RemoveTemporary();
        return PassOn(ScanStatus::CannotOpenInput, m_path, m_error);
    }
    if (m_copy) {
        m_copy.reset();
        RemoveTemporary();
        return CreateCopy();
    }
    if (withCopy) {
        m_copyLater = false;
        return CreateCopy();
    }
    return true;
}

// A file written, cut short or replaced under its name while it was read has no analysis: what
// was read is neither the old file nor the new one.
bool FileScan::InputUnchanged()
{
    if (FileUnchanged(m_disk, m_file, m_before, m_error))
        return true;
    m_writer.reset();
    if (m_copy) {
        m_copy.reset();
        RemoveTemporary();
    }
    return PassOn(!m_error ? ScanStatus::InputChanged : ScanStatus::CannotExamine, m_path, m_error);
}

// A file read to its end in which no line has a section letter in column 73 (nor is a record
// written without its padding) is no IGES file (a text, a 1-byte file): it has nothing to mend,
// and its "mended" copy would be nearly empty.
bool FileScan::IsIges()
{
    if (m_stop.Status != ScanStatus::Complete || SectionLineCount(m_result) != 0 ||
        m_scanner->ShortRecords() != 0)
        return true;
    return NotIgesFile();
}

// No copy is kept, nothing is replaced, and the tally is as the scan found it.
bool FileScan::CancelledScan()
{
    NotIgesFile();
    return PassOn(ScanStatus::Cancelled, m_path, {});
}

bool FileScan::NotIgesFile()
{
    m_reader.reset();
    m_input.reset();
    m_writer.reset();
    if (m_copy) {
        m_copy.reset();
        RemoveTemporary();
    }
    ResetState();
    return PassOn(ScanStatus::NotIges, m_path, {});
}

void FileScan::FinishChecks()
{
    // The end of the checks may sort tables of several bytes an entry; for a file of many
    // entries the freed read buffers kept for the next scan would add to that peak, and one
    // more clearing of their pages is nothing beside such a file's scan.
    constexpr std::int32_t kManyEntries = 65'536;
    if (m_result.DLineCount / 2 > kManyEntries)
        ReleaseKeptPieceBuffers();
    m_result.LineEnds = m_cardEnds ? m_cutter->LineEnds() : m_scanner->LineEnds(m_lineFeedEnds);
    m_scanner->FinishChecks(m_stop.Status == ScanStatus::Complete);
    // The LF rule is used only when the file has an LF to end a line at.
    if (m_lineFeedEnds && m_scanner->LineFeedsSeen())
        m_findings->Add(Finding{FindingCode::LfLineEnds, 0, 0, {}});
    if (m_cardEnds)
        m_findings->Add(Finding{FindingCode::NoLineEnds, 0, 0, {}});
    m_reading = m_stop.Status == ScanStatus::Complete;
}

// The repaired copy takes the place of the first one; should it fail, nothing is repaired and
// the first stays. Lines that stand out of place are placed first and the placed file is
// repaired, so that the repairs are planned on the lines where they belong. A scan that stopped
// early is repaired only so: with repair on, its cut-short copy is never kept.
void FileScan::Repair()
{
    if (!m_reading) {
        m_repairs.emplace(m_options.MaxFindings);
        if (m_options.Repair && (m_copy || m_copyLater) && StopsTheReading(m_stop.Status) &&
            m_stop.Status != ScanStatus::ReadFailed && m_stop.Status != ScanStatus::CopyWriteFailed)
            RepairStoppedScan();
        return;
    }
    if ((!m_copy && !m_copyLater) || m_plan.Empty())
        return;
    if (m_plan.MovesLines()) {
        FindingList repairs(m_options.MaxFindings);
        switch (PlaceAndRepair(repairs)) {
        case PlacedRepair::Written:
            m_repairs.emplace(std::move(repairs));
            return;
        case PlacedRepair::Failed:
            m_repairs.emplace(m_options.MaxFindings);
            return;
        case PlacedRepair::NotConfirmed:
        case PlacedRepair::ScanStopped:
            break; // repaired as planned on the lines as read
        }
    }
    TemporaryName repairedName;
    std::unique_ptr<DiskWriter> repairedCopy =
        CreateTemporaryBeside(m_disk, m_outcome.CopyPath, repairedName, m_error, &m_before);
    SystemError ignored;
    if (!repairedCopy || !WriteRepairedCopy(m_disk, m_file, m_plan, InputLineRule(), m_start,
                                            m_outcome.CopyPath, *repairedCopy, m_error)) {
        repairedCopy.reset();
        if (!repairedName.Path().empty())
            m_disk.Remove(repairedName.Path(), ignored);
        m_repairs.emplace(m_options.MaxFindings);
        return;
    }
    TakeRepairedCopy(std::move(repairedCopy), repairedName);
    RepairAgain();
}

// Some repairs rest on others (a type on a range that a pointer repair makes whole, a pointer on
// a line a renumbering gives its number): the repaired copy is repaired again, a few times at
// most, until nothing is left to repair, when its lines are the input's, one for one (no line
// left out, no Global section written again), so that each repair is told at its input line.
void FileScan::RepairAgain()
{
    constexpr int kRounds = 3;
    const std::uint64_t inputLines = m_scanner->LinesRead();
    if (!m_plan.GlobalText.empty() ||
        static_cast<std::uint64_t>(SectionLineCount(m_result)) + m_scanner->ShortRecords() !=
            inputLines)
        return;
    const std::uint64_t copyLines = inputLines + (m_plan.AddedTerminate.empty() ? 0 : 1);
    for (int round = 0; round < kRounds; ++round) {
        RepairPlan plan;
        FindingList more(m_options.MaxFindings);
        std::uint64_t lines = 0;
        SystemError error;
        if (!m_writer->Finish(error) ||
            !PlanRepairsOf(m_disk, m_temporary.Path(), m_start, plan, more, lines, error) ||
            plan.Empty() || !plan.GlobalText.empty() || lines != copyLines)
            return;
        TemporaryName againName;
        std::unique_ptr<DiskWriter> again;
        // Lines that the repairs placed stand where the copy's reading confirms them: the copy's
        // lines placed and repaired, the last round.
        const bool moves = plan.MovesLines();
        if (moves) {
            more = FindingList(m_options.MaxFindings);
            WritePlacedRepairedCopy(m_disk, m_temporary.Path(), LineRule::CarriageReturn, nullptr,
                                    m_start, m_outcome.CopyPath, &m_before, again, againName, more,
                                    error);
        } else {
            again = CreateTemporaryBeside(m_disk, m_outcome.CopyPath, againName, error, &m_before);
            if (again &&
                !WriteRepairedCopy(m_disk, m_temporary.Path(), plan, LineRule::CarriageReturn,
                                   m_start, m_outcome.CopyPath, *again, error))
                again.reset();
        }
        if (!again) {
            SystemError ignored;
            if (!againName.Path().empty())
                m_disk.Remove(againName.Path(), ignored);
            return;
        }
        TakeRepairedCopy(std::move(again), againName);
        AppendRepairs(more, *m_repairs, [](std::uint64_t line) { return line; });
        if (moves)
            return;
    }
}

// The lines placed in section and sequence order and the placed file repaired, into a copy of
// its own that takes the first copy's place when it is written whole.
PlacedRepair FileScan::PlaceAndRepair(FindingList& repairs)
{
    TemporaryName repairedName;
    SystemError error;
    std::unique_ptr<DiskWriter> repairedCopy;
    // The scan's counts of a file read to its end give each section's place in one reading.
    const SectionCounts counts = {
        static_cast<std::uint64_t>(m_result.SLineCount),
        static_cast<std::uint64_t>(m_result.GLineCount),
        static_cast<std::uint64_t>(m_result.DLineCount),
        static_cast<std::uint64_t>(m_result.PLineCount),
        static_cast<std::uint64_t>(m_result.TLineCount),
    };
    const bool counted = m_reading && m_scanner->ShortRecords() == 0;
    const PlacedRepair placed = WritePlacedRepairedCopy(
        m_disk, m_file, InputLineRule(), counted ? &counts : nullptr, m_start, m_outcome.CopyPath,
        &m_before, repairedCopy, repairedName, repairs, error);
    if (placed == PlacedRepair::Written)
        TakeRepairedCopy(std::move(repairedCopy), repairedName);
    return placed;
}

// A scan that stopped early: its lines placed and repaired when their numbers confirm the
// places; otherwise no copy is kept (a cut-short copy is worse than the input for a user who
// asked for a repair), and the stop tells why.
void FileScan::RepairStoppedScan()
{
    FindingList repairs(m_options.MaxFindings);
    if (PlaceAndRepair(repairs) == PlacedRepair::Written) {
        m_repairs.emplace(std::move(repairs));
        return;
    }
    m_writer.reset();
    if (m_copy) {
        m_copy.reset();
        RemoveTemporary();
    }
    m_copyLater = false;
}

void FileScan::TakeRepairedCopy(std::unique_ptr<DiskWriter> repairedCopy,
                                TemporaryName& repairedName)
{
    if (m_copy) {
        SystemError ignored;
        m_writer->Finish(ignored);
        m_writer.reset();
        m_copy.reset();
        RemoveTemporary();
    }
    m_copyLater = false;
    m_copy = std::move(repairedCopy);
    m_temporary.Reset(repairedName.Path());
    repairedName.Reset();
    m_writer.emplace(*m_copy, 0); // the repaired copy is written whole
    m_repaired = true;
}

// A sound file read to its end keeps no copy: it was never started or it is neither synced nor
// published, only removed; a stale copy of an earlier run is removed too.
bool FileScan::DropCopyOfSoundFile()
{
    if ((!m_copy && !m_copyLater) || !m_reading || m_state.ErrorTotal() != 0 || m_repaired)
        return true;
    m_copyLater = false;
    if (m_copy) {
        const bool finished = m_writer->Finish(m_error) && m_copy->Close(m_error);
        m_writer.reset();
        m_copy.reset();
        if (!finished) {
            RemoveTemporary();
            CopyWriteFailed();
            return true;
        }
        if (!m_disk.Remove(m_temporary.Path(), m_error)) {
            const std::string left = m_temporary.Path();
            m_temporary.Reset();
            return PassOnAfterReading(ScanStatus::CannotRemoveCopy, left, m_error);
        }
        m_temporary.Reset();
    }
    SystemError ignored;
    if (m_disk.Examine(m_outcome.CopyPath, false, ignored).Kind == PathKind::OrdinaryFile &&
        !m_disk.Remove(m_outcome.CopyPath, m_error)) {
        m_outcome.Fate = CopyFate::Kept;
        return PassOnAfterReading(ScanStatus::CannotRemoveCopy, m_outcome.CopyPath, m_error);
    }
    m_outcome.Fate = CopyFate::Deleted;
    return true;
}

// A copy still open is finished, synced and given its name; the lines before a failing one
// still reach it. A copy whose writing failed has a hole: it is never kept.
bool FileScan::KeepCopy()
{
    if (!m_copy)
        return true;
    const bool writeFailed = m_stop.Status == ScanStatus::CopyWriteFailed;
    const bool finished = !writeFailed && m_writer->Finish(m_error) && m_copy->Sync(m_error) &&
                          m_copy->Close(m_error);
    if (!finished) {
        m_writer.reset();
        m_copy.reset();
        RemoveTemporary();
        if (!m_reading && !writeFailed)
            return PassOnAfterReading(ScanStatus::CannotFinishCopy, m_outcome.CopyPath, m_error);
        // Every line was read but the copy is incomplete: the scan did not end well.
        if (m_reading)
            CopyWriteFailed();
        return true;
    }
    if (!m_disk.Rename(m_temporary.Path(), m_outcome.CopyPath, true, m_error)) {
        RemoveTemporary();
        return PassOnAfterReading(ScanStatus::CannotPublishCopy, m_outcome.CopyPath, m_error);
    }
    m_temporary.Reset();
    return true;
}

// A stop goes into the record once, when the end sequence knows it.
void FileScan::RecordStop()
{
    if (m_reading || m_stopRecorded)
        return;
    m_stopRecorded = true;
    CountFault(m_state.ErrorTally, ErrorSlot::ScanStopped);
    m_result.StoppedAtLine = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(m_stop.Line, std::numeric_limits<std::uint32_t>::max()));
    m_result.Stop = m_stop;
    m_findings->Add(Finding{
        FindingCode::ScanStopped, m_stop.Line, 0, {std::string(StatusCode(m_stop.Status))}});
    m_outcome.Problem = m_stop;
}

// With the replace option and a file read to its end, the copy takes the file's name and the
// file its backup's; otherwise the copy stays beside the file. Never replaces an existing
// file: a stale backup stops the swap.
bool FileScan::SwapCopyIn()
{
    m_outcome.Fate = CopyFate::Kept;
    if (!m_options.OptCopyFile || !m_reading)
        return true;
    // The copy is about to take the file's name: the lock goes with it. The file must still be
    // the one that was read: a save that came in meanwhile is neither moved nor replaced, and
    // neither is a link or anything but an ordinary file put there.
    m_lock->Extend(m_outcome.CopyPath);
    if (!FileUnchanged(m_disk, m_file, m_before, m_error)) {
        SystemError ignored;
        m_disk.Remove(m_outcome.CopyPath, ignored);
        m_outcome.Fate = CopyFate::NotWritten;
        return PassOn(!m_error ? ScanStatus::InputChanged : ScanStatus::CannotExamine, m_path,
                      m_error);
    }
    // An interrupt lets the two renames end: the file is never left without its name.
    const SwapGuard swapping;
    if (!m_disk.Rename(m_file, m_outcome.BackupPath, false, m_error))
        return PassOnAfterReading(ScanStatus::CannotRenameToBackup, m_file, m_error,
                                  m_outcome.BackupPath);
    if (!m_disk.Rename(m_outcome.CopyPath, m_file, false, m_error)) {
        // The input goes back to its name, so that a failed swap leaves it where the user
        // looks for it; the copy stays under its own name.
        SystemError ignored;
        m_disk.Rename(m_outcome.BackupPath, m_file, false, ignored);
        return PassOnAfterReading(ScanStatus::CannotRenameCopyToInput, m_outcome.CopyPath, m_error,
                                  m_file);
    }
    m_outcome.Fate = CopyFate::Replaced;
    return true;
}

// The record, the findings and the repairs go into the outcome.
void FileScan::KeepRecord()
{
    m_outcome.Findings = std::move(*m_findings);
    m_outcome.Repairs = std::move(*m_repairs);
    m_outcome.Result = std::move(m_result);
}

// A copy that could not be created is a failure after the analysis, when the file needed one.
void FileScan::TellCopyNotCreated()
{
    if (m_copyNotCreated && (m_state.ErrorTotal() != 0 || !m_reading))
        m_outcome.Problem = *m_copyNotCreated;
}

} // namespace

ScanOutcome ScanIgesFile(const std::string& path, AnalysisState& state, const ScanOptions& options)
{
    ScanOutcome outcome = FileScan(path, state, options).Run();
    // A copy that could not be created, written whole or given its name holds no repair: none
    // is told.
    switch (outcome.Problem.Status) {
    case ScanStatus::CopyWriteFailed:
    case ScanStatus::CannotCreateCopy:
    case ScanStatus::CannotFinishCopy:
    case ScanStatus::CannotPublishCopy:
        outcome.Repairs = FindingList(options.MaxFindings);
        break;
    default:
        break;
    }
    return outcome;
}

} // namespace engine
