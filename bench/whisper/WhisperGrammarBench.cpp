// whisper-grammar-bench [--model NAME|DIR] [--beam N] [--margin S]
//                       [--min-window S] [--no-symbols] [--no-punctuation]
//                       [--accept-all] [--out RESULTS.jsonl] MANIFEST
// The grammar-held Whisper decoder over a manifest of utterances (tab-
// separated: wav relative to the manifest, the expected phrase texts joined
// by "|" or empty when nothing may be recognised, a group), one clip at a
// time on this thread: right / wrong / rejected per group, and the time from
// the end of the utterance to the hearing (hear() on the whole clip), p50 and
// p95. --accept-all runs every grammar result (an AcceptanceRule of zeros).
// --out writes each clip's evidence in the layout tools/whisper-grammar
// reads, so the rule can be fitted or scored on the program's own figures.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "speech/CommandGrammar.h"
#include "speech/pocketsphinx/SpeechModelPaths.h"
#include "speech/WavFileSource.h"
#include "speech/whisper/GrammarDecoder.h"
#include "speech/whisper/ModelCache.h"

namespace {

using namespace orvim;
using namespace orvim::whisper;

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

std::string phraseText(const CommandGrammar& grammar, const std::vector<std::string>& words) {
  const auto phrases = grammar.phrasesFor(words);
  if (!phrases) return "";
  std::string out;
  for (std::size_t i = 0; i < phrases->size(); ++i) {
    if (i) out += '|';
    std::string text;
    for (const auto& e : (*phrases)[i]) {
      if (e.display.empty()) continue;
      text += (text.empty() ? "" : " ") + e.display;
    }
    out += text;
  }
  return out;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  std::string modelName = "openai/whisper-tiny.en";
  std::string manifest;
  std::string outPath;
  GrammarDecoderOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--model" && i + 1 < argc) {
      modelName = argv[++i];
    } else if (a == "--beam" && i + 1 < argc) {
      options.beamWidth = std::atoi(argv[++i]);
    } else if (a == "--margin" && i + 1 < argc) {
      options.windowMarginSeconds = std::atof(argv[++i]);
    } else if (a == "--min-window" && i + 1 < argc) {
      options.minWindowFrames = static_cast<int>(std::atof(argv[++i]) * 100);
    } else if (a == "--no-symbols") {
      options.spelling.symbols = false;
    } else if (a == "--no-punctuation") {
      options.spelling.punctuation = false;
    } else if (a == "--accept-all") {
      options.rule = AcceptanceRule{};
    } else if (a == "--out" && i + 1 < argc) {
      outPath = argv[++i];
      // The evidence of every clip, the free decode's too, for a refit.
      options.fullEvidence = true;
    } else if (manifest.empty() && a[0] != '-') {
      manifest = a;
    } else {
      std::cerr << "usage: whisper-grammar-bench [--model NAME|DIR] [--beam N] [--margin S] [--min-window S] "
                   "[--no-symbols] [--no-punctuation] [--accept-all] [--out FILE] MANIFEST\n";
      return 2;
    }
  }
  if (manifest.empty()) {
    std::cerr << "whisper-grammar-bench: no manifest given\n";
    return 2;
  }
  try {
    std::string folder = modelName;
    if (!std::filesystem::is_directory(folder)) {
      const auto cached = findCachedModel(modelName);
      if (!cached) {
        std::cerr << "whisper-grammar-bench: " << modelName << " is neither a folder nor in the hub cache "
                  << hubCacheFolder() << "\n";
        return 1;
      }
      folder = *cached;
    }
    const auto model = Model::load(folder);
    const auto grammar =
        CommandGrammar::loadFromFile(ORVIM_SOURCE_GRAMMAR, SpeechModelPaths::debianDefault().dictionaryPath);
    const GrammarDecoder decoder(model, grammar, options);

    std::ifstream in(manifest);
    if (!in) {
      std::cerr << "whisper-grammar-bench: cannot read " << manifest << "\n";
      return 1;
    }
    std::ofstream out;
    if (!outPath.empty()) out.open(outPath);
    const auto base = std::filesystem::path(manifest).parent_path();
    struct Tally {
      int right = 0, wrong = 0, rejected = 0;
    };
    std::map<std::string, Tally> tallies;
    std::vector<double> latencies;
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> cols;
      std::stringstream ss(line);
      for (std::string c; std::getline(ss, c, '\t');) cols.push_back(c);
      if (cols.empty() || cols[0] == "file") continue;
      const std::string expected = cols.size() > 1 ? cols[1] : "";
      const std::string group = cols.size() > 2 ? cols[2] : "";
      const auto samples = WavFileSource::readAll((base / cols[0]).string());
      const auto t0 = std::chrono::steady_clock::now();
      const Hearing h = decoder.hear(samples);
      const auto t1 = std::chrono::steady_clock::now();
      latencies.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      const std::string heard = phraseText(grammar, h.words);
      Tally& t = tallies[group];
      if (!h.accepted) {
        ++t.rejected;
      } else if (heard == expected && !expected.empty()) {
        ++t.right;
      } else {
        ++t.wrong;
      }
      if (out) {
        out << "{\"file\": " << jsonString(cols[0]) << ", \"expected\": " << jsonString(expected)
            << ", \"group\": " << jsonString(group) << ", \"words\": " << jsonString(joined(h.words))
            << ", \"p_ns\": " << h.noSpeechProbability << ", \"g_lp\": " << h.grammarLogProbability
            << ", \"g_total\": " << h.grammarTotalLogProbability << ", \"free_lp\": " << h.freeLogProbability
            << ", \"free_text\": " << jsonString(h.freeText) << ", \"frames\": " << h.windowFrames
            << ", \"heard\": " << jsonString(heard) << ", \"agrees\": " << (h.agrees ? 1 : 0)
            << ", \"score\": " << h.score << ", \"accepted\": " << (h.accepted ? 1 : 0)
            << ", \"ms\": " << latencies.back() << "}\n";
      }
    }
    Tally all;
    for (const auto& [group, t] : tallies) {
      const double n = t.right + t.wrong + t.rejected;
      std::printf("%s: right / wrong / rejected %.1f / %.1f / %.1f %% of %d\n", group.c_str(), 100 * t.right / n,
                  100 * t.wrong / n, 100 * t.rejected / n, static_cast<int>(n));
      all.right += t.right;
      all.wrong += t.wrong;
      all.rejected += t.rejected;
    }
    const double n = all.right + all.wrong + all.rejected;
    std::printf("all: right / wrong / rejected %.1f / %.1f / %.1f %% of %d\n", 100 * all.right / n,
                100 * all.wrong / n, 100 * all.rejected / n, static_cast<int>(n));
    std::printf("latency, end of utterance to hearing: p50 %.0f ms, p95 %.0f ms\n", percentile(latencies, 0.5),
                percentile(latencies, 0.95));
  } catch (const std::exception& e) {
    std::cerr << "whisper-grammar-bench: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
