#!/usr/bin/python3
"""Writes the user workbooks the import tests read, once; the files are kept beside it.

Needs python3-xlwt (.xls) and python3-openpyxl (.xlsx). Run from anywhere:
    /usr/bin/python3 manager/users/tests/workbooks/make_workbooks.py
"""
import datetime
import os
import random
import zipfile

import openpyxl
import xlwt

HERE = os.path.dirname(os.path.abspath(__file__))

HEADINGS = [
    ["User workbook"],
    [],
    ["UserID", "FirstName", "MiddleName", "LastName", "CardType", "FacilityCode", "CardID",
     "CompanyID", "Department", "Position", "UserClass", "ID", "Password", "TimeZoneNo1",
     "TimeZoneNo2"],
]

# Row 2 beyond the 15 user columns holds one cell of each kind for the reader tests.
KINDS_COLUMN = 17  # Q, counted from 1
KINDS = [12, 12.5, "  42 ", datetime.date(2024, 3, 1), True, False, 12345678901, "ERROR"]

USERS = [
    # row 4
    [12, "Ann", None, "Lee", None, None, None, None, None, None, 1],
    # row 5
    ["  42 ", "Bo", None, None, None, None, 98765, "   ", None, None, " 1", "bo", "secret"],
    # row 6: column 1 empty ends the import
    [None, "Cy"],
    # row 7: below the end, never read
    [77, "Dee"],
]

USERS_MASTER = [list(row) for row in USERS]
USERS_MASTER[1][10] = 1
USERS_MASTER[1][4] = 1  # card 98765 is beyond type 0 (16 bits); type 1 carries it


def write_xls(path, rows, kinds=False, sheet2=True, errors=()):
    book = xlwt.Workbook()
    sheet = book.add_sheet("Users")
    date_style = xlwt.easyxf(num_format_str="YYYY-MM-DD")
    for r, row in enumerate(rows):
        for c, value in enumerate(row):
            if value is None:
                continue
            if isinstance(value, datetime.date):
                sheet.write(r, c, value, date_style)
            else:
                sheet.write(r, c, value)
    if kinds:
        for i, value in enumerate(KINDS):
            c = KINDS_COLUMN - 1 + i
            if value == "ERROR":
                sheet.row(1).set_cell_error(c, "#DIV/0!")
            elif isinstance(value, datetime.date):
                sheet.write(1, c, value, date_style)
            else:
                sheet.write(1, c, value)
    for r, c in errors:
        sheet.row(r - 1).set_cell_error(c - 1, "#REF!")
    if sheet2:
        other = book.add_sheet("Other")
        other.write(3, 0, 99)
        other.write(3, 1, "Not read")
    book.save(path)


def write_xlsx(path, rows, kinds=False, sheet2=True, errors=()):
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "Users"
    for r, row in enumerate(rows, start=1):
        for c, value in enumerate(row, start=1):
            if value is None:
                continue
            cell = sheet.cell(row=r, column=c, value=value)
            if isinstance(value, datetime.date):
                cell.number_format = "yyyy-mm-dd"
    if kinds:
        for i, value in enumerate(KINDS):
            cell = sheet.cell(row=2, column=KINDS_COLUMN + i)
            if value == "ERROR":
                cell.value = "#DIV/0!"
                cell.data_type = "e"
            else:
                cell.value = value
                if isinstance(value, datetime.date):
                    cell.number_format = "yyyy-mm-dd"
    for r, c in errors:
        cell = sheet.cell(row=r, column=c)
        cell.value = "#REF!"
        cell.data_type = "e"
    if sheet2:
        other = book.create_sheet("Other")
        other.cell(row=4, column=1, value=99)
        other.cell(row=4, column=2, value="Not read")
    book.save(path)


def both(name, rows, **kwargs):
    write_xls(os.path.join(HERE, name + ".xls"), rows, **kwargs)
    write_xlsx(os.path.join(HERE, name + ".xlsx"), rows, **kwargs)


def main():
    both("users", HEADINGS + USERS, kinds=True)

    # As "users", with Bo a master who has a password (in "users" the only master, Ann, has
    # none, which the import refuses where a master can log in already) and a card type that
    # carries Bo's card.
    both("users_master", HEADINGS + USERS_MASTER)

    # Row 1 empty: the used range starts at row 2, the users fill rows 4 to 20.
    late = [[]] + HEADINGS[1:] + [[100 + r, "User%d" % r] for r in range(4, 21)]
    both("row1_empty", late, sheet2=False)

    # The same user twice: the second, on row 6, fails.
    both("duplicate_id", HEADINGS + [[5, "Eve"], [6, "Fay"], ["5", "Gus"]], sheet2=False)

    # A user ID that is no whole number, on row 5.
    both("bad_id", HEADINGS + [[5, "Eve"], ["4x2", "Hal"]], sheet2=False)

    # An error value in row 5, column 9.
    both("error_cell", HEADINGS + [[5, "Eve"], [6, "Fay"]], sheet2=False, errors=[(5, 9)])

    # Cut in half: no longer a zip archive.
    with open(os.path.join(HERE, "users.xlsx"), "rb") as f:
        whole = f.read()
    with open(os.path.join(HERE, "truncated.xlsx"), "wb") as f:
        f.write(whole[: len(whole) // 2])

    # A text file under a workbook's name.
    with open(os.path.join(HERE, "not_a_workbook.xls"), "w") as f:
        f.write("UserID,FirstName\n12,Ann\n")


    write_hostile()


# The least a workbook needs: its first sheet, with the parts given.
BOMB_WORKBOOK = (
    '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
    'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
    '<sheets><sheet name="Users" sheetId="1" r:id="rId1"/></sheets></workbook>')
BOMB_ROOT_RELS = (
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Target="xl/workbook.xml" Type="http://schemas.openxmlformats'
    '.org/officeDocument/2006/relationships/officeDocument"/></Relationships>')
# The workbook's relationship of each part by its name.
BOMB_KINDS = {"xl/worksheets/sheet1.xml": "worksheet", "xl/sharedStrings.xml": "sharedStrings",
              "xl/styles.xml": "styles"}


def write_bomb(path, parts):
    # The sheet first, as rId1, which the workbook names.
    names = sorted((name for name, _ in parts), key=lambda n: n != "xl/worksheets/sheet1.xml")
    rels = "".join(
        '<Relationship Id="rId%d" Target="%s" Type="http://schemas.openxmlformats.org/'
        'officeDocument/2006/relationships/%s"/>' % (i + 1, name[len("xl/"):], BOMB_KINDS[name])
        for i, name in enumerate(names))
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr("_rels/.rels", BOMB_ROOT_RELS)
        z.writestr("xl/workbook.xml", BOMB_WORKBOOK)
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
                   'relationships">' + rels + '</Relationships>')
        for name, text in parts:
            z.writestr(name, text)


def sheet_with(cell_text):
    return ('<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
            '<sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>' + cell_text +
            '</t></is></c></row></sheetData></worksheet>')


def write_hostile():
    """Workbooks made to hurt a reader; needs nothing beyond Python itself."""
    mib = 1024 * 1024
    # One 100 MB inline text: a single part past the cap.
    write_bomb(os.path.join(HERE, "bomb_cell.xlsx"), [("xl/worksheets/sheet1.xml",
                                                        sheet_with("A" * (100 * mib)))])
    # Parts of 50 MB each, every one under the part cap, together past the total.
    write_bomb(os.path.join(HERE, "bomb_parts.xlsx"), [
        ("xl/sharedStrings.xml", '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/'
         '2006/main"><si><t>' + "B" * (50 * mib) + "</t></si></sst>"),
        ("xl/styles.xml", '<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/'
         '2006/main">' + " " * (50 * mib) + "</styleSheet>"),
        ("xl/worksheets/sheet1.xml", sheet_with("ok")),
    ])
    # The head of a real .xls and random bytes: a file of this form once read past a stack
    # buffer inside libfreexl.
    with open(os.path.join(HERE, "users.xls"), "rb") as f:
        head = f.read(512)
    rng = random.Random(40)
    with open(os.path.join(HERE, "crafted.xls"), "wb") as f:
        f.write(head + bytes(rng.getrandbits(8) for _ in range(8192)))


if __name__ == "__main__":
    main()
