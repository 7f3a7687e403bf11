/*
 * Undoes one export's writes to the query options when the export fails, by comparing snapshots of
 * the options section: found_, the state to return to; left_, the state when this export released
 * the lock; and a fresh read. Lock and Unlock maintain the first two, and the destructor puts back
 * the keys that differ unless Keep was called. Once the lock has been released, left_ tells this
 * export's changes from those of others.
 */
#include "product/acquire/query_options_change.h"

#include <algorithm>
#include <set>

#include "product/acquire/query_settings.h"

namespace velmora::acquire {
namespace {

// The store matches names without regard to the case of ASCII letters.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

template <class Map>
const std::string* Find(const Map& options, const std::string& key) {
  const auto it = options.find(key);
  return it == options.end() ? nullptr : &it->second;
}

bool SameValue(const std::string* a, const std::string* b) { return a == nullptr ? b == nullptr : b && *a == *b; }

}  // namespace

// Keys that differ only in ASCII case are one key here, so a respelled key is not taken for a
// removal and an addition.
bool QueryOptionsChange::NameLess::operator()(std::string_view a, std::string_view b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return LowerAscii(x) < LowerAscii(y); });
}

std::optional<QueryOptionsChange::Options> QueryOptionsChange::Read() const {
  std::error_code error;
  const std::vector<velsys::Setting> all = env_.ListSettings(error);
  // No value means unknown, unlike the empty map of a section without keys, which would make every
  // option look deleted.
  if (error) return std::nullopt;
  Options options;
  for (const velsys::Setting& setting : all) {
    if (SameName(setting.application, kSettingsApplication) && SameName(setting.section, kSettingsSection))
      options.emplace(setting.key, setting.value);
  }
  return options;
}

void QueryOptionsChange::Lock() {
  lock_ = LockQueryOptions(env_);
  released_ = false;
  const std::optional<Options> now = Read();
  if (!started_) {
    started_ = true;
    found_ = now;
    return;
  }
  if (!found_ || !left_ || !now) return;
  // Keys another export changed while the lock was free are its own now.
  std::set<std::string, NameLess> keys;
  for (const auto& [key, value] : *left_) keys.insert(key);
  for (const auto& [key, value] : *now) keys.insert(key);
  for (const std::string& key : keys) {
    const std::string* current = Find(*now, key);
    // With 1 in found_, 2 in left_ and 3 now, another export wrote the 3 and found_ takes it; with
    // 2 now, found_ keeps 1.
    if (SameValue(Find(*left_, key), current)) continue;
    if (current)
      (*found_)[key] = *current;
    else
      found_->erase(key);
  }
}

void QueryOptionsChange::Unlock() {
  // Read before the lock goes, or another export's write could be noted as this one's.
  left_ = Read();
  lock_.reset();
  released_ = true;
}

QueryOptionsChange::~QueryOptionsChange() {
  if (kept_ || !started_ || !found_) return;
  PutBack();
}

void QueryOptionsChange::PutBack() {
  // Held since this export last wrote, every change is its own; otherwise
  // only the keys that still hold what it left.
  if (released_) lock_ = LockQueryOptions(env_);
  const std::optional<Options> now = Read();
  if (!now || (released_ && !left_)) return;
  std::set<std::string, NameLess> keys;
  for (const auto& [key, value] : *found_) keys.insert(key);
  for (const auto& [key, value] : *now) keys.insert(key);
  for (const std::string& key : keys) {
    const std::string* current = Find(*now, key);
    const std::string* wanted = Find(*found_, key);
    if (SameValue(current, wanted)) continue;
    // With no key in found_ and 5 in left_, a current 5 is deleted, while a current 7 is another
    // export's and stays.
    if (released_ && !SameValue(current, Find(*left_, key))) continue;
    if (wanted)
      env_.SaveSetting(kSettingsApplication, kSettingsSection, key, *wanted);
    else
      env_.DeleteSetting(kSettingsApplication, kSettingsSection, key);
  }
  lock_.reset();
}

}  // namespace velmora::acquire
