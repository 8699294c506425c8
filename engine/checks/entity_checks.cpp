/*
 * Checks the directory and parameter sections of a fixed-column card file, one entity at a time,
 * and adds findings to a FindingList. Directory lines come in pairs, and each pair becomes an
 * Entry kept by its odd sequence number. Pointer fields that point back are checked at once; those
 * that point forward wait until the first parameter line. Parameter lines are grouped into
 * entities by the back pointer in columns 66-72 and fed to a reader started with this object. Take
 * matches each parameter by index against the layout for its entry's type and form, with repeat
 * counts evaluated from registers filled by earlier integers. EndEntity reports reader faults and
 * missing or surplus parameters; Finish closes the last entity, resolves queued pointers and
 * reports entries marked subordinate that nothing references.
 */
#include "engine/checks/entity_checks.h"

#include "engine/base/card_fields.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace engine {

namespace {

// Bits of Entry::Flags. kPresent marks a slot filled by a directory pair. kReferenced marks a slot
// some pointer named. kIndependentReported marks a target already reported as independent, so it
// is reported only once.
constexpr std::uint8_t kPresent = 1;
constexpr std::uint8_t kReferenced = 2;
constexpr std::uint8_t kIndependentReported = 4;
// Subordinate value used when columns 67-68 of the entry's first line are not a blank or digit
// followed by a digit.
constexpr std::uint8_t kUnreadableSubordinate = 0xFF;

// Entries are kept by number; a number far beyond the entries read so far is not kept (its
// file has broken sequence numbers, which the structure checks report).
constexpr std::int64_t kMostGap = 1 << 20;

// Entity types whose parameters get the B-spline checks in AllowRun, SplineValue and EndEntity.
constexpr std::int32_t kSplineCurve = 126;
constexpr std::int32_t kSplineSurface = 128;

// An 8-column D field: blanks around an optional sign and digits; empty is 0. False when it
// does not read.
bool ReadField(const char* field, std::int32_t& value)
{
    // Reads at most 8 characters, so the magnitude stays below 100000000 and cannot overflow. "
    // -12" gives -12 and "        " gives 0. "   -    " gives false because the sign has no
    // digits; " 12 3   " gives false because text follows the trailing blanks.
    std::size_t i = 0;
    while (i < 8 && field[i] == ' ')
        ++i;
    bool negative = false;
    if (i < 8 && (field[i] == '+' || field[i] == '-')) {
        negative = field[i] == '-';
        ++i;
    }
    std::int32_t magnitude = 0;
    bool digits = false;
    while (i < 8 && card::IsDigit(field[i])) {
        magnitude = magnitude * 10 + (field[i] - '0');
        digits = true;
        ++i;
    }
    while (i < 8 && field[i] == ' ')
        ++i;
    // With i < 8 here, something other than blanks follows the digits.
    if (i < 8 || (!digits && negative))
        return false;
    value = negative ? -magnitude : magnitude;
    return true;
}

// Whether an 8-column D field is blank or a right-justified 0, the common values that read
// as 0.
bool IsZeroField(const char* field)
{
    // A cheap test for the usual zero values, made before ReadField.
    return std::memcmp(field, "        ", 8) == 0 || std::memcmp(field, "       0", 8) == 0;
}

// False when a number's text is plainly above 0: no sign '-', no exponent and a digit other
// than 0 (its value then is above 0 too); true when its value has to be read to tell.
bool NotPositive(std::string_view text)
{
    // "1.5" and "+0.25" give false; "0.0", "-3", "2E1" and an empty text give true.
    if (text.empty() || text[0] == '-')
        return true;
    bool nonZero = false;
    for (const char c : text) {
        if (c == 'E' || c == 'e' || c == 'D' || c == 'd')
            return true;
        nonZero = nonZero || (c >= '1' && c <= '9');
    }
    return !nonZero;
}

// The column of D field `field` (1 to 20; 11 on are on the second line).
std::uint32_t FieldColumn(std::uint8_t field)
{
    // Field 3 gives column 17 and field 12 gives column 9, since fields 11-20 start again at
    // column 1 of the second line.
    return static_cast<std::uint32_t>(((field - 1) % 10) * 8 + 1);
}

// A directory field whose non-zero value is a pointer when it has the given sign. Needed is the
// text a wrong-type finding shows.
struct FieldRule
{
    std::uint8_t Field;
    bool PointerWhenNegative; // else when positive
    std::int32_t Type;        // 0: any type
    std::string_view Forms;   // forms allowed ("" any)
    std::string_view Needed;  // as the message names it
};

bool Fits(const FieldRule& rule, std::int32_t type, std::int32_t form)
{
    // Field 6 is tested before the type because it accepts two types.
    if (rule.Field == 6) // view: a 410, or a 402 of form 3, 4 or 19
        return type == 410 || (type == 402 && (form == 3 || form == 4 || form == 19));
    if (rule.Type != 0 && type != rule.Type)
        return false;
    if (rule.Field == 5) // level: a 406 of form 1
        return form == 1;
    if (rule.Field == 8) // label display: a 402 of form 5
        return form == 5;
    return true;
}

// Fields 3, 4, 5 and 13 are pointers when negative; fields 6, 7 and 8 when positive. Field 12 has
// no rule, so RuleOf gives null and its values are only range-checked.
constexpr FieldRule kFieldRules[] = {
    {3, true, 0, "", "an entry"},      {4, true, 304, "", "304"},
    {5, true, 406, "1", "406 form 1"}, {6, false, 410, "", "410 or 402 form 3, 4 or 19"},
    {7, false, 124, "", "124"},        {8, false, 402, "5", "402 form 5"},
    {13, true, 314, "", "314"},
};

const FieldRule* RuleOf(std::uint8_t field)
{
    for (const auto& rule : kFieldRules)
        if (rule.Field == field)
            return &rule;
    return nullptr;
}

// {310} gives "310"; {100, 102, 104} gives "100, 102 or 104".
std::string TypesText(const std::vector<std::int32_t>& types)
{
    std::string text;
    for (std::size_t i = 0; i < types.size(); ++i) {
        if (i > 0)
            text += i + 1 == types.size() ? " or " : ", ";
        text += std::to_string(types[i]);
    }
    return text;
}

} // namespace

EntityChecks::EntityChecks(FindingList& findings) : m_findings(findings)
{
    // These defaults hold until SetGlobal supplies the file's own delimiters.
    m_reader.SetDelimiters(',', ';');
    // Room for the 24 characters SplineValue keeps of a knot's text.
    m_lastKnotText.reserve(24);
}

void EntityChecks::SetGlobal(std::string_view param, std::string_view record,
                             std::int32_t lineWeightGradations)
{
    // An empty delimiter means the default; a delimiter longer than one character becomes '\0'.
    // m_record is kept for the unterminated-parameter message.
    const char p = param.empty() ? ',' : param.size() == 1 ? param[0] : '\0';
    const char r = record.empty() ? ';' : record.size() == 1 ? record[0] : '\0';
    m_reader.SetDelimiters(p, r);
    m_record = r;
    m_gradations = lineWeightGradations;
}

bool EntityChecks::Wanted(FindingCode code, std::uint64_t line)
{
    // A finding the list does not keep is still counted. Each check asks here first, so it builds
    // its values only when they are needed.
    if (m_findings.Keeps(code, line))
        return true;
    m_findings.CountOnly(code);
    return false;
}

void EntityChecks::Report(FindingCode code, std::uint64_t line, std::uint32_t column,
                          std::vector<std::string> values, FindingDetail detail)
{
    m_findings.Add(Finding{code, line, column, std::move(values), detail});
}

std::vector<std::string> EntityChecks::Values(std::initializer_list<std::string> more) const
{
    // Every finding's values begin with the current entity's number and type. DirectoryField swaps
    // in the owner's number and type for fields it checks late.
    std::vector<std::string> values{std::to_string(m_entity), std::to_string(m_type)};
    values.insert(values.end(), more.begin(), more.end());
    return values;
}

EntityChecks::Entry* EntityChecks::EntryNamed(std::int64_t number)
{
    // Only odd positive numbers name entries; number 7 is at index 3. Slots created by resize but
    // never filled lack kPresent, so they give null.
    if (number < 1 || number % 2 == 0)
        return nullptr;
    const auto index = static_cast<std::size_t>((number - 1) / 2);
    if (index >= m_entries.size() || (m_entries[index].Flags & kPresent) == 0)
        return nullptr;
    return &m_entries[index];
}

std::uint64_t EntityChecks::EntryLine(std::uint32_t number) const
{
    const auto found = m_irregularLines.find(number);
    if (found != m_irregularLines.end())
        return found->second;
    return m_firstDLine + number - 1;
}

void EntityChecks::MarkReferenced(std::uint32_t number)
{
    if (Entry* entry = EntryNamed(number))
        entry->Flags |= kReferenced;
}

void EntityChecks::Line(const LineFacts& line)
{
    // On a line too short to reach the letter column, the letter reads as blank.
    const char letter =
        line.Head.size() > card::kLetterOffset ? line.Head[card::kLetterOffset] : ' ';
    if (letter == 'P') {
        // The first parameter line closes the directory. Every entry a queued forward pointer may
        // name has now been read, so m_pending can be resolved.
        if (!m_directoryDone) {
            m_directoryDone = true;
            CheckPending();
        }
        ParameterLine(line);
        return;
    }
    // Any other lettered line ends the entity whose parameter lines were being read; a blank
    // letter does not.
    if (m_open && letter != ' ')
        EndEntity();
    if (letter != 'D')
        return;
    // m_dLines counts directory lines: odd counts start a pair and even counts complete it.
    ++m_dLines;
    char card[80];
    std::memset(card, ' ', sizeof card);
    // The line is copied into an 80-column card padded with blanks, so the fixed offsets used
    // below stay inside the card even on short lines.
    std::memcpy(card, line.Head.data(), std::min<std::size_t>(line.Head.size(), sizeof card));
    // The sequence number in columns 74-80 is read only from a full-length line; otherwise it is
    // -1.
    const std::int64_t sequence = line.Head.size() >= 80 ? card::SevenColumnNumber(card + 73) : -1;
    if (m_dLines % 2 == 1) {
        std::memcpy(m_firstHalf, card, sizeof card);
        m_firstHalfLine = line.Number;
        // Without a readable sequence number, the entry is numbered by position: the third
        // directory line starts entry 3.
        m_firstHalfNumber = sequence >= 1 ? sequence : static_cast<std::int64_t>(m_dLines);
        if (m_firstDLine == 0)
            m_firstDLine = line.Number;
        return;
    }
    DirectoryEntry(m_firstHalf, card, m_firstHalfLine, m_firstHalfNumber);
}

void EntityChecks::DirectoryEntry(const char* first, const char* second, std::uint64_t line,
                                  std::int64_t number)
{
    // Even numbers cannot start an entry. A number more than kMostGap beyond twice the slot count
    // is dropped, so the vector does not grow without bound.
    if (number % 2 == 0 || number > static_cast<std::int64_t>(2 * m_entries.size()) + kMostGap)
        return;
    const auto index = static_cast<std::size_t>((number - 1) / 2);
    // Growing fills any gap with empty slots, which EntryNamed treats as absent.
    if (index >= m_entries.size())
        m_entries.resize(index + 1, Entry{0, 0, 0, 0, 0});
    Entry& entry = m_entries[index];
    if (entry.Flags & kPresent)
        return; // a repeated number: the first entry keeps it
    std::int32_t type = 0;
    std::int32_t form = 0;
    // The type comes from field 1 and the form from the second line's columns 33-40. A form that
    // does not read stays 0 and is not checked.
    ReadField(first, type);
    const bool formRead = ReadField(second + 32, form);
    // Both values are clamped into 16 bits: a type of 70000 is kept as 32767.
    entry.Type = static_cast<std::int16_t>(std::clamp(type, -32768, 32767));
    entry.Form = static_cast<std::int16_t>(std::clamp(form, -32768, 32767));
    entry.Flags = kPresent;
    // Columns 67-68 hold the subordinate switch. " 1" and "01" both give 1; "1 " gives
    // kUnreadableSubordinate.
    const char* status = first + 66;
    entry.Subordinate = kUnreadableSubordinate;
    if ((status[0] == ' ' || card::IsDigit(status[0])) && card::IsDigit(status[1]))
        entry.Subordinate = static_cast<std::uint8_t>(
            (status[0] == ' ' ? 0 : (status[0] - '0') * 10) + (status[1] - '0'));
    // Only entries off their expected line go into the map that EntryLine consults.
    if (line != m_firstDLine + static_cast<std::uint64_t>(number) - 1)
        m_irregularLines[static_cast<std::uint32_t>(number)] = line;

    // Setting these makes Values() name this entry in the findings below.
    m_entity = number;
    m_type = type;
    const std::uint32_t owner = static_cast<std::uint32_t>(number);
    // The finding goes on the second line at column 33, where the form is.
    if (formRead && !FormKnown(type, form) && Wanted(FindingCode::FormNumber, line + 1))
        Report(FindingCode::FormNumber, line + 1, 33, Values({std::to_string(form)}));

    // The fields that point to an entry or hold a value in a range.
    const std::uint8_t fields[] = {3, 4, 5, 6, 7, 8, 12, 13};
    // Fields up to 10 are on the first line and the rest on the second; `at` is the line a finding
    // is reported on.
    for (const std::uint8_t field : fields) {
        const char* text =
            field <= 10 ? first + FieldColumn(field) - 1 : second + FieldColumn(field) - 1;
        std::int32_t value = 0;
        // Blank, zero and unreadable fields are all skipped; an unreadable field is not reported
        // here.
        if (IsZeroField(text) || !ReadField(text, value) || value == 0)
            continue;
        const std::uint64_t at = field <= 10 ? line : line + 1;
        const FieldRule* rule = RuleOf(field);
        // Field 4 holding -7 is a pointer to entry 7. Field 4 holding 3 is a value, and it is in
        // range.
        const bool pointer = rule && (rule->PointerWhenNegative ? value < 0 : value > 0);
        if (pointer) {
            const std::int64_t target = value < 0 ? -std::int64_t{value} : value;
            // The target is marked at once, with numbers above the int32 range clamped.
            MarkReferenced(static_cast<std::uint32_t>(std::min<std::int64_t>(target, 0x7FFFFFFF)));
            // A pointer back to an entry already read is checked now. A pointer ahead waits in
            // m_pending until the directory ends.
            if (target < number || m_directoryDone)
                DirectoryField(owner, field, value);
            else
                m_pending.push_back({owner, value, field});
            continue;
        }
        // A value out of its range.
        std::string range;
        // Each branch sets the allowed range only when the value lies outside it; an empty range
        // means no finding. Positive field 5 values, and fields 4 and 13 within range, get none.
        // Field 12 holding 5 with 3 gradations gives "0 to 3". With gradations 0, only negative
        // field 12 values are reported.
        if (field == 3)
            range = "0 or a negative pointer";
        else if (field == 4 && value > 5)
            range = "0 to 5, or a negative pointer";
        else if (field == 6 || field == 7 || field == 8)
            range = value < 0 ? "0 or a positive pointer" : "";
        else if (field == 12 && (value < 0 || (m_gradations > 0 && value > m_gradations)))
            range = "0 to " + std::to_string(std::max(m_gradations, 0));
        else if (field == 13 && value > 8)
            range = "0 to 8, or a negative pointer";
        if (!range.empty() && Wanted(FindingCode::DirectoryValue, at))
            Report(FindingCode::DirectoryValue, at, FieldColumn(field),
                   Values({std::to_string(field), std::to_string(value), range}));
    }
}

void EntityChecks::DirectoryField(std::uint32_t owner, std::uint8_t field, std::int32_t value)
{
    // Checks one pointer field of entry `owner`: the target must be a present entry whose type and
    // form fit the field's rule.
    const FieldRule* rule = RuleOf(field);
    const Entry* self = EntryNamed(owner);
    if (!rule || !self)
        return;
    // The line is worked out from the owner, because this check may run long after the owner was
    // read.
    const std::uint64_t at = EntryLine(owner) + (field <= 10 ? 0 : 1);
    const std::int64_t target = value < 0 ? -std::int64_t{value} : value;
    Entry* named = EntryNamed(target);
    if (named)
        named->Flags |= kReferenced; // a forward pointer could not mark it when it was read
    // m_entity and m_type are swapped to the owner so Values() names it. They are restored
    // afterwards, leaving the caller's current entity unchanged.
    const std::int32_t savedType = m_type;
    const std::int64_t savedEntity = m_entity;
    m_entity = owner;
    m_type = self->Type;
    if (!named) {
        // When the target names no present entry, the field and its raw value are reported.
        if (Wanted(FindingCode::DirectoryField, at))
            Report(FindingCode::DirectoryField, at, FieldColumn(field),
                   Values({std::to_string(field), std::to_string(value)}));
    } else if (!Fits(*rule, named->Type, named->Form)) {
        // The wrong-type finding names the target, the target's type and what the field needs.
        if (Wanted(FindingCode::DirectoryField, at))
            Report(FindingCode::DirectoryField, at, FieldColumn(field),
                   Values({std::to_string(field), std::to_string(target),
                           std::to_string(named->Type), std::string(rule->Needed)}),
                   FindingDetail::WrongType);
    }
    m_type = savedType;
    m_entity = savedEntity;
}

void EntityChecks::CheckPending()
{
    // Each queued pointer is checked now that the whole directory is known.
    for (const Pending& pending : m_pending)
        DirectoryField(pending.Owner, pending.Field, pending.Value);
    m_pending.clear();
    // The list is not used again, so its memory is released as well.
    m_pending.shrink_to_fit();
}

void EntityChecks::ParameterLine(const LineFacts& line)
{
    // The back pointer, columns 66-72.
    std::int64_t back = -1;
    // A line shorter than 72 columns gets back pointer -1.
    if (line.Head.size() >= 72) {
        // The lines of an entity repeat its back pointer: the same columns read the same.
        std::uint64_t bytes = 0;
        // The 7 bytes are copied into a zeroed 64-bit word and compared in one step. They are read
        // again only when they differ from the previous line's.
        std::memcpy(&bytes, line.Head.data() + 65, 7);
        if (bytes != m_backBytes) {
            std::int32_t value = 0;
            char field[8];
            // A leading blank turns the 7 columns into an 8-column field for ReadField. A back
            // pointer that does not read becomes -1.
            field[0] = ' ';
            std::memcpy(field + 1, line.Head.data() + 65, 7);
            m_backBytes = bytes;
            m_backRead = ReadField(field, value) ? value : -1;
        }
        back = m_backRead;
    }
    // A new entity starts on the first parameter line and whenever the back pointer changes.
    if (!m_open || back != m_lastBack) {
        if (m_open)
            EndEntity();
        StartEntity(back, line.Number);
    }
    // The character just past the parameter columns must be blank; a non-blank one is reported at
    // column 65.
    if (line.Head.size() > card::kParameterColumns && line.Head[card::kParameterColumns] != ' ' &&
        Wanted(FindingCode::ParameterColumn, line.Number))
        Report(FindingCode::ParameterColumn, line.Number, 65,
               Values({std::string(1, line.Head[card::kParameterColumns])}));
    // Only the parameter columns are passed to the reader.
    m_reader.Feed(line.Head.substr(0, std::min(line.Head.size(), card::kParameterColumns)),
                  line.Number);
}

void EntityChecks::StartEntity(std::int64_t back, std::uint64_t line)
{
    // Resets every per-entity cursor, register and flag, so nothing carries over from the previous
    // entity.
    m_open = true;
    m_lastBack = back;
    m_entity = back;
    m_firstPLine = line;
    const Entry* entry = EntryNamed(back);
    // When no directory entry matches the back pointer, the type is 0 and there is no layout. Take
    // may then take the type from parameter 1 and only marks integers as references.
    m_type = entry ? entry->Type : 0;
    m_layout = entry ? LayoutOf(entry->Type, entry->Form) : nullptr;
    m_broken = false;
    m_pos = 0;
    m_depth = 0;
    std::fill(std::begin(m_registers), std::end(m_registers), 0);
    m_consumed = 0;
    m_seen = 0;
    m_stopsUntil = 0;
    m_layoutDone = false;
    m_pastOptional = false;
    m_extraState = 0;
    m_extraLeft = 0;
    m_surplus = false;
    m_planar = 0;
    m_lastKnot = 0;
    m_reader.Start(this);
}

const EntityLayout* EntityChecks::LayoutOf(std::int32_t type, std::int32_t form)
{
    // The layouts looked up last, by type and form: files hold few of them.
    LayoutSlot& slot =
        m_layoutSlots[(static_cast<std::uint32_t>(type) * 31u + static_cast<std::uint32_t>(form)) %
                      std::size(m_layoutSlots)];
    // The slot is chosen by (type*31 + form) modulo the slot count. A colliding pair simply
    // replaces the slot, so it only costs a repeat lookup.
    if (!slot.Valid || slot.Type != type || slot.Form != form)
        slot = LayoutSlot{type, form, FindLayout(type, form), true};
    return slot.Layout;
}

bool EntityChecks::FormKnown(std::int32_t type, std::int32_t form)
{
    // Whether the form is one of its type's, or the type's forms are not known.
    FormSlot& slot =
        m_formSlots[(static_cast<std::uint32_t>(type) * 31u + static_cast<std::uint32_t>(form)) %
                    std::size(m_formSlots)];
    // A form counts as known when it is one of the type's forms or when the type's forms are not
    // known.
    if (!slot.Valid || slot.Type != type || slot.Form != form)
        slot = FormSlot{type, form, IsFormOf(type, form) || !KnowsForms(type), true};
    return slot.Known;
}

// Moves the layout cursor to the next item that takes a parameter. A '?' marks where the layout
// may end and is stepped over. A '[' opens a repeat of the next Body items, whose Count is
// evaluated from the registers when the '[' is reached. Returns null at the layout's end.
const LayoutItem* EntityChecks::NextItem()
{
    const auto& items = m_layout->Items;
    for (;;) {
        // At the end of a body, a pass still left jumps back to the body's first item; after the
        // last pass the frame is popped.
        if (m_depth > 0 && m_pos == m_frames[m_depth - 1].End) {
            Frame& frame = m_frames[m_depth - 1];
            if (--frame.Left > 0)
                m_pos = frame.First;
            else
                --m_depth;
            continue;
        }
        if (m_pos >= items.size())
            return nullptr;
        const LayoutItem& item = items[m_pos];
        if (item.Kind == '?') {
            m_pastOptional = true;
            ++m_pos;
            continue;
        }
        if (item.Kind == '[') {
            const std::int64_t count = EvaluateCount(item.Count, m_registers);
            // A repeat is skipped together with its body when its count is 0 or less, its body is
            // empty, or it would nest past kMaxDepth.
            if (count <= 0 || item.Body == 0 || m_depth == kMaxDepth) {
                m_pos += 1 + item.Body;
                continue;
            }
            // A Frame holds the first body item, the position one past the last, and the passes
            // left.
            m_frames[m_depth++] = Frame{m_pos + 1, m_pos + 1 + item.Body, count};
            ++m_pos;
            continue;
        }
        ++m_pos;
        return &item;
    }
}

std::uint64_t EntityChecks::ItemsLeft(bool& mayEnd) const
{
    // Walks a copy of the cursor, one step an item, a repeat or the end of a repeat's body, at
    // most kMostSteps steps (a count beyond them is cut short there). A repeat of items alone
    // (no repeat nor `?` inside) is counted whole at once, steps and all.
    constexpr std::uint64_t kMostSteps = 1'000'000;
    mayEnd = false;
    const auto& items = m_layout->Items;
    std::uint32_t pos = m_pos;
    Frame frames[kMaxDepth];
    std::copy(std::begin(m_frames), std::end(m_frames), frames);
    std::size_t depth = m_depth;
    std::uint64_t left = 0;
    bool first = true;
    std::uint64_t steps = 0;
    // flat tells whether a body holds only plain items, so its passes can be counted by
    // multiplication.
    const auto flat = [&items](std::uint32_t from, std::uint32_t to) {
        for (std::uint32_t k = from; k < to; ++k)
            if (items[k].Kind == '[' || items[k].Kind == '?')
                return false;
        return true;
    };
    // `reps` times the body's `size` items and the step at its end; false when the steps run
    // out first (the items stepped until then are counted).
    const auto repeat = [&](std::uint64_t reps, std::uint64_t size) {
        first = false;
        const std::uint64_t budget = kMostSteps - steps;
        const std::uint64_t per = size + 1;
        // Three passes of a 2-item body add 9 steps and 6 items. With only 10 steps left, five
        // passes count 3 whole passes (6 items) plus the 1 leftover step, 7 in all.
        if (reps <= budget / per) {
            steps += reps * per;
            left += reps * size;
            return true;
        }
        const std::uint64_t full = budget / per;
        left += full * size + (budget - full * per);
        return false;
    };
    while (steps < kMostSteps) {
        ++steps;
        if (depth > 0 && pos == frames[depth - 1].End) {
            Frame& frame = frames[depth - 1];
            if (--frame.Left > 0) {
                // With passes left and a flat body, the remaining passes are counted at once and
                // the frame is popped.
                if (flat(frame.First, frame.End)) {
                    if (!repeat(static_cast<std::uint64_t>(frame.Left), frame.End - frame.First))
                        return left;
                    --depth;
                    continue;
                }
                pos = frame.First;
            } else {
                --depth;
            }
            continue;
        }
        if (pos >= items.size())
            return left;
        const LayoutItem& item = items[pos];
        if (item.Kind == '?') {
            // A '?' met before any item means the entity may end right here.
            if (first)
                mayEnd = true;
            ++pos;
            continue;
        }
        if (item.Kind == '[') {
            const std::int64_t count = EvaluateCount(item.Count, m_registers);
            if (count <= 0 || item.Body == 0 || depth == kMaxDepth) {
                pos += 1 + item.Body;
                continue;
            }
            if (flat(pos + 1, pos + 1 + item.Body)) {
                if (!repeat(static_cast<std::uint64_t>(count), item.Body))
                    return left;
                pos += 1 + item.Body;
                continue;
            }
            frames[depth++] = Frame{pos + 1, pos + 1 + item.Body, count};
            ++pos;
            continue;
        }
        first = false;
        ++left;
        ++pos;
    }
    return left;
}

void EntityChecks::AllowRun(std::uint32_t index)
{
    // The plain reals that come next in the layout (their checks: not a string), which the
    // reader may let go by while they are numbers. Inside a repeat of one item the rest of the
    // repeat; else the items in a row.
    if (!m_runs || !m_layout || m_broken || m_layoutDone)
        return;
    const auto& items = m_layout->Items;
    std::uint64_t run = 0;
    // At the end of a one-item body, Left-1 more passes of that same plain item remain: with Left
    // at 5, 4 may go by. m_runInFrame tells Passed to subtract them from the frame rather than
    // move m_pos.
    if (m_depth > 0 && m_pos == m_frames[m_depth - 1].End) {
        const Frame& frame = m_frames[m_depth - 1];
        if (frame.End - frame.First == 1 && items[frame.First].PlainRun > 0 && frame.Left > 1)
            run = static_cast<std::uint64_t>(frame.Left - 1);
        m_runInFrame = true;
    } else if (m_pos < items.size()) {
        // Otherwise the run is the item's PlainRun, cut at the end of the enclosing body.
        run = items[m_pos].PlainRun;
        if (m_depth > 0)
            run = std::min<std::uint64_t>(run, m_frames[m_depth - 1].End - m_pos);
        m_runInFrame = false;
    }
    bool positive = false;
    // next is the index of the parameter the run would start with.
    const std::int64_t next = std::int64_t{index} + 1;
    if (run > 0 && (m_type == kSplineCurve || m_type == kSplineSurface)) {
        // The B-spline values read by their index (degrees, knots, the normal) are handed on
        // one by one: the run stops before them. A run of weights lets only those go by whose
        // text is plainly above 0.
        if (next < m_stopsUntil)
            return;
        // Any register beyond a billion in size gives no run at all, which keeps the index sums
        // below far from overflow.
        const std::int64_t* r = m_registers;
        constexpr std::int64_t kSane = 1'000'000'000;
        for (int k = 0; k < 4; ++k)
            if (r[k] < -kSane || r[k] > kSane)
                return;
        // If the range is empty or already behind, stopBefore does nothing. If the range starts
        // after next, the run ends before it: with next 6 and knots from 8, the run is at most 2.
        // If next lies inside the range, there is no run.
        const auto stopBefore = [&](std::int64_t from, std::int64_t to) {
            if (to <= from || to <= next)
                return;
            if (from > next) {
                run = std::min<std::uint64_t>(run, static_cast<std::uint64_t>(from - next));
                return;
            }
            run = 0;
            // Past PROP1 (index 5 on) the registers and the planar flag are final: the stop
            // holds until `to`, without working it out again for each knot.
            if (index >= 5)
                m_stopsUntil = std::max(m_stopsUntil, to);
        };
        // The weights: those plainly above 0 need no reading and may go by.
        const auto weightsIn = [&](std::int64_t from, std::int64_t to) {
            // When next lies inside the weights, the run ends at the last weight and is marked
            // positive.
            if (to <= from || to <= next)
                return;
            if (from > next) {
                run = std::min<std::uint64_t>(run, static_cast<std::uint64_t>(from - next));
                return;
            }
            run = std::min<std::uint64_t>(run, static_cast<std::uint64_t>(to - next));
            positive = true;
        };
        if (m_type == kSplineCurve) {
            // For a 126, parameter 1 is the type, so the knots start at index 8: k+m+2 knots, then
            // k+1 weights, 3(k+1) point coordinates, two range values and the normal. With k=3 and
            // m=3, the knots are 8-15, the weights 16-19, the points start at 20 and the normal is
            // at 34-36.
            const std::int64_t k = r[0], m = r[1];
            const std::int64_t knots = 8, weights = knots + k + m + 2, points = weights + k + 1;
            const std::int64_t normal = points + 3 * (k + 1) + 2;
            // Indices 3 and 4 are handed on one by one: SplineValue checks the degree at 3 and
            // takes the planar flag at 4.
            stopBefore(3, 5);
            stopBefore(knots, weights);
            weightsIn(weights, points);
            // The normal counts only in a planar curve, which PROP1 (index 4) tells.
            if (index < 4 || m_planar == 1)
                stopBefore(normal, normal + 3);
        } else {
            // For a 128 with k1=k2=m1=m2=1, the S knots are 11-14, the T knots 15-18, the weights
            // 19-22, and the points start at 23.
            const std::int64_t k1 = r[0], k2 = r[1], m1 = r[2], m2 = r[3];
            const std::int64_t s = 11, t = s + k1 + m1 + 2, w = t + k2 + m2 + 2,
                               p = w + (k1 + 1) * (k2 + 1);
            // Indices 4 and 5 hold the two degrees, which SplineValue checks one by one.
            stopBefore(4, 6);
            stopBefore(s, t);
            stopBefore(t, w);
            weightsIn(w, p);
        }
    }
    // The reader is told how many following numbers it may let go by without handing them to Take.
    if (run > 0)
        m_reader.PassNumbers(run, positive);
}

void EntityChecks::Passed(std::uint32_t count)
{
    // Plain reals the reader let go by: the layout's cursor steps over them.
    if (count == 0)
        return;
    // m_consumed counts the layout items used, for the count and surplus messages.
    m_consumed += count;
    if (m_runInFrame)
        m_frames[m_depth - 1].Left -= count;
    else
        m_pos += count;
}

void EntityChecks::Take(const Parameter& parameter)
{
    // Parameters between the last one taken and this one were let go by the reader, and the cursor
    // steps over them first. With m_seen at 9 and Index 14, 4 are passed.
    Passed(parameter.Index - 1 - m_seen);
    m_seen = parameter.Index;
    if (parameter.Index == 1) {
        // Parameter 1 is the entity type. It is used only when the directory gave none, clamped to
        // -1..99999.
        if (m_type == 0 && parameter.Kind == ParameterKind::Integer)
            m_type =
                static_cast<std::int32_t>(std::clamp<std::int64_t>(parameter.Integer(), -1, 99999));
        AllowRun(parameter.Index);
        return;
    }
    if (!m_layout) {
        // No layout: any integer naming an entry may be a reference to it.
        if (parameter.Kind == ParameterKind::Integer) {
            const std::int64_t value = parameter.Integer();
            // The bounds keep the negation and the cast in range. MarkReferenced ignores numbers
            // that name no present entry.
            if (value != 0 && value > -0x7FFFFFFF && value < 0x7FFFFFFF)
                MarkReferenced(static_cast<std::uint32_t>(value < 0 ? -value : value));
        }
        return;
    }
    // Once an integer meant for a register has failed, the counts after it cannot be told, so the
    // rest of the entity goes unchecked.
    if (m_broken)
        return;
    if (!m_layoutDone) {
        if (const LayoutItem* item = NextItem()) {
            ++m_consumed;
            LayoutParameter(*item, parameter);
            AllowRun(parameter.Index);
            return;
        }
        // Once the layout runs out, every remaining parameter goes to ExtraParameter.
        m_layoutDone = true;
    }
    ExtraParameter(parameter);
}

void EntityChecks::LayoutParameter(const LayoutItem& item, const Parameter& parameter)
{
    const ParameterKind kind = parameter.Kind;
    auto kindFinding = [&](FindingDetail detail) {
        if (Wanted(FindingCode::ParameterKind, parameter.Line))
            Report(FindingCode::ParameterKind, parameter.Line, parameter.Column,
                   Values({std::to_string(parameter.Index), std::string(parameter.Text)}), detail);
    };
    // 'i' needs an integer and 'r' rejects only strings. 's' rejects numbers, 'l' takes empty, 0
    // or 1, and 'x' takes anything. Every other kind is a pointer, checked by CheckPointer.
    switch (item.Kind) {
    case 'i':
        if (kind == ParameterKind::Real || kind == ParameterKind::String) {
            kindFinding(FindingDetail::NotInteger);
            if (item.Register)
                m_broken = true; // the counts after it cannot be told
            return;
        }
        // An empty integer stores 0 in its register, so a count built from it skips its repeat.
        if (item.Register)
            m_registers[item.Register - 'a'] =
                kind == ParameterKind::Integer ? parameter.Integer() : 0;
        break;
    case 'r':
        if (kind == ParameterKind::String) {
            kindFinding(FindingDetail::None);
            return;
        }
        break;
    case 's':
        if (kind == ParameterKind::Integer || kind == ParameterKind::Real) {
            kindFinding(FindingDetail::NotString);
            return;
        }
        break;
    case 'l':
        if (kind != ParameterKind::Empty &&
            (kind != ParameterKind::Integer ||
             (parameter.Integer() != 0 && parameter.Integer() != 1))) {
            kindFinding(FindingDetail::NotLogical);
            return;
        }
        break;
    case 'x':
        break;
    default:
        if (kind == ParameterKind::Real || kind == ParameterKind::String) {
            kindFinding(FindingDetail::NotInteger);
            return;
        }
        CheckPointer(item, parameter);
        break;
    }
    // The spline checks run only for parameters whose kind passed.
    if (m_type == kSplineCurve || m_type == kSplineSurface)
        SplineValue(parameter);
}

void EntityChecks::CheckPointer(const LayoutItem& item, const Parameter& parameter)
{
    // A parameter that is not an integer, such as an empty one, counts as 0.
    const std::int64_t value = parameter.Kind == ParameterKind::Integer ? parameter.Integer() : 0;
    const auto index = [&parameter] { return std::to_string(parameter.Index); };
    // A negative font item must point to a 310.
    static const std::vector<std::int32_t> kFontTypes = {310};
    const std::vector<std::int32_t>* types = &item.Types;
    std::int64_t target = value;
    // 'f' holds a font code or a negative pointer, and 'o' a positive code or a pointer. Only 'z'
    // and 'w' accept 0. Negative pointers are accepted only for 'n', 'w' and 'o'.
    if (item.Kind == 'f') {
        if (value >= 0)
            return; // a font code
        types = &kFontTypes;
        target = -value;
    } else if (item.Kind == 'o' && value > 0) {
        return; // an operation code
    } else if (value == 0) {
        if (item.Kind == 'z' || item.Kind == 'w')
            return;
        if (Wanted(FindingCode::ParameterPointer, parameter.Line))
            Report(FindingCode::ParameterPointer, parameter.Line, parameter.Column,
                   Values({index()}), FindingDetail::ZeroPointer);
        return;
    } else if (value < 0) {
        if (item.Kind != 'n' && item.Kind != 'w' && item.Kind != 'o') {
            if (Wanted(FindingCode::ParameterPointer, parameter.Line))
                Report(FindingCode::ParameterPointer, parameter.Line, parameter.Column,
                       Values({index(), std::string(parameter.Text)}),
                       FindingDetail::NegativePointer);
            return;
        }
        target = -value;
    }
    // A target that names no present entry is reported with the parameter's text.
    Entry* named = EntryNamed(target);
    if (!named) {
        if (Wanted(FindingCode::ParameterPointer, parameter.Line))
            Report(FindingCode::ParameterPointer, parameter.Line, parameter.Column,
                   Values({index(), std::string(parameter.Text)}));
        return;
    }
    named->Flags |= kReferenced;
    // An empty Types list accepts a target of any type.
    if (!types->empty() && std::find(types->begin(), types->end(), named->Type) == types->end()) {
        if (Wanted(FindingCode::ParameterPointer, parameter.Line))
            Report(FindingCode::ParameterPointer, parameter.Line, parameter.Column,
                   Values({index(), std::string(parameter.Text), std::to_string(named->Type),
                           TypesText(*types)}),
                   FindingDetail::WrongType);
        return;
    }
    // A dependent item pointing to an entry whose switch is 0 is reported once per target. The
    // finding goes at column 67 of the target's directory line and names the entity that points to
    // it.
    if (item.Dependent && named->Subordinate == 0 && (named->Flags & kIndependentReported) == 0) {
        named->Flags |= kIndependentReported;
        const auto number = static_cast<std::uint32_t>(target);
        const std::uint64_t line = EntryLine(number);
        if (Wanted(FindingCode::SubordinateSwitch, line))
            Report(FindingCode::SubordinateSwitch, line, 67,
                   {std::to_string(target), std::to_string(named->Type), std::to_string(m_entity)},
                   FindingDetail::Independent);
    }
}

void EntityChecks::SplineValue(const Parameter& parameter)
{
    // The registers are written in LayoutParameter before this call, so a degree the layout stores
    // is already in them here.
    const std::int64_t i = parameter.Index;
    const std::int64_t* r = m_registers;
    const auto value = [&parameter] { return parameter.Real(); };
    auto degree = [&](std::int64_t m) {
        if (m < 1 && Wanted(FindingCode::SplineValues, parameter.Line))
            Report(FindingCode::SplineValues, parameter.Line, parameter.Column,
                   Values({std::to_string(m)}));
    };
    auto knot = [&](std::int64_t first) {
        const double knotValue = value();
        // i > first skips the first knot of each sequence, so a 128's T knots are not compared
        // with its last S knot. Knots 0, 0, 1, 0.5 report the fourth, naming "1" as the knot
        // before it.
        if (i > first && knotValue < m_lastKnot &&
            Wanted(FindingCode::SplineValues, parameter.Line))
            Report(FindingCode::SplineValues, parameter.Line, parameter.Column,
                   Values({std::to_string(i), std::string(parameter.Text), m_lastKnotText}),
                   FindingDetail::KnotDecreasing);
        m_lastKnot = knotValue;
        // Only 24 characters are kept, the space reserved in the constructor.
        m_lastKnotText.assign(parameter.Text.substr(0, 24));
    };
    auto weight = [&]() {
        // A weight whose text is plainly above 0 is not read as a real.
        if (!NotPositive(parameter.Text))
            return;
        if (value() <= 0 && Wanted(FindingCode::SplineValues, parameter.Line))
            Report(FindingCode::SplineValues, parameter.Line, parameter.Column,
                   Values({std::to_string(i), std::string(parameter.Text)}),
                   FindingDetail::WeightNotPositive);
    };
    if (m_type == kSplineCurve) {
        const std::int64_t k = r[0], m = r[1];
        const std::int64_t knots = 8, weights = knots + k + m + 2, points = weights + k + 1;
        // Index 3 is the degree m. Index 4 is PROP1, kept in m_planar, where 1 makes the normal
        // required in EndEntity.
        if (i == 3)
            degree(m);
        else if (i == 4)
            m_planar = parameter.Integer();
        else if (i >= knots && i < weights)
            knot(knots);
        else if (i >= weights && i < points)
            weight();
        // The unit normal: the three reals after the points and the parameter range.
        const std::int64_t normal = points + 3 * (k + 1) + 2;
        // The normal's values are kept for the all-zero check in EndEntity.
        if (i >= normal && i < normal + 3)
            m_tail[i - normal] = value();
        return;
    }
    const std::int64_t k1 = r[0], k2 = r[1], m1 = r[2], m2 = r[3];
    const std::int64_t s = 11, t = s + k1 + m1 + 2, w = t + k2 + m2 + 2,
                       p = w + (k1 + 1) * (k2 + 1);
    if (i == 4 || i == 5)
        degree(i == 4 ? m1 : m2);
    else if (i >= s && i < t)
        knot(s);
    else if (i >= t && i < w)
        knot(t);
    else if (i >= w && i < p)
        weight();
}

void EntityChecks::ExtraParameter(const Parameter& parameter)
{
    if (m_surplus)
        return;
    // The first extra parameter is kept, without its text, as the position for a surplus finding.
    if (m_extraState == 0)
        m_firstExtra = parameter, m_firstExtra.Text = {};
    bool reads = parameter.Kind == ParameterKind::Integer || parameter.Kind == ParameterKind::Empty;
    const std::int64_t value = parameter.Kind == ParameterKind::Integer ? parameter.Integer() : 0;
    // The extras may be a count followed by that many pointers, twice over. States 0 and 2 read a
    // count, 1 and 3 read pointers, and state 4 accepts nothing more. A count of 0 moves two
    // states on: "2, 15, 17, 0" ends in state 4, and any parameter after that is surplus.
    switch (m_extraState) {
    case 0:
    case 2:
        // An empty count reads as 0; a negative count does not read.
        reads = reads && value >= 0;
        m_extraLeft = value;
        m_extraState += m_extraLeft > 0 ? 1 : 2;
        break;
    case 1:
    case 3:
        // A pointer of either sign must name a present entry.
        reads = reads && EntryNamed(value < 0 ? -value : value) != nullptr;
        if (reads)
            MarkReferenced(static_cast<std::uint32_t>(value < 0 ? -value : value));
        if (--m_extraLeft == 0)
            ++m_extraState;
        break;
    default:
        reads = false;
    }
    // Only the first surplus parameter is reported; m_surplus silences the rest.
    if (!reads) {
        m_surplus = true;
        if (Wanted(FindingCode::ParameterSurplus, m_firstExtra.Line))
            Report(FindingCode::ParameterSurplus, m_firstExtra.Line, m_firstExtra.Column,
                   Values({std::to_string(m_firstExtra.Index), std::to_string(m_consumed)}));
    }
}

void EntityChecks::EndEntity()
{
    m_open = false;
    // Parameters the reader let go by after the last one taken are stepped over before the counts
    // are checked.
    const ReadFault fault = m_reader.End();
    Passed(m_reader.Count() - m_seen);
    m_seen = m_reader.Count();
    switch (fault) {
    case ReadFault::None:
        break;
    case ReadFault::Unterminated:
        if (Wanted(FindingCode::ParameterUnterminated, m_reader.FaultLine()))
            Report(FindingCode::ParameterUnterminated, m_reader.FaultLine(), 0,
                   Values({std::string(1, m_record)}));
        // After a reader fault the parameters cannot be counted, so no count check follows.
        return;
    default: {
        // NotANumber shows the text that was read; the other faults show the reader's FaultCount.
        const FindingDetail detail = fault == ReadFault::NotANumber ? FindingDetail::None
                                     : fault == ReadFault::StringPastEnd
                                         ? FindingDetail::StringPastEnd
                                         : FindingDetail::NoDelimiterAfter;
        const std::string last = fault == ReadFault::NotANumber
                                     ? std::string(m_reader.FaultText())
                                     : std::to_string(m_reader.FaultCount());
        if (Wanted(FindingCode::ParameterSyntax, m_reader.FaultLine()))
            Report(FindingCode::ParameterSyntax, m_reader.FaultLine(), m_reader.FaultColumn(),
                   Values({std::to_string(m_reader.FaultIndex()), last}), detail);
        return;
    }
    }
    if (!m_layout || m_broken)
        return;
    if (m_layoutDone) {
        // Extras in state 1 or 3 stopped partway through a pointer group, which is reported as
        // surplus from the first extra.
        if (!m_surplus && (m_extraState == 1 || m_extraState == 3) &&
            Wanted(FindingCode::ParameterSurplus, m_firstExtra.Line))
            Report(FindingCode::ParameterSurplus, m_firstExtra.Line, m_firstExtra.Column,
                   Values({std::to_string(m_firstExtra.Index), std::to_string(m_consumed)}));
        return;
    }
    bool mayEnd = false;
    const std::uint64_t left = ItemsLeft(mayEnd);
    // Past a `?` any end will do, but for a 126, whose normal is read whole or not at all.
    mayEnd = mayEnd || (m_pastOptional && m_type != kSplineCurve);
    // When nothing is left or the entity may end here, only a 126's normal remains to check.
    if (left == 0 || mayEnd) {
        // A planar curve (PROP1 = 1) needs its normal: a missing normal is reported, and so is one
        // whose three values are all 0.
        if (m_type == kSplineCurve) {
            // The unit normal: left out (mayEnd) or present.
            if (m_planar == 1 && left != 0 && Wanted(FindingCode::SplineNormal, m_firstPLine))
                Report(FindingCode::SplineNormal, m_firstPLine, 0, Values({}));
            else if (m_planar == 1 && left == 0 && m_tail[0] == 0 && m_tail[1] == 0 &&
                     m_tail[2] == 0 && Wanted(FindingCode::SplineNormal, m_firstPLine))
                Report(FindingCode::SplineNormal, m_firstPLine, 0, Values({}),
                       FindingDetail::ZeroNormal);
        }
        return;
    }
    // Otherwise parameters are missing: the finding gives the count read and the count the layout
    // needs.
    if (Wanted(FindingCode::ParameterCount, m_firstPLine))
        Report(FindingCode::ParameterCount, m_firstPLine, 0,
               Values({std::to_string(m_consumed), std::to_string(m_consumed + left)}));
}

void EntityChecks::Finish(bool readToEnd)
{
    // An entity still open is closed. Pointers still queued, because no parameter line ever came,
    // are resolved here.
    if (m_open)
        EndEntity();
    if (!m_directoryDone)
        CheckPending();
    // When the file was not read to its end, unreferenced entries are not reported, since pointers
    // to them may lie in the unread lines.
    if (!readToEnd)
        return;
    for (std::size_t index = 0; index < m_entries.size(); ++index) {
        const Entry& entry = m_entries[index];
        // Only entries whose subordinate switch is 1 need a pointer to them. Each one never
        // referenced is reported at column 67 of its directory line.
        if ((entry.Flags & kPresent) == 0 || entry.Subordinate != 1 || (entry.Flags & kReferenced))
            continue;
        const auto number = static_cast<std::uint32_t>(2 * index + 1);
        const std::uint64_t line = EntryLine(number);
        if (Wanted(FindingCode::SubordinateSwitch, line))
            Report(FindingCode::SubordinateSwitch, line, 67,
                   {std::to_string(number), std::to_string(entry.Type)});
    }
}

} // namespace engine
