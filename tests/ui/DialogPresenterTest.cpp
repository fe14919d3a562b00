/*
 * Drives real message boxes through simulated clicks and keys and checks what the presenter
 * reports back. Each test shows a parent widget, asks the presenter for a dialog, waits until the
 * box is visible, answers it and then runs the event loop until the callback has come. Nothing is
 * answered by the call itself, so the waits on both sides of the input are needed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "support/QtWait.hpp"
#include "ui/DialogPresenter.hpp"

namespace vellowstrand {
namespace {

// Looks among the parent's descendants, so the box must have been given that parent. If the wait
// ends without success, the last lookup is returned, which may be null; callers therefore assert
// before using it.
QMessageBox* openBox(QWidget& parent) {
    QMessageBox* box = nullptr;
    testing::processEventsUntil([&] {
        box = parent.findChild<QMessageBox*>();
        return box != nullptr && box->isVisible();
    });
    return box;
}

// Matches the button's whole text and returns null when none fits, so the labels passed to the
// presenter and those sought here must agree exactly.
QPushButton* button(QMessageBox* box, const QString& text) {
    for (QAbstractButton* candidate : box->buttons()) {
        if (candidate->text() == text) {
            return qobject_cast<QPushButton*>(candidate);
        }
    }
    return nullptr;
}

TEST(DialogPresenterTest, AnAlertShowsAToolsOutputAsPlainTextAndReportsItsDismissal) {
    QWidget parent;
    parent.show();
    MessageBoxPresenter presenter;
    int dismissed = 0;
    presenter.alert(&parent, {"Session operation failed", "codex failed with status 3:\n<b>refused</b><img src=x>", "OK"},
                    [&] { ++dismissed; });
    QMessageBox* box = openBox(parent);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    // The detail text sits in a label of its own, found by Qt's internal object name, so its
    // format is checked apart from the box's. Read as rich text, the <b> and <img> of a tool's
    // output would act as markup.
    auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(informative, nullptr);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);
    EXPECT_EQ(informative->text(), QStringLiteral("codex failed with status 3:\n<b>refused</b><img src=x>"));
    QTest::mouseClick(button(box, QStringLiteral("OK")), Qt::LeftButton);
    ASSERT_TRUE(testing::processEventsUntil([&] { return dismissed == 1; }));
}

TEST(DialogPresenterTest, OnlyTheConfirmButtonConfirmsAndEscapeCancels) {
    struct Case {
        const char* name;
        std::function<void(QMessageBox*)> answer;
        bool confirmed;
    };
    // Return presses the default button, which must be the cancelling one. Escape and Return both
    // have to produce an answer of false, not merely close the box without a report.
    const Case cases[] = {
        {"confirm", [](QMessageBox* box) { QTest::mouseClick(button(box, "Delete Permanently"), Qt::LeftButton); }, true},
        {"cancel", [](QMessageBox* box) { QTest::mouseClick(button(box, "Cancel"), Qt::LeftButton); }, false},
        {"escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, false},
        {"return takes the safe default", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, false},
    };
    for (const auto& c : cases) {
        // A fresh parent for each case keeps openBox from finding the box of the case before.
        QWidget parent;
        parent.show();
        MessageBoxPresenter presenter;
        // Empty means not answered yet. A plain bool starting at false would let the three
        // cancelling cases pass without any callback.
        std::optional<bool> answer;
        presenter.confirm(&parent, {"Delete session permanently?", "This cannot be undone.", "Delete Permanently", "Cancel"},
                          [&](bool confirmed) { answer = confirmed; });
        QMessageBox* box = openBox(parent);
        ASSERT_NE(box, nullptr) << c.name;
        c.answer(box);
        ASSERT_TRUE(testing::processEventsUntil([&] { return answer.has_value(); })) << c.name;
        EXPECT_EQ(*answer, c.confirmed) << c.name;
    }
}

}  // namespace
}  // namespace vellowstrand
