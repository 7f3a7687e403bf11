/*
 * Builds the zip with libzip in a growable memory source, then reads the finished bytes back from
 * that source into a string. The parts are only registered in the loop and are read when zip_close
 * writes the archive, so their bytes must stay unchanged until then. Failures throw WorkbookError.
 */
#include "platform/excel/package/package_builder.h"

#include <zip.h>

#include <memory>

#include "platform/excel/package/workbook_error.h"

namespace velexcel {
namespace {

// Frees one reference, not necessarily the source itself, as libzip counts references.
struct SourceReleaser {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using SourceRef = std::unique_ptr<zip_source_t, SourceReleaser>;

[[noreturn]] void Fail(const char* what, zip_error_t* error) {
  std::string text = std::string("cannot build a package: ") + what + ": " + zip_error_strerror(error);
  throw WorkbookError(text);
}

}  // namespace

std::string BuildPackage(const std::vector<PackagePart>& parts, PartCompression compression) {
  zip_error_t error;
  zip_error_init(&error);
  SourceRef buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
  if (!buffer) Fail("buffer", &error);
  // The archive takes one reference and drops it when closed; ours keeps the written bytes.
  zip_source_keep(buffer.get());
  zip_t* zip = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error);
  if (zip == nullptr) {
    // A failed open took no reference, so the extra one is dropped here and `buffer` drops its
    // own.
    zip_source_free(buffer.get());
    Fail("open", &error);
  }
  for (const auto& [name, bytes] : parts) {
    // The final 0 tells libzip not to free the bytes, which still belong to `parts`.
    zip_source_t* data = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
    const zip_int64_t index = data == nullptr ? -1 : zip_file_add(zip, name.c_str(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0 ||
        (compression == PartCompression::kStore && zip_set_file_compression(zip, index, ZIP_CM_STORE, 0) < 0)) {
      // The archive owns the source once zip_file_add succeeds; before that it must be freed here.
      if (data && index < 0) zip_source_free(data);
      // The message is copied first because zip_discard frees the archive that holds it.
      std::string text = std::string("cannot build a package: ") + zip_strerror(zip);
      zip_discard(zip);
      throw WorkbookError(text);
    }
  }
  if (zip_close(zip) < 0) {
    std::string text = std::string("cannot build a package: ") + zip_strerror(zip);
    zip_discard(zip);
    throw WorkbookError(text);
  }
  zip_stat_t stat;
  if (zip_source_stat(buffer.get(), &stat) < 0 || zip_source_open(buffer.get()) < 0) {
    Fail("read back", zip_source_error(buffer.get()));
  }
  std::string out(static_cast<std::size_t>(stat.size), '\0');
  const zip_int64_t n = zip_source_read(buffer.get(), out.data(), out.size());
  zip_source_close(buffer.get());
  // A short read counts as a failure, so a truncated package is never returned.
  if (n < 0 || static_cast<std::size_t>(n) != out.size()) Fail("read back", zip_source_error(buffer.get()));
  zip_error_fini(&error);
  return out;
}

}  // namespace velexcel
