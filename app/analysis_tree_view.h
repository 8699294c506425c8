#pragma once

// The Qt side of the analysis tree: the image list and the filling of TreeView1 from the node
// list that BuildAnalysisTree makes.

#include "report/analysis_tree.h"

#include <QIcon>
#include <QTreeWidget>

#include <array>
#include <optional>
#include <vector>

namespace app {

// The five images of the tree, index 0 for image 1 (NodeImage::File) up to index 4 for image 5.
using TreeImages = std::array<QIcon, 5>;

// The images drawn for this program, at 16 by 16 pixels (and 32 for dense screens).
TreeImages LoadTreeImages();

// The main window's icon: the top node's symbol in black on yellow, at the usual icon sizes.
QIcon ProgramIcon();

// The role under which each item keeps its node key.
inline constexpr int kNodeKeyRole = Qt::UserRole;
// The roles under which the item of a finding keeps its FindingPlace.
inline constexpr int kFindingLineRole = Qt::UserRole + 1;
inline constexpr int kFindingColumnRole = Qt::UserRole + 2;
inline constexpr int kFindingCodeRole = Qt::UserRole + 3;
inline constexpr int kFindingMessageRole = Qt::UserRole + 4;

// The finding of an item that FillTreeWidget made; nothing for any other node.
std::optional<report::FindingPlace> FindingOfItem(const QTreeWidgetItem& item);

// Sets up `tree` as the analysis view: one column without header, the tree font, images of
// 16 pixels, no editing. The column is as wide as its widest text on view, so that a long value
// scrolls into view sideways instead of being cut off.
void PrepareTreeWidget(QTreeWidget& tree);

// Removes every item of `tree`, then adds the nodes in order: each goes last under the item with
// its parent key (at the top level when it has none), with its text and image. A node whose
// parent is missing, or whose key is already taken, is dropped; so a missing group takes its
// children with it. Items are added collapsed and nothing is selected or expanded. Each item's
// tooltip is its whole text; the item of a finding keeps its place (FindingOfItem).
void FillTreeWidget(QTreeWidget& tree, const std::vector<report::TreeNode>& nodes,
                    const TreeImages& images);

// The font of the tree: "Courier New" 8.25 points, or a fixed-pitch font of that size.
QFont TreeFont();

} // namespace app
