/*
 * Keeps the registration tree in one JSON file and gives callers whole copies of it. A read parses
 * the file into a map; Registry::Update does the same under a lock, lets the callback edit the
 * map, writes a temporary file and renames it over the store. Because the rename swaps the file in
 * one step, Read and Value need no lock. Failures to read or write pass through StoreFailure,
 * which leaves a description beside the error code.
 */
#include "platform/com/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/com/error_info.h"

namespace velcom {
namespace fs = std::filesystem;
namespace {

constexpr const char kFormat[] = "velcom-registry 1";

// Folds ASCII letters only and ignores the locale, so the order of keys does not vary with the
// user's settings.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// An open descriptor, closed on every path.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

bool MakePrivateDirectory(const fs::path& dir) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return true;
  // The parent's result can be ignored: if it could not be made, the mkdir below fails too and
  // sets errno for the caller. EEXIST covers another process creating the directory after the
  // check above.
  if (!dir.parent_path().empty() && dir.parent_path() != dir) MakePrivateDirectory(dir.parent_path());
  return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// What is wrong with a store's text, or "" when it is a store.
std::string Parse(const std::string& text, RegistryTree* tree) {
  tree->clear();
  if (text.empty()) return "";
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    // "[json.exception.parse_error.101] parse error at line 1, ...": the part after the tag.
    const std::string_view what = e.what();
    const auto tag_end = what.find("] ");
    return "it is not JSON (" + std::string(tag_end == std::string_view::npos ? what : what.substr(tag_end + 2)) + ")";
  }
  if (!doc.is_object() || !doc.contains("format") || doc["format"] != kFormat)
    return std::string("it does not say \"format\": \"") + kFormat + "\"";
  const auto keys = doc.find("keys");
  if (keys == doc.end() || !keys->is_object()) return "its \"keys\" are missing or not an object";
  for (const auto& [path, values] : keys->items()) {
    if (!values.is_object()) return "key \"" + path + "\" is not an object";
    RegistryValues& out = (*tree)[path];
    for (const auto& [name, value] : values.items()) {
      if (!value.is_string()) return "value \"" + name + "\" of key \"" + path + "\" is not a string";
      out[name] = value.get<std::string>();
    }
  }
  return "";
}

// Fails with `hr`, leaving a description that names the store and what is
// wrong with it for whoever reports the failure.
HRESULT StoreFailure(HRESULT hr, const fs::path& path, const std::string& problem) {
  const bool reading = hr == REGDB_E_READREGDB;
  SetErrorInfo(
      {hr, "velcom",
       "The registration store " + path.string() + (reading ? " cannot be read: " : " cannot be written: ") + problem});
  return hr;
}

std::string Serialize(const RegistryTree& tree) {
  nlohmann::ordered_json keys = nlohmann::ordered_json::object();
  for (const auto& [path, values] : tree) {
    nlohmann::ordered_json v = nlohmann::ordered_json::object();
    for (const auto& [name, value] : values) v[name] = value;
    keys[path] = std::move(v);
  }
  nlohmann::ordered_json doc;
  doc["format"] = kFormat;
  doc["keys"] = std::move(keys);
  return doc.dump(1) + "\n";
}

HRESULT ReadFile(const fs::path& path, RegistryTree* tree) {
  std::error_code ec;
  // exists also returns false when the check itself fails, so ec separates an absent store, which
  // is valid and empty, from one that cannot be examined.
  if (!fs::exists(path, ec)) {
    tree->clear();
    return ec ? StoreFailure(REGDB_E_READREGDB, path, ec.message()) : S_OK;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return StoreFailure(REGDB_E_READREGDB, path, std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  const std::string problem = Parse(text.str(), tree);
  if (problem.empty()) return S_OK;
  // Parse may have filled in some keys before it met the bad one, so the partial tree is dropped.
  tree->clear();
  return StoreFailure(REGDB_E_READREGDB, path,
                      problem + "; move it aside, then register again (velmora register, halyard --regserver)");
}

bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char x = Lower(a[i]), y = Lower(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

fs::path Registry::Location() {
  if (const char* explicit_path = std::getenv("VELCOM_REGISTRY"); explicit_path && *explicit_path) return explicit_path;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) return fs::path(data) / "velcom" / "registry";
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/") / ".local" / "share" / "velcom" / "registry";
}

HRESULT Registry::Read(RegistryTree* tree) { return ReadFile(Location(), tree); }

HRESULT Registry::Update(const std::function<void(RegistryTree&)>& change) {
  const fs::path path = Location();
  // Reads errno when called, so it must run before any other call that could change it; that is
  // why the error paths below take hr before unlink.
  auto cannot_write = [&] { return StoreFailure(REGDB_E_WRITEREGDB, path, std::strerror(errno)); };
  if (!MakePrivateDirectory(path.parent_path())) return cannot_write();
  // The lock sits in its own file because the rename below replaces the store's inode, and a lock
  // on the old one would not hold back a writer that opens the new one.
  const fs::path lock_path = path.string() + ".lock";
  Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (lock.get() < 0) return cannot_write();
  while (::flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return cannot_write();
  }
  RegistryTree tree;
  // An unreadable store ends the update here, before change runs, so a damaged file is not
  // overwritten.
  if (HRESULT hr = ReadFile(path, &tree); Failed(hr)) return hr;
  change(tree);

  const std::string data = Serialize(tree);
  // The temporary file is in the store's own directory, since rename cannot cross file systems.
  const fs::path temp = path.string() + ".new." + std::to_string(::getpid());
  {
    Fd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (out.get() < 0) return cannot_write();
    ::fchmod(out.get(), 0600);
    // The data is flushed before the rename, lest a crash leave the store's name on a file whose
    // contents had not reached the disk.
    if (!WriteAll(out.get(), data) || ::fsync(out.get()) != 0) {
      const HRESULT hr = cannot_write();
      ::unlink(temp.c_str());
      return hr;
    }
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const HRESULT hr = cannot_write();
    ::unlink(temp.c_str());
    return hr;
  }
  return S_OK;
}

std::optional<std::string> Registry::Value(std::string_view key, std::string_view name) {
  RegistryTree tree;
  if (Failed(Read(&tree))) return std::nullopt;
  auto k = tree.find(key);
  if (k == tree.end()) return std::nullopt;
  auto v = k->second.find(name);
  if (v == k->second.end()) return std::nullopt;
  return v->second;
}

void DeleteKeyTree(RegistryTree& tree, std::string_view key) {
  // The trailing separator keeps siblings apart: deleting ...\1.1 leaves ...\1.10 alone. The whole
  // map is scanned because a subtree need not be contiguous: '.' sorts before '\', so Foo.1 falls
  // between Foo and Foo\CLSID.
  const std::string prefix = std::string(key) + "\\";
  for (auto it = tree.begin(); it != tree.end();) {
    const std::string_view path = it->first;
    const bool below = path.size() > prefix.size() && !CaseInsensitiveLess{}(path.substr(0, prefix.size()), prefix) &&
                       !CaseInsensitiveLess{}(prefix, path.substr(0, prefix.size()));
    const bool same = !CaseInsensitiveLess{}(path, key) && !CaseInsensitiveLess{}(key, path);
    it = (below || same) ? tree.erase(it) : std::next(it);
  }
}

}  // namespace velcom
