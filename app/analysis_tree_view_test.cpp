#include "app/analysis_tree_view.h"
#include "app/event_waits.h"

#include <QFontInfo>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace app {
namespace {

QString Key(const QTreeWidgetItem* item)
{
    return item->data(0, kNodeKeyRole).toString();
}

TEST(FillTreeWidgetTest, NodesGoUnderTheirParentsInOrderAndCollapsed)
{
    QTreeWidget tree;
    const TreeImages images = LoadTreeImages();
    FillTreeWidget(tree,
                   {{"top", "", "file.igs", report::NodeImage::File},
                    {"a", "top", "first", report::NodeImage::Group},
                    {"orphan", "missing", "never shown", report::NodeImage::None},
                    {"b", "top", "second", report::NodeImage::None},
                    {"a1", "a", "under first", report::NodeImage::None},
                    {"a", "top", "a second node of key a", report::NodeImage::None},
                    {"orphan1", "orphan", "child of a dropped node", report::NodeImage::None}},
                   images);
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    const QTreeWidgetItem* top = tree.topLevelItem(0);
    EXPECT_EQ(Key(top), "top");
    EXPECT_EQ(top->text(0), "file.igs");
    ASSERT_EQ(top->childCount(), 2);
    EXPECT_EQ(top->child(0)->text(0), "first");
    EXPECT_EQ(top->child(1)->text(0), "second");
    ASSERT_EQ(top->child(0)->childCount(), 1);
    EXPECT_EQ(Key(top->child(0)->child(0)), "a1");
    EXPECT_FALSE(top->isExpanded());
    EXPECT_FALSE(top->icon(0).isNull());
    EXPECT_TRUE(top->child(1)->icon(0).isNull());
    EXPECT_TRUE(tree.selectedItems().isEmpty());
}

// An LF or CR inside a Start line or a Global string keeps its row one line, shown as the text
// output shows it; so does any other control character.
TEST(FillTreeWidgetTest, ControlCharactersInANodeAreShownAsEscapes)
{
    QTreeWidget tree;
    FillTreeWidget(tree,
                   {{"top", "", "file.igs", report::NodeImage::File},
                    {"s1", "top", "Start\nlooks like two\rlines\t\x1b", report::NodeImage::None}},
                   LoadTreeImages());
    const QTreeWidgetItem* start = tree.topLevelItem(0)->child(0);
    EXPECT_EQ(start->text(0), "Start\\nlooks like two\\rlines\\t\\x1b");
    EXPECT_EQ(start->toolTip(0), start->text(0));
}

TEST(FillTreeWidgetTest, TwoFillsInARowLeaveOnlyTheSecond)
{
    QTreeWidget tree;
    const TreeImages images = LoadTreeImages();
    FillTreeWidget(tree,
                   {{"top", "", "one.igs", report::NodeImage::File},
                    {"x", "top", "x", report::NodeImage::None}},
                   images);
    FillTreeWidget(tree, {{"top", "", "two.igs", report::NodeImage::File}}, images);
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), "two.igs");
    EXPECT_EQ(tree.topLevelItem(0)->childCount(), 0);
}

// A value wider than the view is never cut off unseen: the column grows to the widest text on
// view and the view scrolls sideways; each item's tooltip holds its whole text too.
TEST(FillTreeWidgetTest, LongTextsScrollIntoViewAndAreTheirOwnTooltips)
{
    QTreeWidget tree;
    PrepareTreeWidget(tree);
    const std::string longText = "Line 14: " + std::string(200, 'x') + " end";
    std::vector<report::TreeNode> nodes = {{"top", "", "file.igs", report::NodeImage::File},
                                           {"group", "top", "group", report::NodeImage::Group}};
    // More rows than Qt measures by default when it sizes a column to its contents.
    for (int i = 0; i < 1500; ++i)
        nodes.push_back({"n" + std::to_string(i), "group", "short", report::NodeImage::None});
    nodes.push_back({"long", "group", longText, report::NodeImage::None});
    FillTreeWidget(tree, nodes, LoadTreeImages());
    tree.resize(240, 160);
    tree.show();
    tree.expandAll();

    const QTreeWidgetItem* item = tree.topLevelItem(0)->child(0)->child(1500);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->toolTip(0).toStdString(), longText);
    EXPECT_EQ(tree.topLevelItem(0)->toolTip(0), "file.igs");
    EXPECT_TRUE(tree.isHeaderHidden());
    EXPECT_EQ(tree.editTriggers(), QAbstractItemView::NoEditTriggers);

    // The column is sized to its contents when the view lays its items out, which it puts off
    // until the events are delivered.
    const int textWidth = tree.fontMetrics().horizontalAdvance(item->text(0));
    QScrollBar* across = tree.horizontalScrollBar();
    testing::WaitFor(
        [&] { return tree.visualItemRect(item).width() >= textWidth && across->maximum() > 0; });
    EXPECT_GE(tree.visualItemRect(item).width(), textWidth);
    EXPECT_GT(across->maximum(), 0);
    across->setValue(across->maximum());
    EXPECT_LE(tree.visualItemRect(item).right(), tree.viewport()->width());
}

TEST(TreeImagesTest, FiveDistinctImagesOf16Pixels)
{
    const TreeImages images = LoadTreeImages();
    for (std::size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(i);
        const QImage image = images[i].pixmap(16, 16).toImage();
        ASSERT_EQ(image.size(), QSize(16, 16));
        // Drawn, with a transparent background.
        EXPECT_NE(image.pixelColor(8, 9).alpha(), 0);
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_NE(image, images[j].pixmap(16, 16).toImage());
    }
    const QImage icon = ProgramIcon().pixmap(32, 32).toImage();
    ASSERT_EQ(icon.size(), QSize(32, 32));
    EXPECT_GT(icon.pixelColor(3, 16).red(), 200); // yellow ground
    EXPECT_GT(icon.pixelColor(3, 16).green(), 180);
}

TEST(TreeFontTest, FixedPitchOf825Points)
{
    const QFont font = TreeFont();
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 8.25);
    EXPECT_TRUE(QFontInfo(font).fixedPitch());
}

} // namespace
} // namespace app
