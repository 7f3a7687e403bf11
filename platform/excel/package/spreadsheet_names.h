// Namespaces and relationship types of the package format.
#pragma once

#include <string_view>

namespace velexcel {

// Transitional and strict files use different URIs for the same main vocabulary, so test a
// namespace with IsMainNamespace rather than against one of the two.
inline constexpr std::string_view kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr std::string_view kStrictMainNamespace = "http://purl.oclc.org/ooxml/spreadsheetml/main";
inline constexpr std::string_view kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view kPackageRelationshipsNamespace =
    "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr std::string_view kContentTypesNamespace =
    "http://schemas.openxmlformats.org/package/2006/content-types";

// Relationship types end in these names under either the transitional or
// the strict namespace root.
inline constexpr std::string_view kRelOfficeDocument = "/officeDocument";
// The leading slash is part of the match: it makes the whole last segment of the type count, so a
// type ending in "/myworksheet" is not taken for a worksheet.
inline constexpr std::string_view kRelWorksheet = "/worksheet";
inline constexpr std::string_view kRelSharedStrings = "/sharedStrings";
inline constexpr std::string_view kRelStyles = "/styles";
inline constexpr std::string_view kRelCalcChain = "/calcChain";
inline constexpr std::string_view kRelVbaProject = "/vbaProject";

// Full transitional types, unlike the suffixes above: these can be written into a relationship as
// they stand, while the suffixes serve for matching through TypeIs.
inline constexpr std::string_view kRelTypeSharedStrings =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";
inline constexpr std::string_view kRelTypeStyles =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";

inline constexpr std::string_view kTypeSharedStrings =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";
inline constexpr std::string_view kTypeStyles =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";

// The workbook part's content type: macros only in .xlsm and .xltm files,
// templates in .xltx and .xltm.
inline constexpr std::string_view kTypeWorkbook =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
inline constexpr std::string_view kTypeMacroWorkbook = "application/vnd.ms-excel.sheet.macroEnabled.main+xml";
inline constexpr std::string_view kTypeTemplate =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml";
inline constexpr std::string_view kTypeMacroTemplate = "application/vnd.ms-excel.template.macroEnabled.main+xml";

// Compares whole strings, case included; an empty URI, as from an element without a namespace, is
// not a main namespace.
inline bool IsMainNamespace(std::string_view uri) { return uri == kMainNamespace || uri == kStrictMainNamespace; }

// The type must be longer than the suffix, so a bare "/styles" with no root before it does not
// match kRelStyles. The size test also keeps the subtraction from wrapping when the type is
// shorter.
inline bool TypeIs(std::string_view type, std::string_view suffix) {
  return type.size() > suffix.size() && type.substr(type.size() - suffix.size()) == suffix;
}

}  // namespace velexcel
