#include "shell/menu_tree.h"

#include <QStyle>
#include <QTreeWidget>
#include <map>

#include "config/mod_languagetable.h"

namespace shell {

namespace {

enum class When { Always, Master, Inter12, TreeZero, TreeZeroClient, TreeZeroMaster };

struct MenuNode {
    const char* key;
    const char* parent;  // null for the root
    int text1;           // language text; 0 for none
    int text2;           // joined after text1 with a blank; 0 for none
    const char* fixed;   // a caption that is no language text
    int image;
    When when;
};

// The tree in the order it is built; captions by text number, so a language file relabels it.
constexpr MenuNode kNodes[] = {
    {"root", nullptr, 0, 0, "Tolvane", 8, When::Always},
    {"A00", "root", 103, 0, nullptr, 1, When::Always},
    {"A01", "A00", 101, 0, nullptr, 2, When::Master},
    {"A04", "A00", 41, 0, nullptr, 2, When::Master},
    {"A02", "A00", 58, 0, nullptr, 2, When::Master},
    {"A03", "A00", 103, 52, nullptr, 2, When::Always},
    {"A05", "A00", 60, 0, nullptr, 2, When::Always},
    {"A06", "A00", 0, 0, "사용자별 최종출입", 2, When::Inter12},
    {"B00", "root", 155, 0, nullptr, 3, When::Always},
    {"B01", "B00", 155, 52, nullptr, 2, When::Always},
    {"B02", "B00", 59, 0, nullptr, 2, When::Always},
    {"B03", "B00", 249, 0, nullptr, 2, When::Always},
    {"B04", "B00", 250, 0, nullptr, 2, When::Always},
    {"C00", "root", 83, 0, nullptr, 4, When::TreeZero},
    {"C01", "C00", 188, 0, nullptr, 2, When::TreeZero},
    {"C02", "C00", 190, 0, nullptr, 2, When::TreeZero},
    {"C03", "C00", 191, 0, nullptr, 2, When::TreeZero},
    {"C04", "C00", 300, 0, nullptr, 2, When::TreeZeroClient},
    {"D00", "root", 42, 0, nullptr, 5, When::TreeZeroMaster},
    {"D01", "D00", 43, 0, nullptr, 2, When::TreeZeroMaster},
    {"D02", "D00", 45, 0, nullptr, 2, When::TreeZeroMaster},
    {"D03", "D00", 44, 0, nullptr, 2, When::TreeZeroMaster},
    {"E00", "root", 193, 0, nullptr, 9, When::TreeZeroMaster},
    {"E01", "E00", 57, 0, nullptr, 2, When::TreeZeroMaster},
    {"E02", "E00", 177, 42, nullptr, 2, When::TreeZeroMaster},
    {"E03", "E00", 47, 0, nullptr, 2, When::TreeZeroMaster},
    {"E04", "E00", 174, 0, nullptr, 2, When::TreeZeroMaster},
};

constexpr MenuLeaf kLeaves[] = {
    {"A01", MenuOpener::Form, true, false},      {"A02", MenuOpener::Form, true, false},
    {"A03", MenuOpener::Form, true, true},       {"A04", MenuOpener::Form, true, true},
    {"A05", MenuOpener::Form, true, true},       {"A06", MenuOpener::Form, true, true},
    {"B01", MenuOpener::Form, true, false},      {"B02", MenuOpener::Form, true, false},
    {"B03", MenuOpener::Form, true, true},       {"B04", MenuOpener::Form, true, true},
    {"C01", MenuOpener::Form, false, false},     {"C02", MenuOpener::StatePanel, false, false},
    {"C03", MenuOpener::Form, true, true},       {"C04", MenuOpener::ClientMonitor, false, false},
    {"D01", MenuOpener::SetConfig, true, false}, {"D02", MenuOpener::Form, true, false},
    {"D03", MenuOpener::Form, true, false},      {"E01", MenuOpener::Form, true, false},
    {"E02", MenuOpener::Form, true, false},      {"E03", MenuOpener::Form, true, false},
    {"E04", MenuOpener::Form, true, false},
};

bool Shown(When when, bool master, const SetupConfig& s) {
    const bool tree_zero = s.TreeMenuHideMonitor == 0;
    switch (when) {
        case When::Always:
            return true;
        case When::Master:
            return master;
        case When::Inter12:
            return InterOn(s, 12);
        case When::TreeZero:
            return tree_zero;
        case When::TreeZeroClient:
            return tree_zero && s.ClientEnable != 0;
        case When::TreeZeroMaster:
            return tree_zero && master;
    }
    return false;
}

QString Caption(const MenuNode& n) {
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
    return tree.style()->standardIcon(kPixmaps[image]);
}

}  // namespace

std::span<const MenuLeaf> MenuLeaves() {
    return kLeaves;
}

const MenuLeaf* FindMenuLeaf(const QString& key) {
    for (const MenuLeaf& leaf : kLeaves)
        if (key == QLatin1String(leaf.key)) return &leaf;
    return nullptr;
}

bool MenuLeafActive(const MenuLeaf& leaf, const SetupConfig& setup) {
    const QLatin1String key(leaf.key);
    if (key == QLatin1String("A06")) return InterOn(setup, 12);
    if (key == QLatin1String("C04")) return setup.ClientEnable != 0;
    return true;
}

QString MenuKey(const QTreeWidgetItem& item) {
    return item.data(0, Qt::UserRole).toString();
}

void BuildMenuTree(QTreeWidget& tree, bool master, const SetupConfig& setup) {
    tree.clear();
    tree.setRootIsDecorated(true);
    tree.setEditTriggers(QAbstractItemView::NoEditTriggers);
    std::map<QString, QTreeWidgetItem*> items;
    QTreeWidgetItem* last = nullptr;
    for (const MenuNode& n : kNodes) {
        if (!Shown(n.when, master, setup)) continue;
        QTreeWidgetItem* item = nullptr;
        if (!n.parent) {
            item = new QTreeWidgetItem(&tree);
        } else {
            const auto parent = items.find(QLatin1String(n.parent));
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
