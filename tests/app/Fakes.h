/*
 * Replaces the message boxes, the settings file and the microphone, so that a window can be tested
 * without a person, a disk or a sound device. A test queues answers and stored entries before it
 * acts, then reads back which boxes came up and what was written.
 */
#pragma once
// Test doubles for the main window's services: message boxes answered from a
// script and recorded, and a settings store kept in memory.

#include "platform/core/MessageBox.h"
#include "platform/core/OrvimError.h"
#include "platform/core/SettingsStore.h"
#include "platform/speech/AudioSource.h"
#include "voice/VoiceInput.h"

#include <chrono>
#include <deque>
#include <thread>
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
    // Without a queued answer an Ok box gets Ok and any other gets Yes, so a test that wants a
    // refusal must queue No.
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
    // A missing entry reads as the empty string, just like one stored empty.
    return it == entries.end() ? std::string() : it->second;
  }
  void writeAll(const std::string& application, const std::vector<SettingsEntry>& written) override {
    // Counted before the refusal, so writes includes attempts that threw.
    ++writes;
    if (refuse) throw OrvimError(4001, "cannot write the settings file (no permission or disk full)");
    // Merges into what is stored; entries not named in this write stay.
    for (const SettingsEntry& e : written) entries[{application, e.section, e.key}] = e.value;
    lastWrite = written;
  }
  std::map<std::tuple<std::string, std::string, std::string>, std::string> entries;
  std::vector<SettingsEntry> lastWrite;
  int writes = 0;
  bool refuse = false;
};

// A microphone in a quiet room: silence, delivered in real time.
class SilentMicrophone : public AudioSource {
public:
  void open() override {}
  std::size_t read(std::int16_t* buffer, std::size_t maxSamples) override {
    // At 16000 Hz this is 160 samples, matching the 10 ms slept below.
    const std::size_t n = std::min<std::size_t>(maxSamples, kSampleRate / 100);
    std::fill(buffer, buffer + n, std::int16_t{0});
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return n;
  }
  void close() override {}
};

// Voice input on the real speech model, listening to silence.
inline VoiceInputSettings quietVoice() {
  VoiceInputSettings settings;
  settings.microphone = [] { return std::make_unique<SilentMicrophone>(); };
  return settings;
}

}  // namespace orvim::test
