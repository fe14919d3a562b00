/*
 * Sends each URL to the desktop's handler unless a replacement is set; the replacement is not
 * owned, so it must outlive its installation.
 */
#include "views/UrlOpener.hpp"

#include <QDesktopServices>
#include <QUrl>

namespace vellowstrand {
namespace {

class DesktopUrlOpener : public UrlOpener {
public:
    void open(const QUrl& url) override { QDesktopServices::openUrl(url); }
};

UrlOpener* replacement = nullptr;

}  // namespace

UrlOpener& UrlOpener::current() {
    static DesktopUrlOpener desktop;
    return replacement ? *replacement : desktop;
}

void UrlOpener::replace(UrlOpener* opener) { replacement = opener; }

}  // namespace vellowstrand
