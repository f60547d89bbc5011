#pragma once
// The small Whisper model of random weights in the hub's layout
// (tools/make-whisper-fixture writes it), what the reference computed of it,
// and a scratch copy of its folder for tests that spoil one file.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <Eigen/Core>

#include <fstream>
#include <string>
#include <vector>

#include "speech/WavFileSource.h"

namespace orvim::whispertest {

inline std::string fixtureFolder() { return std::string(ORVIM_SOURCE_DIR) + "/tests/speech/whisper/fixture"; }

inline QJsonObject reference() {
  QFile file(QString::fromStdString(fixtureFolder() + "/reference.json"));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return QJsonDocument::fromJson(file.readAll()).object();
}

inline std::vector<float> readFloats(const std::string& name) {
  std::ifstream in(fixtureFolder() + "/" + name, std::ios::binary);
  std::vector<float> values;
  for (float v; in.read(reinterpret_cast<char*>(&v), sizeof v);) values.push_back(v);
  EXPECT_FALSE(values.empty()) << name;
  return values;
}

inline std::vector<float> clipSamples() {
  std::vector<float> samples;
  for (std::int16_t s : WavFileSource::readAll(fixtureFolder() + "/clip.wav")) samples.push_back(s / 32768.0f);
  return samples;
}

inline std::vector<int> ids(const QJsonValue& array) {
  std::vector<int> out;
  for (const QJsonValue& v : array.toArray()) out.push_back(v.toInt());
  return out;
}

// The model files of the fixture copied into a folder of the test's own.
class ScratchModel {
public:
  ScratchModel() {
    for (const char* name : {"config.json", "generation_config.json", "preprocessor_config.json", "vocab.json",
                             "merges.txt", "added_tokens.json", "model.safetensors"}) {
      EXPECT_TRUE(QFile::copy(QString::fromStdString(fixtureFolder() + "/" + name), m_dir.filePath(name))) << name;
      QFile::setPermissions(m_dir.filePath(name), QFile::ReadOwner | QFile::WriteOwner);
    }
  }
  std::string folder() const { return m_dir.path().toStdString(); }
  std::string path(const std::string& name) const { return folder() + "/" + name; }

  std::string read(const std::string& name) const {
    QFile file(QString::fromStdString(path(name)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll().toStdString();
  }
  void write(const std::string& name, const std::string& bytes) const {
    QFile file(QString::fromStdString(path(name)));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << name;
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
  }
  // The text of a file with `from` replaced by `to` (which must be there).
  void replace(const std::string& name, const std::string& from, const std::string& to) const {
    std::string text = read(name);
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << name;
    write(name, text.replace(at, from.size(), to));
  }
  // The safetensors header rewritten with `from` replaced by `to`, the data
  // kept as it was.
  void replaceInHeader(const std::string& from, const std::string& to) const {
    const std::string file = read("model.safetensors");
    std::uint64_t length = 0;
    for (int i = 7; i >= 0; --i) length = (length << 8) | static_cast<unsigned char>(file[static_cast<std::size_t>(i)]);
    std::string header = file.substr(8, length);
    const std::size_t at = header.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    header.replace(at, from.size(), to);
    std::string out(8, '\0');
    for (int i = 0; i < 8; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>((header.size() >> (8 * i)) & 0xff);
    write("model.safetensors", out + header + file.substr(8 + length));
  }

private:
  QTemporaryDir m_dir;
};

}  // namespace orvim::whispertest
