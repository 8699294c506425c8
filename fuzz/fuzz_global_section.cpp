// Parses arbitrary bytes as a Global section, and checks that the number reader gives the same
// value whether a text is fed whole or in pieces.

#include "engine/base/numbers.h"
#include "engine/checks/global_section.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    engine::AnalysisState state;
    engine::GlobalFailure failure = engine::GlobalFailure::None;
    const auto info = engine::ParseGlobalSection(text, state, &failure);
    if (!info && failure == engine::GlobalFailure::None)
        std::abort(); // a failure always says what failed
    if (state.ParamDelimiter.empty() || state.RecordDelimiter.empty())
        std::abort();
    if (state.ErrorTally[0].Found != state.ErrorTally[7].Found)
        std::abort();

    const double whole = engine::LeadingNumber(text);
    engine::NumberReader pieces;
    for (std::size_t at = 0; at < text.size(); at += 3)
        pieces.Feed(text.substr(at, 3));
    const double fed = pieces.Value();
    if (!(whole == fed || (std::isnan(whole) && std::isnan(fed))))
        std::abort();
    return 0;
}
