#include "engine/checks/repair.h"

#include "engine/base/card_fields.h"
#include "engine/base/numbers.h"

#include <algorithm>
#include <cstring>

namespace engine {

using card::BlanksThenDigits;
using card::IsDigit;
using card::kParameterColumns;
using card::kSectionLetters;

bool RepairPlan::Empty() const
{
    return Patches.empty() && !TabsToBlanks && AddedTerminate.empty() && !MovesLines() &&
           GlobalText.empty();
}

bool RepairPlan::MovesLines() const
{
    return Grouped || std::find(Sorted.begin(), Sorted.end(), true) != Sorted.end();
}

std::string FieldLike(std::string_view like, std::string_view text, std::size_t width)
{
    if (text.size() > width)
        return {};
    const bool zeros = !like.empty() && like.front() == '0';
    std::string field(width - text.size(), zeros ? '0' : ' ');
    field += text;
    return field;
}

bool ApplyPatch(std::string& line, const LinePatch& patch)
{
    if (patch.What == LinePatch::Kind::Field) {
        const std::size_t end = std::size_t{patch.Offset} + patch.Width;
        if (line.size() < end)
            line.resize(end, ' ');
        line.replace(patch.Offset, patch.Width, patch.Text.substr(0, patch.Width));
        return true;
    }
    // The entity type: the digits after any blanks at the line's head.
    if (line.size() < kParameterColumns)
        line.resize(kParameterColumns, ' ');
    std::size_t first = 0;
    while (first < kParameterColumns && line[first] == ' ')
        ++first;
    std::size_t last = first;
    while (last < kParameterColumns && IsDigit(line[last]))
        ++last;
    // The end of the data: the blanks after it are the room the type may take.
    std::size_t dataEnd = kParameterColumns;
    while (dataEnd > last && line[dataEnd - 1] == ' ')
        --dataEnd;
    const std::size_t oldWidth = last - first;
    const std::size_t newWidth = patch.Text.size();
    if (newWidth > oldWidth && dataEnd + (newWidth - oldWidth) > kParameterColumns)
        return false;
    std::string rest = line.substr(last, dataEnd - last);
    std::string head = line.substr(0, first) + patch.Text + rest;
    head.resize(kParameterColumns, ' ');
    line.replace(0, kParameterColumns, head);
    return true;
}

std::size_t TabsToBlanks(std::string& line)
{
    std::size_t count = 0;
    const std::size_t end = std::min(line.size(), card::kDataColumns);
    for (std::size_t i = 0; i < end; ++i) {
        if (line[i] == '\t') {
            line[i] = ' ';
            ++count;
        }
    }
    return count;
}

namespace {

// A card: `data` padded to 72 columns, the letter, the number in 7 digits with leading zeros.
std::string CardOf(std::string_view data, char letter, std::uint64_t number)
{
    std::string card(data.substr(0, card::kDataColumns));
    card.resize(card::kDataColumns, ' ');
    card += letter;
    return card + card::ZeroPadded(number);
}

// The number of columns 74 on, as the scan reads it; -1 when it is beyond 32 bits.
std::int64_t SequenceOf(std::string_view line)
{
    const auto number = RoundHalfEven(line.size() > card::kSequenceOffset
                                          ? LeadingNumber(line.substr(card::kSequenceOffset))
                                          : 0.0,
                                      IntWidth::Bits32);
    return number ? *number : -1;
}

} // namespace

RepairedLines::RepairedLines(const RepairPlan& plan, LineRule rule, RepairedLineSink& sink)
    : m_plan(plan), m_lineEnd(rule == LineRule::LineFeed ? '\n' : '\r'),
      m_cards(rule == LineRule::Cards),
      m_unchanged(plan.Patches.empty() && !plan.TabsToBlanks && plan.GlobalText.empty()),
      m_sink(sink)
{}

bool RepairedLines::HandCard(const char* card, bool& handed)
{
    // A card of 80 columns with a section letter and a number of blanks then digits, in a file
    // that nothing but its order changes: handed on as it stands.
    handed = false;
    const std::size_t section = kSectionLetters.find(card[card::kLetterOffset]);
    if (section == kSectionLetters.npos)
        return true;
    const std::int32_t number = card::SevenColumnNumber(card + card::kSequenceOffset);
    if (number < 0)
        return true;
    handed = true;
    ++m_number;
    m_nextInSection[section] = std::int64_t{number} + 1;
    return Hand(std::string_view(card, card::kColumns));
}

bool RepairedLines::Feed(const char* data, std::size_t size)
{
    const char* const end = data + size;
    bool handed = false;
    if (m_cards) {
        while (data < end) {
            // The only line end of a file of cards is the one after its last card.
            if (m_line.empty() && (*data == '\r' || *data == '\n')) {
                ++data;
                continue;
            }
            if (m_unchanged && m_line.empty() && !m_open &&
                end - data >= static_cast<std::ptrdiff_t>(card::kColumns)) {
                if (!HandCard(data, handed))
                    return false;
                if (handed) {
                    data += card::kColumns;
                    continue;
                }
            }
            const std::size_t take =
                std::min(card::kColumns - m_line.size(), static_cast<std::size_t>(end - data));
            m_line.append(data, take);
            m_open = true;
            data += take;
            if (m_line.size() == card::kColumns && !EndLine())
                return false;
        }
        return true;
    }
    while (data < end) {
        if (m_skipLineFeed) {
            m_skipLineFeed = false;
            if (*data == '\n') {
                ++data;
                continue;
            }
        }
        const void* found = std::memchr(data, m_lineEnd, static_cast<std::size_t>(end - data));
        const char* stop = found ? static_cast<const char*>(found) : end;
        if (found && m_unchanged && m_line.empty() && !m_open &&
            stop - data == static_cast<std::ptrdiff_t>(card::kColumns)) {
            if (!HandCard(data, handed))
                return false;
            if (handed) {
                data = stop + 1;
                m_skipLineFeed = m_lineEnd == '\r';
                continue;
            }
        }
        if (m_line.size() + static_cast<std::size_t>(stop - data) > kLongestLine)
            return false;
        m_line.append(data, static_cast<std::size_t>(stop - data));
        m_open = true;
        data = stop;
        if (found) {
            ++data;
            m_skipLineFeed = m_lineEnd == '\r';
            if (!EndLine())
                return false;
        }
    }
    return true;
}

bool RepairedLines::Finish()
{
    if (m_open && !EndLine())
        return false;
    if (!m_plan.AddedTerminate.empty())
        return Hand(CardOf(m_plan.AddedTerminate, 'T', 1));
    return true;
}

bool RepairedLines::EndLine()
{
    ++m_number;
    m_open = false;
    // The line is worked on in a string of its own, and the two strings change roles: each keeps
    // its memory, so that no line costs an allocation.
    std::string& line = m_ended;
    line.swap(m_line);
    m_line.clear();
    // A line whose letter and number stand a few columns off column 73 is the card it is meant
    // to be, as the scan reads it.
    if (line.size() != card::kColumns && line.size() > card::kLetterOffset) {
        char shifted[card::kColumns];
        if (card::ShiftedLetterCard(
                line, [this](std::size_t s) { return m_nextInSection[s]; }, shifted))
            line.assign(shifted, card::kColumns);
    }
    const char letter = line.size() > card::kLetterOffset ? line[card::kLetterOffset] : '\0';
    const std::size_t section =
        letter == '\0' ? kSectionLetters.npos : kSectionLetters.find(letter);

    // A short record is made the card the scan writes of it, before anything else is looked at.
    if (section == kSectionLetters.npos && line.size() >= 1 + card::kSequenceWidth &&
        line.size() <= card::kDataColumns) {
        const std::size_t tail = line.size() - 1 - card::kSequenceWidth;
        const std::size_t shortSection = kSectionLetters.find(line[tail]);
        const std::int64_t number = shortSection == kSectionLetters.npos
                                        ? -1
                                        : BlanksThenDigits(std::string_view(line).substr(tail + 1));
        if (number >= 0 && number == m_nextInSection[shortSection]) {
            m_nextInSection[shortSection] = number + 1;
            char columns[card::kDataColumns];
            card::ShortRecordColumns(std::string_view(line).substr(0, tail), line[tail], columns);
            line = CardOf(std::string_view(columns, card::kDataColumns), line[tail],
                          static_cast<std::uint64_t>(number));
            return Hand(line);
        }
    } else if (section != kSectionLetters.npos) {
        const std::int32_t number =
            line.size() == card::kColumns
                ? card::SevenColumnNumber(line.data() + card::kSequenceOffset)
                : -1;
        m_nextInSection[section] = (number >= 0 ? std::int64_t{number} : SequenceOf(line)) + 1;
    }

    // The G lines written again, in place of the file's.
    if (letter == 'G' && !m_plan.GlobalText.empty()) {
        if (m_globalWritten)
            return true;
        m_globalWritten = true;
        const std::string& text = m_plan.GlobalText;
        std::uint64_t number = 0;
        for (std::size_t at = 0; at < text.size() || number == 0; at += card::kDataColumns) {
            if (!Hand(CardOf(at < text.size()
                                 ? std::string_view(text).substr(at, card::kDataColumns)
                                 : std::string_view(),
                             'G', ++number)))
                return false;
        }
        return true;
    }

    // The patches of this line: those starting here, and stretches that started before.
    const auto& patches = m_plan.Patches;
    while (m_nextPatch < patches.size() && patches[m_nextPatch].Line <= m_number) {
        if (patches[m_nextPatch].Line + patches[m_nextPatch].Lines > m_number)
            m_active.push_back(m_nextPatch);
        ++m_nextPatch;
    }
    for (std::size_t i = 0; i < m_active.size();) {
        const LinePatch& patch = patches[m_active[i]];
        if (patch.Line + patch.Lines <= m_number) {
            m_active[i] = m_active.back();
            m_active.pop_back();
            continue;
        }
        ApplyPatch(line, patch);
        ++i;
    }
    if (m_plan.TabsToBlanks && (letter == 'G' || letter == 'P')) {
        if (line.find('\t') < card::kDataColumns)
            TabsToBlanks(line);
    }
    return Hand(line);
}

bool RepairedLines::Hand(std::string_view line)
{
    return m_sink.Line(line);
}

} // namespace engine
