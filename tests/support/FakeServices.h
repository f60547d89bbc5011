/*
 * Both doubles keep their state in public members: a test sets answers, entries or refuse
 * beforehand and inspects what was recorded afterwards.
 */
#pragma once
// Test doubles for the services the program is handed, free of any GUI:
// message boxes answered from a script and recorded, and a settings store
// kept in memory.

#include "core/MessageBox.h"
#include "core/OrvimError.h"
#include "core/SettingsStore.h"

#include <deque>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace orvim::test {

struct ShownBox {
  std::string text;
  MsgButtons buttons;
  MsgIcon icon;
  std::string caption;
};

class ScriptedMessageBox : public MessageBoxService {
public:
  MsgResult show(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& caption) override {
    shown.push_back({text, buttons, icon, caption});
    // Once the script runs out, an Ok box returns Ok and any other button set returns Yes.
    if (answers.empty()) return buttons == MsgButtons::Ok ? MsgResult::Ok : MsgResult::Yes;
    const MsgResult answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::vector<ShownBox> shown;
  std::deque<MsgResult> answers;
};

class MemorySettingsStore : public SettingsStore {
public:
  std::string read(const std::string& application, const std::string& section, const std::string& key) override {
    const auto it = entries.find({application, section, key});
    // A key that was never written reads the same as one stored empty.
    return it == entries.end() ? std::string() : it->second;
  }
  void writeAll(const std::string& application, const std::vector<SettingsEntry>& written) override {
    ++writes;
    // Thrown after the count but before any entry is stored, so a refused write raises writes and
    // leaves entries and lastWrite unchanged.
    if (refuse) throw OrvimError(ErrorNumber::SettingsWriteFailed, "cannot write the settings file (no permission or disk full)");
    // Merges into entries: keys not in this call keep their values, and a repeated key ends with
    // its last value.
    for (const SettingsEntry& e : written) entries[{application, e.section, e.key}] = e.value;
    lastWrite = written;
  }
  std::map<std::tuple<std::string, std::string, std::string>, std::string> entries;
  std::vector<SettingsEntry> lastWrite;
  int writes = 0;
  bool refuse = false;
};

}  // namespace orvim::test
