#pragma once

#include <QWidget>

#include <string>

#include "views/Symbols.hpp"

class QLabel;

namespace vellowstrand {

// Content that is not available: a symbol, a bold title and a description, centred. The texts are
// plain text; the description is selectable so an error can be copied.
class PlaceholderView : public QWidget {
    Q_OBJECT
public:
    PlaceholderView(Symbol symbol, QWidget* parent = nullptr);

    void setTexts(const std::string& title, const std::string& description);
    QString title() const;
    QString description() const;

private:
    QLabel* icon_;
    QLabel* title_;
    QLabel* description_;
};

}  // namespace vellowstrand
