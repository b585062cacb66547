/*
 * Fits an event's user data to a card: an index is tested against the user table, a gender code
 * becomes a language-table text, and a photo fills its box or hides it.
 */
#include "monitor/user_card.h"

#include <QFileInfo>
#include <QLabel>
#include <QPixmap>

#include "config/mod_languagetable.h"
#include "data/user_table.h"

namespace monitor {

bool UserInTable(int index) {
    return index >= 1 && index <= members::Users().UserTableCount;
}

QString SexText(const QString& sex) {
    const auto& texts = Mod_LanguageTable::LanguageTable();
    bool number = false;
    // `number` stays false for a text such as "x", which so ends at texts[37].
    const int value = sex.trimmed().toInt(&number);
    if (number && value == 1) return texts[134];
    if (number && value == 2) return texts[135];
    return texts[37];
}

void ShowPhoto(QLabel* box, const QString& path) {
    QPixmap picture;
    if (!path.isEmpty() && QFileInfo(path).isFile() && picture.load(path)) {
        box->setPixmap(picture);
        box->show();
        return;
    }
    box->clear();
    box->hide();
}

}  // namespace monitor
