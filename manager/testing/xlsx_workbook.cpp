/*
 * Writes small .xlsx packages in layers: rows become worksheet XML, the XML is joined with the
 * fixed package parts, and the list of parts is written as a zip archive with libzip. A test can
 * enter at any layer, for instance to take the normal parts, replace or remove some of them and
 * write the result. Nothing checks that the parts fit together, so damaged workbooks can be made
 * as well.
 */
#include "testing/xlsx_workbook.h"

#include <zip.h>

#include <QByteArray>
#include <QFile>
#include <algorithm>

namespace managertest {

namespace {

// Column letters count from 1 and have no zero digit, hence the column - 1 in both places. 26
// gives "Z" and ends; 28 gives "B", goes on with 1 and puts "A" in front, making "AB".
QString ColumnName(int column) {
    QString name;
    for (; column > 0; column = (column - 1) / 26) name.prepend(QChar(u'A' + (column - 1) % 26));
    return name;
}

bool Digits(const QString& s) {
    // Spreadsheet numbers are doubles, exact to 15 significant digits, so a longer run of digits,
    // such as a 16-digit card number, goes out as text and keeps every digit.
    if (s.isEmpty() || s.size() > 15) return false;
    // Compared with ASCII digits only; digits of other scripts, signs and decimal points make the
    // cell a text.
    for (const QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

QByteArray SheetXml(const std::map<int, QStringList>& rows) {
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<sheetData>";
    // The map hands out its rows in ascending order, so the sheet lists them that way whatever
    // order the caller filled it in.
    for (const auto& [row, cells] : rows) {
        xml += "<row r=\"" + QByteArray::number(row) + "\">";
        for (int c = 0; c < cells.size(); ++c) {
            const QString& v = cells[c];
            // Leaving a cell out does not shift the ones after it, because each carries its own
            // reference: in row 5 the third value is C5 even when B5 is missing.
            if (v.isEmpty()) continue;
            // Texts are written inline, so this sheet needs no shared strings part. They are
            // escaped for XML, and xml:space keeps their leading and trailing blanks.
            const QByteArray ref = (ColumnName(c + 1) + QString::number(row)).toUtf8();
            if (Digits(v))
                xml += "<c r=\"" + ref + "\"><v>" + v.toUtf8() + "</v></c>";
            else
                xml += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" +
                       v.toHtmlEscaped().toUtf8() + "</t></is></c>";
        }
        xml += "</row>";
    }
    xml += "</sheetData></worksheet>";
    return xml;
}

}  // namespace

bool WriteXlsx(const QString& path, const std::map<int, QStringList>& rows) {
    return WriteXlsxParts(path, SheetXml(rows));
}

bool WriteXlsxParts(const QString& path, const QByteArray& sheet, const QByteArray& shared) {
    return WriteZipParts(path, XlsxWorkbookParts(sheet, shared));
}

// An optional part shows up in three places that must agree: its content type, its relationship
// and the part itself. All three hang on the same isEmpty test.
XlsxParts XlsxWorkbookParts(const QByteArray& sheet, const QByteArray& shared,
                            const QByteArray& styles) {
    const QByteArray types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>" +
        (shared.isEmpty()
             ? QByteArray()
             : "<Override PartName=\"/xl/sharedStrings.xml\" "
               "ContentType=\"application/"
               "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>") +
        (styles.isEmpty() ? QByteArray()
                          : "<Override PartName=\"/xl/styles.xml\" "
                            "ContentType=\"application/"
                            "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>") +
        "</Types>";
    const QByteArray type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // `kind` is the last piece of the relationship's type address, and `target` is relative to the
    // folder of the part that owns the relationships: "worksheets/sheet1.xml" below xl.
    const auto relationship = [&](const char* id, const char* kind, const char* target) {
        return "<Relationship Id=\"" + QByteArray(id) + "\" Type=\"" + type + kind +
               "\" Target=\"" + target + "\"/>";
    };
    const auto relationships = [](const QByteArray& inside) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
               "<Relationships "
               "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
               inside + "</Relationships>";
    };
    // The sheet's r:id in the workbook part must equal the id of the worksheet relationship, rId1.
    // Styles keep rId3 even without shared strings, as ids need only be unique.
    XlsxParts parts = {
        {QStringLiteral("[Content_Types].xml"), types},
        {QStringLiteral("_rels/.rels"),
         relationships(relationship("rId1", "officeDocument", "xl/workbook.xml"))},
        {QStringLiteral("xl/workbook.xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
         "<sheets><sheet name=\"Users\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         relationships(
             relationship("rId1", "worksheet", "worksheets/sheet1.xml") +
             (shared.isEmpty() ? QByteArray()
                               : relationship("rId2", "sharedStrings", "sharedStrings.xml")) +
             (styles.isEmpty() ? QByteArray() : relationship("rId3", "styles", "styles.xml")))},
        {QStringLiteral("xl/worksheets/sheet1.xml"), sheet}};
    if (!shared.isEmpty()) parts.push_back({QStringLiteral("xl/sharedStrings.xml"), shared});
    if (!styles.isEmpty()) parts.push_back({QStringLiteral("xl/styles.xml"), styles});
    return parts;
}

// `parts` is a copy, so the caller's list stays as it was. Null and empty bytes differ here:
// QByteArray() removes a part, while QByteArray("") keeps it with no content.
XlsxParts ChangedParts(XlsxParts parts, const XlsxParts& changes) {
    // Changes apply in turn, so when a name comes twice the later one wins.
    for (const auto& [name, bytes] : changes) {
        const auto same = std::find_if(parts.begin(), parts.end(),
                                       [&](const auto& part) { return part.first == name; });
        if (same == parts.end()) {
            // Removing a part that is not there does nothing.
            if (!bytes.isNull()) parts.push_back({name, bytes});
        } else if (bytes.isNull())
            parts.erase(same);
        else
            same->second = bytes;
    }
    return parts;
}

bool WriteZipParts(const QString& path, const XlsxParts& parts, bool stored) {
    QFile::remove(path);
    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip) return false;
    // zip_close reads the buffers, which `parts` holds until then.
    for (const auto& [name, bytes] : parts) {
        // The last argument 0 tells libzip not to free the buffer, which still belongs to `parts`.
        zip_source_t* s =
            zip_source_buffer(zip, bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0);
        // Without the overwrite flag, libzip refuses a name already in the archive, so a list with
        // a duplicate name returns false.
        const zip_int64_t index =
            s ? zip_file_add(zip, name.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // libzip takes over the source only when the add succeeds; after a failed add it must
            // be freed here, and after a good one it must not be.
            if (s) zip_source_free(s);
            zip_discard(zip);
            return false;
        }
        if (stored &&
            zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0) {
            zip_discard(zip);
            return false;
        }
    }
    // The archive is written only now, so an error such as a full disk shows in this result and
    // not in the loop.
    return zip_close(zip) == 0;
}

}  // namespace managertest
