#pragma once

// Faults made by hand in a sound IGES file, one kind at a time, as the repair's round trip takes
// them: the repaired copy of each variant must be the mended copy of the sound file. For tests
// and for measuring what the checker finds.

#include <string>
#include <string_view>
#include <vector>

namespace engine::testing {

// The kinds of fault, each made once at a place chosen from the file's own structure.
enum class FaultKind
{
    TerminateCountPlusTwo,   // the T line's D count + 2, its padding kept
    PLinesSwapped,           // the second and third P lines of an entity swapped
    DirectoryPointerPlusOne, // an entry's P pointer + 1
    DirectoryCountPlusOne,   // an entry's P line count + 1
    BackPointerToOtherEntry, // a P line inside an entity's range naming another entry
    DirectoryTypeChanged,    // the entity type of an entry's first D line changed
    ParameterTypeChanged,    // the type number of an entity's first P line changed, its width kept
    GlobalHollerithPlusOne,  // a Global Hollerith count + 1 that keeps its number of digits
    TerminateLineDeleted,    // the T line left out
    GLineAfterFirstDLine,    // the last G line moved after the first D line
    TabInParameterData,      // a blank of a P line's parameters made a TAB
};

inline constexpr FaultKind kFaultKinds[] = {
    FaultKind::TerminateCountPlusTwo,   FaultKind::PLinesSwapped,
    FaultKind::DirectoryPointerPlusOne, FaultKind::DirectoryCountPlusOne,
    FaultKind::BackPointerToOtherEntry, FaultKind::DirectoryTypeChanged,
    FaultKind::ParameterTypeChanged,    FaultKind::GlobalHollerithPlusOne,
    FaultKind::TerminateLineDeleted,    FaultKind::GLineAfterFirstDLine,
    FaultKind::TabInParameterData,
};

// "terminate-count-plus-two", ...
std::string_view FaultName(FaultKind kind);

// The file's lines as the scan reads them (ended by CR or CR LF; by LF in a file without CR).
std::vector<std::string> SplitFileLines(std::string_view bytes);

// The file with one fault of `kind`, its lines ended by CR LF; empty when the file has no place
// for that fault (no T line, no entity of four P lines, ...). Each kind has its places in an
// order of its own (entries from the middle of the file out, the last G line first); `choice`
// takes a later one, for a place where the fault does not stop the scan (a G line whose text
// read as a Global section of its own cannot be parsed, say).
std::string MakeFault(std::string_view soundBytes, FaultKind kind, int choice = 0);

// The mended copy that the scan writes of a file whose lines all have a section letter and no
// decimal commas to mend: each line's columns 1-72 padded to 72, its letter, its sequence number
// in at least 7 digits with leading zeros, CR LF.
std::string MendedForm(std::string_view bytes);

} // namespace engine::testing
