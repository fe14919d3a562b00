/*
 * Checks two rules of the domain types with tables of cases: which raw strings name a source, and
 * which pairs of role and block type are searchable.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

#include "store/DomainTypes.hpp"

namespace vellowstrand {
namespace {

TEST(DomainTypesTest, SourceKindIsCreatedOnlyFromAnExactRawValue) {
    struct Case {
        std::string_view raw;
        std::optional<SourceKind> kind;
    };
    // Matching is exact, with no trimming or change of case: "codex" is accepted, while "Codex",
    // "codex " and the empty string give no kind. The enumerator's name geminiCLI is refused too,
    // as the raw value is gemini-cli.
    const std::vector<Case> cases = {
        {"chatgpt-web", SourceKind::chatgptWeb},
        {"claude-web", SourceKind::claudeWeb},
        {"gemini-web", SourceKind::geminiWeb},
        {"grok-web", SourceKind::grokWeb},
        {"claude-code", SourceKind::claudeCode},
        {"codex", SourceKind::codex},
        {"gemini-cli", SourceKind::geminiCLI},
        {"opencode", SourceKind::openCode},
        {"cursor-agent", SourceKind::cursorAgent},
        {"Codex", std::nullopt},
        {"claude_code", std::nullopt},
        {"OPENCODE", std::nullopt},
        {"", std::nullopt},
        {"codex ", std::nullopt},
        {"geminiCLI", std::nullopt},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(sourceKindFromRaw(testCase.raw), testCase.kind) << '"' << testCase.raw << '"';
        // Known kinds are also turned back into their raw value, which must give the same string;
        // an empty optional holds nothing to convert.
        if (testCase.kind) {
            EXPECT_EQ(rawValue(*testCase.kind), testCase.raw);
        }
    }
}

TEST(DomainTypesTest, OnlyUserAndAssistantTextOrCodeIsSearchable) {
    struct Case {
        MessageRole role;
        ContentBlockType type;
        bool searchable;
    };
    // Role and type must both fit: thinking from a user fails on its type, text from the system on
    // its role.
    const std::vector<Case> cases = {
        {MessageRole::assistant, ContentBlockType::code, true},
        {MessageRole::user, ContentBlockType::text, true},
        {MessageRole::user, ContentBlockType::thinking, false},
        {MessageRole::assistant, ContentBlockType::toolCall, false},
        {MessageRole::system, ContentBlockType::text, false},
        {MessageRole::tool, ContentBlockType::toolResult, false},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(isSearchableBlock(testCase.role, testCase.type), testCase.searchable)
            << rawValue(testCase.role) << " " << rawValue(testCase.type);
    }
}

}  // namespace
}  // namespace vellowstrand
