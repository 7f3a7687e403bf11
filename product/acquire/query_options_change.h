// The query options one export writes, put back as they were when the export
// fails: a failed export leaves the settings store as it found it, so that a
// value the bridge refused does not fail every later export that leaves that
// key alone.
//
//   QueryOptionsChange options(env);
//   options.Lock();    // before the first option write
//   ... SaveQuerySetting, SaveExportQueryOptions ...
//   options.Unlock();  // once the bridge has read them
//   ... the output is written ...
//   options.Keep();    // the export succeeded
//
// Without Keep(), the destructor holds the user's lock on the query options
// (taking it again when it was released) while it puts back every key of the
// options section that changed: its earlier value, or no key where there was
// none. A key another export changed after this one released the lock is that
// export's and stays. Putting back is best effort: the export's own failure is
// what the caller hears of.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sys/env.h"

namespace velmora::acquire {

class QueryOptionsChange {
 public:
  explicit QueryOptionsChange(velsys::Env& env) : env_(env) {}
  ~QueryOptionsChange();
  QueryOptionsChange(const QueryOptionsChange&) = delete;
  QueryOptionsChange& operator=(const QueryOptionsChange&) = delete;

  // Takes the user's lock on the query options (LockQueryOptions). The first
  // time, notes the options as they are; later, takes what other exports
  // wrote meanwhile as the state to go back to.
  void Lock();
  // Notes the options as this export leaves them and releases the lock.
  void Unlock();
  void Keep() { kept_ = true; }

 private:
  struct NameLess {
    bool operator()(std::string_view a, std::string_view b) const;
  };
  using Options = std::map<std::string, std::string, NameLess>;

  // The keys of the options section; empty when the store cannot be read.
  std::optional<Options> Read() const;
  void PutBack();

  velsys::Env& env_;
  std::unique_ptr<velsys::Env::Lock> lock_;
  bool started_ = false;
  bool released_ = false;  // by Unlock, since the last Lock
  bool kept_ = false;
  std::optional<Options> found_;  // what a failure goes back to; empty: unknown, nothing is put back
  std::optional<Options> left_;   // as this export left them when it last released the lock
};

}  // namespace velmora::acquire
