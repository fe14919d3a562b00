/*
 * Fills a home directory with made-up sessions of four coding agents, laid out in the folders and
 * side files each agent's sessions are given here. Planner first decides, on one thread, which
 * sessions exist and how large they are; worker threads then build, render and write them by
 * index. After the workers have joined, one pass over the plan and the results adds up the summary
 * and writes the side files that name sessions and projects. Random numbers are forked from the
 * seed per session, so the content doesn't depend on which thread writes it.
 */
#include "corpus/CorpusGenerator.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "corpus/ClaudeCodeCorpusWriter.hpp"
#include "corpus/CodexCorpusWriter.hpp"
#include "corpus/CorpusConversation.hpp"
#include "corpus/GeminiCorpusWriter.hpp"
#include "corpus/OpenCodeCorpusWriter.hpp"
#include "platform/Sha256.hpp"

namespace vellowstrand::bench {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The values serve as indexes into sourceShare, bytesPerContentByte, Planner's planned_ and the
// summary's bytes, so the order here must match theirs.
enum Source { claudeCode, codex, gemini, openCode };

// Share of the corpus's bytes per source, and how many bytes a source's file takes for one byte
// of conversation content (records, metadata and, for Claude Code, the second copy of results).
constexpr double sourceShare[4] = {0.55, 0.25, 0.13, 0.07};
// Divides a source's share of the file size to get its budget in content bytes. For 100 MB, Claude
// Code gets 55,000,000 / 3.1, about 17.7 million. If a writer's output grows or shrinks, its
// factor has to follow.
constexpr double bytesPerContentByte[4] = {3.1, 2.35, 2.25, 2.55};

constexpr std::int64_t firstSessionMs = 1735689600000;   // 2025-01-01
constexpr std::int64_t lastSessionMs = 1780272000000;    // 2026-06-01

// One session as decided before any content exists. Workers only read these, and a subagent finds
// its parent's ID through the index, so the vector's order must not change after planning.
struct PlannedSession {
    Source source = claudeCode;
    std::size_t project = 0;
    std::string id;
    std::size_t contentBytes = 0;
    // Set for the long sessions only, whose length is given in messages; elsewhere it stays 0 and
    // contentBytes decides.
    std::size_t minimumItems = 0;
    std::int64_t startMs = 0;
    std::optional<std::size_t> parent;  // index of the parent session of a subagent's
    bool archived = false;              // Codex: under archived_sessions
};

// What the final pass needs to know of a written session, kept so that the conversation itself can
// be freed once its file is out.
struct WrittenSession {
    std::string title;
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    std::size_t items = 0;
    // Items with text, or 0 for a subagent's session, whose texts are left out of the searchable
    // total.
    std::size_t texts = 0;
    std::uint64_t bytes = 0;
};

void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open also ends up here: the stream is then already in a failed state and the write
    // does nothing.
    if (!stream) throw std::runtime_error("cannot write " + path.string());
}

std::string sessionIDFor(Source source, CorpusRandom& random) {
    if (source == openCode) return "ses_" + random.hex(12) + random.alphanumeric(14);
    return random.uuid();
}

// The data path goes between single quotes in the script, so it must not contain one. The lists
// are looked up by the last part of the working directory, which is how generate names them.
std::string openCodeToolScript(const fs::path& data) {
    // Serves `debug scrap`, `session list --format json` (by the project folder it runs in) and
    // `export <id>` from files, as quickly as a real tool's cached answers.
    return "#!/bin/sh\n"
           "data='" + data.string() + "'\n"
           "case \"$1\" in\n"
           "  debug) exec cat \"$data/projects.json\" ;;\n"
           "  session)\n"
           "    list=\"$data/lists/$(basename \"$PWD\").json\"\n"
           "    if [ -f \"$list\" ]; then exec cat \"$list\"; fi\n"
           "    echo '[]' ;;\n"
           "  export) exec cat \"$data/exports/$2.json\" ;;\n"
           "  *) echo \"unsupported: $*\" >&2; exit 2 ;;\n"
           "esac\n";
}

// Draws sessions until each source has reached its budget of content bytes. One instance serves
// for one plan: the result is moved out and the planned totals are not reset.
class Planner {
public:
    Planner(std::size_t megabytes, std::uint64_t seed) : random_(seed), totalBytes_(megabytes * 1'000'000.0) {}

    std::vector<PlannedSession> plan(std::size_t projects) {
        projects_ = projects;
        // Long sessions come first so that their size is already charged when planSource compares
        // a source with its budget.
        planLongSessions();
        for (Source source : {claudeCode, codex, gemini, openCode}) planSource(source);
        return std::move(sessions_);
    }

private:
    void planLongSessions() {
        // A heavy user has a few sessions of thousands of messages; a small corpus gets none.
        const auto megabytes = totalBytes_ / 1'000'000.0;
        if (megabytes < 40) return;
        // 1,000 MB gives 3 long sessions, 40 MB gives 0 and is raised to 1, and from 1,800 MB on
        // there are 6. The third and sixth are Codex sessions, the others Claude Code.
        const auto count = std::clamp<std::size_t>(static_cast<std::size_t>(megabytes / 300), 1, 6);
        for (std::size_t index = 0; index < count; ++index) {
            PlannedSession session = base(index % 3 == 2 ? codex : claudeCode);
            session.minimumItems = static_cast<std::size_t>(random_.between(5'200, 7'000));
            session.contentBytes = 0;
            // With contentBytes at 0 the size isn't known yet, so the budget is charged an
            // estimate of 1,500 bytes a message: 6,000 messages count as 9 million bytes.
            add(session, session.minimumItems * 1'500);
        }
    }

    void planSource(Source source) {
        const double budget = totalBytes_ * sourceShare[source] / bytesPerContentByte[source];
        // The check comes before a session is added, so the last one, with its subagents, may take
        // the source past its budget.
        while (planned_[source] < budget) {
            PlannedSession session = base(source);
            session.contentBytes =
                std::clamp<std::size_t>(static_cast<std::size_t>(random_.logNormal(38'000, 1.1)), 1'500, 2'500'000);
            if (source == codex) session.archived = random_.chance(0.05);
            // An index is kept, not a reference, because adding the subagents can reallocate
            // sessions_.
            const std::size_t parent = add(session, session.contentBytes);
            const bool hasSubagents = (source == claudeCode && random_.chance(0.1)) ||
                                      (source == codex && random_.chance(0.03));
            for (auto count = hasSubagents ? random_.between(1, 3) : 0; count > 0; --count) {
                PlannedSession subagent = base(source);
                // A subagent must share its parent's project, since Claude Code's subagent files
                // go below the parent's folder in that project. It starts 1 to 10 minutes after
                // the parent.
                subagent.project = sessions_[parent].project;
                subagent.startMs = sessions_[parent].startMs + random_.between(60'000, 600'000);
                subagent.parent = parent;
                subagent.contentBytes = static_cast<std::size_t>(random_.between(3'000, 40'000));
                add(subagent, subagent.contentBytes);
            }
        }
    }

    // Fills in what all sessions need. The power of 1.8 favours low project numbers: with 40
    // projects a draw of 0.5 gives 0.287 * 40, so project 11, and half of the range falls on the
    // first 12. The result is used as an index, so unit() has to stay below 1.
    PlannedSession base(Source source) {
        PlannedSession session;
        session.source = source;
        // A few projects get most of the work.
        session.project = static_cast<std::size_t>(std::pow(random_.unit(), 1.8) * static_cast<double>(projects_));
        session.id = sessionIDFor(source, random_);
        session.startMs = random_.between(firstSessionMs, lastSessionMs);
        return session;
    }

    // Charges the given size, not session.contentBytes, because the two differ for long sessions.
    std::size_t add(const PlannedSession& session, std::size_t contentBytes) {
        planned_[session.source] += static_cast<double>(contentBytes);
        sessions_.push_back(session);
        return sessions_.size() - 1;
    }

    CorpusRandom random_;
    double totalBytes_;
    std::size_t projects_ = 1;
    // Content bytes charged so far, by source.
    double planned_[4] = {};
    std::vector<PlannedSession> sessions_;
};

}  // namespace

// The home is made absolute because its paths end up inside sessions and in the tool script, where
// they must hold from any working directory.
CorpusGenerator::CorpusGenerator(fs::path home, std::size_t megabytes, std::uint64_t seed)
    : home_(fs::absolute(std::move(home))), megabytes_(megabytes), seed_(seed) {}

fs::path CorpusGenerator::openCodeToolPath(const fs::path& home) {
    return home / ".local" / "bin" / "opencode";
}

fs::path CorpusGenerator::openCodeDataPath(const fs::path& home) {
    return home / ".local" / "share" / "opencode-exports";
}

CorpusSummary CorpusGenerator::generate(unsigned threads) {
    const CorpusText text;
    // Grows with the square root of the size: 100 MB gives 20 projects, 1 MB gives 2 and is raised
    // to 3, and from 400 MB on it stays at 40.
    const auto projectCount =
        std::clamp<std::size_t>(static_cast<std::size_t>(2.0 * std::sqrt(static_cast<double>(megabytes_))), 3, 40);
    std::vector<std::string> projectDirectories;
    for (std::size_t index = 0; index < projectCount; ++index) {
        projectDirectories.push_back((home_ / "src" / text.projectName(index)).string());
        fs::create_directories(projectDirectories.back());
    }
    const std::vector<PlannedSession> sessions = Planner(megabytes_, seed_).plan(projectCount);
    // Sized in advance so that each worker can fill its own slot without a lock; it must not be
    // resized while they run.
    std::vector<WrittenSession> written(sessions.size());
    const fs::path openCodeData = openCodeDataPath(home_);
    const CorpusRandom root(seed_);

    const auto writeSession = [&](std::size_t index) {
        const PlannedSession& session = sessions[index];
        // Stream 0 is kept for the side files, hence index + 1. Forking by index, not by worker,
        // gives a session the same draws for any number of threads.
        CorpusRandom random = root.fork(index + 1);
        const std::string& cwd = projectDirectories[session.project];
        const CorpusConversation conversation =
            makeConversation(random, text, cwd, session.startMs, session.contentBytes, session.minimumItems);
        const std::optional<std::string> parentID =
            session.parent ? std::optional<std::string>(sessions[*session.parent].id) : std::nullopt;
        fs::path path;
        std::string bytes;
        switch (session.source) {
            case claudeCode: {
                const fs::path project = home_ / ".claude" / "projects" / ClaudeCodeCorpusWriter::projectFolderName(cwd);
                // The parent's ID names a folder beside the parent's own file, and the subagent
                // gets a short random name in it.
                path = parentID ? project / *parentID / "subagents" / ("agent-" + random.hex(8) + ".jsonl")
                                : project / (session.id + ".jsonl");
                bytes = ClaudeCodeCorpusWriter::render(conversation, session.id, parentID, random);
                break;
            }
            case codex: {
                const std::string day = isoTime(session.startMs);
                // Live sessions are filed by UTC start day, cut out of the ISO text:
                // 2025-03-09T... becomes 2025/03/09. Archived ones share one flat folder.
                const fs::path folder = session.archived ? home_ / ".codex" / "archived_sessions"
                                                         : home_ / ".codex" / "sessions" / day.substr(0, 4) /
                                                               day.substr(5, 2) / day.substr(8, 2);
                path = folder / CodexCorpusWriter::fileName(conversation, session.id);
                bytes = CodexCorpusWriter::render(conversation, session.id, parentID, random);
                break;
            }
            case gemini: {
                // The .project_root file written later goes into the folder with this same hash.
                const std::string projectHash = sha256Hex(cwd);
                path = home_ / ".gemini" / "tmp" / projectHash / "chats" /
                       GeminiCorpusWriter::fileName(conversation, session.id);
                bytes = GeminiCorpusWriter::render(conversation, session.id, projectHash, random);
                break;
            }
            case openCode:
                path = openCodeData / "exports" / (session.id + ".json");
                // The project ID must be formed as in projects.json below, the first 40 digits of
                // the hash of the project's path, or the export won't match its project.
                bytes = OpenCodeCorpusWriter::render(conversation, session.id, sha256Hex(cwd).substr(0, 40), random);
                break;
        }
        writeFile(path, bytes);
        const auto texts = static_cast<std::size_t>(
            std::count_if(conversation.items.begin(), conversation.items.end(),
                          [](const CorpusItem& item) { return !item.text.empty(); }));
        written[index] = {conversation.title, conversation.startMs, conversation.endMs(), conversation.items.size(),
                          session.parent ? 0 : texts, bytes.size()};
    };

    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureMutex;
    std::vector<std::thread> workers;
    for (unsigned worker = 0; worker < std::max(1u, threads); ++worker) {
        workers.emplace_back([&] {
            // fetch_add hands out an index once, so no two workers write the same session. A
            // worker ends when the index it draws is past the last session.
            for (std::size_t index; (index = next.fetch_add(1)) < sessions.size();) {
                // An exception that left the thread function would end the program, so the first
                // one is kept for the calling thread.
                try {
                    writeSession(index);
                } catch (...) {
                    std::lock_guard lock(failureMutex);
                    if (!failure) failure = std::current_exception();
                    // Moves the counter to the end so that no new session is started; those
                    // already under way still finish.
                    next = sessions.size();
                }
            }
        });
    }
    for (auto& worker : workers) worker.join();
    // Rethrown only after all workers have joined, as destroying a running std::thread would end
    // the program. No side files are written then.
    if (failure) std::rethrow_exception(failure);

    // Side files that name the sessions: Codex's thread names, Gemini CLI's project roots and
    // the OpenCode listings.
    CorpusSummary summary;
    std::string threadNames;
    std::map<std::size_t, Json> openCodeLists;
    // Used on this thread in index order, which keeps the choice of named threads repeatable.
    CorpusRandom sideRandom = root.fork(0);
    for (std::size_t index = 0; index < sessions.size(); ++index) {
        const PlannedSession& session = sessions[index];
        const WrittenSession& result = written[index];
        summary.bytes[session.source] += result.bytes;
        summary.messages += result.items;
        summary.searchableTexts += result.texts;
        summary.largestSessionMessages = std::max(summary.largestSessionMessages, result.items);
        if (session.source == openCode) {
            ++summary.openCodeSessions;
            // A project's entry starts as a JSON null, and push_back turns it into an array on
            // first use.
            openCodeLists[session.project].push_back({{"id", session.id},
                                                      {"title", result.title},
                                                      {"version", "0.9.1"},
                                                      {"directory", projectDirectories[session.project]},
                                                      {"created", result.startMs},
                                                      {"updated", result.endMs}});
        } else {
            ++summary.sessionFiles;
        }
        // The draw is the last condition, so only main Codex sessions use one up; about 60% of
        // them get a thread name.
        if (session.source == codex && !session.parent && sideRandom.chance(0.6))
            threadNames += Json{{"id", session.id}, {"thread_name", result.title},
                                {"updated_at", isoTime(result.endMs)}}.dump() + "\n";
        if (session.source == gemini) {
            const fs::path projectRoot = home_ / ".gemini" / "tmp" / sha256Hex(projectDirectories[session.project]) /
                                         ".project_root";
            // Sessions of one project share this file, so the first one writes it.
            if (!fs::exists(projectRoot)) writeFile(projectRoot, projectDirectories[session.project]);
        }
    }
    writeFile(home_ / ".codex" / "session_index.jsonl", threadNames);

    Json projects = Json::array();
    for (auto& [project, list] : openCodeLists) {
        // Newest first, by the time of the last message.
        std::sort(list.begin(), list.end(),
                  [](const Json& a, const Json& b) { return a["updated"].get<std::int64_t>() > b["updated"].get<std::int64_t>(); });
        // Only projects that have OpenCode sessions get here, since the map has no entries for the
        // others.
        projects.push_back({{"id", sha256Hex(projectDirectories[project]).substr(0, 40)},
                            {"worktree", projectDirectories[project]},
                            {"vcs", "git"},
                            {"time", {{"created", firstSessionMs}}}});
        // Named after the directory's last part to fit the script's basename lookup, so two
        // projects must not share a name.
        writeFile(openCodeData / "lists" / (fs::path(projectDirectories[project]).filename().string() + ".json"),
                  list.dump(2));
    }
    writeFile(openCodeData / "projects.json", projects.dump(2));
    const fs::path tool = openCodeToolPath(home_);
    writeFile(tool, openCodeToolScript(openCodeData));
    // The file is written as plain data, so the right to execute it has to be added before it can
    // be run as a tool.
    fs::permissions(tool, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    return summary;
}

}  // namespace vellowstrand::bench
