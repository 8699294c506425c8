#include "engine/scan.h"

#include "engine/file_io.h"
#include "engine/global_section.h"
#include "engine/numbers.h"
#include "engine/text.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace engine {

namespace {

// Card columns: 72 of data, the section letter in 73, the sequence number from 74 on.
constexpr std::size_t kDataColumns = 72;
constexpr std::size_t kLetterColumn = 73;
constexpr std::uint64_t kCardColumns = 80;

// Entity types whose reals the decimal-comma mending joins, and how many delimiters it passes
// over first: the type number and the integers at the head of a rational B-spline curve (K, M,
// PROP1 to PROP4) and surface (K1, K2, M1, M2, PROP1 to PROP5).
constexpr std::int32_t kSplineCurve = 126;
constexpr std::int32_t kSplineSurface = 128;
constexpr std::int32_t kColorDefinition = 314;
constexpr std::int16_t kSplineCurveSkip = 6;
constexpr std::int16_t kSplineSurfaceSkip = 9;

constexpr std::size_t kReadChunk = 1 << 20;
constexpr std::size_t kWriteChunk = 1 << 20;
constexpr std::uint64_t kProgressEvery = 8u << 20;

void Increment(std::int32_t& counter)
{
    if (counter < std::numeric_limits<std::int32_t>::max())
        ++counter;
}

bool Contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// Reads the lines of the mended copy's source and does the per-line work; one object per scan.
class Scanner
{
  public:
    Scanner(AnalysisState& state, AnalysisResult& result, fileio::OutputFile* copy)
        : m_state(state), m_result(result), m_copy(copy)
    {
        if (m_copy)
            m_out.reserve(kWriteChunk + 256);
    }

    // Takes the next bytes of the file. Returns false once a line has failed.
    bool Feed(const char* data, std::size_t size)
    {
        const char* const end = data + size;
        while (data < end)
        {
            if (m_skipLineFeed)
            {
                m_skipLineFeed = false;
                if (*data == '\n')
                {
                    ++data;
                    continue;
                }
            }
            const auto* cr = static_cast<const char*>(std::memchr(data, '\r', static_cast<std::size_t>(end - data)));
            const char* stop = cr ? cr : end;
            Append(data, static_cast<std::size_t>(stop - data));
            m_lineOpen = true;
            data = stop;
            if (cr)
            {
                ++data;
                m_skipLineFeed = true;
                if (!EndLine())
                    return false;
            }
        }
        return true;
    }

    // The input is at its end: a last line without an end is still a line.
    bool Finish()
    {
        if (m_lineOpen)
            return EndLine();
        return true;
    }

    // Writes out what the copy's buffer still holds.
    bool Flush()
    {
        if (!m_copy || m_out.empty())
            return true;
        std::string error;
        if (!m_copy->Write(m_out.data(), m_out.size(), error))
        {
            // What did not reach the file is given up: writing it again could double a part.
            m_out.clear();
            m_failure = "cannot write the mended copy: " + error;
            return false;
        }
        m_out.clear();
        return true;
    }

    std::uint64_t LinesRead() const { return m_lineNumber; }
    const std::string& Failure() const { return m_failure; }

  private:
    void Append(const char* data, std::size_t size)
    {
        m_length += size;
        const std::size_t room = kLetterColumn - m_headLength;
        const std::size_t toHead = std::min(room, size);
        if (toHead > 0)
        {
            std::memcpy(m_head + m_headLength, data, toHead);
            m_headLength += toHead;
        }
        // Columns 74 on: only the number at their head matters, read as it streams by.
        if (size > toHead && !m_sequence.Done())
            m_sequence.Feed(std::string_view(data + toHead, size - toHead));
    }

    // One whole line has been read: check it, count it and copy it.
    bool EndLine()
    {
        ++m_lineNumber;
        const bool ok = ProcessLine();
        m_headLength = 0;
        m_length = 0;
        m_lineOpen = false;
        m_sequence = NumberReader();
        return ok;
    }

    bool ProcessLine()
    {
        if (m_length > kCardColumns)
            CountFault(m_state.ErrorTally, ErrorSlot::LineTooLong, true);

        const auto sequence = RoundHalfEven(m_sequence.Value(), IntWidth::Bits32);
        if (!sequence)
            return Stop("sequence number out of range");

        const std::string_view data(m_head, std::min(m_headLength, kDataColumns));
        const char letter = m_headLength == kLetterColumn ? m_head[kDataColumns] : '\0';
        std::string mended;
        std::string_view written = data;
        switch (letter)
        {
        case 'S':
            Increment(m_result.SLineCount);
            m_result.SLines.emplace_back(TrimTrailingSpaces(data));
            break;
        case 'G':
            Increment(m_result.GLineCount);
            m_gPending = true;
            m_gText.append(TrimTrailingSpaces(data));
            break;
        case 'D':
            Increment(m_result.DLineCount);
            if (m_gPending)
            {
                std::string failure;
                auto info = ParseGlobalSection(m_gText, m_state, &failure);
                if (!info)
                    return Stop(failure);
                m_result.GlobalInfo = std::move(*info);
                m_gText.clear();
                m_gPending = false;
            }
            break;
        case 'P':
            Increment(m_result.PLineCount);
            if (!ParameterLine(data, mended))
                return false;
            if (!mended.empty())
                written = mended;
            break;
        case 'T':
            Increment(m_result.TLineCount);
            m_result.TLine = std::string(TrimTrailingSpaces(data));
            break;
        default:
            // No section letter (a short line, a blank line, a lower-case letter): left out.
            CountFault(m_state.ErrorTally, ErrorSlot::MissingLine, true);
            return true;
        }

        if (m_copy)
        {
            m_out.append(written);
            m_out.push_back(letter);
            AppendSequenceNumber(m_out, *sequence);
            m_out.append("\r\n", 2);
            if (m_out.size() >= kWriteChunk && !Flush())
                return Stop(m_failure);
        }
        return true;
    }

    // Counts the entity that a P line begins and mends decimal commas; `mended` receives the
    // data part when it was changed.
    bool ParameterLine(std::string_view data, std::string& mended)
    {
        if (m_atEntityStart)
        {
            m_atEntityStart = false;
            const std::string& pd = m_state.ParamDelimiter;
            const std::string_view typeField =
                pd.empty() ? data : data.substr(0, data.find(pd));
            const auto type = RoundHalfEven(LeadingNumber(typeField), IntWidth::Bits16);
            if (!type)
                return Stop("entity type number out of range");
            if (*type < 0)
                return Stop("negative entity type number");
            m_entityType = *type;
            if (m_entityType >= kEntityTypeCount)
                CountFault(m_state.ErrorTally, ErrorSlot::EntityTypeUnknown);
            else
                Increment(m_result.EntityCounts[static_cast<std::size_t>(m_entityType)]);
        }
        const std::string& rd = m_state.RecordDelimiter;
        if (Contains(data, rd))
            m_atEntityStart = true;

        if (!m_state.CommaDecimals)
            return true;
        const std::string_view pd = m_state.ParamDelimiter;
        if (m_entityType == kSplineCurve || m_entityType == kSplineSurface)
        {
            ++m_splineLine;
            const std::int16_t skip = m_entityType == kSplineCurve ? kSplineCurveSkip : kSplineSurfaceSkip;
            if (m_splineLine == 1)
            {
                m_commaToggle = false;
                mended = MendDecimalCommas(std::string(data), skip, m_commaToggle, pd);
            }
            else
            {
                mended = MendDecimalCommas(std::string(data), 0, m_commaToggle, pd);
            }
            if (Contains(mended, rd))
                m_splineLine = 0;
        }
        else if (m_entityType == kColorDefinition)
        {
            m_commaToggle = false;
            mended = MendDecimalCommas(std::string(data), 0, m_commaToggle, pd);
        }
        return true;
    }

    bool Stop(std::string reason)
    {
        m_failure = std::move(reason);
        return false;
    }

    AnalysisState& m_state;
    AnalysisResult& m_result;
    fileio::OutputFile* m_copy;
    std::string m_out;
    std::string m_failure;

    // The line being read: its first 73 bytes, its length, the number from column 74 on.
    char m_head[kLetterColumn] = {};
    std::size_t m_headLength = 0;
    std::uint64_t m_length = 0;
    NumberReader m_sequence;
    bool m_lineOpen = false;
    bool m_skipLineFeed = false;
    std::uint64_t m_lineNumber = 0;

    bool m_atEntityStart = true;
    bool m_gPending = false;
    std::string m_gText;
    std::int32_t m_entityType = 0;
    int m_splineLine = 0;
    bool m_commaToggle = false;
};

} // namespace

std::optional<CardLine> SplitCardLine(std::string_view line, std::string* failure)
{
    CardLine card;
    card.DataPart = line.substr(0, kDataColumns);
    if (line.size() >= kLetterColumn)
        card.Letter = line.substr(kDataColumns, 1);
    const auto sequence =
        RoundHalfEven(line.size() > kLetterColumn ? LeadingNumber(line.substr(kLetterColumn)) : 0.0,
                      IntWidth::Bits32);
    if (!sequence)
    {
        if (failure)
            *failure = "sequence number out of range";
        return std::nullopt;
    }
    card.SequenceNumber = *sequence;
    return card;
}

std::string MendedCopyPath(std::string_view path)
{
    return std::string(CopyStemOfPath(path)) + "_Modi.igs";
}

std::string BackupPath(std::string_view path)
{
    return std::string(CopyStemOfPath(path)) + ".back";
}

ScanOutcome ScanIgesFile(const std::string& path, AnalysisState& state, const ScanOptions& options)
{
    ScanOutcome outcome;
    if (path.empty())
    {
        outcome.Result.emplace();
        return outcome;
    }
    std::string error;
    switch (fileio::ExaminePath(path, error))
    {
    case fileio::PathKind::OrdinaryFile:
        break;
    case fileio::PathKind::Missing:
    case fileio::PathKind::NotOrdinary:
        outcome.Result.emplace();
        return outcome;
    case fileio::PathKind::Unexaminable:
        outcome.Failure = "cannot examine " + path + ": " + error;
        return outcome;
    }

    AnalysisResult result;
    for (std::size_t slot = 0; slot < state.ErrorTally.size(); ++slot)
    {
        state.ErrorTally[slot].Found = 0;
        state.ErrorTally[slot].Corrected = 0;
    }
    state.CommaDecimals = false;
    result.FileName = std::string(FileNameOfPath(path));
    result.FullPath = path;
    outcome.CopyPath = MendedCopyPath(path);
    outcome.BackupPath = BackupPath(path);

    fileio::InputFile input;
    if (!input.Open(path, error))
    {
        outcome.Failure = "cannot open " + path + " for reading: " + error;
        return outcome;
    }
    fileio::OutputFile copy;
    if (options.WriteCopy && !copy.Create(outcome.CopyPath, error))
    {
        outcome.Failure = "cannot create the mended copy " + outcome.CopyPath + ": " + error;
        return outcome;
    }

    // The reading loop.
    Scanner scanner(state, result, options.WriteCopy ? &copy : nullptr);
    const std::uint64_t total = input.Size();
    std::uint64_t done = 0;
    std::uint64_t nextProgress = kProgressEvery;
    const auto buffer = std::make_unique<char[]>(kReadChunk);
    std::string stopReason;
    std::uint64_t stoppedAt = 0;
    for (;;)
    {
        const std::ptrdiff_t n = input.Read(buffer.get(), kReadChunk, error);
        if (n < 0)
        {
            // The line being read when the read failed is the one after the last whole line.
            stopReason = "cannot read the file: " + error;
            stoppedAt = scanner.LinesRead() + 1;
            break;
        }
        if (n == 0)
        {
            if (!scanner.Finish())
            {
                stopReason = scanner.Failure();
                stoppedAt = scanner.LinesRead();
            }
            break;
        }
        done += static_cast<std::uint64_t>(n);
        if (!scanner.Feed(buffer.get(), static_cast<std::size_t>(n)))
        {
            stopReason = scanner.Failure();
            stoppedAt = scanner.LinesRead();
            break;
        }
        if (options.Progress && done >= nextProgress)
        {
            options.Progress(done, total);
            nextProgress = done + kProgressEvery;
        }
    }
    bool reading = stopReason.empty();

    // The end sequence. The lines before a failing one still reach the copy.
    input.Close();
    if (options.WriteCopy)
    {
        const bool flushed = scanner.Flush();
        if (!flushed || !copy.Close(error))
        {
            const std::string what = flushed ? "cannot write the mended copy: " + error
                                             : scanner.Failure();
            if (!reading)
            {
                outcome.Failure = what + " (" + outcome.CopyPath + ")";
                return outcome;
            }
            // Every line was read but the copy is incomplete: the scan did not end well.
            reading = false;
            stopReason = what;
            stoppedAt = std::max<std::uint64_t>(scanner.LinesRead(), 1);
        }
    }
    if (!reading)
    {
        CountFault(state.ErrorTally, ErrorSlot::ScanStopped);
        result.StoppedAtLine = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(stoppedAt, std::numeric_limits<std::uint32_t>::max()));
        result.StopReason = stopReason;
    }
    if (options.Progress)
        options.Progress(done, total);

    if (options.WriteCopy)
    {
        if (state.ErrorTotal() == 0)
        {
            if (!fileio::RemoveFile(outcome.CopyPath, error))
            {
                outcome.Failure = "cannot delete the mended copy " + outcome.CopyPath + ": " + error;
                outcome.Fate = CopyFate::Kept;
                return outcome;
            }
            outcome.Fate = CopyFate::Deleted;
        }
        else if (options.OptCopyFile && reading)
        {
            // Never replace an existing file: a stale backup stops the swap.
            if (!fileio::RenameNoReplace(path, outcome.BackupPath, error))
            {
                outcome.Failure = "cannot rename " + path + " to " + outcome.BackupPath + ": " + error;
                outcome.Fate = CopyFate::Kept;
                return outcome;
            }
            if (!fileio::RenameNoReplace(outcome.CopyPath, path, error))
            {
                outcome.Failure = "cannot rename " + outcome.CopyPath + " to " + path + ": " + error;
                outcome.Fate = CopyFate::Kept;
                return outcome;
            }
            outcome.Fate = CopyFate::Replaced;
        }
        else
        {
            outcome.Fate = CopyFate::Kept;
        }
    }
    outcome.Result = std::move(result);
    return outcome;
}

} // namespace engine
