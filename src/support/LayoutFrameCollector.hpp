#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "support/SettingsLayoutLog.hpp"

class QWidget;

namespace vellowstrand {

// Measures the frames of the widgets that report under an id, relative to the top-left corner of
// a root widget, after each layout: any move, resize, show or hide of the root, of a reporter or of
// a watched widget (a scrolled page) collects the map again on the next turn of the UI thread,
// once however many events came. Only reporters visible within the root are measured, so a page
// that is not shown adds nothing. UI thread only.
class LayoutFrameCollector : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const LayoutFrames&)>;

    // Reports the root itself as "root".
    LayoutFrameCollector(QWidget& root, Handler handler, QObject* parent = nullptr);

    // `widget` reports its own box under `id`; a later reporter of the same id replaces it.
    void report(QWidget& widget, const QString& id);
    // A widget whose moves carry reporters along without moving them in their parent.
    void watch(QWidget& widget);

    // The frames as laid out now.
    LayoutFrames collect() const;
    // Collects on the next turn, once.
    void scheduleCollection();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& root_;
    Handler handler_;
    bool collectionScheduled_ = false;
};

}  // namespace vellowstrand
