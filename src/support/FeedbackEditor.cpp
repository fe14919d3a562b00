#include "support/FeedbackEditor.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextEdit>
#include <QVBoxLayout>

#include "support/FeedbackForm.hpp"
#include "support/ToneLabel.hpp"
#include "ui/DesignFonts.hpp"
#include "ui/DesignTokens.hpp"

namespace vellowstrand {

namespace {

// The rounded, lightly filled field behind the editor, with its hairline outline.
class EditorFrame : public QWidget {
public:
    explicit EditorFrame(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        // Light over a light surface; in a dark palette a light fill would drown the text.
        const bool dark = DesignTokens::appearance(palette()) == Appearance::dark;
        painter.fillPath(shape, QColor::fromRgbF(1, 1, 1, dark ? 0.06f : 0.55f));
        painter.strokePath(shape, QPen(DesignTokens::hairline(palette()), 1));
    }
};

}  // namespace

FeedbackEditor::FeedbackEditor(const QString& label, std::size_t limit, const QString& name, QWidget* parent)
    : QWidget(parent), limit_(limit) {
    setObjectName(name);
    auto* heading = new QHBoxLayout;
    heading->setContentsMargins(0, 0, 0, 0);
    heading->addWidget(new ToneLabel(label, TextStyles::subheadline(QFont::DemiBold), ToneLabel::Tone::primary),
                       0, Qt::AlignVCenter);
    heading->addStretch(1);
    counter_ = new ToneLabel(QString(), TextStyles::caption(), ToneLabel::Tone::secondary);
    counter_->setObjectName(name + QStringLiteral(".counter"));
    heading->addWidget(counter_, 0, Qt::AlignVCenter);

    auto* frame = new EditorFrame;
    // The field keeps its height in the sheet's scrolling column; longer text scrolls inside it.
    frame->setFixedHeight(minimumEditorHeight);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(7, 7, 7, 7);
    // A rich-text editor holding plain text: unlike the plain-text one, it wraps again to the
    // narrower width when its scroll bar appears, so a long word never scrolls sideways.
    editor_ = new QTextEdit;
    editor_->setAcceptRichText(false);
    editor_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor_->setObjectName(name + QStringLiteral(".editor"));
    editor_->setAccessibleName(label);
    editor_->setFrameShape(QFrame::NoFrame);
    editor_->setFont(DesignFonts::body());
    editor_->setTabChangesFocus(true);
    editor_->viewport()->setAutoFillBackground(false);
    editor_->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    editor_->document()->setDocumentMargin(0);
    frameLayout->addWidget(editor_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    layout->addLayout(heading);
    layout->addWidget(frame);

    connect(editor_, &QTextEdit::textChanged, this, [this] {
        updateCounter();
        emit textChanged();
    });
    updateCounter();
}

std::string FeedbackEditor::text() const { return editor_->toPlainText().toStdString(); }

QString FeedbackEditor::counterText() const { return counter_->text(); }

bool FeedbackEditor::counterIsRed() const { return FeedbackForm::isOverLimit(text(), limit_); }

void FeedbackEditor::updateCounter() {
    const std::string typed = text();
    counter_->setText(QString::fromStdString(FeedbackForm::counterText(typed, limit_)));
    counter_->setTone(FeedbackForm::isOverLimit(typed, limit_) ? ToneLabel::Tone::red : ToneLabel::Tone::secondary);
}

}  // namespace vellowstrand
