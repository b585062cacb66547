// The shared strings part of an .xlsx workbook: the texts that cells of type "s" name by index.
#pragma once

#include <QByteArrayView>
#include <QStringList>

namespace users {

// The texts of `part` in order, one per <si> of its <sst> in the main namespace, each its text
// or the text of its runs, without phonetic readings; an <si> or a text a spreadsheet program
// does not read (another namespace, an unchosen compatibility branch) is none and takes no
// index. False for damaged XML. Throws std::bad_alloc when memory runs out.
bool ParseXlsxSharedStrings(QByteArrayView part, QStringList& shared);

}  // namespace users
