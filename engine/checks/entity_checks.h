#pragma once

// The entity checks: the faults inside entities that card-level checks cannot see. The
// parameter data of each entity is read with the Global delimiters (parameter-syntax,
// parameter-unterminated, parameter-column), then held against the layout of its type and form
// (parameter-count, parameter-surplus, parameter-kind, parameter-pointer, and the B-spline
// checks spline-values and spline-normal); the D fields that point to entries or hold values in
// a range are checked (directory-field, directory-value, form-number), and the subordinate
// switch against the references the file makes (subordinate-switch).
//
// Every finding's values begin with the entry's number and its entity type.
//
// Fed the lines of one scan in file order, as the structure checks are. An entity's data is
// read as its P lines come: the lines that point back to the same entry one after another make
// its data, and it is checked when a line of another entry (or of another section) comes. The
// D section is complete before the P section begins, so the entries that pointers name are
// known then.
//
// Memory: 8 bytes per Directory Entry, plus one record (12 bytes) for each D field that points
// forward to an entry not read yet, until the D section ends; the data of an entity costs
// nothing that grows with it. Does not throw on any content.

#include "engine/checks/entity_layouts.h"
#include "engine/checks/parameter_reader.h"
#include "engine/checks/structure_checks.h"
#include "engine/record/findings.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

class EntityChecks : private ParameterSink
{
  public:
    explicit EntityChecks(FindingList& findings);

    // The Global section's delimiters (empty: "," and ";"; more than one character matches no
    // byte) and line weight gradations (0 or below: the line weight is not bounded above).
    void SetGlobal(std::string_view param, std::string_view record,
                   std::int32_t lineWeightGradations);

    // Every line of the file, in order.
    void Line(const LineFacts& line);

    // Whether runs of plain numbers (a curve's coordinates) go by in the reader uncounted here
    // one by one, and numbers are read whole (the default), rather than every parameter being
    // handed on and read a character at a time. Both ways find the same.
    void UseFastPaths(bool on)
    {
        m_runs = on;
        m_reader.UseFastPath(on);
    }

    // At the end, once. `readToEnd` is false when the scan stopped early: the references to an
    // entry cannot all be known then, so subordinate-switch's unreferenced entries are left out.
    void Finish(bool readToEnd);

  private:
    // What is kept of one Directory Entry, by (number - 1) / 2.
    struct Entry
    {
        std::int16_t Type;
        std::int16_t Form;
        std::uint8_t Flags;
        std::uint8_t Subordinate; // the status's subordinate switch, 0xFF when unreadable
        std::uint16_t Spare;
    };
    static_assert(sizeof(Entry) == 8);

    // A D field that points forward, checked once the D section is complete.
    struct Pending
    {
        std::uint32_t Owner;
        std::int32_t Value;
        std::uint8_t Field;
    };

    void Take(const Parameter& parameter) override;

    void DirectoryEntry(const char* first, const char* second, std::uint64_t line,
                        std::int64_t number);
    void DirectoryField(std::uint32_t owner, std::uint8_t field, std::int32_t value);
    void CheckPending();
    void ParameterLine(const LineFacts& line);
    void StartEntity(std::int64_t back, std::uint64_t line);
    void EndEntity();
    void LayoutParameter(const LayoutItem& item, const Parameter& parameter);
    void ExtraParameter(const Parameter& parameter);
    void SplineValue(const Parameter& parameter);
    void CheckPointer(const LayoutItem& item, const Parameter& parameter);
    const EntityLayout* LayoutOf(std::int32_t type, std::int32_t form);
    bool FormKnown(std::int32_t type, std::int32_t form);
    const LayoutItem* NextItem();
    void AllowRun(std::uint32_t index);
    void Passed(std::uint32_t count);
    std::uint64_t ItemsLeft(bool& mayEnd) const;

    Entry* EntryNamed(std::int64_t number);
    std::uint64_t EntryLine(std::uint32_t number) const;
    void MarkReferenced(std::uint32_t number);
    void Report(FindingCode code, std::uint64_t line, std::uint32_t column,
                std::vector<std::string> values, FindingDetail detail = FindingDetail::None);
    bool Wanted(FindingCode code, std::uint64_t line);
    std::vector<std::string> Values(std::initializer_list<std::string> more) const;

    FindingList& m_findings;
    ParameterReader m_reader;
    char m_record = ';';
    std::int32_t m_gradations = 0;

    std::deque<Entry> m_entries;
    std::uint64_t m_firstDLine = 0;
    std::unordered_map<std::uint32_t, std::uint64_t> m_irregularLines;
    std::vector<Pending> m_pending;
    std::uint64_t m_dLines = 0;
    char m_firstHalf[80] = {};
    std::uint64_t m_firstHalfLine = 0;
    std::int64_t m_firstHalfNumber = -1;
    bool m_directoryDone = false;

    struct LayoutSlot
    {
        std::int32_t Type = 0;
        std::int32_t Form = 0;
        const EntityLayout* Layout = nullptr;
        bool Valid = false;
    };
    LayoutSlot m_layoutSlots[16] = {};
    struct FormSlot
    {
        std::int32_t Type = 0;
        std::int32_t Form = 0;
        bool Known = false;
        bool Valid = false;
    };
    FormSlot m_formSlots[16] = {};

    // The entity whose data is being read.
    bool m_open = false;
    std::int64_t m_entity = 0; // its number (the back pointer)
    std::int32_t m_type = 0;
    std::uint64_t m_firstPLine = 0;
    std::int64_t m_lastBack = -1;
    std::uint64_t m_backBytes = ~std::uint64_t{0}; // columns 66-72 last read (7 bytes)
    std::int64_t m_backRead = -1;                  // and what they read as
    const EntityLayout* m_layout = nullptr;
    bool m_broken = false; // the layout checks stopped for this entity
    std::uint32_t m_pos = 0;
    struct Frame
    {
        std::uint32_t First;
        std::uint32_t End;
        std::int64_t Left;
    };
    static constexpr std::size_t kMaxDepth = 4;
    Frame m_frames[kMaxDepth] = {};
    std::size_t m_depth = 0;
    std::int64_t m_registers[26] = {};
    std::uint64_t m_consumed = 0; // layout items taken
    bool m_runs = true;
    std::uint32_t m_seen = 0;      // the parameters accounted for here
    bool m_runInFrame = false;     // the run let go by repeats one item (else: items in a row)
    std::int64_t m_stopsUntil = 0; // a B-spline's values are handed on one by one before this
    bool m_layoutDone = false;
    bool m_pastOptional = false; // a `?` was passed: the data may end
    int m_extraState = 0; // 0 NA count, 1 NA pointers, 2 NP count, 3 NP pointers, 4 none more
    std::int64_t m_extraLeft = 0;
    bool m_surplus = false;
    Parameter m_firstExtra;
    // The B-spline values: PROP1, the knot before, the last three reals.
    std::int64_t m_planar = 0;
    double m_lastKnot = 0;
    std::string m_lastKnotText; // its text, as the message shows it (reserved: no allocation)
    double m_tail[3] = {};      // the unit normal of a 126
};

} // namespace engine
