#pragma once
// The files of a PocketSphinx acoustic model that adaptation reads or
// rebuilds for sphinxtrain: feat.params, and mixture_weights made from the
// decoder's sendump.

#include <map>
#include <optional>
#include <string>

namespace orvim {

// The parameters of a feat.params file, name (with its dash) to value; a
// file that cannot be read gives none.
std::map<std::string, std::string> readFeatParams(const std::string& path);

// Rebuilds sphinxtrain's mixture_weights at out from the decoder's quantised
// sendump. Returns the reason when it cannot.
std::optional<std::string> writeMixtureWeights(const std::string& sendump, const std::string& out);

}  // namespace orvim
