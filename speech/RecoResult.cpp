/*
 * Joins the texts of a range of phrase elements into one string.
 */
#include "speech/RecoResult.h"

#include <algorithm>

namespace orvim {

std::string RecoPhraseInfo::GetText(int firstElement, int count, bool useReplacements) const {
  const auto size = static_cast<int>(m_elements.size());
  // Out-of-range starts are clamped. With 3 elements, firstElement 1 and count 5, last is min(3,
  // 6) = 3.
  const int first = std::clamp(firstElement, 0, size);
  const int last = count < 0 ? size : std::min(size, first + count);
  std::string text;
  for (int i = first; i < last; ++i) {
    const PhraseElement& e = m_elements[static_cast<std::size_t>(i)];
    const std::string& part = useReplacements ? e.display : e.lexical;
    if (part.empty()) continue;
    if (!text.empty()) text += ' ';
    text += part;
  }
  return text;
}

}  // namespace orvim
