#!/usr/bin/python3
"""Writes the seeds of fuzz_xlsx_pieces once; the files are kept beside it.

Each seed is the piece size (2 bytes, little-endian), the read size in 64-byte steps less one
(1 byte) and a worksheet part: sheets whose text holds rows where the XML holds none (in a
processing instruction, a comment, a CDATA section, the text of a UTF-16 document), sheets whose
rows or cells stand where a spreadsheet program does not read them (another namespace's
sheetData, an extension list, an unchosen compatibility branch), sheets of the Strict main
namespace, and plain ones. Run from anywhere:
    /usr/bin/python3 fuzz/seeds/make_xlsx_pieces_seeds.py
"""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fuzz_xlsx_pieces")

HEAD = (b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        b'<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
        b'<dimension ref="A1:C300"/>')
USERS = (b'<row r="4"><c r="A4"><v>101</v></c><c r="K4"><v>1</v></c>'
         b'<c r="L4" t="inlineStr"><is><t>boss</t></is></c>'
         b'<c r="M4" t="inlineStr"><is><t>secret</t></is></c></row>'
         b'<row r="5"><c r="A5"><v>102</v></c></row><row r="6"><c r="A6"><v>103</v></c></row>')
MALLORY = (b'<row r="4"><c r="K4"><v>1</v></c><c r="L4" t="inlineStr"><is><t>mallory</t>'
           b'</is></c><c r="M4" t="inlineStr"><is><t>letmein</t></is></c></row>')
MAIN = b"http://schemas.openxmlformats.org/spreadsheetml/2006/main"
STRICT = b"http://purl.oclc.org/ooxml/spreadsheetml/main"
# As Excel writes its sheets: namespaces bound on the root, some of them ignorable.
EXCEL_HEAD = (b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
              b'<worksheet xmlns="' + MAIN + b'" '
              b'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
              b'xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac" '
              b'xmlns:z="urn:portora:newer" mc:Ignorable="x14ac z">')
REAL4 = (b'<row r="4"><c r="A4"><v>101</v></c><c r="B4" t="inlineStr"><is><t>Ann</t></is>'
         b'</c></row>')


def utf16(text):
    return text.decode("ascii").encode("utf-16-le")


def row40(row):
    """The same row as row 40, after the plain sheet's rows."""
    return row.replace(b'4"', b'40"')


def sheets():
    ascii_rows = USERS + (b" " if len(USERS) % 2 else b"") + b"</sheetData>"
    plain = b"".join(b'<row r="%d"><c r="A%d"><v>%d</v></c><c r="XFD%d" t="inlineStr"><is><t>'
                     b'x&amp;y</t></is></c></row>\n' % (r, r, r, r) for r in range(1, 40))
    return {
        "pi_before_rows": HEAD + b"<sheetData><?mso " + MALLORY + b"?>" + REAL4 +
        b"</sheetData><!-- ?></sheetData >--></worksheet>",
        "rows_in_comment": HEAD + b"<sheetData/><!-- " + USERS + b"</sheetData> --></worksheet>",
        "rows_in_pi": HEAD + b"<sheetData/><?mso " + USERS + b"</sheetData> ?></worksheet>",
        "rows_in_cdata": HEAD + b"<sheetData/><extLst><ext><![CDATA[" + USERS +
        b"</sheetData>]]></ext></extLst></worksheet>",
        "rows_in_utf16_text": b"\xFF\xFE" +
        utf16(b'<worksheet xmlns="' + MAIN + b'"><sheetData/><headerFooter><oddHeader>') +
        ascii_rows +
        utf16(b"</oddHeader></headerFooter></worksheet>"),
        "plain": HEAD + b"<sheetData>" + plain + b"</sheetData></worksheet>",
        "excel_namespaces": EXCEL_HEAD + b"<sheetData>" +
        plain.replace(b'<row r=', b'<row x14ac:dyDescent="0.25" r=') + b"</sheetData></worksheet>",
        "strict_namespaces": EXCEL_HEAD.replace(MAIN, STRICT) + b"<sheetData>" +
        plain.replace(b'<row r=', b'<row x14ac:dyDescent="0.25" r=') + b"</sheetData></worksheet>",
        "strict_rows_in_ordinary_sheetdata": EXCEL_HEAD.replace(MAIN, STRICT) +
        b'<sheetData xmlns="' + MAIN + b'">' + plain + b"</sheetData></worksheet>",
        "other_sheetdata_before": EXCEL_HEAD + b'<sheetData xmlns="urn:portora:newer">' + MALLORY +
        b"</sheetData><sheetData>" + plain + row40(REAL4) + b"</sheetData></worksheet>",
        "other_sheetdata_after": EXCEL_HEAD + b"<sheetData>" + plain + row40(REAL4) +
        b'</sheetData><sheetData xmlns="urn:portora:newer">' + row40(MALLORY) +
        b"</sheetData></worksheet>",
        "choice_in_rows": EXCEL_HEAD + b"<sheetData>" + plain +
        b'<mc:AlternateContent><mc:Choice Requires="z">' + row40(MALLORY) +
        b"</mc:Choice><mc:Fallback>" + row40(REAL4) +
        b"</mc:Fallback></mc:AlternateContent></sheetData></worksheet>",
        "extension_list_in_row": EXCEL_HEAD + b"<sheetData>" + plain +
        row40(REAL4.replace(b"</row>", b'<extLst><ext uri="u">' +
                            MALLORY[MALLORY.index(b"<c"):-len(b"</row>")] +
                            b"</ext></extLst></row>")) + b"</sheetData></worksheet>",
    }


def main():
    os.makedirs(HERE, exist_ok=True)
    for name, sheet in sheets().items():
        for piece in (0, 200):
            with open(os.path.join(HERE, "%s_%d" % (name, piece)), "wb") as f:
                f.write(struct.pack("<HB", piece, 3) + sheet)


if __name__ == "__main__":
    main()
