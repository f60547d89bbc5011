#pragma once
// The one command grammar of a recognition context: loads its rules from an
// XML grammar file and switches all top-level rules on and off together.
// Owned by its RecoContext; recognition itself is the context's.

#include <string>

namespace orvim {

class RecoContext;

enum class SpeechLoadOption { SLOStatic = 0, SLODynamic = 1 };
enum class SpeechRuleState { SGDSInactive = 0, SGDSActive = 1 };

class RecoGrammar {
public:
  RecoGrammar(RecoContext& context, int grammarId) : m_context(context), m_grammarId(grammarId) {}

  int grammarId() const { return m_grammarId; }

  // Reads, checks and compiles the file and hands it to the recogniser;
  // raises OrvimError (naming line and word or element) when it cannot. Both
  // options load the same way: the file is read once, now.
  void CmdLoadFromFile(const std::string& path, SpeechLoadOption option);
  // Rule id 0 stands for every top-level rule: SGDSActive starts listening
  // (opening the audio input), SGDSInactive stops it. Raises OrvimError when
  // the audio input cannot be opened or has failed, or for another rule id.
  void CmdSetRuleIdState(int ruleId, SpeechRuleState state);

private:
  RecoContext& m_context;
  int m_grammarId;
};

}  // namespace orvim
