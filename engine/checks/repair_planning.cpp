// The repairs of the copy, planned from what the structure checks keep: each only where the
// rest of the file confirms it. Lines are told as they come (TrackForRepair); the plan is made at
// the end of a file read to its end.

#include "engine/checks/structure_checks_internal.h"

#include <bit>

namespace engine {

namespace {

// The bit of `number` in a set of bits that grows as numbers come; none beyond its end.
bool BitOf(const std::vector<std::uint64_t>& bits, std::uint64_t number)
{
    const std::uint64_t word = number / 64;
    return word < bits.size() && (bits[static_cast<std::size_t>(word)] >> (number % 64) & 1) != 0;
}

// Room for `number` in a set of bits. It grows by doubling, up to the highest sequence number:
// a section's numbers cost as many bits as the section has lines, not ten million (which, made
// and cleared at the first line out of place, cost a small file more than its whole scan).
void MakeRoom(std::vector<std::uint64_t>& bits, std::uint64_t number)
{
    const std::size_t words = static_cast<std::size_t>(number / 64 + 1);
    if (words > bits.size())
        bits.resize(
            std::max(words, std::min<std::size_t>(2 * bits.size(), kHighestSequence / 64 + 1)), 0);
}

constexpr std::size_t kSections = 5;

// A number in 7 columns, padded with `pad` (zeros or blanks).
std::string Number7(std::uint64_t value, char pad)
{
    return card::ZeroPadded(value, kSequenceWidth, pad);
}

std::string TextOf(std::uint32_t number)
{
    return number == kUnreadNumber ? std::string("?") : Decimal(std::uint64_t{number});
}

} // namespace

void StructureChecks::TrackForRepair(const LineFacts& line, int section, bool numberRead,
                                     std::uint32_t number, std::uint64_t controlColumn)
{
    RepairTracker& r = *m_repair;
    const std::string_view head = line.Head;
    r.LongLine = r.LongLine || line.Length > kCardColumns;
    if (!r.NumberPadSeen && head.size() > kSequenceOffset) {
        r.NumberPad = head[kSequenceOffset] == ' ' ? ' ' : '0';
        r.NumberPadSeen = true;
    }
    // Section order as the checks judge it; lines after the first T line are left aside.
    if (!r.SawTerminate) {
        if (section < r.PreviousSection)
            r.OutOfSectionOrder = true;
        r.PreviousSection = section;
    }
    r.SawTerminate = r.SawTerminate || section == kTerminate;
    if (controlColumn != 0 && (section == kGlobal || section == kParameter)) {
        // Each TAB of columns 1-72 becomes a blank: the line keeps its length.
        const std::string_view data = head.substr(0, std::min(head.size(), kDataColumns));
        if (const std::size_t first = data.find('\t'); first != std::string_view::npos) {
            r.Tabs = true;
            const auto count =
                static_cast<std::uint64_t>(std::count(data.begin(), data.end(), '\t'));
            if (m_repairs->Keeps(FindingCode::ControlCharacter, line.Number))
                m_repairs->Add({FindingCode::ControlCharacter,
                                line.Number,
                                static_cast<std::uint32_t>(first + 1),
                                {Decimal(count)}});
            else
                m_repairs->CountOnly(FindingCode::ControlCharacter);
        }
    }
    if (section == kDirectory) {
        if (OpensEntry(numberRead, number)) {
            r.EntryFirstLine = line.Number;
            r.EntryTypeField.assign(head.substr(kTypeOffset, kFieldWidth));
            if (!r.FieldPadSeen) {
                r.FieldPad = head[kPointerOffset] == '0' ? '0' : ' ';
                r.FieldPadSeen = true;
            }
        } else if (m_entryOpen && line.Number != r.EntryFirstLine + 1) {
            r.SecondLines.push_back({static_cast<std::uint32_t>(m_entryCount - 1), line.Number});
        }
    } else if (section == kParameter && !r.BackPadSeen && head.size() > kBackPointerOffset) {
        r.BackPad = head[kBackPointerOffset] == '0' ? '0' : ' ';
        r.BackPadSeen = true;
    }
    CountPlace(section, line.Number, numberRead, number);
}

void StructureChecks::CountPlace(int section, std::uint64_t line, bool numberRead,
                                 std::uint32_t number)
{
    RepairTracker& r = *m_repair;
    RepairTracker::Section& t = r.Sections[static_cast<std::size_t>(section)];
    const std::uint64_t place = ++t.Lines;
    const bool atPlace = numberRead && number == place;
    const auto renumber = [&](std::uint64_t at, std::uint32_t old, std::uint64_t now) {
        if (now > kHighestSequence || ++r.Patches > RepairTracker::kMostPatches) {
            r.TooMany = true;
            return;
        }
        t.Renumbered.push_back({at, old, static_cast<std::uint32_t>(now)});
    };

    // D and P lines keep their numbers, which the pointers name: only a line whose number is
    // wrong between lines numbered n - 1 and n + 1 gets n; a gap is never closed.
    if (section == kDirectory || section == kParameter) {
        if (t.HaveLast && t.BeforeLastRead && numberRead &&
            std::int64_t{number} == t.BeforeLast + 2 && (!t.LastRead || t.Last != t.BeforeLast + 1))
            renumber(t.LastLine, t.LastRead ? static_cast<std::uint32_t>(t.Last) : kUnreadNumber,
                     static_cast<std::uint64_t>(t.BeforeLast + 1));
        if (t.HaveLast) {
            t.BeforeLast = t.Last;
            t.BeforeLastRead = t.LastRead;
        }
        t.Last = number;
        t.LastRead = numberRead;
        t.LastLine = line;
        t.HaveLast = true;
    }
    if (t.InOrder) {
        if (atPlace)
            return;
        // The numbers leave 1, 2, 3, ...: from now on a bit per number tells repeated ones.
        t.InOrder = false;
        t.FirstOutOfPlace = line;
        const std::uint64_t room = std::min<std::uint64_t>(place, kHighestSequence);
        MakeRoom(t.Seen, room);
        MakeRoom(t.SeenTwice, room);
        if (place > 1)
            SetBits(t.Seen, 1, std::min<std::uint64_t>(place - 1, kHighestSequence));
        t.Highest =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(place - 1, kHighestSequence));
        t.NextHighest = t.Highest > 0 ? t.Highest - 1 : 0;
    }
    if (!numberRead) {
        t.AllRead = false;
    } else {
        const std::uint64_t bit = std::uint64_t{1} << (number % 64);
        MakeRoom(t.Seen, number);
        MakeRoom(t.SeenTwice, number);
        std::uint64_t& word = t.Seen[number / 64];
        if ((word & bit) != 0) {
            t.Repeated = true;
            t.SeenTwice[number / 64] |= bit;
        }
        word |= bit;
        if (number > t.Highest) {
            t.NextHighest = t.Highest;
            t.Highest = number;
        } else if (number < t.Highest && number > t.NextHighest) {
            t.NextHighest = number;
        }
    }
    // S, G and T lines are numbered by their place.
    if ((section == kStart || section == kGlobal || section == kTerminate) && !atPlace)
        renumber(line, numberRead ? number : kUnreadNumber, place);
}

bool StructureChecks::AddPatch(LinePatch patch)
{
    if (++m_repair->Patches > RepairTracker::kMostPatches) {
        m_repair->TooMany = true;
        return false;
    }
    m_plan->Patches.push_back(std::move(patch));
    return true;
}

bool StructureChecks::RangeConfirmed(const Entry& entry) const
{
    if (!HasRange(entry) || !(entry.State & kNumberRead) || !IsFirstWithNumber(entry))
        return false;
    if (entry.State & kNamedByRun)
        return (entry.State & kConfirmed) != 0;
    return (entry.State & kTakenUp) == entry.Count;
}

// A back pointer that names the wrong entry (or none) at the first, last or only line of an
// entity leaves that entity's range unconfirmed by its P lines: its ends no longer both point
// back to it. The directory confirms it instead when the entry's pointer and count are readable,
// the ranges of the entries before and after it in the D section are adjacent to it (the first
// entry's range starts at P line 1, the last one's ends at the last P line), and all its lines
// but one point back to it (none for an entity of one line): the one line left is its own, and
// its back pointer is set to the entry's number. A pointer or count one off breaks the
// adjacency on both sides, so that a fault of the directory is never taken for one of the back
// pointers.
bool StructureChecks::RangeConfirmedByDirectory(std::size_t index) const
{
    const Entry& entry = EntryAt(index);
    if (!HasRange(entry) || !(entry.State & kNumberRead) || !IsFirstWithNumber(entry))
        return false;
    if (index == 0 ? entry.Pointer != 1
                   : !HasRange(EntryAt(index - 1)) ||
                         RangeLast(EntryAt(index - 1)) + 1 != RangeFirst(entry))
        return false;
    if (index + 1 == m_entryCount
            ? static_cast<std::uint64_t>(RangeLast(entry)) != m_lineCounts[kParameter]
            : !HasRange(EntryAt(index + 1)) ||
                  RangeFirst(EntryAt(index + 1)) != RangeLast(entry) + 1)
        return false;
    // The lines that point back to it: those it took up in turn, and those of runs naming it
    // inside its range.
    const std::uint64_t taken = entry.State & kTakenUp;
    const std::uint64_t ofRuns = (entry.State & kNamedByRun) ? (entry.Tally & kTallyLines) : 0;
    return taken + ofRuns + 1 == entry.Count;
}

std::size_t StructureChecks::IndexOf(const Entry& entry) const
{
    for (std::size_t b = 0; b < m_blocks.size(); ++b) {
        const Entry* const block = m_blocks[b];
        if (&entry >= block && &entry < block + kBlockEntries)
            return b * kBlockEntries + static_cast<std::size_t>(&entry - block);
    }
    return kNone;
}

std::uint64_t StructureChecks::SecondLineOf(std::size_t index) const
{
    const auto& exceptions = m_repair->SecondLines;
    const auto at = std::lower_bound(exceptions.begin(), exceptions.end(), index,
                                     [](const std::pair<std::uint32_t, std::uint64_t>& p,
                                        std::size_t i) { return p.first < i; });
    if (at != exceptions.end() && at->first == index)
        return at->second;
    return EntryLine(index) + 1;
}

void StructureChecks::PlanAtTheEnd()
{
    if (m_repair->TooMany)
        return;
    // The types first: they trust only ranges that the file confirms as it stands, not those
    // that the pointer repairs give.
    // A D or P line is renumbered only when its number is unreadable, repeated or beyond the
    // section's numbers: a readable number that no other line has and that is among the
    // section's numbers belongs elsewhere, so the line has moved, and is left as it is.
    for (const int section : {kDirectory, kParameter}) {
        RepairTracker::Section& t = m_repair->Sections[static_cast<std::size_t>(section)];
        std::erase_if(t.Renumbered, [&](const RepairTracker::Section::Renumber& renumbered) {
            const std::uint32_t old = renumbered.Old;
            if (old == kUnreadNumber || old < 1 || t.SeenTwice.empty() || BitOf(t.SeenTwice, old))
                return false;
            // The highest number, one after the next highest, is still the section's last
            // (after a lost line there are fewer lines than numbers).
            const bool last = old == t.Highest && old <= t.NextHighest + 1;
            return old <= t.Lines || last;
        });
    }
    // Next to a lost D or P line the file does not say what was meant: the entries' types,
    // pointers and back pointers are left as they are.
    const bool lost = LostLine(kDirectory) || LostLine(kParameter);
    PlanOrder();
    if (!lost) {
        PlanTypes();
        PlanPointers();
        PlanBackPointers();
    }
    PlanHollerith();
    PlanTerminate();
    m_plan->TabsToBlanks = m_repair->Tabs;
    for (std::size_t s = 0; s < kSections; ++s)
        m_plan->Lines[s] = m_repair->Sections[s].Lines;
    if (!m_plan->GlobalText.empty())
        m_plan->Lines[kGlobal] = (m_plan->GlobalText.size() + kDataColumns - 1) / kDataColumns;
    if (!m_plan->AddedTerminate.empty())
        m_plan->Lines[kTerminate] += 1;
    if (m_repair->TooMany) {
        // Past the bound of memory the repairs are given up whole: the copy stays as mended.
        *m_plan = RepairPlan{};
        *m_repairs = FindingList(m_repairs->KeptPerCode());
        return;
    }
    std::stable_sort(m_plan->Patches.begin(), m_plan->Patches.end(),
                     [](const LinePatch& a, const LinePatch& b) { return a.Line < b.Line; });
}

bool StructureChecks::LostLine(int section) const
{
    const RepairTracker::Section& t = m_repair->Sections[static_cast<std::size_t>(section)];
    if (t.InOrder || t.Seen.empty())
        return false;
    // Every number 1 to n held by a line, or given to one by a renumbering.
    const std::uint64_t lines = std::min<std::uint64_t>(t.Lines, kHighestSequence);
    std::uint64_t held = 0;
    for (std::uint64_t w = 0; w <= lines / 64; ++w) {
        std::uint64_t word = w < t.Seen.size() ? t.Seen[static_cast<std::size_t>(w)] : 0;
        if (w == 0)
            word &= ~std::uint64_t{1};
        if (w == lines / 64)
            word &=
                lines % 64 == 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (lines % 64 + 1)) - 1;
        held += static_cast<std::uint64_t>(std::popcount(word));
    }
    std::vector<std::uint32_t> given;
    for (const auto& renumbered : t.Renumbered) {
        const std::uint32_t n = renumbered.New;
        if (n >= 1 && n <= lines && !BitOf(t.Seen, n))
            given.push_back(n);
    }
    std::sort(given.begin(), given.end());
    held += static_cast<std::uint64_t>(std::unique(given.begin(), given.end()) - given.begin());
    return held < lines;
}

void StructureChecks::PlanOrder()
{
    RepairTracker& r = *m_repair;
    std::array<bool, kSections> confirmed{};
    std::array<bool, kSections> needed{};
    for (std::size_t s = 0; s < kSections; ++s) {
        const RepairTracker::Section& t = r.Sections[s];
        // Every number read, all different, exactly 1 to n.
        confirmed[s] = t.InOrder || (t.AllRead && !t.Repeated && t.Highest <= t.Lines);
        needed[s] = !t.InOrder && confirmed[s];
    }
    // Cards after the Terminate line, or lines beyond 80 columns, leave no fixed place to each
    // card. A line without a section letter there (a DOS end-of-file mark) is left out of every
    // copy and takes no place.
    const bool movable = !r.LongLine && m_afterCards == 0;
    if (r.OutOfSectionOrder) {
        bool all = movable;
        for (std::size_t s = 0; s < kSections; ++s)
            all = all && (r.Sections[s].Lines == 0 || confirmed[s]);
        if (all) {
            m_plan->Grouped = true;
            m_plan->Sorted = needed;
            if (m_repairs->Keeps(FindingCode::SectionOrder, 0))
                m_repairs->Add({FindingCode::SectionOrder, 0, 0, {}});
            else
                m_repairs->CountOnly(FindingCode::SectionOrder);
        }
    } else if (movable) {
        m_plan->Sorted = needed;
    }
    for (std::size_t s = 0; s < kSections; ++s) {
        RepairTracker::Section& t = r.Sections[s];
        const std::string letter(1, kSectionLetters[s]);
        if (m_plan->Sorted[s]) {
            m_repairs->Add({FindingCode::SequenceNumber,
                            t.FirstOutOfPlace,
                            static_cast<std::uint32_t>(kSequenceOffset + 1),
                            {letter, Decimal(t.Lines)},
                            FindingDetail::MovedLines});
            continue;
        }
        for (const auto& renumbered : t.Renumbered) {
            if (!AddPatch({renumbered.Line, 1, LinePatch::Kind::Field,
                           static_cast<std::uint8_t>(kSequenceOffset),
                           static_cast<std::uint8_t>(kSequenceWidth),
                           Number7(renumbered.New, '0')}))
                return;
            if (m_repairs->Keeps(FindingCode::SequenceNumber, renumbered.Line))
                m_repairs->Add({FindingCode::SequenceNumber,
                                renumbered.Line,
                                static_cast<std::uint32_t>(kSequenceOffset + 1),
                                {TextOf(renumbered.Old), Decimal(std::uint64_t{renumbered.New})}});
            else
                m_repairs->CountOnly(FindingCode::SequenceNumber);
        }
        std::vector<RepairTracker::Section::Renumber>().swap(t.Renumbered);
    }
}

void StructureChecks::PlanPointers()
{
    const std::vector<std::uint32_t> candidates = PointerCandidates();
    if (!candidates.empty())
        RepairPointers(PointerRuns(candidates));
}

std::vector<std::uint32_t> StructureChecks::PointerCandidates()
{
    const RepairTracker& r = *m_repair;
    // A P line whose number is unreadable, or the same as an earlier one's, takes no part in the
    // checks: the lines pointing back to an entry cannot all be told.
    const RepairTracker::Section& parameters = r.Sections[kParameter];
    if (parameters.Repeated || !parameters.AllRead)
        return {};
    std::vector<std::uint32_t> candidates = r.RangeFaults;
    for (const auto& unread : r.UnreadFields)
        candidates.push_back(unread.Entry);
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    std::erase_if(candidates, [this](std::uint32_t e) { return e >= m_entryCount; });
    return candidates;
}

std::vector<StructureChecks::PointerRun>
StructureChecks::PointerRuns(const std::vector<std::uint32_t>& candidates)
{
    // Each candidate's lines pointing back to it: one unbroken run of P numbers, or none to go
    // by.
    RepairTracker& r = *m_repair;
    std::vector<PointerRun> runs;
    std::sort(r.ShortParameterLines.begin(), r.ShortParameterLines.end());
    const bool lastUnpaired = m_lineCounts[kDirectory] % 2 != 0;
    for (const BackPointerSpan& span : BackPointerSpans(candidates)) {
        const std::uint32_t e = span.Entry;
        const PointerRun c{e, span.First, span.Last};
        const bool found = span.Lines != 0;
        const bool unbroken = span.Unbroken;
        const Entry& entry = EntryAt(e);
        // The lines pointing back name the first entry with its number; an unpaired last D line
        // has no count to set; a short record near the lines is a P line the checks did not see.
        std::int64_t low = c.First;
        std::int64_t high = c.Last;
        if (HasRange(entry)) {
            low = std::min(low, RangeFirst(entry));
            high = std::max(high, RangeLast(entry));
        }
        const auto near =
            std::lower_bound(r.ShortParameterLines.begin(), r.ShortParameterLines.end(), low - 1);
        const bool shortNear = near != r.ShortParameterLines.end() && *near <= high + 1;
        if (found && unbroken && (entry.State & kNumberRead) && IsFirstWithNumber(entry) &&
            !(lastUnpaired && e + 1 == m_entryCount) && !shortNear)
            runs.push_back(c);
    }
    return runs;
}

// Another entry's range holding the lines stops a repair; repairs made may free another one, so
// the candidates are gone over again until nothing changes. A repaired entry takes its new range
// at once: its lines point back to it and to no other, its range confirmed.
void StructureChecks::RepairPointers(const std::vector<PointerRun>& runs)
{
    std::vector<bool> done(runs.size(), false);
    for (bool changed = true; changed;) {
        changed = false;
        IndexByPointer(m_entryCount);
        std::uint64_t longest = 0;
        for (std::size_t e = 0; e < m_entryCount; ++e) {
            if (HasRange(EntryAt(e)))
                longest = std::max<std::uint64_t>(longest, EntryAt(e).Count);
        }
        std::size_t hint = 0;
        const auto othersHold = [&](std::uint32_t self, std::int64_t first, std::int64_t last) {
            std::size_t i = LastAtMost(m_byPointer.size(), hint, last, [&](std::size_t k) {
                return std::int64_t{EntryAt(m_byPointer[k]).Pointer};
            });
            for (; i != kNone; --i) {
                const Entry& other = EntryAt(m_byPointer[i]);
                if (std::int64_t{other.Pointer} + static_cast<std::int64_t>(longest) <= first)
                    break;
                if (m_byPointer[i] != self && HasRange(other) && RangeLast(other) >= first)
                    return true;
                if (i == 0)
                    break;
            }
            return false;
        };
        for (std::size_t k = 0; k < runs.size(); ++k) {
            if (done[k] || othersHold(runs[k].Entry, runs[k].First, runs[k].Last))
                continue;
            done[k] = true;
            if (!RepairPointer(runs[k].Entry, runs[k].First, runs[k].Last))
                return;
            changed = true;
        }
    }
}

bool StructureChecks::RepairPointer(std::uint32_t e, std::uint32_t first, std::uint32_t last)
{
    RepairTracker& r = *m_repair;
    Entry& entry = EntryAt(e);
    const std::uint32_t count = last - first + 1;
    const bool pointerRight = (entry.State & kPointerValid) && entry.Pointer == first;
    const bool countRight = (entry.State & kCountValid) && entry.Count == count;
    if (pointerRight && countRight)
        return true;
    const auto written = [&](bool isCount, bool valid, std::uint32_t value) {
        if (valid)
            return Decimal(std::uint64_t{value});
        for (const auto& unread : r.UnreadFields) {
            if (unread.Entry == e && unread.Count == isCount)
                return unread.Text;
        }
        return std::string("?");
    };
    if (!pointerRight &&
        !AddPatch(
            {EntryLine(e), 1, LinePatch::Kind::Field, static_cast<std::uint8_t>(kPointerOffset),
             static_cast<std::uint8_t>(kFieldWidth),
             FieldLike(std::string(1, r.FieldPad), Decimal(std::uint64_t{first}), kFieldWidth)}))
        return false;
    if (!countRight &&
        !AddPatch(
            {SecondLineOf(e), 1, LinePatch::Kind::Field,
             static_cast<std::uint8_t>(kLineCountOffset), static_cast<std::uint8_t>(kFieldWidth),
             FieldLike(std::string(1, r.FieldPad), Decimal(std::uint64_t{count}), kFieldWidth)}))
        return false;
    // Each field changed is reported at its own line: the pointer on the entry's first, the
    // count on its second.
    const std::string from = Decimal(std::uint64_t{first});
    const std::string to = Decimal(std::uint64_t{last});
    const auto report = [&](std::uint64_t line, std::size_t offset, FindingDetail detail,
                            std::string old, std::uint32_t now) {
        if (m_repairs->Keeps(FindingCode::DirectoryPointer, line))
            m_repairs->Add({FindingCode::DirectoryPointer,
                            line,
                            static_cast<std::uint32_t>(offset + 1),
                            {std::move(old), Decimal(std::uint64_t{now}), from, to},
                            detail});
        else
            m_repairs->CountOnly(FindingCode::DirectoryPointer);
    };
    if (!pointerRight)
        report(EntryLine(e), kPointerOffset, FindingDetail::None,
               written(false, entry.State & kPointerValid, entry.Pointer), first);
    if (!countRight)
        report(SecondLineOf(e), kLineCountOffset, FindingDetail::LineCount,
               written(true, entry.State & kCountValid, entry.Count), count);
    entry.Pointer = first;
    entry.Count = count;
    entry.State |= kPointerValid | kCountValid | kNamedByRun | kConfirmed;
    // The entries as read may no longer rise by pointer.
    m_pointersRising = false;
    return true;
}

void StructureChecks::PlanBackPointers()
{
    if (m_runs.empty())
        return;
    if (!m_pointersRising && m_pointerIndexed != m_entryCount)
        IndexByPointer(m_entryCount);
    const std::size_t ordered = m_pointersRising ? m_entryCount : m_byPointer.size();
    const auto indexAt = [this](std::size_t i) { return m_pointersRising ? i : m_byPointer[i]; };
    std::uint64_t longest = 0;
    for (std::size_t e = 0; e < m_entryCount; ++e) {
        if (HasRange(EntryAt(e)))
            longest = std::max<std::uint64_t>(longest, EntryAt(e).Count);
    }
    // The one entry other than `named` whose confirmed range holds P number `number`; none when
    // none does, or when two do.
    std::size_t hint = 0;
    const auto holderOf = [&](std::int64_t number, std::uint32_t named) -> std::size_t {
        std::size_t found = kNone;
        std::size_t at = LastAtMost(ordered, hint, number, [&](std::size_t i) {
            return std::int64_t{EntryAt(indexAt(i)).Pointer};
        });
        for (; at != kNone; --at) {
            const std::size_t f = indexAt(at);
            const Entry& entry = EntryAt(f);
            if (std::int64_t{entry.Pointer} + static_cast<std::int64_t>(longest) <= number)
                break;
            if (f != named && RangeLast(entry) >= number &&
                (RangeConfirmed(entry) || RangeConfirmedByDirectory(f))) {
                if (found != kNone)
                    return kNone;
                found = f;
            }
            if (at == 0)
                break;
        }
        return found;
    };

    for (const Run& run : m_runs) {
        if (!PlanBackPointersOf(run, holderOf))
            return;
    }
}

// The back pointers of the run's blamed lines set to the entry whose confirmed range holds each;
// false when too many patches were planned.
bool StructureChecks::PlanBackPointersOf(const Run& run, const HolderOf& holderOf)
{
    const RepairTracker& r = *m_repair;
    const std::int64_t runLast = std::int64_t{run.First} + run.Length - 1;
    if (BlamedLinesOf(run, run.First, runLast) == 0)
        return true;
    // Consecutive lines of the run going to the same entry are one patch.
    std::size_t pending = kNone;
    std::int64_t pendingFirst = 0;
    std::int64_t pendingLast = 0;
    const auto flush = [&] {
        if (pending == kNone)
            return true;
        const Entry& entry = EntryAt(pending);
        const std::uint64_t line =
            run.FirstLine + static_cast<std::uint64_t>(pendingFirst - run.First);
        return AddPatch({line, static_cast<std::uint64_t>(pendingLast - pendingFirst + 1),
                         LinePatch::Kind::Field, static_cast<std::uint8_t>(kBackPointerOffset),
                         static_cast<std::uint8_t>(kFieldWidth - 1),
                         FieldLike(std::string(1, r.BackPad), Decimal(std::uint64_t{entry.Number}),
                                   kFieldWidth - 1)});
    };
    for (std::int64_t number = run.First; number <= runLast; ++number) {
        const std::size_t holder = LineIsBlamed(run, number) ? holderOf(number, run.Named) : kNone;
        if (holder != pending || (holder != kNone && number != pendingLast + 1)) {
            if (!flush())
                return false;
            pending = holder;
            pendingFirst = number;
        }
        pendingLast = number;
        if (holder == kNone)
            continue;
        const Entry& entry = EntryAt(holder);
        const std::uint64_t line = run.FirstLine + static_cast<std::uint64_t>(number - run.First);
        if (m_repairs->Keeps(FindingCode::ParameterBackPointer, line))
            m_repairs->Add(
                {FindingCode::ParameterBackPointer,
                 line,
                 static_cast<std::uint32_t>(kBackPointerOffset + 1),
                 {run.Back == kUnreadBack ? std::string("?") : Decimal(std::int64_t{run.Back}),
                  Decimal(std::uint64_t{entry.Number}), Decimal(RangeFirst(entry)),
                  Decimal(RangeLast(entry))}});
        else
            m_repairs->CountOnly(FindingCode::ParameterBackPointer);
    }
    return flush();
}

void StructureChecks::PlanTypes()
{
    RepairTracker& r = *m_repair;
    std::sort(r.ParameterTypes.begin(), r.ParameterTypes.end(),
              [](const auto& a, const auto& b) { return a.Entry < b.Entry; });
    const auto parameterTypeOf = [&](std::uint32_t e) -> const RepairTracker::ParameterType* {
        const auto at = std::lower_bound(
            r.ParameterTypes.begin(), r.ParameterTypes.end(), e,
            [](const RepairTracker::ParameterType& p, std::uint32_t i) { return p.Entry < i; });
        return at != r.ParameterTypes.end() && at->Entry == e ? &*at : nullptr;
    };
    const auto trimmed = [](const std::string& field) { return std::string(TrimBlanks(field)); };

    // directory-type: both D lines made the type the entry's first P line gives, when it is one
    // of theirs.
    std::vector<std::uint32_t> typesDiffer;
    for (const auto& d : r.TypeDiffers) {
        typesDiffer.push_back(d.Entry);
        // (The entry's type field is taken from the record: at the end the entries named by runs
        // hold other counts in its place.)
        const Entry& entry = EntryAt(d.Entry);
        if (!RangeConfirmed(entry) || d.FirstType == kUnreadType)
            continue;
        std::int32_t parameterType = 0;
        if (const auto* p = parameterTypeOf(d.Entry)) {
            if (!p->Read)
                continue;
            parameterType = p->Type;
        } else if (entry.State & kTypeCompared) {
            parameterType = d.FirstType; // compared with the first line's, and the same
        } else {
            continue;
        }
        std::uint64_t line = 0;
        std::string old;
        std::string now;
        std::string field;
        if (parameterType == d.FirstType) {
            line = d.SecondLine;
            old = trimmed(d.SecondField);
            now = trimmed(d.FirstField);
            field = d.FirstField;
        } else if (d.SecondRead && parameterType == d.SecondType) {
            line = EntryLine(d.Entry);
            old = trimmed(d.FirstField);
            now = trimmed(d.SecondField);
            field = d.SecondField;
        } else {
            continue;
        }
        if (!AddPatch({line, 1, LinePatch::Kind::Field, static_cast<std::uint8_t>(kTypeOffset),
                       static_cast<std::uint8_t>(kFieldWidth), field}))
            return;
        m_repairs->Add({FindingCode::DirectoryType, line, 1, {old, now}});
    }
    std::sort(typesDiffer.begin(), typesDiffer.end());

    // parameter-type: the first P line's type made the one both D lines give, when it fits.
    for (const auto& p : r.ParameterTypes) {
        const Entry& entry = EntryAt(p.Entry);
        if (std::binary_search(typesDiffer.begin(), typesDiffer.end(), p.Entry) ||
            !RangeConfirmed(entry) || p.EntryType == kUnreadType || p.EntryType < 0 || !p.Read ||
            !p.Plain)
            continue;
        const std::string now = Decimal(std::int64_t{p.EntryType});
        if (now.size() > std::size_t{p.Digits} + p.Room)
            continue;
        if (!AddPatch({p.Line, 1, LinePatch::Kind::EntityType, p.DigitsAt, p.Digits, now}))
            return;
        if (m_repairs->Keeps(FindingCode::ParameterType, p.Line))
            m_repairs->Add({FindingCode::ParameterType,
                            p.Line,
                            static_cast<std::uint32_t>(p.DigitsAt + 1),
                            {Decimal(std::int64_t{p.Type}), now}});
        else
            m_repairs->CountOnly(FindingCode::ParameterType);
    }
}

void StructureChecks::PlanTerminate()
{
    RepairTracker& r = *m_repair;
    // The counts of the copy's lines: those with a letter and the short records; the G lines as
    // written again, when they are.
    std::uint64_t counts[4];
    for (std::size_t s = 0; s < 4; ++s)
        counts[s] = r.Sections[s].Lines;
    if (!m_plan->GlobalText.empty())
        counts[kGlobal] = (m_plan->GlobalText.size() + kDataColumns - 1) / kDataColumns;
    if (m_terminateLine == 0) {
        if (counts[0] + counts[1] + counts[2] + counts[3] == 0)
            return;
        std::string data;
        for (std::size_t s = 0; s < 4; ++s)
            data += kSectionLetters[s] + Number7(counts[s], r.NumberPad);
        m_plan->AddedTerminate = data;
        m_repairs->Add({FindingCode::TerminateMissing, 0, 0, {data}});
        return;
    }
    // Each count field as the others are padded: with zeros when one of them has a leading
    // zero.
    const std::string_view fields = m_terminateCounts;
    char pad = ' ';
    for (std::size_t s = 0; s < 4; ++s) {
        if (fields.size() > s * kFieldWidth + 1 && fields[s * kFieldWidth + 1] == '0')
            pad = '0';
    }
    for (std::size_t s = 0; s < 4; ++s) {
        const std::string_view field = Columns(fields, s * kFieldWidth, kFieldWidth);
        const char letter = kSectionLetters[s];
        std::uint64_t written = 0;
        if (ReadTerminateCount(field, letter, written) && written == counts[s])
            continue;
        const std::string now = std::string(1, letter) + Number7(counts[s], pad);
        if (!AddPatch({m_terminateLine, 1, LinePatch::Kind::Field,
                       static_cast<std::uint8_t>(s * kFieldWidth),
                       static_cast<std::uint8_t>(kFieldWidth), now}))
            return;
        m_repairs->Add({FindingCode::TerminateCount,
                        m_terminateLine,
                        static_cast<std::uint32_t>(s * kFieldWidth + 1),
                        {std::string(field), now, std::string(1, letter)}});
    }
}

} // namespace engine
