// The main window's menu tree: its nodes by the operator's privilege and the settings
// (setTreeView), and the dispatch of a double-clicked leaf to its form.
#pragma once

#include <QString>
#include <span>

#include "config/setup_config.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace shell {

// What a leaf opens.
enum class MenuOpener {
    SetConfig,      // F_SetConfig, the general settings window
    StatePanel,     // the state panel, as the strip's state-panel button shows it
    ClientMonitor,  // the client monitoring window, made visible and given the focus
    Form,           // a form of another window's subsystem, reached through the steps seam
};

struct MenuLeaf {
    const char* key;
    MenuOpener opener;
    bool modal;
    // Refused with "[ERROR] User Database is empty" while the user table is empty.
    bool needs_users;
};

// The leaves in dispatch order.
std::span<const MenuLeaf> MenuLeaves();
// The leaf of a key; null for the root, a group or an unknown key.
const MenuLeaf* FindMenuLeaf(const QString& key);
// False for a leaf its setting has switched off (A06 without INTER position 12, C04 without
// ClientEnable): a double-click on it does nothing.
bool MenuLeafActive(const MenuLeaf& leaf, const SetupConfig& setup);

// Rebuilds the tree: every node the operator and the settings allow, in table order, each
// group expanded, "root" selected. Each item holds its key in its data (column 0, user role).
void BuildMenuTree(QTreeWidget& tree, bool master, const SetupConfig& setup);

// The key of an item of that tree.
QString MenuKey(const QTreeWidgetItem& item);

}  // namespace shell
