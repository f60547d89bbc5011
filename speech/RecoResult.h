#pragma once
// A recognised phrase as the recognition context delivers it: its elements
// (the words heard and the text shown for them). RecoPhraseInfo gives the
// phrase text; what the phrase means is left to the phrase interpreter.

#include <string>
#include <vector>

#include "speech/PhraseElement.h"

namespace orvim {

class RecoPhraseInfo {
public:
  RecoPhraseInfo() = default;
  explicit RecoPhraseInfo(std::vector<PhraseElement> elements) : m_elements(std::move(elements)) {}

  // The text of count elements from firstElement (count -1: all that follow),
  // separated by single spaces; with useReplacements the display texts,
  // otherwise the words spoken. Elements with an empty text add nothing.
  std::string GetText(int firstElement = 0, int count = -1, bool useReplacements = true) const;
  const std::vector<PhraseElement>& elements() const { return m_elements; }

private:
  std::vector<PhraseElement> m_elements;
};

class RecoResult {
public:
  RecoResult() = default;
  explicit RecoResult(std::vector<PhraseElement> elements, bool continuesUtterance = false)
      : m_phraseInfo(std::move(elements)), m_continuesUtterance(continuesUtterance) {}

  const RecoPhraseInfo& PhraseInfo() const { return m_phraseInfo; }
  // The phrase follows another of the same utterance, said in one breath
  // ("to the power of" in "two to the power of three equals").
  bool continuesUtterance() const { return m_continuesUtterance; }

private:
  RecoPhraseInfo m_phraseInfo;
  bool m_continuesUtterance = false;
};

}  // namespace orvim
