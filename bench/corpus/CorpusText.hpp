#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "corpus/CorpusRandom.hpp"

namespace vellowstrand::bench {

// Makes the text of a heavy user's sessions: English prose with a long-tail vocabulary, code,
// paths, identifiers, tool output, and some Chinese, Japanese and Korean. The vocabulary is fixed
// (it does not depend on the corpus seed), so the benchmark queries always find their words.
class CorpusText {
public:
    CorpusText();

    std::string sentence(CorpusRandom& random) const;
    std::string paragraph(CorpusRandom& random, std::size_t targetBytes) const;
    // A user's request: mostly English, sometimes Chinese, Japanese or Korean.
    std::string prompt(CorpusRandom& random) const;
    // An assistant's Markdown answer of about `targetBytes`, with code fences and lists.
    std::string reply(CorpusRandom& random, std::size_t targetBytes) const;
    std::string thinking(CorpusRandom& random, std::size_t targetBytes) const;
    std::string code(CorpusRandom& random, std::size_t lines) const;
    std::string identifier(CorpusRandom& random) const;
    std::string filePath(CorpusRandom& random) const;
    std::string shellCommand(CorpusRandom& random) const;
    // Output of a command or a file read, about `targetBytes` long.
    std::string toolOutput(CorpusRandom& random, std::size_t targetBytes) const;
    std::string title(CorpusRandom& random) const;
    std::string cjkText(CorpusRandom& random) const;
    std::string projectName(std::size_t index) const;

private:
    const std::string& word(CorpusRandom& random) const;
    std::string clause(CorpusRandom& random) const;
    std::string fill(CorpusRandom& random, const std::string& pattern) const;

    std::vector<std::string> words_;
    std::vector<double> wordWeights_;
    std::vector<std::string> identifiers_;
    std::vector<double> identifierWeights_;
    std::vector<std::string> paths_;
};

}  // namespace vellowstrand::bench
