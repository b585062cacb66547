// A quick read of a worksheet's rows as spreadsheet programs write them: plain rows of cells,
// each with a value, an inline string or a formula. It gives what the XML parse of the same
// text gives, several times faster; anything else it leaves to that parse.
#pragma once

#include <string>
#include <string_view>

#include "users/xlsx_sheet_cells.h"

namespace users {

// The cells of `xml`, a run of whole <row> elements and the blanks between them, into `cells`,
// their values' bytes onto `bytes`. False where the text holds anything else, or anything an XML
// parser could refuse: comments, markup declarations, prefixed or other elements, rich text, a
// reference or a line end in an attribute, text that is not UTF-8, a first row without its
// number, a cell outside any worksheet, more than kMaxXlsxCells cells. What it added is then to be
// dropped, and the text parsed as XML.
bool ScanXlsxRows(std::string_view xml, std::string& bytes, SheetCells& cells);

}  // namespace users
