// The hub cache lookup in a cache laid out as huggingface_hub lays it out,
// under each of the variables the client reads, in their order.

#include "speech/whisper/ModelCache.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace orvim::whisper {
namespace {

class HubCache : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* name : kVariables) {
      if (const char* value = std::getenv(name)) m_saved.emplace_back(name, value);
      ::unsetenv(name);
    }
  }
  void TearDown() override {
    for (const char* name : kVariables) ::unsetenv(name);
    for (const auto& [name, value] : m_saved) ::setenv(name.c_str(), value.c_str(), 1);
  }
  // cache/models--openai--whisper-tiny.en with refs/main naming commit and
  // (when makeSnapshot) that snapshot's folder.
  static std::string makeRepo(const QString& cache, const std::string& commit, bool makeSnapshot = true) {
    const QString repo = cache + "/models--openai--whisper-tiny.en";
    EXPECT_TRUE(QDir().mkpath(repo + "/refs"));
    QFile ref(repo + "/refs/main");
    EXPECT_TRUE(ref.open(QIODevice::WriteOnly));
    ref.write(commit.data(), static_cast<qint64>(commit.size()));
    ref.close();
    const QString snapshot = repo + "/snapshots/87c7102498dcde7456f24cfd30239ca606ed9063";
    if (makeSnapshot) {
      EXPECT_TRUE(QDir().mkpath(snapshot));
    }
    return snapshot.toStdString();
  }

  static constexpr const char* kVariables[] = {"HF_HUB_CACHE", "HUGGINGFACE_HUB_CACHE", "HF_HOME", "XDG_CACHE_HOME",
                                               "HOME"};
  std::vector<std::pair<std::string, std::string>> m_saved;
  QTemporaryDir m_dir;
};

TEST_F(HubCache, EachVariableInTheClientsOrder) {
  const QString root = m_dir.path();
  struct Case {
    const char* variable;
    QString value;
    QString cache;
  };
  const Case cases[] = {
      {"HOME", root + "/home", root + "/home/.cache/huggingface/hub"},
      {"XDG_CACHE_HOME", root + "/xdg", root + "/xdg/huggingface/hub"},
      {"HF_HOME", root + "/hfhome", root + "/hfhome/hub"},
      {"HF_HUB_CACHE", root + "/hubcache", root + "/hubcache"},
  };
  // Each variable set on top of the ones before it wins over them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable);
    ::setenv(c.variable, c.value.toUtf8().constData(), 1);
    EXPECT_EQ(hubCacheFolder(), c.cache.toStdString());
    const std::string snapshot = makeRepo(c.cache, "87c7102498dcde7456f24cfd30239ca606ed9063\n");
    EXPECT_EQ(findCachedModel("openai/whisper-tiny.en"), snapshot);
  }
}

TEST_F(HubCache, NothingWithoutAUsableRefOrSnapshot) {
  ::setenv("HF_HUB_CACHE", m_dir.path().toUtf8().constData(), 1);
  EXPECT_EQ(findCachedModel("openai/whisper-tiny.en"), std::nullopt);  // not downloaded
  makeRepo(m_dir.path(), "87c7102498dcde7456f24cfd30239ca606ed9063", false);
  EXPECT_EQ(findCachedModel("openai/whisper-tiny.en"), std::nullopt);  // snapshot gone
  makeRepo(m_dir.path(), "../../../etc");
  EXPECT_EQ(findCachedModel("openai/whisper-tiny.en"), std::nullopt);  // a ref stepping out
  makeRepo(m_dir.path(), "87c7102498dcde7456f24cfd30239ca606ed9063");
  EXPECT_NE(findCachedModel("openai/whisper-tiny.en"), std::nullopt);
  EXPECT_EQ(findCachedModel("openai/whisper-tiny.en", "v2"), std::nullopt);  // no such branch
  for (const char* bad : {"whisper-tiny.en", "openai/../whisper", "/whisper-tiny.en", "openai/", "a/b/c"}) {
    EXPECT_EQ(findCachedModel(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace orvim::whisper
