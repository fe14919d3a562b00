#pragma once

#include <QDialog>
#include <QIcon>

#include <string>
#include <string_view>

namespace vellowstrand {

// The about panel's version line: the version, a space and the build in parentheses, as in
// "1.4.2 (57)".
std::string aboutVersionText(std::string_view version, std::string_view build);

// The application's icon, its name and its version with the build. Modeless and kept: a second
// "About Vellowstrand" brings the same panel forward.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* applicationName = "Vellowstrand";

    AboutDialog(const QIcon& icon, const std::string& versionText, QWidget* parent = nullptr);

    // Shows the panel, or brings it forward when it is shown already.
    void present();
};

}  // namespace vellowstrand
