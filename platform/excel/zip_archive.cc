/*
 * Opens a zip container from a path or from bytes in memory and reads its entries by index on the
 * calling thread. Locate turns a name into the index that Stream and Read take. Stream inflates
 * through one fixed buffer and checks the running total against the cap before each delivery, and
 * Read is Stream with a sink that appends to a string.
 */
#include "platform/excel/zip_archive.h"

#include <vector>

#include "platform/excel/workbook_error.h"

namespace velexcel {
namespace {

struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

std::string ErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

}  // namespace

ZipArchive::ZipArchive(zip_t* zip, std::string bytes) : zip_(zip), bytes_(std::move(bytes)) {}

// The null check serves OpenBytes, whose half-built archive is destroyed this way when an error is
// thrown.
ZipArchive::~ZipArchive() {
  if (zip_) zip_discard(zip_);
}

std::unique_ptr<ZipArchive> ZipArchive::OpenFile(const std::filesystem::path& path) {
  int code = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (zip == nullptr) {
    throw WorkbookError("cannot open " + path.string() + " as a workbook: " + ErrorText(code));
  }
  return std::unique_ptr<ZipArchive>(new ZipArchive(zip, {}));
}

std::unique_ptr<ZipArchive> ZipArchive::OpenBytes(std::string bytes) {
  // The archive must own its bytes before libzip sees their address.
  std::unique_ptr<ZipArchive> archive(new ZipArchive(nullptr, std::move(bytes)));
  zip_error_t error;
  zip_error_init(&error);
  // libzip keeps this address and reads from it later. It stays valid because the archive lives on
  // the heap and cannot be copied.
  zip_source_t* source = zip_source_buffer_create(archive->bytes_.data(), archive->bytes_.size(), 0, &error);
  if (source == nullptr) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw WorkbookError("cannot read a workbook from memory: " + text);
  }
  archive->zip_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (archive->zip_ == nullptr) {
    // Ownership of the source passes to the archive only when the open succeeds.
    zip_source_free(source);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw WorkbookError("cannot read a workbook from memory: " + text);
  }
  zip_error_fini(&error);
  return archive;
}

std::uint64_t ZipArchive::entry_count() const {
  const zip_int64_t n = zip_get_num_entries(zip_, 0);
  // A negative count signals an error; cast to unsigned it would become a huge loop bound.
  return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

std::string ZipArchive::name(std::uint64_t index) const {
  const char* text = zip_get_name(zip_, index, ZIP_FL_ENC_RAW);
  // An index without an entry gives a null name, reported as an empty string.
  return text ? text : "";
}

std::optional<std::uint64_t> ZipArchive::Locate(std::string_view name) const {
  // libzip wants a terminated string, which a string_view does not promise.
  const std::string key(name);
  const zip_int64_t index = zip_name_locate(zip_, key.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_RAW);
  if (index < 0) return std::nullopt;
  return static_cast<std::uint64_t>(index);
}

void ZipArchive::Stream(std::uint64_t index, std::uint64_t cap,
                        const std::function<void(const char*, std::size_t)>& sink) const {
  ZipFile file(zip_fopen_index(zip_, index, 0));
  if (!file) {
    throw WorkbookError("cannot read part " + name(index) + ": " + zip_strerror(zip_));
  }
  std::vector<char> buffer(1 << 16);
  std::uint64_t total = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
    if (n < 0) {
      throw WorkbookError("part " + name(index) + " is damaged: " + zip_file_strerror(file.get()));
    }
    if (n == 0) break;
    // The total counts bytes really inflated, not the size the directory states. With a cap of
    // 100000 and full reads, the first 65536 bytes reach the sink and the second read, at 131072,
    // throws.
    total += static_cast<std::uint64_t>(n);
    if (total > cap) {
      throw WorkbookError("part " + name(index) + " is larger than this engine reads (" +
                          std::to_string(cap) + " bytes)");
    }
    sink(buffer.data(), static_cast<std::size_t>(n));
  }
}

std::string ZipArchive::Read(std::uint64_t index, std::uint64_t cap) const {
  std::string bytes;
  Stream(index, cap, [&](const char* data, std::size_t size) { bytes.append(data, size); });
  return bytes;
}

}  // namespace velexcel
