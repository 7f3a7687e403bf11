/*
 * Assembles the parts of a small spreadsheet package from strings, with no XML library and no
 * escaping, so callers pass text that is already valid XML. MinimalPackage makes one pass over the
 * sheets, growing the content types, the workbook relationships and the sheet list side by side,
 * because a sheet is found only if the three agree on its number. The markup SheetPart returns
 * serves as the `part` of a SheetContent.
 */
#include "tests/excel/packages.h"

namespace excel_test {

std::string SheetPart(const std::string& rows) {
  // The dimension stays A1 however many cells `rows` holds.
  return std::string("<worksheet ") + kMainNamespace + "><dimension ref=\"A1\"/><sheetData>" + rows +
         "</sheetData></worksheet>";
}

std::vector<velexcel::PackagePart> MinimalPackage(const std::vector<SheetContent>& sheets,
                                                  const std::string& shared_strings, const std::string& names) {
  std::string types =
      R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/>)"
      R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
      R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)";
  std::string rels = R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  std::string list;
  std::vector<velexcel::PackagePart> parts;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    // Only sheetId follows the caller: a second sheet with sheet_id 7 gets sheetId 7 but stays r2
    // and sheet2.xml. Ids are not checked for duplicates, so 2 followed by 0 gives 2 twice.
    const int id = sheets[i].sheet_id ? sheets[i].sheet_id : static_cast<int>(i + 1);
    types += R"(<Override PartName="/xl/worksheets/sheet)" + n +
             R"(.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)";
    rels +=
        R"(<Relationship Id="r)" + n +
        R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet)" +
        n + R"(.xml"/>)";
    list += R"(<sheet name=")" + sheets[i].name + R"(" sheetId=")" + std::to_string(id) + R"(" r:id="r)" + n + R"("/>)";
    parts.emplace_back("xl/worksheets/sheet" + n + ".xml", sheets[i].part);
  }
  // The id "rs" cannot clash with the sheets' "r1", "r2" and so on.
  if (!shared_strings.empty()) {
    types +=
        R"(<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>)";
    rels +=
        R"(<Relationship Id="rs" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)";
    parts.emplace_back("xl/sharedStrings.xml", shared_strings);
  }
  types += "</Types>";
  rels += "</Relationships>";
  // These go in last because their text needs the finished strings, yet end up ahead of the
  // sheets. `names` follows the sheet list, the order the workbook schema requires.
  parts.insert(
      parts.begin(),
      {{"[Content_Types].xml", types},
       {"_rels/.rels",
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
       {"xl/workbook.xml",
        std::string("<workbook ") + kMainNamespace +
            R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)" + list +
            "</sheets>" + names + "</workbook>"},
       {"xl/_rels/workbook.xml.rels", rels}});
  return parts;
}

}  // namespace excel_test
