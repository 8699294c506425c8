/*
 * Gives each ScanStatus a fixed lowercase, hyphen-joined identifier, so output can name a status
 * without depending on the user-language wording.
 */
#include "engine/record/problem.h"

namespace engine {

// Returns views of string literals, so the result stays valid for the life of the program and
// needs no freeing.
std::string_view StatusCode(ScanStatus status)
{
    // The switch lists every enumerator and has no default, so a status added without a case can
    // draw a compiler warning instead of silently falling to "unknown".
    switch (status) {
    case ScanStatus::Complete:
        return "complete";
    case ScanStatus::SequenceNumberOutOfRange:
        return "sequence-out-of-range";
    case ScanStatus::EntityTypeOutOfRange:
        return "entity-type-out-of-range";
    case ScanStatus::NegativeEntityType:
        return "negative-entity-type";
    case ScanStatus::GlobalSectionUnreadable:
        return "global-section-unreadable";
    case ScanStatus::ReadFailed:
        return "read-failed";
    case ScanStatus::CopyWriteFailed:
        return "copy-write-failed";
    case ScanStatus::CannotExamine:
        return "cannot-examine";
    case ScanStatus::CannotFollowLink:
        return "cannot-follow-link";
    case ScanStatus::LinkWithoutName:
        return "link-without-name";
    // The code is shorter than the enumerator's name, so anything matching on the string must use
    // "cannot-open".
    case ScanStatus::CannotOpenInput:
        return "cannot-open";
    case ScanStatus::CopyNameTaken:
        return "copy-name-taken";
    case ScanStatus::CannotCreateCopy:
        return "cannot-create-copy";
    case ScanStatus::CannotFinishCopy:
        return "cannot-finish-copy";
    case ScanStatus::CannotPublishCopy:
        return "cannot-publish-copy";
    case ScanStatus::CannotRemoveCopy:
        return "cannot-remove-copy";
    case ScanStatus::CannotRenameToBackup:
        return "cannot-rename-to-backup";
    case ScanStatus::CannotRenameCopyToInput:
        return "cannot-rename-copy-to-input";
    case ScanStatus::InputLocked:
        return "input-locked";
    case ScanStatus::InputChanged:
        return "input-changed";
    case ScanStatus::NotIges:
        return "not-iges";
    case ScanStatus::ConversionFailed:
        return "conversion-failed";
    case ScanStatus::OutOfResources:
        return "out-of-resources";
    case ScanStatus::Cancelled:
        return "cancelled";
    }
    // Reached only for a value outside the enumerators, such as static_cast<ScanStatus>(99).
    return "unknown";
}

} // namespace engine
