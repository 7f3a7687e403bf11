// A private world for XML exports through the real bridge: the bridge's
// environment with the component library registered, the velmora program,
// and the independent readers the documents are checked with: Python's XML
// parsers for well-formedness and values, xmllint against the schema.
#pragma once

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/bridge_environment.h"

namespace xmlexport_test {

using Rows = std::vector<std::vector<std::string>>;

inline const std::string kSchema = VELMORA_SOURCE_DIR "/product/xmlexport/schema/velmora-export.xsd";

// An element as Python's ElementTree reads it.
struct XmlNode {
  std::string tag;
  std::string text;  // the character data before the first child
  std::vector<XmlNode> children;

  // The first child of that tag; a failure and an empty node without one.
  const XmlNode& operator[](const std::string& child) const {
    for (const XmlNode& c : children)
      if (c.tag == child) return c;
    ADD_FAILURE() << "<" << tag << "> has no <" << child << ">";
    static const XmlNode none;
    return none;
  }
  std::vector<const XmlNode*> All(const std::string& child) const {
    std::vector<const XmlNode*> out;
    for (const XmlNode& c : children)
      if (c.tag == child) out.push_back(&c);
    return out;
  }
  std::vector<std::string> ChildTags() const {
    std::vector<std::string> tags;
    for (const XmlNode& c : children) tags.push_back(c.tag);
    return tags;
  }
};

inline XmlNode NodeFromJson(const nlohmann::json& j) {
  XmlNode node{j.at("tag").get<std::string>(), j.at("text").get<std::string>(), {}};
  for (const auto& child : j.at("children")) node.children.push_back(NodeFromJson(child));
  return node;
}

struct XmlDocument {
  bool well_formed = false;
  std::string error;
  std::string encoding;  // as the declaration names it
  XmlNode root;
};

inline XmlDocument ReadXml(const std::string& path) {
  XmlDocument doc;
  auto r = testing_support::RunProcess({"/usr/bin/python3", VELMORA_SOURCE_DIR "/tests/xmlexport/read_xml.py", path});
  if (r.exit_status != 0) {
    doc.error = r.err;
    return doc;
  }
  const auto j = nlohmann::json::parse(r.out);
  doc.well_formed = true;
  doc.encoding = j.at("declaration").value("encoding", "");
  doc.root = NodeFromJson(j.at("root"));
  return doc;
}

// xmllint's verdict on the document against the export's schema.
inline testing_support::ProcessResult ValidateXml(const std::string& path) {
  return testing_support::RunProcess({"/usr/bin/xmllint", "--noout", "--schema", kSchema, path});
}

inline std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A company record: the count, then fields 2 to 23.
inline std::vector<std::string> CompanyRecord(std::size_t count) {
  return {std::to_string(count),
          "Fixture Farms, LLC",
          "1 Barn Rd",
          "",
          "Ames",
          "IA",
          "=\"50010\"",
          "=\"2025\"",
          "42-0000001",
          "KVP-1000-0001 (21.0.3)",
          "=\"2025\"",
          "US",
          "LLC",
          "Active",
          "<Form 1065>",
          "1700000000",
          "fixture.kvw",
          "=\"007\"",
          "{00000000-0000-0000-0000-000000000001}",
          "Kelvane Pro 2025",
          "Pro",
          "C:\\Kelvane\\",
          "Enhanced Payroll"};
}

class XmlExportEnvironment : public testing_support::BridgeEnvironment {
 protected:
  void SetUp() override {
    BridgeEnvironment::SetUp();
    auto r = testing_support::RunProcess(
        {testing_support::BuildPath("bin/velmora"), "register", testing_support::BuildPath("lib/libvelmora.so")});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    Set("VELMORA_MSGBOX_LOG", dir_ / "msgbox.log");
  }
  void TearDown() override {
    ::unsetenv("VELMORA_MSGBOX_LOG");
    BridgeEnvironment::TearDown();
  }

  testing_support::ProcessResult Velmora(std::vector<std::string> args,
                                         const std::map<std::string, std::string>& env = {}) {
    args.insert(args.begin(), testing_support::BuildPath("bin/velmora"));
    return testing_support::RunProcess(args, env);
  }

  // velmora xml for the year 2025 with these options.
  testing_support::ProcessResult Xml(std::vector<std::string> options,
                                     const std::map<std::string, std::string>& env = {}) {
    std::vector<std::string> args = {"xml", "--from", "2025-01-01", "--to", "2025-12-31"};
    args.insert(args.end(), options.begin(), options.end());
    return Velmora(args, env);
  }

  // A fixture giving each query type its records ("*" for any other).
  void UseQueries(const nlohmann::json& queries) { UseFixture(queries.dump()); }

  // What is left in the temporary directory.
  std::vector<std::string> TemporaryFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "tmp"))
      names.push_back(entry.path().filename().string());
    return names;
  }

  // The message boxes shown, as the log records them.
  std::vector<nlohmann::json> MessageBoxes() const {
    std::vector<nlohmann::json> boxes;
    std::ifstream in(dir_ / "msgbox.log");
    for (std::string line; std::getline(in, line);) boxes.push_back(nlohmann::json::parse(line));
    return boxes;
  }

  // The bridge's calls, as its log records them (set HALYARD_LOG first).
  std::vector<nlohmann::json> BridgeCalls() const {
    std::vector<nlohmann::json> calls;
    std::ifstream in(dir_ / "halyard.log");
    for (std::string line; std::getline(in, line);) calls.push_back(nlohmann::json::parse(line));
    return calls;
  }
  void LogBridgeCalls() { Set("HALYARD_LOG", dir_ / "halyard.log"); }

  // The document read by Python's parsers, and valid against the schema.
  XmlDocument ReadValid(const std::string& path) {
    XmlDocument doc = ReadXml(path);
    EXPECT_TRUE(doc.well_formed) << doc.error << FileText(path);
    auto valid = ValidateXml(path);
    EXPECT_EQ(valid.exit_status, 0) << valid.err;
    return doc;
  }

  // For a section named after a query type the schema does not know: the
  // document valid against the schema with that section declared as the
  // known ones are, its records named `record`.
  XmlDocument ReadValidSection(const std::string& path, const std::string& root, const std::string& record) {
    const std::string schema = dir_ / "section.xsd";
    std::ofstream(schema) << "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\n"
                          << "<xs:include schemaLocation=\"" << kSchema << "\"/>\n"
                          << "<xs:element name=\"" << root << "\"><xs:complexType><xs:sequence minOccurs=\"0\">\n"
                          << "<xs:element name=\"QuerySettings\" type=\"QuerySettings\"/>\n"
                          << "<xs:element name=\"Records\"><xs:complexType><xs:sequence>\n"
                          << "<xs:element name=\"" << record
                          << "\" type=\"Record\" minOccurs=\"0\" maxOccurs=\"unbounded\"/>\n"
                          << "</xs:sequence></xs:complexType></xs:element>\n"
                          << "</xs:sequence></xs:complexType></xs:element>\n</xs:schema>\n";
    XmlDocument doc = ReadXml(path);
    EXPECT_TRUE(doc.well_formed) << doc.error << FileText(path);
    auto valid = testing_support::RunProcess({"/usr/bin/xmllint", "--noout", "--schema", schema, path});
    EXPECT_EQ(valid.exit_status, 0) << valid.err;
    return doc;
  }
};

}  // namespace xmlexport_test
