// Output files whose name a caller may give as a full path, as a directory, or
// not at all; the text written to them is in the system ANSI code page.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/sys/codepage.h"
#include "platform/sys/env.h"
#include "platform/sys/file.h"

namespace velmora::util {

// Status codes of PreparePath, MakeDirectoryTree and OpenOutputFile.
enum OutputFileStatus : int {
  kOutputReady = 1,
  kOpenFailed = -1,    // opening the file failed
  kDeleteFailed = -2,  // an existing file of that name cannot be replaced
  kCreateDirectoryFailed = -3,
};

// Text written in the code page, each line ended by CR LF. A write error
// sticks and is reported by error() and Close().
class TextOutputFile {
 public:
  TextOutputFile(std::unique_ptr<velsys::WritableFile> file, const velsys::CodePage& page)
      : file_(std::move(file)), page_(page) {}

  void Write(std::string_view utf8);
  void WriteLine(std::string_view utf8);
  // Text already in the output's code page, written as it stands.
  void WriteInCodePage(std::string_view text);
  const velsys::CodePage& page() const { return page_; }
  std::error_code error() const { return error_; }
  // Closes the complete file: a replacement takes the old file's place now.
  std::error_code Close();
  // Closes it without keeping it: the file it was to replace stays as it was.
  void Discard() { file_->Discard(); }
  // See velsys::WritableFile::StillInPlace.
  bool StillInPlace() const { return file_->StillInPlace(); }

 private:
  std::unique_ptr<velsys::WritableFile> file_;
  const velsys::CodePage& page_;
  std::string converted_;
  std::error_code error_;
};

struct OpenedOutputFile {
  int status = kOpenFailed;  // kOutputReady, or a negative code
  std::unique_ptr<TextOutputFile> file;
};

// Completes path in place: a path ending in a separator, or naming an existing
// directory, gets "baseName.extension" appended, and a missing directory part
// is created with MakeDirectoryTree. An existing file of the resulting name is
// left as it is, for OpenOutputFile to replace.
int PreparePath(velsys::Env& env, std::string& path, std::string_view baseName, std::string_view extension);

// Creates every missing directory along the path that is rooted at a drive
// ("C:\a\b") or at the root ("\a\b" as "/a/b"); other prefixes are never
// created. kOutputReady, or kCreateDirectoryFailed at the first directory that
// cannot be created.
int MakeDirectoryTree(velsys::Env& env, std::string_view directory);

// Trims fileName (an empty one becomes "baseName.extension"), prepares it with
// PreparePath and opens its replacement for writing text (Env::OpenForReplacing):
// an existing file stays as it was until the new one is closed complete.
// kDeleteFailed when a file of that name exists and cannot be replaced (its
// folder refuses new files, say), kOpenFailed for any other failure to open.
// fileName holds the completed name afterwards.
OpenedOutputFile OpenOutputFile(velsys::Env& env, std::string& fileName, std::string_view baseName,
                                std::string_view extension);

}  // namespace velmora::util
