// A quick read of a worksheet's rows as spreadsheet programs write them: plain rows of cells,
// each with a value, an inline string or a formula. It gives what the XML parse of the same
// text gives, several times faster; anything else it leaves to that parse.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "users/xlsx_sheet_cells.h"

namespace users {

// The cells of `xml`, a run of whole <row> elements and the blanks between them, into `cells`,
// their values' bytes onto `bytes`, as they read in the main namespace's worksheet with
// `prefixes` bound (and "xml"). False where the text holds anything else, or anything an XML
// parser could refuse or read otherwise: comments, markup declarations, prefixed or other
// elements, namespace declarations, an attribute of a prefix not bound or two of one local name,
// rich text, a reference or a line end in an attribute, text that is not UTF-8, a first row
// without its number, a cell outside any worksheet, more than kMaxXlsxCells cells. What it added
// is then to be dropped, and the text parsed as XML.
bool ScanXlsxRows(std::string_view xml, std::string& bytes, SheetCells& cells,
                  std::span<const std::string> prefixes = {});

}  // namespace users
