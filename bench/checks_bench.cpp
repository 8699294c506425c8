// brevantix-checks-bench: the structure checks alone, fed the lines of one file as the scan feeds
// them, for measuring their cost per line and that of their work at the end.
//
//   brevantix-checks-bench FILE [--runs N] [--plain]
//
// The file is read into memory. Each run goes over its lines twice, working out what the scan
// tells the checks of each line (its first 80 bytes, its length, the column of its first control
// character, the number of columns 74-80 when they are blanks then digits) as the scan does: once
// alone, once handing each line to a fresh StructureChecks, then Finish. The difference of the
// two is the checks' own cost per line, with the line in the cache as the scan leaves it. It
// prints that, the milliseconds of Finish and the most bytes the checks kept for the
// Directory/Parameter checks, per entry (two D lines), for each run and for the fastest of each
// pass over all runs. The first run is a warm-up. With --plain the checks are told the least
// (no sequence number, control characters only beyond column 80), as by an earlier scan.

#include "engine/checks/structure_checks.h"
#include "engine/record/findings.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;

// The column of the first byte below 32 or equal to 127 anywhere in the line, or above 127 in
// columns 1-72; 0 when none.
std::uint64_t ControlColumnOf(std::string_view line)
{
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (byte < 32 || byte == 127 || (byte > 127 && i < 72))
            return i + 1;
    }
    return 0;
}

// Columns 74-80 when they are blanks then one to seven digits; -1 otherwise.
std::int32_t SequenceOf(std::string_view line)
{
    std::size_t i = 73;
    while (i < 80 && line[i] == ' ')
        ++i;
    if (i == 80)
        return -1;
    std::int32_t value = 0;
    for (; i < 80; ++i) {
        const auto digit = static_cast<unsigned>(line[i] - '0');
        if (digit > 9)
            return -1;
        value = value * 10 + static_cast<std::int32_t>(digit);
    }
    return value;
}

// Hands every line of `bytes` (ended by CR or CR LF, or by LF when `lineFeedEnds`) to `sink`
// with what the scan would tell of it, worked out as the scan does: one search for the line end
// that also shows whether anything in the line is a control character, and the sequence number
// of a card of 80 columns. Answers the number of lines.
template <class Sink>
std::uint64_t ForEachLine(std::string_view bytes, bool lineFeedEnds, bool plainFacts, Sink&& sink)
{
    const char ending = lineFeedEnds ? '\n' : '\r';
    const char* at = bytes.data();
    const char* const stop = at + bytes.size();
    engine::LineFacts facts;
    while (at < stop) {
        const char* special = at;
        while (special < stop && static_cast<unsigned char>(*special) >= 32 &&
               static_cast<unsigned char>(*special) < 127)
            ++special;
        const char* lineEnd = special;
        bool plain = true;
        if (special < stop && *special != ending) {
            plain = false;
            const void* found =
                std::memchr(special, ending, static_cast<std::size_t>(stop - special));
            lineEnd = found ? static_cast<const char*>(found) : stop;
        }
        const std::string_view line(at, static_cast<std::size_t>(lineEnd - at));
        ++facts.Number;
        facts.Head = line.substr(0, std::min<std::size_t>(line.size(), 80));
        facts.Length = line.size();
        facts.ControlColumn = plain ? 0 : ControlColumnOf(line);
        facts.Sequence = line.size() == 80 ? SequenceOf(line) : -1;
        if (plainFacts) {
            facts.ControlColumn = facts.ControlColumn > 80 ? facts.ControlColumn : 0;
            facts.Sequence = -1;
        }
        sink(facts);
        at = lineEnd + 1;
        if (!lineFeedEnds && at < stop && *at == '\n')
            ++at;
    }
    return facts.Number;
}

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [--runs N] [--plain]\n", argv[0]);
        return 2;
    }
    int runs = 5;
    bool plainFacts = false;
    for (int i = 2; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (option == "--plain")
            plainFacts = true;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 2;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const bool lineFeedEnds = bytes.find('\r') == std::string::npos;

    double bestMade = 1e30;
    double bestChecked = 1e30;
    double bestFinish = 1e30;
    std::uint64_t lineCount = 0;
    for (int run = 0; run <= runs; ++run) {
        // The facts alone: what the scan does anyway.
        std::uint64_t directoryLines = 0;
        std::uint64_t digest = 0;
        const auto start = Clock::now();
        const std::uint64_t lines =
            ForEachLine(bytes, lineFeedEnds, plainFacts, [&](const engine::LineFacts& facts) {
                // Every fact is used, so that none is left unmade.
                directoryLines += facts.Head.size() > 72 && facts.Head[72] == 'D';
                digest += facts.Length ^ facts.ControlColumn ^
                          static_cast<std::uint32_t>(facts.Sequence) ^
                          reinterpret_cast<std::uintptr_t>(facts.Head.data());
            });
        const auto made = Clock::now();

        engine::FindingList findings;
        engine::StructureChecks checks(findings);
        const auto checkStart = Clock::now();
        ForEachLine(bytes, lineFeedEnds, plainFacts,
                    [&](const engine::LineFacts& facts) { checks.Line(facts); });
        const auto checked = Clock::now();
        checks.Finish(true);
        const auto finished = Clock::now();

        std::uint64_t found = 0;
        for (std::size_t c = 0; c < engine::kFindingCodeCount; ++c)
            found += findings.Count(static_cast<engine::FindingCode>(c));
        if (run == 0 || digest == 1)
            continue;
        lineCount = lines;
        bestMade = std::min(bestMade, Seconds(made - start));
        bestChecked = std::min(bestChecked, Seconds(checked - checkStart));
        bestFinish = std::min(bestFinish, Seconds(finished - checked));
        const double perLine = (Seconds(checked - checkStart) - Seconds(made - start)) * 1e9 /
                               static_cast<double>(lines);
        const double entries = static_cast<double>(directoryLines / 2);
        std::printf("run %d: checks %.2f ns per line (facts alone %.2f), Finish %.2f ms, "
                    "%.1f bytes kept per entry; %llu lines, %.0f entries, %llu findings\n",
                    run, perLine, Seconds(made - start) * 1e9 / static_cast<double>(lines),
                    Seconds(finished - checked) * 1e3,
                    entries > 0 ? static_cast<double>(checks.KeptBytes()) / entries : 0.0,
                    static_cast<unsigned long long>(lines), entries,
                    static_cast<unsigned long long>(found));
    }
    // The fastest of each: other work on the machine only slows a run down.
    const double lines = static_cast<double>(lineCount);
    std::printf("best: checks %.2f ns per line (facts alone %.2f, with the checks %.2f), Finish "
                "%.2f ms\n",
                (bestChecked - bestMade) * 1e9 / lines, bestMade * 1e9 / lines,
                bestChecked * 1e9 / lines, bestFinish * 1e3);
    return 0;
}
