/*
 * Turns a repository id and a revision into a local snapshot folder using environment variables
 * and file lookups alone. The id's two halves and the revision are checked as plain names before
 * any path is built, then the commit read from the ref file selects the snapshot. Each lookup that
 * fails gives an empty result, not an exception.
 */
#include "speech/whisper/ModelCache.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace orvim::whisper {
namespace {

// Unset and empty variables both come back empty, so an empty HF_HUB_CACHE falls through to the
// next choice.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// A name the hub gives a repository part, a branch or a commit: nothing that
// could step out of the cache folder.
bool plainName(std::string_view s) {
  // Dots are legal characters, as in "whisper-tiny.en", so the two names that would move between
  // folders need their own test.
  if (s.empty() || s == "." || s == ".." || s.size() > 255) return false;
  for (char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::string hubCacheFolder() {
  if (std::string cache = environment("HF_HUB_CACHE"); !cache.empty()) return cache;
  if (std::string cache = environment("HUGGINGFACE_HUB_CACHE"); !cache.empty()) return cache;
  if (std::string home = environment("HF_HOME"); !home.empty()) return home + "/hub";
  if (std::string xdg = environment("XDG_CACHE_HOME"); !xdg.empty()) return xdg + "/huggingface/hub";
  return environment("HOME") + "/.cache/huggingface/hub";
}

std::optional<std::string> findCachedModel(std::string_view repoId, std::string_view revision) {
  const std::size_t slash = repoId.find('/');
  if (slash == std::string_view::npos || !plainName(repoId.substr(0, slash)) ||
      !plainName(repoId.substr(slash + 1)) || !plainName(revision)) {
    return std::nullopt;
  }
  const std::string repo = hubCacheFolder() + "/models--" + std::string(repoId.substr(0, slash)) + "--" +
                           std::string(repoId.substr(slash + 1));
  std::ifstream ref(repo + "/refs/" + std::string(revision));
  std::string commit;
  // The commit becomes part of a path too, so text from the ref file passes the same check.
  if (!std::getline(ref, commit) || !plainName(commit)) return std::nullopt;
  const std::string snapshot = repo + "/snapshots/" + commit;
  std::error_code error;
  // The error_code overload reports a failed lookup as false, without throwing.
  if (!std::filesystem::is_directory(snapshot, error)) return std::nullopt;
  return snapshot;
}

}  // namespace orvim::whisper
