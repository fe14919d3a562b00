#pragma once

class QUrl;

namespace vellowstrand {

// Hands an address to the desktop. Tests install a recorder, so that nothing is launched.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void open(const QUrl& url) = 0;

    // The opener in use: the desktop's, unless a test replaced it.
    static UrlOpener& current();
    // Replaces the opener until called again with null; for tests.
    static void replace(UrlOpener* opener);
};

}  // namespace vellowstrand
