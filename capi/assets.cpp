// The engine's asset store, read by the document through its asset-library view.
#include "capi/engine.h"

namespace dulko::capi {

bool EngineAssets::has(const std::string& id) const { return entries_.contains(id); }

const std::string* EngineAssets::bytes(const std::string& id) const {
  auto it = entries_.find(id);
  return it != entries_.end() ? &it->second : nullptr;
}

void EngineAssets::add(const std::string& id, std::string bytes) { entries_.try_emplace(id, std::move(bytes)); }

}  // namespace dulko::capi
