/*
 * Formats session and message times, held as seconds since the Unix epoch, in local time for
 * display.
 */
#include "views/SessionHeaderText.hpp"

#include <QDateTime>
#include <QLocale>

namespace vellowstrand {

std::string headerDate(Timestamp time) {
    return QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

std::vector<std::string> sessionMetaParts(const SessionPreview& session) {
    std::vector<std::string> parts;
    if (session.projectName) parts.push_back(*session.projectName);
    if (session.createdAt) {
        // The dot is added only after an earlier part: a session with nothing but an update time
        // gives one part, while a project name and both times give five.
        if (!parts.empty()) parts.push_back("\u00B7");
        parts.push_back("Created " + headerDate(*session.createdAt));
    }
    if (session.updatedAt) {
        if (!parts.empty()) parts.push_back("\u00B7");
        parts.push_back("Last active " + headerDate(*session.updatedAt));
    }
    return parts;
}

std::optional<std::string> messageTimeLabel(const std::optional<Timestamp>& createdAt) {
    if (!createdAt) return std::nullopt;
    return QLocale().toString(QDateTime::fromSecsSinceEpoch(*createdAt).time(), QLocale::ShortFormat).toStdString();
}

}  // namespace vellowstrand
