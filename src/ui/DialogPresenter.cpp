/*
 * Builds message boxes and opens them without blocking; the answer comes back through the box's
 * finished signal. Both kinds of dialog use one builder, then add their own buttons and connect
 * the callback before opening. A box deletes itself when closed, so its pointer must not be kept
 * beyond that.
 */
#include "ui/DialogPresenter.hpp"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace vellowstrand {

namespace {

QMessageBox* messageBox(QWidget* parent, QMessageBox::Icon icon, const std::string& title, const std::string& message) {
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(icon);
    // Messages may carry an agent tool's own output: never read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(QString::fromStdString(title));
    box->setInformativeText(QString::fromStdString(message));
    // The box's own text format does not reach the informative text, which has a separate label.
    // Qt creates that label when the text is set, so the lookup by Qt's internal object name has
    // to come after setInformativeText().
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
    }
    box->setWindowModality(Qt::WindowModal);
    return box;
}

}  // namespace

void MessageBoxPresenter::confirm(QWidget* parent, const ConfirmationRequest& request,
                                  std::function<void(bool)> answered) {
    QMessageBox* box = messageBox(parent, QMessageBox::Warning, request.title, request.message);
    QPushButton* confirm = box->addButton(QString::fromStdString(request.confirmTitle), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QString::fromStdString(request.cancelTitle), QMessageBox::RejectRole);
    // The safe answer is the default one.
    box->setDefaultButton(cancel);
    // Escape and the window's close button now count as Cancel, so they answer false.
    box->setEscapeButton(cancel);
    // The clicked button is compared because the result code of finished does not name a custom
    // button in a documented way. The box is still alive here: WA_DeleteOnClose deletes it later,
    // from the event loop.
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, confirm, answered = std::move(answered)] { answered(box->clickedButton() == confirm); });
    box->open();
}

void MessageBoxPresenter::alert(QWidget* parent, const AlertRequest& request, std::function<void()> dismissed) {
    QMessageBox* box = messageBox(parent, QMessageBox::Warning, request.title, request.message);
    QPushButton* ok = box->addButton(QString::fromStdString(request.buttonTitle), QMessageBox::AcceptRole);
    // Escape and closing the window end the alert as the button does.
    box->setEscapeButton(ok);
    QObject::connect(box, &QMessageBox::finished, box, [dismissed = std::move(dismissed)] { dismissed(); });
    box->open();
}

}  // namespace vellowstrand
