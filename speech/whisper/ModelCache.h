#pragma once
// Finds a model in the cache the model hub's own client (huggingface_hub)
// downloads into, laid out as it lays it out:
//   <cache>/models--ORG--NAME/refs/main      the revision's commit
//   <cache>/models--ORG--NAME/snapshots/REV/ the files of that revision
// The cache is HF_HUB_CACHE, else HF_HOME/hub, else
// XDG_CACHE_HOME/huggingface/hub, else ~/.cache/huggingface/hub. It never
// downloads anything and does not check the files: Model::load does.

#include <optional>
#include <string>
#include <string_view>

namespace orvim::whisper {

// The cache folder the client would use now.
std::string hubCacheFolder();

// The snapshot folder of repoId ("openai/whisper-tiny.en") at revision (a
// branch name under refs/), or nothing when the cache has no such snapshot.
std::optional<std::string> findCachedModel(std::string_view repoId, std::string_view revision = "main");

}  // namespace orvim::whisper
