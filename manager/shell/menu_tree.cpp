/*
 * Turns the flat menu table into tree items in a single pass, filtering each entry by the
 * operator's privilege and the settings. Each item carries its key, which leads from a clicked
 * item back to its table entry through MenuKey and FindMenuLeaf. The settings part of the filter
 * is kept apart in SwitchedOn, so that MenuLeafActive can ask it again later without knowing the
 * operator.
 */
#include "shell/menu_tree.h"

#include <QStyle>
#include <QTreeWidget>
#include <map>

#include "config/mod_languagetable.h"

namespace shell {

namespace {

// The setting that switches a node on, whoever the operator is.
bool SwitchedOn(MenuWhen when, const SetupConfig& s) {
    switch (when) {
        case MenuWhen::Inter12:
            return InterOn(s, 12);
        case MenuWhen::TreeZeroClient:
            return s.ClientEnable != 0;
        // Conditions on the operator or on TreeMenuHideMonitor also end here as true; Shown tests
        // those itself.
        default:
            return true;
    }
}

bool Shown(MenuWhen when, bool master, const SetupConfig& s) {
    const bool tree_zero = s.TreeMenuHideMonitor == 0;
    switch (when) {
        case MenuWhen::Always:
        case MenuWhen::Inter12:
            return SwitchedOn(when, s);
        case MenuWhen::Master:
            return master;
        case MenuWhen::TreeZero:
        case MenuWhen::TreeZeroClient:
            // With TreeMenuHideMonitor 0 and ClientEnable 0, a TreeZeroClient node stays hidden
            // while a TreeZero node is shown.
            return tree_zero && SwitchedOn(when, s);
        case MenuWhen::TreeZeroMaster:
            return tree_zero && master;
    }
    // Reached only by a value outside the enumeration, which hides the node.
    return false;
}

QString Caption(const MenuEntry& n) {
    if (n.fixed) return QString::fromUtf8(n.fixed);
    const auto& texts = Mod_LanguageTable::LanguageTable();
    QString caption = texts[n.text1];
    if (n.text2 != 0) caption += u' ' + texts[n.text2];
    return caption;
}

QIcon Image(const QTreeWidget& tree, int image) {
    // Any icons serve; one per kind of node.
    static const QStyle::StandardPixmap kPixmaps[] = {
        QStyle::SP_FileIcon,     QStyle::SP_DirHomeIcon,
        QStyle::SP_FileIcon,     QStyle::SP_FileDialogDetailedView,
        QStyle::SP_ComputerIcon, QStyle::SP_FileDialogInfoView,
        QStyle::SP_FileIcon,     QStyle::SP_FileIcon,
        QStyle::SP_DriveNetIcon, QStyle::SP_DriveHDIcon};
    // The list has ten entries and the index is not checked, so an image number must lie in 0 to
    // 9; 4 gives the computer icon.
    return tree.style()->standardIcon(kPixmaps[image]);
}

}  // namespace

const MenuEntry* FindMenuLeaf(const QString& key) {
    for (const MenuEntry& entry : MenuTable())
        if (entry.opener != MenuOpener::None && key == QLatin1String(entry.key)) return &entry;
    return nullptr;
}

bool MenuLeafActive(const MenuEntry& leaf, const SetupConfig& setup) {
    return SwitchedOn(leaf.when, setup);
}

QString MenuKey(const QTreeWidgetItem& item) {
    return item.data(0, Qt::UserRole).toString();
}

void BuildMenuTree(QTreeWidget& tree, bool master, const SetupConfig& setup) {
    // Deletes the old items, so a QTreeWidgetItem pointer kept from before a rebuild is no longer
    // valid.
    tree.clear();
    tree.setRootIsDecorated(true);
    tree.setEditTriggers(QAbstractItemView::NoEditTriggers);
    std::map<QString, QTreeWidgetItem*> items;
    QTreeWidgetItem* last = nullptr;
    for (const MenuEntry& n : MenuTable()) {
        if (!Shown(n.when, master, setup)) continue;
        QTreeWidgetItem* item = nullptr;
        if (!n.parent) {
            item = new QTreeWidgetItem(&tree);
        } else {
            const auto parent = items.find(QLatin1String(n.parent));
            // The parent is missing when it was itself filtered out, so hiding a group hides
            // everything below it. A parent must therefore stand before its children in the table.
            if (parent == items.end()) continue;
            item = new QTreeWidgetItem(parent->second);
        }
        item->setText(0, Caption(n));
        item->setIcon(0, Image(tree, n.image));
        item->setData(0, Qt::UserRole, QLatin1String(n.key));
        items[QLatin1String(n.key)] = item;
        last = item;
    }
    if (last) tree.scrollToItem(last);
    tree.expandAll();
    if (const auto root = items.find(QStringLiteral("root")); root != items.end()) {
        tree.setCurrentItem(root->second);
        root->second->setSelected(true);
    }
}

}  // namespace shell
