/*
 * Builds a small fixed-size window that stacks an icon, a name and a version line above a Close
 * button. The constructor makes the widgets and ends by fixing the size from the finished layout.
 * After that, present() can be called repeatedly to bring up the same window.
 */
#include "app/AboutDialog.hpp"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellowstrand {

namespace {

constexpr int iconSize = 64;
// Wide enough for the title bar to show "About Vellowstrand" whole beside its buttons.
constexpr int panelWidth = 340;

QLabel* centredLabel(const QString& text, int pixelSize, QFont::Weight weight, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Keeps QLabel from detecting markup in the text and rendering it as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

}  // namespace

std::string aboutVersionText(std::string_view version, std::string_view build) {
    return std::string(version) + " (" + std::string(build) + ")";
}

AboutDialog::AboutDialog(const QIcon& icon, const std::string& versionText, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Vellowstrand"));
    setObjectName(QStringLiteral("Vellowstrand.About"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 16);
    layout->setSpacing(8);

    auto* picture = new QLabel(this);
    picture->setAlignment(Qt::AlignHCenter);
    picture->setPixmap(icon.pixmap(iconSize, iconSize));
    // The icon may supply a smaller pixmap than asked for; the row keeps its height all the same.
    picture->setFixedHeight(iconSize);
    layout->addWidget(picture);

    auto* name = centredLabel(QString::fromUtf8(applicationName), 16, QFont::Bold, this);
    name->setObjectName(QStringLiteral("name"));
    layout->addWidget(name);
    auto* version = centredLabel(QString::fromStdString(versionText), 11, QFont::Normal, this);
    version->setObjectName(QStringLiteral("version"));
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(version);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setCenterButtons(true);
    // The Close button has the reject role, so the box emits rejected() when it is clicked.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addSpacing(8);
    layout->addWidget(buttons);
    // Comes last because the size hint covers only what the layout already holds.
    setFixedSize(panelWidth, layout->sizeHint().height());
}

void AboutDialog::present() {
    // show() does nothing for a window that is already visible, so the window is also raised and
    // asked to take the focus.
    show();
    raise();
    activateWindow();
}

}  // namespace vellowstrand
