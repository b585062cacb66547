// The main window's menu tree: its nodes by the operator's privilege and the settings
// (setTreeView), and the dispatch of a double-clicked leaf to its form.
#pragma once

#include <QString>
#include <span>

#include "config/setup_config.h"

class F_MainScreen;
class QTreeWidget;
class QTreeWidgetItem;

namespace shell {

// Which operators and settings show a node.
enum class MenuWhen {
    Always,
    Master,          // a master operator
    Inter12,         // INTER position 12 on
    TreeZero,        // TreeMenuHideMonitor 0
    TreeZeroClient,  // TreeMenuHideMonitor 0 and ClientEnable on
    TreeZeroMaster,  // TreeMenuHideMonitor 0 and a master operator
};

// What a node opens.
enum class MenuOpener {
    None,           // the root and the groups
    SetConfig,      // F_SetConfig, the general settings window
    StatePanel,     // the state panel, as the strip's state-panel button shows it
    ClientMonitor,  // the client monitoring window, made visible and given the focus
    Form,           // a form of another window's subsystem, reached through the steps seam
};

// One node of the tree: where it hangs, its caption and image, who sees it, what it opens.
struct MenuEntry {
    const char* key = nullptr;
    const char* parent = nullptr;  // null for the root
    int text1 = 0;                 // language text; 0 for none
    int text2 = 0;                 // joined after text1 with a blank; 0 for none
    const char* fixed = nullptr;   // a caption that is no language text
    int image = 0;
    MenuWhen when = MenuWhen::Always;
    MenuOpener opener = MenuOpener::None;
    // Refused with "[ERROR] User Database is empty" while the user table is empty.
    bool needs_users = false;
    void (*open)(F_MainScreen& window) = nullptr;  // a Form leaf's form; null for the others
};

// The one menu table, in the order the tree is built; captions by text number, so a language
// file relabels it. Defined beside the windows it opens (program_steps.cpp).
std::span<const MenuEntry> MenuTable();

// The leaf of a key; null for the root, a group or an unknown key.
const MenuEntry* FindMenuLeaf(const QString& key);
// False for a leaf its setting has switched off (A06 without INTER position 12, C04 without
// ClientEnable): a double-click on it does nothing.
bool MenuLeafActive(const MenuEntry& leaf, const SetupConfig& setup);

// Rebuilds the tree: every node the operator and the settings allow, in table order, each
// group expanded, "root" selected. Each item holds its key in its data (column 0, user role).
void BuildMenuTree(QTreeWidget& tree, bool master, const SetupConfig& setup);

// The key of an item of that tree.
QString MenuKey(const QTreeWidgetItem& item);

}  // namespace shell
