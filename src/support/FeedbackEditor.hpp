#pragma once

#include <QWidget>

#include <cstddef>
#include <string>

class QTextEdit;

namespace vellowstrand {

class ToneLabel;

// A labelled multi-line text field with its counter: the characters typed over the limit, red
// once past it. It never cuts the text at the limit.
class FeedbackEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumEditorHeight = 82;

    FeedbackEditor(const QString& label, std::size_t limit, const QString& name, QWidget* parent = nullptr);

    std::string text() const;
    QTextEdit* editor() const { return editor_; }
    QString counterText() const;
    bool counterIsRed() const;

signals:
    void textChanged();

private:
    void updateCounter();

    std::size_t limit_;
    QTextEdit* editor_;
    ToneLabel* counter_;
};

}  // namespace vellowstrand
