// GetXMLFile in process against the real bridge, with the system changed
// underneath it: a disk that fills up under a regular output file, and the
// user interrupting. Either way the export fails at once and leaves neither
// the incomplete document nor the record file behind, and a previous
// document of that name stays as it was.
#include "product/xmlexport/xml_export.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/sys/convert.h"
#include "platform/sys/runtime_error.h"
#include "tests/xmlexport/xml_export_environment.h"

namespace xmlexport_test {
namespace {

using nlohmann::json;

// Output files hold at most `capacity` bytes, then report a full disk.
class FillingDiskEnv : public velsys::EnvWrapper {
 public:
  explicit FillingDiskEnv(std::size_t capacity) : EnvWrapper(velsys::Env::Default()), capacity_(capacity) {}
  std::unique_ptr<velsys::WritableFile> OpenForReplacing(std::string_view path, std::error_code& error) override {
    auto file = target().OpenForReplacing(path, error);
    if (!file) return file;
    return std::make_unique<Limited>(std::move(file), capacity_);
  }

 private:
  class Limited : public velsys::WritableFile {
   public:
    Limited(std::unique_ptr<velsys::WritableFile> file, std::size_t capacity)
        : file_(std::move(file)), left_(capacity) {}
    std::error_code Append(std::string_view data) override {
      if (data.size() > left_) {
        file_->Append(data.substr(0, left_));  // what fits goes in
        left_ = 0;
        return std::make_error_code(std::errc::no_space_on_device);
      }
      left_ -= data.size();
      return file_->Append(data);
    }
    std::error_code Close() override { return file_->Close(); }
    void Discard() override { file_->Discard(); }
    bool StillInPlace() const override { return file_->StillInPlace(); }

   private:
    std::unique_ptr<velsys::WritableFile> file_;
    std::size_t left_;
  };
  std::size_t capacity_;
};

class InterruptingEnv : public velsys::EnvWrapper {
 public:
  explicit InterruptingEnv(int pumps) : EnvWrapper(velsys::Env::Default()), pumps_left_(pumps) {}
  void PumpMessages() override {
    if (--pumps_left_ < 0) throw velsys::RuntimeError(velsys::kErrUserInterrupt);
  }

 private:
  int pumps_left_;
};

class XmlExport : public XmlExportEnvironment {
 protected:
  void SetUp() override {
    XmlExportEnvironment::SetUp();
    // Enough records for several of the writer's flushes.
    json records = {CompanyRecord(3000), {"TRANS_ID", "NAME", "MEMO"}};
    for (int i = 0; i < 3000; ++i)
      records.push_back({std::to_string(i / 3), "Name " + std::to_string(i), std::string(120, 'm')});
    UseQueries({{"*", records}});
    LogBridgeCalls();
  }

  // Runs the export; returns the run-time error it failed with, 0 without one.
  int Run(velsys::Env& env, const std::string& query) {
    XmlFileRequest request{
        *velsys::ToAutomationDate({2025, 1, 1}), *velsys::ToAutomationDate({2025, 12, 31}), out_, query, {}};
    try {
      velmora::xmlexport::GetXMLFile(env, bridge_, request);
    } catch (const velsys::RuntimeError& e) {
      return e.number();
    }
    return 0;
  }

  // Puts a previous document at the output's name, or none.
  void Previous(bool present) {
    std::filesystem::remove(out_);
    if (present) std::ofstream(out_, std::ios::binary) << kPreviousDocument;
  }

  // The previous document is there as it was (or there is none), and no
  // replacement is left beside it.
  void ExpectPreviousKept(bool present, const std::string& what) {
    if (present) {
      EXPECT_EQ(FileText(out_), kPreviousDocument) << what;
    } else {
      EXPECT_FALSE(std::filesystem::exists(out_)) << what;
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
      EXPECT_FALSE(entry.path().filename().string().starts_with(".out.xml.")) << what << ": " << entry.path();
  }

  static constexpr std::string_view kPreviousDocument = "<?xml version=\"1.0\" ?>\r\n<previous/>\r\n";
  using XmlFileRequest = velmora::xmlexport::XmlFileRequest;
  std::string out_ = dir_ / "out.xml";
  velcom::ComPtr<halyard::IHalyardLink> bridge_;
};

TEST_F(XmlExport, WithRoomEnoughTheDocumentIsComplete) {
  FillingDiskEnv env(64 << 20);
  EXPECT_EQ(Run(env, "kvCOA"), 0);
  EXPECT_EQ(ReadValid(out_).root["Records"].All("Account").size(), 3000u);
}

TEST_F(XmlExport, AFullDiskEndsTheExportAndKeepsThePreviousDocument) {
  for (const std::string query : {"kvCOA", "kvPayrollWorld"}) {
    for (const std::size_t capacity : {std::size_t{0}, std::size_t{100}, std::size_t{300000}}) {
      std::filesystem::remove(dir_ / "halyard.log");
      const bool previous = capacity != 100;
      Previous(previous);
      FillingDiskEnv env(capacity);
      EXPECT_EQ(Run(env, query), velsys::kErrDiskFull) << query << " " << capacity;
      ExpectPreviousKept(previous, query + " " + std::to_string(capacity));
      EXPECT_TRUE(TemporaryFiles().empty());
      // The combined document stops at its first section that cannot be written.
      if (query == "kvPayrollWorld" && capacity == 300000) {
        EXPECT_LT(BridgeCalls().size(), 7u);
      }
    }
  }
}

TEST_F(XmlExport, AnInterruptEndsTheExportAndKeepsThePreviousDocument) {
  for (const std::string query : {"kvCOA", "kvPayrollWorld"}) {
    for (const int pumps : {0, 1500}) {
      const bool previous = pumps > 0;
      Previous(previous);
      InterruptingEnv env(pumps);
      EXPECT_EQ(Run(env, query), velsys::kErrUserInterrupt) << query << " " << pumps;
      ExpectPreviousKept(previous, query + " " + std::to_string(pumps));
      EXPECT_TRUE(TemporaryFiles().empty());
    }
  }
}

TEST_F(XmlExport, AnExistingDocumentIsReplaced) {
  std::ofstream(out_) << "an older, longer document that must not survive in part";
  EXPECT_EQ(Run(velsys::Env::Default(), "kvTerms"), 0);
  EXPECT_TRUE(FileText(out_).starts_with("<?xml version=\"1.0\" encoding=\"WINDOWS-1258\" ?>\r\n<kvTerms>\r\n"));
  EXPECT_TRUE(ReadValid(out_).well_formed);
}

}  // namespace
}  // namespace xmlexport_test
