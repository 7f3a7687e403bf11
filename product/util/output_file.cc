#include "product/util/output_file.h"

#include "platform/sys/caller_path.h"
#include "product/util/strings.h"

namespace velmora::util {
namespace {

// The separator to extend a path with: the one it already uses, "\" when it
// uses none or both.
char SeparatorOf(std::string_view path) {
  const bool backslash = path.find('\\') != std::string_view::npos;
  const bool slash = path.find('/') != std::string_view::npos;
  return slash && !backslash ? '/' : '\\';
}

std::string FileNameOf(std::string_view baseName, std::string_view extension) {
  std::string name(baseName);
  name.push_back('.');
  name.append(extension);
  return name;
}

// Only prefixes rooted at a drive or at the root ("\" or "/", the same
// directory) are ever created.
bool IsRooted(std::string_view prefix) {
  return prefix.find(":\\") != std::string_view::npos || prefix.find(":/") != std::string_view::npos ||
         (!prefix.empty() && velsys::IsPathSeparator(prefix.front()));
}

}  // namespace

void TextOutputFile::Write(std::string_view utf8) {
  if (error_) return;
  // ASCII is the same in every code page: it goes as it stands, and only
  // what follows the first other character is converted.
  const std::size_t ascii = velsys::AsciiPrefixLength(utf8);
  if (ascii == utf8.size()) {
    error_ = file_->Append(utf8);
    return;
  }
  converted_.assign(utf8.data(), ascii);
  page_.AppendAnsi(utf8.substr(ascii), converted_);
  error_ = file_->Append(converted_);
}

void TextOutputFile::WriteInCodePage(std::string_view text) {
  if (!error_) error_ = file_->Append(text);
}

void TextOutputFile::WriteLine(std::string_view utf8) {
  Write(utf8);
  if (!error_) error_ = file_->Append("\r\n");
}

std::error_code TextOutputFile::Close() {
  // A file that missed a write is incomplete: it never takes the name.
  if (error_) {
    file_->Discard();
    return error_;
  }
  error_ = file_->Close();
  return error_;
}

int PreparePath(velsys::Env& env, std::string& path, std::string_view baseName, std::string_view extension) {
  int result = kOutputReady;
  if (!path.empty() && velsys::IsPathSeparator(path.back())) {
    path.append(FileNameOf(baseName, extension));
  }
  if (!env.FileExists(path) && env.DirectoryExists(path)) {
    if (!path.empty() && velsys::IsPathSeparator(path.back())) path.pop_back();
    path.push_back(SeparatorOf(path));
    path.append(FileNameOf(baseName, extension));
  }
  const std::size_t last_separator = path.find_last_of("\\/");
  if (last_separator == std::string::npos) return result;
  const std::string_view directory = TrimSpaces(std::string_view(path).substr(0, last_separator));
  if (!directory.empty() && !env.DirectoryExists(directory)) {
    result = MakeDirectoryTree(env, directory);
  }
  return result;
}

int MakeDirectoryTree(velsys::Env& env, std::string_view directory) {
  std::string tree(directory);
  if (tree.empty() || !velsys::IsPathSeparator(tree.back())) tree.push_back(SeparatorOf(tree));
  for (std::size_t at = tree.find_first_of("\\/"); at != std::string::npos; at = tree.find_first_of("\\/", at + 1)) {
    const std::string_view prefix = std::string_view(tree).substr(0, at);
    if (IsRooted(prefix) && !env.DirectoryExists(prefix) && env.CreateDirectory(prefix)) {
      return kCreateDirectoryFailed;
    }
  }
  return kOutputReady;
}

OpenedOutputFile OpenOutputFile(velsys::Env& env, std::string& fileName, std::string_view baseName,
                                std::string_view extension) {
  fileName = std::string(TrimSpaces(fileName));
  if (fileName.empty()) fileName = FileNameOf(baseName, extension);
  OpenedOutputFile opened;
  opened.status = PreparePath(env, fileName, baseName, extension);
  if (opened.status != kOutputReady) return opened;
  std::error_code error;
  auto file = env.OpenForReplacing(fileName, error);
  if (!file) {
    opened.status = env.FileExists(fileName) ? kDeleteFailed : kOpenFailed;
    return opened;
  }
  opened.file = std::make_unique<TextOutputFile>(std::move(file), env.AnsiCodePage());
  return opened;
}

}  // namespace velmora::util
