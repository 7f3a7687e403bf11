/*
 * Keeps one process-wide pointer to a replacement Env, which Current() consults on each call
 * before falling back to Default(). Overrides nest by remembering the pointer they displaced, so
 * they must end in reverse order of creation.
 */
#include "platform/sys/env.h"

#include <atomic>

namespace velsys {
namespace {

std::atomic<Env*> current_override{nullptr};

}  // namespace

Env& Env::Current() {
  Env* env = current_override.load();
  return env ? *env : Default();
}

std::optional<std::string> Env::GetSetting(std::string_view application, std::string_view section,
                                           std::string_view key) {
  std::error_code ignored;
  return GetSetting(application, section, key, ignored);
}

ScopedEnvOverride::ScopedEnvOverride(Env& env) : previous_(current_override.exchange(&env)) {}

ScopedEnvOverride::~ScopedEnvOverride() { current_override.store(previous_); }

}  // namespace velsys
