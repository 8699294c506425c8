// Feeds arbitrary bytes, cut into lines at LF, to the entity checks as the scan would (every
// line, its first 80 bytes), with the delimiters taken from the first two bytes; and reads the
// bytes as one entity's parameter data in lines of 64 columns (an integer read must have no
// point, exponent or H; the kept findings never outnumber the counted ones).

#include "engine/checks/entity_checks.h"
#include "engine/checks/parameter_reader.h"
#include "engine/record/findings.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Collect : engine::ParameterSink
{
    std::vector<std::string> Seen;
    void Take(const engine::Parameter& p) override
    {
        if (p.Kind == engine::ParameterKind::Integer &&
            std::string_view(p.Text).find_first_of(".EeDdH") != std::string_view::npos)
            std::abort(); // an integer has no point, exponent or H
        Seen.push_back(std::to_string(static_cast<int>(p.Kind)) + std::string(p.Text));
    }
};

// The reader's parameters and fault for `text` fed in lines of 64 columns.
std::vector<std::string> Read(std::string_view text)
{
    engine::ParameterReader reader;
    Collect sink;
    reader.Start(&sink);
    std::uint64_t line = 0;
    for (std::size_t at = 0; at < text.size(); at += 64)
        reader.Feed(text.substr(at, 64), ++line);
    sink.Seen.push_back("fault " + std::to_string(static_cast<int>(reader.End())));
    return sink.Seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    engine::FindingList findings;
    engine::EntityChecks checks(findings);
    if (bytes.size() >= 2)
        checks.SetGlobal(bytes.substr(0, 1), bytes.substr(1, 1), 3);
    std::uint64_t number = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos)
            end = bytes.size();
        const std::string_view line = bytes.substr(at, end - at);
        engine::LineFacts facts;
        facts.Number = ++number;
        facts.Head = line.substr(0, 80);
        facts.Length = line.size();
        checks.Line(facts);
        at = end + 1;
    }
    checks.Finish(true);
    for (std::size_t i = 0; i < engine::kFindingCodeCount; ++i) {
        const auto code = static_cast<engine::FindingCode>(i);
        if (findings.Kept(code).size() > findings.Count(code))
            std::abort();
    }

    // The first 512 bytes as one entity's data in lines of 64 columns: read twice, the same.
    std::string whole(bytes.substr(0, 64 * 8));
    whole.resize((whole.size() + 63) / 64 * 64, ' ');
    if (Read(whole) != Read(whole))
        std::abort();
    return 0;
}
