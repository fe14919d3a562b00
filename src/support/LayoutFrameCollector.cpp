/*
 * Measures marked widgets and hands the map of frames to a handler once layout changes have
 * settled. report() stores the id on the widget itself, and collect() finds it again by walking
 * the root's descendants, so no list of reporters is kept and a deleted widget simply drops out.
 * Events seen by the filter lead to scheduleCollection(), which defers the measuring to the event
 * loop.
 */
#include "support/LayoutFrameCollector.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QVariant>
#include <QWidget>

namespace vellowstrand {

namespace {

constexpr const char* idProperty = "vellowstrandLayoutId";

LayoutFrame frameIn(const QWidget& root, const QWidget& widget) {
    const QPoint origin = widget.mapTo(&root, QPoint(0, 0));
    return LayoutFrame{static_cast<double>(origin.x()), static_cast<double>(origin.y()),
                       static_cast<double>(widget.width()), static_cast<double>(widget.height())};
}

}  // namespace

LayoutFrameCollector::LayoutFrameCollector(QWidget& root, Handler handler, QObject* parent)
    : QObject(parent), root_(root), handler_(std::move(handler)) {
    root_.installEventFilter(this);
}

void LayoutFrameCollector::report(QWidget& widget, const QString& id) {
    widget.setProperty(idProperty, id);
    watch(widget);
}

// Watching a widget twice is harmless: Qt moves an installed filter instead of adding it again.
void LayoutFrameCollector::watch(QWidget& widget) {
    widget.installEventFilter(this);
    scheduleCollection();
}

LayoutFrames LayoutFrameCollector::collect() const {
    LayoutFrames frames;
    frames["root"] = LayoutFrame{0, 0, static_cast<double>(root_.width()), static_cast<double>(root_.height())};
    for (const QWidget* widget : root_.findChildren<QWidget*>()) {
        const QVariant id = widget->property(idProperty);
        // isVisibleTo() asks whether the widget would show if the root did, so measuring also
        // works while the root is hidden.
        if (id.isValid() && widget->isVisibleTo(&root_)) {
            frames[id.toString().toStdString()] = frameIn(root_, *widget);
        }
    }
    return frames;
}

void LayoutFrameCollector::scheduleCollection() {
    if (collectionScheduled_) {
        return;
    }
    collectionScheduled_ = true;
    // With this object as context, Qt drops the call if the collector is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the layouts and the handler run, so that a move or resize they cause
        // schedules another collection instead of being swallowed.
        collectionScheduled_ = false;
        // Layouts still pending would be measured half done: a page just put in place at the
        // origin, or not yet sized. Running them first measures the layout the user sees.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        handler_(collect());
    });
}

bool LayoutFrameCollector::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            scheduleCollection();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vellowstrand
