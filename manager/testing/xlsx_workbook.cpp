#include "testing/xlsx_workbook.h"

#include <zip.h>

#include <QByteArray>
#include <QFile>
#include <memory>
#include <vector>

namespace managertest {

namespace {

QString ColumnName(int column) {
    QString name;
    for (; column > 0; column = (column - 1) / 26) name.prepend(QChar(u'A' + (column - 1) % 26));
    return name;
}

bool Digits(const QString& s) {
    if (s.isEmpty() || s.size() > 15) return false;
    for (const QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

QByteArray SheetXml(const std::map<int, QStringList>& rows) {
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<sheetData>";
    for (const auto& [row, cells] : rows) {
        xml += "<row r=\"" + QByteArray::number(row) + "\">";
        for (int c = 0; c < cells.size(); ++c) {
            const QString& v = cells[c];
            if (v.isEmpty()) continue;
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
    QFile::remove(path);
    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip) return false;
    // The buffers must outlive zip_close, which compresses them.
    std::vector<std::unique_ptr<QByteArray>> parts;
    const auto add = [&](const char* name, QByteArray bytes) {
        parts.push_back(std::make_unique<QByteArray>(std::move(bytes)));
        zip_source_t* s = zip_source_buffer(zip, parts.back()->constData(),
                                            static_cast<zip_uint64_t>(parts.back()->size()), 0);
        if (!s) return false;
        if (zip_file_add(zip, name, s, ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(s);
            return false;
        }
        return true;
    };
    const bool ok =
        add("[Content_Types].xml",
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
                (shared.isEmpty() ? QByteArray()
                                  : "<Override PartName=\"/xl/sharedStrings.xml\" "
                                    "ContentType=\"application/"
                                    "vnd.openxmlformats-officedocument.spreadsheetml."
                                    "sharedStrings+xml\"/>") +
                "</Types>") &&
        add("_rels/.rels",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>") &&
        add("xl/workbook.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
            "<sheets><sheet name=\"Users\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>") &&
        add("xl/_rels/workbook.xml.rels",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "worksheet\" Target=\"worksheets/sheet1.xml\"/>" +
                (shared.isEmpty()
                     ? QByteArray()
                     : "<Relationship Id=\"rId2\" "
                       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                       "relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>") +
                "</Relationships>") &&
        add("xl/worksheets/sheet1.xml", sheet) &&
        (shared.isEmpty() || add("xl/sharedStrings.xml", shared));
    if (!ok) {
        zip_discard(zip);
        return false;
    }
    return zip_close(zip) == 0;
}

}  // namespace managertest
