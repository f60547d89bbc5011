#pragma once
// Where the adaptation finds sphinxtrain's and sphinxbase's programs, and
// which of them are missing.

#include <QString>

namespace orvim {

// Where sphinxtrain's programs are installed (ORVIM_SPHINXTRAIN_DIR, when
// set, names another folder).
inline constexpr const char* kSphinxtrainDir = "/usr/lib/sphinxtrain";

// The folder sphinxtrain's programs are taken from.
QString sphinxtrainDir();

// The path of one of the programs adaptation runs (bw and map_adapt from
// sphinxtrain's folder, the others from PATH); empty when it is not there.
QString adaptationToolPath(const char* name);

// What adaptation needs that is not installed, as a message naming the
// Debian packages that bring it; empty when everything is there.
QString missingAdaptationTools();

}  // namespace orvim
