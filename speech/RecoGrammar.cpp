/*
 * Turns a grammar's commands into calls on the context that owns it: a file is compiled in full
 * before it is installed, and the rule switch becomes starting or stopping listening.
 */
#include "speech/RecoGrammar.h"

#include "core/OrvimError.h"
#include "speech/RecoContext.h"

namespace orvim {

void RecoGrammar::CmdLoadFromFile(const std::string& path, SpeechLoadOption option) {
  switch (option) {
    case SpeechLoadOption::SLOStatic:
    case SpeechLoadOption::SLODynamic:
      break;
  }
  // loadFromFile runs first, so a file it refuses raises before installGrammar is reached.
  m_context.installGrammar(std::make_shared<const CommandGrammar>(
      CommandGrammar::loadFromFile(path, m_context.dictionaryPath())));
}

void RecoGrammar::CmdSetRuleIdState(int ruleId, SpeechRuleState state) {
  if (ruleId != 0) {
    throw OrvimError(static_cast<int>(ErrorNumber::InvalidCall),
                     "Invalid procedure call or argument: only rule id 0 can be switched");
  }
  switch (state) {
    case SpeechRuleState::SGDSActive:
      m_context.startListening();
      break;
    case SpeechRuleState::SGDSInactive:
      m_context.stopListening();
      break;
  }
}

}  // namespace orvim
