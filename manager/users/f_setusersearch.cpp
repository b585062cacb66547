/*
 * Lists the rows of the user table whose chosen field contains the search text, and hands the
 * position of the selected user to a callback on OK. The constructor builds the widgets and runs
 * the first DisplayAll; the search button and Enter in the text field run it again. A row's user
 * ID ties it back to the table: cmdOK_Click looks that ID up afresh, so sorting the rows cannot
 * lead to the wrong user. The callback may be empty, in which case OK just closes the dialog.
 */
#include "users/f_setusersearch.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config/form_font.h"
#include "config/mod_generalfun.h"
#include "config/mod_languagetable.h"
#include "config/mod_mutilanguage.h"
#include "config/twips.h"
#include "data/user_lookup.h"
#include "data/user_table.h"

namespace {

constexpr int kListWidth = 9600;  // twips
constexpr int kListHeight = 4800;

using Mod_LanguageTable::Text;

}  // namespace

F_SetUserSearch::F_SetUserSearch(std::function<void(int16_t)> moveBySearch, QWidget* parent)
    : QDialog(parent), move_(std::move(moveBySearch)) {
    setObjectName(QStringLiteral("F_SetUserSearch"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setFixedSize(TwipsToPixels(kListWidth), TwipsToPixels(kListHeight));
    ListView1->header()->setSectionsClickable(true);
    ListView1->header()->setSortIndicatorShown(true);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Picture1"));
    picture->setPixmap(style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(48, 48));

    const auto button = [this](const char* name) {
        auto* b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        // Enter in the search text searches; no button takes it.
        b->setAutoDefault(false);
        b->setDefault(false);
        return b;
    };
    cmdOK = button("cmdOK");
    cmdCancel = button("cmdCancel");
    cmdSearch = button("cmdSearch");

    ComboSearch = new QComboBox(this);
    ComboSearch->setObjectName(QStringLiteral("ComboSearch"));
    ComboSearch->addItems({QStringLiteral("None"), QStringLiteral("User Name"),
                           QStringLiteral("User ID"), QStringLiteral("Card ID")});
    TextSearch = new QLineEdit(this);
    TextSearch->setObjectName(QStringLiteral("TextSearch"));
    // Key presses in the text field pass through eventFilter first, which lets Enter start a
    // search.
    TextSearch->installEventFilter(this);

    auto* side = new QVBoxLayout;
    side->addWidget(picture);
    side->addWidget(cmdOK);
    side->addWidget(cmdCancel);
    side->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(ListView1);
    top->addLayout(side);
    auto* panel = new QHBoxLayout;
    panel->addWidget(ComboSearch);
    panel->addWidget(TextSearch, 1);
    panel->addWidget(cmdSearch);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(panel);
    // Holds the dialog at the size its layout asks for, so the user cannot resize it.
    all->setSizeConstraint(QLayout::SetFixedSize);

    Mod_MutiLanguage::SetLanguage_SetUserSearch(this);
    ApplyFormFont(this);

    ListView1->setColumnCount(6);
    ListView1->setHeaderLabels({Text(97), Text(105), Text(124), Text(114), Text(100), Text(125)});
    // Fortieths of the list's width, one for each column. They add up to 39, which leaves a
    // fortieth free. Multiplying before dividing keeps the whole-number result from dropping to 0:
    // at 640 pixels a share of 7 gives 112.
    const int shares[6] = {0, 7, 9, 7, 10, 6};
    const int width = TwipsToPixels(kListWidth);
    for (int c = 0; c < 6; ++c) ListView1->setColumnWidth(c, width * shares[c] / 40);
    ListView1->setColumnHidden(0, true);
    ComboSearch->setCurrentIndex(1);

    connect(cmdSearch, &QPushButton::clicked, this, [this] { DisplayAll(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ListView1->header(), &QHeaderView::sectionClicked, this,
            [this](int c) { ListView1_ColumnClick(c); });

    DisplayAll();
}

void F_SetUserSearch::DisplayAll() {
    ListView1->clear();
    const members::UserTable& t = members::Users();
    const int mode = ComboSearch->currentIndex();
    // The indexes follow the order of the selector's entries. "None" leaves the pointer null, and
    // then the search text is not looked at.
    const members::UserTable::Column* compared = mode == 1   ? &t.DisplayName
                                                 : mode == 2 ? &t.UserID
                                                 : mode == 3 ? &t.CardID
                                                             : nullptr;
    const QString wanted = TextSearch->text().trimmed();
    QList<QTreeWidgetItem*> rows;
    // Table positions start at 1. The position goes into hidden column 0.
    for (int i = 1; i <= t.UserTableCount; ++i) {
        // Blank text keeps every row. Otherwise a part of the field is enough, in either case of
        // letters: "ali" finds "Alice".
        if (compared && !wanted.isEmpty() &&
            !(*compared)[i].trimmed().contains(wanted, Qt::CaseInsensitive))
            continue;
        rows << new QTreeWidgetItem(QStringList{QString::number(i), t.UserID[i], t.CompanyID[i],
                                                t.CardID[i], t.DisplayName[i], t.Department[i]});
    }
    ListView1->addTopLevelItems(rows);
}

void F_SetUserSearch::cmdOK_Click() {
    const QList<QTreeWidgetItem*> chosen = ListView1->selectedItems();
    if (!chosen.isEmpty()) {
        // Column 1 holds the user ID. A result of 0 means that no user has it, and the editor is
        // then left where it is.
        const int i = members::FindUser(chosen.front()->text(1));
        if (i != 0 && move_) move_(static_cast<int16_t>(i));
    }
    // The dialog closes even when no row is selected.
    accept();
}

void F_SetUserSearch::ListView1_ColumnClick(int column) {
    // The flags have room for 11 columns while the list has 6; a section outside the array is
    // ignored.
    if (column < 0 || column >= static_cast<int>(sort_flags_.size())) return;
    int& flag = sort_flags_[static_cast<size_t>(column)];
    const Qt::SortOrder order = Mod_GeneralFun::NextSortOrder(flag);
    ListView1->header()->setSortIndicator(column, order);
    // The cells hold text and are compared as text, so "10" comes before "9" unless the numbers
    // are padded.
    ListView1->sortItems(column, order);
}

bool F_SetUserSearch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TextSearch && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            DisplayAll();
            // Ends the key press here, so that neither the text field nor the dialog acts on it.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
