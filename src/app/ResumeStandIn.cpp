/*
 * Decides from a session's recorded fields alone whether resuming is offered, while a resume
 * request ends in an exception that the caller has to catch.
 */
#include "app/ResumeStandIn.hpp"

#include <stdexcept>

namespace vellowstrand {

bool ResumeStandIn::canResume(const SessionPreview& session) const {
    const bool agent = session.source == SourceKind::claudeCode || session.source == SourceKind::codex ||
                       session.source == SourceKind::geminiCLI || session.source == SourceKind::openCode;
    // The directory is checked for a value before its text is read.
    return agent && !session.isDeletedAtSource && session.sourceSessionID && session.cwd && !session.cwd->empty();
}

void ResumeStandIn::resume(const SessionPreview&) {
    throw std::runtime_error("Resuming in a terminal is not available in this build yet.");
}

}  // namespace vellowstrand
