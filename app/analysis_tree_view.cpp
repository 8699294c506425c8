/*
 * Renders the program's SVG resources into icons and builds the one-column analysis tree from a
 * flat node list in which each node names its parent by key. FillTreeWidget keeps a key-to-item
 * hash only for one fill, so a parent must come before its children in the list. A finding's line,
 * column, code and message go into item data roles, and FillTreeWidget's partner FindingOfItem
 * reads them back from there.
 */
#include "app/analysis_tree_view.h"

#include "report/output.h"
#include "ui_text/fonts.h"

#include <QHash>
#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace app {
namespace {

QPixmap RenderSvg(const QString& resource, int size)
{
    QPixmap pixmap(size, size);
    // The pixmap starts transparent, so only what the SVG draws shows.
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    QPainter painter(&pixmap);
    // Without bounds the renderer scales the drawing to the painter's whole device, here the
    // square pixmap.
    renderer.render(&painter);
    return pixmap;
}

QIcon SvgIcon(const QString& resource, std::initializer_list<int> sizes)
{
    QIcon icon;
    // One pixmap per size lets QIcon pick the nearest one, e.g. 32 pixels for a 16-pixel icon on a
    // screen of twice the density.
    for (int size : sizes)
        icon.addPixmap(RenderSvg(resource, size));
    return icon;
}

} // namespace

TreeImages LoadTreeImages()
{
    // Rendered here rather than through Qt's SVG icon plug-in, which a deployment may lack.
    const char* const names[] = {"file", "group", "text", "no_fault", "faults"};
    TreeImages images;
    for (std::size_t i = 0; i < images.size(); ++i) {
        images[i] =
            SvgIcon(QStringLiteral(":/images/%1.svg").arg(QLatin1String(names[i])), {16, 32});
    }
    return images;
}

QIcon ProgramIcon()
{
    return SvgIcon(QStringLiteral(":/images/window_icon.svg"), {16, 24, 32, 48, 64, 128, 256});
}

void PrepareTreeWidget(QTreeWidget& tree)
{
    tree.setHeaderHidden(true);
    tree.setColumnCount(1);
    tree.setFont(TreeFont());
    tree.setIconSize(QSize(16, 16));
    tree.setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    tree.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QHeaderView* header = tree.header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // Every row on view counts, not only the first thousand.
    header->setResizeContentsPrecision(-1);
}

void FillTreeWidget(QTreeWidget& tree, const std::vector<report::TreeNode>& nodes,
                    const TreeImages& images)
{
    tree.clear();
    QHash<QString, QTreeWidgetItem*> byKey;
    for (const report::TreeNode& node : nodes) {
        const QString key = QString::fromStdString(node.Key);
        // A repeated key is dropped, so the first node with that key keeps it and later children
        // attach to that first item.
        if (byKey.contains(key))
            continue;
        QTreeWidgetItem* parent = nullptr;
        if (!node.ParentKey.empty()) {
            parent = byKey.value(QString::fromStdString(node.ParentKey), nullptr);
            // Only an earlier node can be a parent; one not yet added, or itself dropped, drops
            // this node too.
            if (parent == nullptr)
                continue;
        }
        auto* item = new QTreeWidgetItem();
        // A row is one line: an LF or CR inside a Start line or a Global string (or any other
        // control character) is shown as the text output shows it ("\n"), never splits it.
        const QString text = QString::fromStdString(report::VisibleText(node.Text));
        item->setText(0, text);
        item->setToolTip(0, text);
        item->setData(0, kNodeKeyRole, key);
        if (node.Image != report::NodeImage::None)
            item->setIcon(0, images[static_cast<std::size_t>(node.Image) - 1]);
        if (node.Finding) {
            // The line role is set only on findings, and FindingOfItem tests that role alone to
            // tell finding items from others.
            item->setData(0, kFindingLineRole, QVariant::fromValue<qulonglong>(node.Finding->Line));
            item->setData(0, kFindingColumnRole, QVariant::fromValue<uint>(node.Finding->Column));
            item->setData(0, kFindingCodeRole, QString::fromStdString(node.Finding->Code));
            item->setData(0, kFindingMessageRole, QString::fromStdString(node.Finding->Message));
        }
        if (parent != nullptr)
            parent->addChild(item);
        else
            tree.addTopLevelItem(item);
        // The item is registered only after it is placed, so a node can never be found as its own
        // parent.
        byKey.insert(key, item);
    }
}

std::optional<report::FindingPlace> FindingOfItem(const QTreeWidgetItem& item)
{
    const QVariant line = item.data(0, kFindingLineRole);
    if (!line.isValid())
        return std::nullopt;
    return report::FindingPlace{line.toULongLong(), item.data(0, kFindingColumnRole).toUInt(),
                                item.data(0, kFindingCodeRole).toString().toStdString(),
                                item.data(0, kFindingMessageRole).toString().toStdString()};
}

QFont TreeFont()
{
    return ui_text::FixedPitchFont(QStringLiteral("Courier New"), 8.25);
}

} // namespace app
